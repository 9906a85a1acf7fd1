// The driver with the real reader: the parts of a host's work that only show with
// it (header and footer streams between fills, definition files through openFile,
// the summary, the document's name, a stream that cannot seek).
#include <gtest/gtest.h>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"

namespace fffhost::test {
namespace {

// Sends short documents through the linked reader with runDocument or summarize and compares the
// printed records, the counted stream calls and allocations, and the notifications with exact
// values. SetUp fetches the module for each test; a failed ASSERT there keeps the test body from
// running, so the tests use module without a null check. The run helper reports an unclean run
// with EXPECT, since a gtest ASSERT cannot be used in a function that returns a value, and the
// test then goes on.
class DriverModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
    }
    RunResult run(const std::string &doc, const RunOptions &o = {}) {
        RunResult r = runDocument(module->api(), doc, o);
        EXPECT_TRUE(r.clean()) << r.report();
        return r;
    }
    std::unique_ptr<Module> module;
};

// The property records expected ahead of the text of a plain document. With header=-1 and
// footer=-1 they fit only a document that announces neither, so the header test spells its records
// out with header=0.
const char kFirstFlush[] =
    "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=-1\n"
    "indents i1=720 i2=720 i3=0 align=left\n"
    "para-spacing before=0 after=0\n"
    "line-spacing single\n"
    "font index=0 size=10\n";

TEST_F(DriverModuleTest, PlainDocumentAndItsNotifications) {
    RunResult r = run("abc");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(printRun(r), std::string(kFirstFlush) + "text \"abc\"\n");
    EXPECT_EQ(r.charSet, 7);
    ASSERT_EQ(r.notifications.size(), 2u);
    EXPECT_EQ(r.notifications[0].code, FFF_NOTIFY_DISPLAY_MODE);
    EXPECT_EQ(r.notifications[1].face, "Roman");
    EXPECT_EQ(r.notifications[1].family, 0x10);
    EXPECT_TRUE(r.notifications[1].fontOtherBytesZero);
    // The document was measured: end, tell, start.
    EXPECT_EQ(r.docTells, 1u);
    EXPECT_EQ(r.docSeeks, 2u);

    RunOptions o;
    o.size = 3;
    r = run("abc", o);
    EXPECT_EQ(r.docSeeks, 0u) << "a size given is not measured";
    EXPECT_EQ(r.docTells, 0u);
}

// The expected order is the announcement, the header's own text, and only then the properties,
// just ahead of "Body".
TEST_F(DriverModuleTest, HeaderStreamIsReadAfterItsAnnouncement) {
    RunResult r = run("<HE>Top</HE>Body");
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].openRc, 0);
    EXPECT_EQ(r.parts[0].closeRc, 0);
    EXPECT_TRUE(r.parts[0].finished);
    EXPECT_EQ(printRun(r),
              "header announce\n"
              "  begin header-stream\n"
              "    text \"Top\"\n"
              "  end header-stream\n"
              "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=-1\n"
              "indents i1=720 i2=720 i3=0 align=left\n"
              "para-spacing before=0 after=0\n"
              "line-spacing single\n"
              "font index=0 size=10\n"
              "text \"Body\"\n");
    EXPECT_EQ(renderText(r.records), "Body") << "the header's text stays out of the main stream";
}

TEST_F(DriverModuleTest, StreamThatCannotSeekFailsTheOpen) {
    RunOptions o;
    o.failSeek = true;
    // 16 is the document's length: 4 for the opening tag, 3 for "Top", 5 for the closing tag and 4
    // for "Body". With a size given the driver does no measuring seeks, so the failing seek is met
    // when the header stream is opened.
    o.size = 16;
    RunResult r = run("<HE>Top</HE>Body", o);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].openRc, FFF_FAILED);
    EXPECT_NE(printRun(r).find("  header-stream open failed rc=6\n"), std::string::npos) << printRun(r);
    EXPECT_EQ(renderText(r.records), "Body");
}

TEST_F(DriverModuleTest, DefinitionFileOnlyForAStreamOfKind3) {
    const std::string doc = "<DI:\"defs.def\">x";
    RunOptions o;
    // The file is looked for in the document's directory only.
    o.streamName = "C:\\docs\\a.fff";
    // The key must be the stream name's directory joined with the name in the tag, since that is
    // the path the reader asks for.
    o.files["C:\\docs\\defs.def"] = "<TT:From the file>";
    o.streamKind = 0;
    RunResult r = run(doc, o);
    EXPECT_TRUE(r.openedPaths.empty());
    o.streamKind = 3;
    r = run(doc, o);
    ASSERT_EQ(r.openedPaths.size(), 1u);
    EXPECT_EQ(r.openedPaths[0], "C:\\docs\\defs.def");
    // The baseline run has no definition file in its options, so the difference of 2 is what
    // reading one costs.
    EXPECT_EQ(r.allocationCalls, run(doc, RunOptions{}).allocationCalls + 2)
        << "the text, and the TT value it holds";
    EXPECT_EQ(renderText(r.records), "x");
}

TEST_F(DriverModuleTest, SummaryOfTheFirstWindow) {
    RunOptions o;
    o.streamName = "C:\\docs\\a.fff";
    RunResult s = summarize(module->api(), "<TT:Annual report><AU:\"Smith\">text", o);
    EXPECT_TRUE(s.problems.empty()) << s.problems.front();
    EXPECT_EQ(s.summaryRc, 0);
    EXPECT_TRUE(s.written);
    EXPECT_TRUE(s.otherBytesKept);
    EXPECT_EQ(s.charSet, 7);
    // 18 bytes for the first tag, 12 for the second with its quotes, and 4 for "text".
    EXPECT_EQ(s.docSize, 34u);
    EXPECT_EQ(s.tt, std::optional<std::string>("Annual report"));
    EXPECT_EQ(s.au, std::optional<std::string>("Smith"));
    EXPECT_EQ(s.su, std::nullopt);
    EXPECT_TRUE(s.laterFillSilent) << "summary mode writes nothing afterwards";

    RunResult none = summarize(module->api(), "<TT:x>", o, 1);
    EXPECT_EQ(none.summaryRc, 0);
    EXPECT_FALSE(none.written) << "selector 1 leaves the record alone";
}

TEST_F(DriverModuleTest, DocumentNameFromStreamOrFileRecord) {
    // TT without an argument stores the document's base name; the summary shows it.
    const std::string doc = "<TT>";
    RunOptions o;
    o.fileRecordPath = "D:\\x\\from-record.fff";
    EXPECT_EQ(summarize(module->api(), doc, o).tt, std::optional<std::string>("from-record.fff"));
    // fileRecordPath is still set here, so this also shows that the stream's name wins over the
    // file record.
    o.streamName = "/docs/from-stream.fff";
    EXPECT_EQ(summarize(module->api(), doc, o).tt, std::optional<std::string>("from-stream.fff"));
    // Fresh options, so that neither name from above is left to fall back on.
    RunOptions minusOne;
    minusOne.fileRecordMinusOne = true;
    EXPECT_EQ(summarize(module->api(), doc, minusOne).tt, std::optional<std::string>(""));
}

TEST_F(DriverModuleTest, EveryAllocationFailingInTurnStaysClean) {
    const std::string doc = "<HE>Top</HE><DI:\"d.def\">Body<TT:t>";
    RunOptions o;
    o.files["d.def"] = "<AU:me>";
    o.streamKind = 3;
    RunResult ref = run(doc, o);
    ASSERT_GT(ref.allocationCalls, 0u);
    // The clean run's count bounds the sweep. Up to its failing allocation a rerun does the same
    // work as the reference, so each n must be reached and exactly one failure counted.
    for (uint64_t n = 1; n <= ref.allocationCalls; ++n) {
        o.failAllocation = n;
        RunResult r = runDocument(module->api(), doc, o);
        ASSERT_TRUE(r.clean()) << "allocation " << n << ":\n" << r.report();
        EXPECT_EQ(r.failedAllocations, 1u);
    }
}

}  // namespace
}  // namespace fffhost::test
