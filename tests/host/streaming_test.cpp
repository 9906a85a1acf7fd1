// The streaming driver with the real reader: what a renderer receives must be what
// the collecting driver keeps, in the same order, with the announced streams where
// their announcements stand, notify answers before the records that use them, the
// summary before the first record, and destination names while records arrive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/streaming.h"

namespace fffhost::test {
namespace {

// Prints what it receives in the form of printRun (without merged text).
class PrintingEvents final : public DocumentEvents {
public:
    void begin(const DocumentInfo &i, DocumentQueries &q) override {
        info = i;
        queries = &q;
        ++begins;
    }
    void notify(const NotifyCall &call) override {
        if (call.code == FFF_NOTIFY_SHADING) shadingAnswers.push_back(call.answer);
    }
    void record(const Record &r, Where where) override {
        if (begins != 1) order += "record before begin!";
        if (r.is<RecShading>()) {
            const int32_t id = r.as<RecShading>().id;
            bool announced = id == 0;  // back to the default: no block, no notify
            for (int32_t a : shadingAnswers) announced |= a == id;
            if (!announced) order += "shading id " + std::to_string(id) + " before its notify!";
        }
        if (r.is<RecLinkStart>() && queries) names.push_back(queries->destinationName(r.as<RecLinkStart>().id));
        out += (where == Where::Main ? "" : "    ") + printRecord(r) + "\n";
    }
    void streamBegin(int32_t which) override { out += std::string("  begin ") + (which ? "footer" : "header") + "-stream\n"; }
    void streamEnd(int32_t which, bool finished) override {
        if (!finished) out += "    unfinished\n";
        out += std::string("  end ") + (which ? "footer" : "header") + "-stream\n";
    }
    void end(const Outcome &o) override {
        outcome = o;
        ++ends;
    }

    DocumentInfo info;
    DocumentQueries *queries = nullptr;
    std::vector<int32_t> shadingAnswers;
    std::vector<std::optional<std::string>> names;
    std::string out, order;
    Outcome outcome;
    int begins = 0, ends = 0;
};

std::string goldenDir() { return (std::filesystem::path(__FILE__).parent_path().parent_path() / "golden").string(); }

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
    }
    std::unique_ptr<Module> module;
};

// Every golden document, at the default buffer and at a small one that spreads
// records and streams over many fills: the events print exactly what the
// collecting driver prints.
TEST_F(StreamingTest, EventsAreTheCollectedRunInOrder) {
    size_t documents = 0;
    for (const auto &entry : std::filesystem::directory_iterator(goldenDir())) {
        if (entry.path().extension() != ".fff") continue;
        ++documents;
        const std::string bytes = readAll(entry.path().string());
        for (uint32_t size : {65536u, 300u}) {
            SCOPED_TRACE(entry.path().filename().string() + " buffer " + std::to_string(size));
            RunOptions o;
            o.bufferSize = size;
            o.streamKind = 3;
            o.streamName = entry.path().string();
            o.fileSystem = true;
            const RunResult collected = runDocument(module->api(), bytes, o);
            auto source = DocumentSource::memory(bytes, entry.path().string());
            PrintingEvents events;
            const StreamingResult streamed = streamDocument(module->api(), *source, o, events);
            EXPECT_EQ(streamed.ok(), collected.clean() && collected.finished && !collected.fillFailed)
                << streamed.report();
            EXPECT_EQ(events.begins, 1);
            EXPECT_EQ(events.ends, 1);
            EXPECT_EQ(events.order, "");
            EXPECT_EQ(events.outcome.finished, collected.finished);
            if (collected.finished) {
                EXPECT_EQ(events.out, printRun(collected));
            }
            EXPECT_EQ(streamed.recordBytes, collected.bytes.size());
        }
    }
    EXPECT_GT(documents, 0u) << "no golden documents in " << goldenDir();
}

TEST_F(StreamingTest, SummaryFirstAndDestinationNamesWhileRecordsArrive) {
    const std::string doc =
        "<TT:\"The title\"><AU:Me>Text <JD:\"Target\">here<JL:,Target>jump</JL>.";
    auto source = DocumentSource::memory(doc, "dir/doc.fff");
    PrintingEvents events;
    const StreamingResult r = streamDocument(module->api(), *source, RunOptions{}, events);
    EXPECT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(events.info.path, "dir/doc.fff");
    EXPECT_EQ(events.info.title, "The title");
    EXPECT_EQ(events.info.author, "Me");
    EXPECT_EQ(events.info.subject, std::nullopt);
    EXPECT_EQ(events.info.docSize, doc.size());
    ASSERT_EQ(events.names.size(), 1u) << events.out;
    EXPECT_EQ(events.names[0], "Target");
}

TEST_F(StreamingTest, MissingDefinitionFilesAndNulBytesAreReported) {
    const std::string doc = std::string("<DI:\"no-such.def\">a") + '\0' + "b";
    auto source = DocumentSource::memory(doc, "doc.fff");
    RunOptions o;
    o.streamKind = 3;
    o.streamName = "folder/doc.fff";
    PrintingEvents events;
    const StreamingResult r = streamDocument(module->api(), *source, o, events);
    EXPECT_TRUE(r.ok()) << r.report();
    ASSERT_EQ(r.missingFiles.size(), 1u);
    EXPECT_EQ(r.missingFiles[0], "folder/no-such.def");
    EXPECT_EQ(r.firstNul, 19);
}

// The smallest size is exact: it reads the document, one byte less does not.
TEST_F(StreamingTest, SmallestBufferSizeIsTheEdge) {
    std::string doc = "<FT:\"A face name long enough to need a record of its own size\",SN>";
    doc += "<TS:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20>text<CR>more";
    auto source = DocumentSource::memory(doc);
    RunOptions o;
    const uint32_t smallest = smallestBufferSize(module->api(), *source, o, 8, 1 << 20);
    ASSERT_GT(smallest, 8u);
    auto readsWith = [&](uint32_t size) {
        o.bufferSize = size;
        RunResult r = runDocument(module->api(), doc, o);
        return r.finished && !r.fillFailed && r.clean();
    };
    EXPECT_TRUE(readsWith(smallest));
    EXPECT_FALSE(readsWith(smallest - 1));
}

}  // namespace
}  // namespace fffhost::test
