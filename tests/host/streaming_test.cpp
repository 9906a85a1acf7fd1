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

// Prints what it receives in the form of printRun (without merged text); with
// takesWire, the records come as views of their bytes, each decoded here.
class PrintingEvents final : public DocumentEvents {
public:
    explicit PrintingEvents(bool takesWire = false) : wire_(takesWire) {}
    bool takesWire() const override { return wire_; }
    void wire(const WireRecord *first, size_t count, Where where) override {
        ++views;
        for (size_t i = 0; i < count; ++i) {
            const std::vector<Record> one = decodeRecords(first[i].bytes, first[i].size);
            if (one.size() != 1 || decodeError(one)) order += "a view that is not one record!";
            for (const Record &r : one) record(r, where);
        }
    }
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
        if (r.is<RecLinkStart>() && queries)
            names.push_back(queries->destinationName(r.as<RecLinkStart>().id));
        out += (where == Where::Main ? "" : "    ") + printRecord(r) + "\n";
    }
    void streamBegin(int32_t which) override {
        out += std::string("  begin ") + (which ? "footer" : "header") + "-stream\n";
    }
    void streamEnd(int32_t which, bool finished) override {
        if (!finished) out += "    unfinished\n";
        out += std::string("  end ") + (which ? "footer" : "header") + "-stream\n";
    }
    void end(const RunResult &o) override {
        outcome = o;
        ++ends;
    }

    DocumentInfo info;
    DocumentQueries *queries = nullptr;
    std::vector<int32_t> shadingAnswers;
    std::vector<std::optional<std::string>> names;
    std::string out, order;
    RunResult outcome;
    int begins = 0, ends = 0, views = 0;

private:
    bool wire_;
};

std::string goldenDir() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "golden").string();
}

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

// The collected run in the order the driver delivers it: all records of a main
// fill, then the streams that fill announced, in PrintingEvents' form.
std::string printInReadOrder(const RunResult &run) {
    auto part = [](const PartResult &p) {
        const std::string name = p.which == 0 ? "header-stream" : "footer-stream";
        std::string out = "  begin " + name + "\n";
        for (const Record &r : p.records) out += "    " + printRecord(r) + "\n";
        if (p.openRc != 0 || !p.finished || p.closeRc != 0) out += "    unfinished\n";
        return out + "  end " + name + "\n";
    };
    std::string out;
    size_t next = 0, nextPart = 0;
    uint64_t filled = 0;
    for (size_t fill = 1; fill <= run.fills.size(); ++fill) {
        filled += static_cast<uint64_t>(run.fills[fill - 1].written);
        for (; next < run.records.size() && run.records[next].offset < filled; ++next)
            out += printRecord(run.records[next]) + "\n";
        for (; nextPart < run.parts.size() && run.parts[nextPart].announceFill == fill; ++nextPart)
            out += part(run.parts[nextPart]);
    }
    return out;
}

// Every golden document, at the default buffer and at a small one that spreads
// records and streams over many fills: the events print exactly what the
// collecting driver collected, each stream after the whole fill that announced
// it (the records decoded or as views of their bytes alike); through
// StreamsAtAnnouncements, each stream where its announcement stands, as printRun
// prints it.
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
            PrintingEvents events, placed, viewed(true);
            const RunResult streamed = streamDocument(module->api(), *source, o, events);
            const RunResult streamedAsViews = streamDocument(module->api(), *source, o, viewed);
            EXPECT_EQ(viewed.order, "");
            EXPECT_EQ(viewed.out, events.out);
            EXPECT_EQ(viewed.views > 0, !collected.records.empty());
            EXPECT_EQ(streamedAsViews.report(), streamed.report());
            StreamsAtAnnouncements atAnnouncements(placed, o.readParts);
            streamDocument(module->api(), *source, o, atAnnouncements);
            EXPECT_EQ(streamed.ok(), collected.clean() && collected.finished && !collected.fillFailed)
                << streamed.report();
            EXPECT_EQ(events.begins, 1);
            EXPECT_EQ(events.ends, 1);
            EXPECT_EQ(events.order, "");
            EXPECT_EQ(events.outcome.finished, collected.finished);
            if (collected.finished) {
                EXPECT_EQ(events.out, printInReadOrder(collected));
                EXPECT_EQ(placed.out, printRun(collected));
            }
            EXPECT_EQ(streamed.recordBytes, collected.bytes.size());
        }
    }
    EXPECT_GT(documents, 0u) << "no golden documents in " << goldenDir();
}

TEST_F(StreamingTest, SummaryFirstAndDestinationNamesWhileRecordsArrive) {
    const std::string doc = "<TT:\"The title\"><AU:Me>Text <JD:\"Target\">here<JL:,Target>jump</JL>.";
    auto source = DocumentSource::memory(doc, "dir/doc.fff");
    PrintingEvents events;
    const RunResult r = streamDocument(module->api(), *source, RunOptions{}, events);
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
    const RunResult r = streamDocument(module->api(), *source, o, events);
    EXPECT_TRUE(r.ok()) << r.report();
    ASSERT_EQ(r.missingFiles.size(), 1u);
    EXPECT_EQ(r.missingFiles[0], "folder/no-such.def");
    EXPECT_EQ(r.firstNul, 19);
}

// A stream is read once its fill is done, so its records change the state the
// whole fill left: the paragraph end switched bold and italic off, so the header
// switches italic on, although it stood where italic was off and bold not yet on.
// Raw, the streams follow the fill; placed, each stands at its announcement, the
// records between announcements held and passed on in order.
TEST_F(StreamingTest, StreamsFollowTheFillThatAnnouncedThem) {
    auto source = DocumentSource::memory("<HE><IT+>h</HE><BD+>a<IT+>b<PB><FO>f</FO>c", "doc.fff");
    PrintingEvents raw, placed;
    ASSERT_TRUE(streamDocument(module->api(), *source, {}, raw).ok());
    StreamsAtAnnouncements atAnnouncements(placed, true);
    ASSERT_TRUE(streamDocument(module->api(), *source, {}, atAnnouncements).ok());
    const std::string header =
        "  begin header-stream\n    attr +italic\n    text \"h\"\n  end header-stream\n";
    const std::string footer = "  begin footer-stream\n    text \"f\"\n  end footer-stream\n";
    const std::string between = "text \"b\"\nbreak\npara-end\nfooter announce\n";
    const std::string last = "attr -bold\nattr -italic\ntext \"c\"\n";
    EXPECT_EQ(raw.out.rfind("header announce\npage ", 0), 0u) << raw.out;
    EXPECT_NE(raw.out.find(between + "page "), std::string::npos) << raw.out;
    EXPECT_EQ(raw.out.substr(raw.out.size() - last.size() - header.size() - footer.size()),
              last + header + footer)
        << raw.out;
    EXPECT_EQ(placed.out.rfind("header announce\n" + header + "page ", 0), 0u) << placed.out;
    EXPECT_NE(placed.out.find(between + footer + "page "), std::string::npos) << placed.out;
    EXPECT_EQ(placed.out.substr(placed.out.size() - last.size()), last) << placed.out;
    EXPECT_EQ(placed.out.size(), raw.out.size());

    // Without streams read, nothing is held.
    RunOptions noParts;
    noParts.readParts = false;
    PrintingEvents plain, unheld;
    StreamsAtAnnouncements passOn(unheld, false);
    streamDocument(module->api(), *source, noParts, plain);
    streamDocument(module->api(), *source, noParts, passOn);
    EXPECT_EQ(unheld.out, plain.out);
    EXPECT_NE(plain.out.find("text \"c\""), std::string::npos);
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
