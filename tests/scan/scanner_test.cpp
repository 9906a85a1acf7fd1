// The scanner: text runs, line ends, doubled "<", tags and their arguments, carry
// over the window's end, region skips, skip modes and docPos accounting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "reader/context.h"
#include "reader/host.h"
#include "reader/lifecycle.h"
#include "scan/scanner.h"
#include "scan/window.h"
#include "scan/textrun.h"
#include "scan_support.h"
#include "tags/dispatch.h"

namespace fff::test {
namespace {

using fffhost::RunOptions;

struct TextCase {
    const char *doc;
    const char *runs;
};

TEST(Scanner, TextRunsLineEndsAndDoubledBracket) {
    const TextCase cases[] = {
        {"abc", "abc"},
        {"a\r\n\r\nb", "a|b"},
        {"<<", "<"},
        {"<<BD+>", "<|BD+>"},
        {"x>y", "x>y"},
        {"a<ZZ:unknown>b<bd>c", "a|b|c"},
        {"a\tb\x01"
         "c\x0b\x0c"
         "d",
         "a|b|c|d"},                       // stray controls are dropped
        {"\x08\x80\xff", "\x08\x80\xff"},  // backspace and high bytes are text
        {"\r\n\r\n", ""},
        {"", ""},
    };
    for (const TextCase &t : cases) {
        SCOPED_TRACE(t.doc);
        EXPECT_EQ(runs(run(t.doc)), t.runs);
    }
}

TEST(Scanner, EmptyDocumentWritesNothing) {
    fffhost::RunResult r = run("");
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].written, 0);
    EXPECT_EQ(r.fills[0].percent, 100);
}

TEST(Scanner, FlushRunsBeforeTheTextAfterAFormattingTag) {
    fffhost::RunResult r = run("Hello<BD+>World");
    std::vector<std::string> want = {"text \"Hello\"", "attr +bold", "text \"World\""};
    EXPECT_EQ(body(r), want);
}

TEST(Scanner, FindTextEndMatchesTheByteTable) {
    // Every byte value at every offset of a block, so both the wide search and the
    // byte loop are checked against the class table.
    for (int b = 0; b < 256; ++b) {
        for (size_t at = 0; at < 40; ++at) {
            std::vector<uint8_t> buf(40, 'a');
            buf[at] = static_cast<uint8_t>(b);
            const uint8_t *end = findTextEnd(buf.data(), buf.data() + buf.size());
            size_t want = byteClass(static_cast<uint8_t>(b)) == kClassText ? buf.size() : at;
            ASSERT_EQ(static_cast<size_t>(end - buf.data()), want) << "byte " << b << " at " << at;
        }
    }
}

// A context driven pass by pass, with a recording tag handler in place of the table.
class ScanPass : public ::testing::Test {
protected:
    struct Seen {
        std::string name;
        bool hasArg;
        std::string arg;
        int32_t closing;
        uint32_t docPos;
    };
    static std::vector<Seen> &seen() {
        static std::vector<Seen> s;
        return s;
    }
    static int32_t record(FffContext *c, const char *argument, int32_t length) {
        seen().push_back({c->scan.tagName, argument != nullptr,
                          argument ? std::string(argument, static_cast<size_t>(length)) : "",
                          c->scan.closingTag, c->text.scan.docPos});
        return 1;
    }

    void SetUp() override {
        seen().clear();
        c = createContext(notify.user(), notify.fn(), heap.services(), 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(initDocument(c, nullptr, 1, nullptr), FFF_OK);
        // The names the tests use reach the recording handler; every other name is
        // ignored, as a name without a handler is.
        c->tags.lookup = &lookup;
        c->text.format.formatPrimed = 1;
        c->text.format.formatDirty = 0;
        c->out.outStart = c->out.outCursor = out;
        c->out.outEnd = out + sizeof out;
        c->out.outLimit = sizeof out;
    }
    void TearDown() override {
        c->out.outStart = c->out.outCursor = c->out.outEnd = nullptr;
        destroyContext(c);
        EXPECT_EQ(heap.liveBlocks(), 0u);
    }
    static TagHandler lookup(const FffContext *, const char *name) {
        for (const char *hooked : {"BD", "XX", "JL", "AB", "LT", "HD", "CM", "HE", "NT"})
            if (std::strcmp(hooked, name) == 0) return &record;
        return nullptr;
    }
    // Puts bytes into the window as a refill would have.
    void load(const std::string &bytes) {
        ASSERT_LE(bytes.size(), kWindowSize);
        std::memcpy(c->scan.window, bytes.data(), bytes.size());
        c->scan.scanPos = c->scan.countedPos = c->scan.window;
        c->scan.windowEnd = c->scan.window + bytes.size();
        c->scan.carryLen = 0;
    }
    void pass() { scanWindow(c, out); }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    FffContext *c = nullptr;
    uint8_t out[8192];
};

TEST_F(ScanPass, ArgumentForms) {
    load("<BD+></JL><XX:><XX><XX:a:b,c>");
    pass();
    ASSERT_EQ(seen().size(), 5u);
    EXPECT_EQ(seen()[0].name, "BD");
    EXPECT_TRUE(seen()[0].hasArg);
    EXPECT_EQ(seen()[0].arg, "+");
    EXPECT_EQ(seen()[1].name, "JL");
    EXPECT_EQ(seen()[1].closing, 1);
    EXPECT_FALSE(seen()[1].hasArg);
    EXPECT_TRUE(seen()[2].hasArg);  // <XX:> has an empty argument, not none
    EXPECT_EQ(seen()[2].arg, "");
    EXPECT_FALSE(seen()[3].hasArg);
    EXPECT_EQ(seen()[4].arg, "a:b,c");
    EXPECT_EQ(seen()[4].closing, 0);
}

TEST_F(ScanPass, TagCutByTheWindowEndIsCarriedAndDispatchedOnce) {
    load("ab<BD:long");
    pass();
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(c->scan.carryLen, 8);
    EXPECT_EQ(c->scan.scanPos, c->scan.window + 2);
    EXPECT_EQ(c->text.scan.docPos, 2u);  // the carried bytes are not counted yet
    // The next refill moves the carry to the window's start; the rest follows.
    std::memmove(c->scan.window, c->scan.scanPos, 8);
    std::memcpy(c->scan.window + 8, "er>z", 4);
    c->scan.scanPos = c->scan.countedPos = c->scan.window;
    c->scan.windowEnd = c->scan.window + 12;
    c->scan.carryLen = 0;
    pass();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].arg, "longer");
    EXPECT_EQ(seen()[0].docPos, 2u);
    EXPECT_EQ(c->text.scan.docPos, 14u);
}

TEST_F(ScanPass, LoneBracketAtTheWindowEndIsCarried) {
    for (const char *doc : {"a<", "a</", "a<B", "a</B", "a<BD", "a<BD:"}) {
        SCOPED_TRACE(doc);
        load(doc);
        pass();
        EXPECT_EQ(c->scan.carryLen, static_cast<int32_t>(std::strlen(doc) - 1));
        EXPECT_EQ(c->scan.scanPos, c->scan.window + 1);
    }
}

TEST_F(ScanPass, DocPosIsTheTagOffsetWhileItIsHandled) {
    load("xyz\r\n<BD+>ab<XX>");
    pass();
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].docPos, 5u);
    EXPECT_EQ(seen()[1].docPos, 12u);
    EXPECT_EQ(c->text.scan.docPos, 16u);
}

TEST_F(ScanPass, PopupSkipDropsTextAndTagsUntilLT) {
    c->text.scan.popupSkip = 1;
    load("gone<BD+>gone<LT>kept");
    pass();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].name, "LT");  // the tag that ends the skip is dispatched
    EXPECT_EQ(c->text.scan.popupSkip, 0);
    std::vector<fffhost::Record> recs =
        fffhost::decodeRecords(out, static_cast<size_t>(c->out.outCursor - out));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].as<fffhost::RecText>().text, "kept");
}

TEST_F(ScanPass, HiddenTextEndsAtHDOrTheNamedTag) {
    c->text.scan.skipUntilTag = 1;
    std::strcpy(c->text.scan.skipEndTag, "AB");
    load("gone<BD+>gone</AB>kept");
    pass();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].name, "AB");
    EXPECT_EQ(c->text.scan.skipUntilTag, 0);
    c->text.scan.skipUntilTag = 1;
    seen().clear();
    load("x<HD>y");
    pass();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].name, "HD");
}

TEST_F(ScanPass, NoteDropsTextButAPendingFlushStillRuns) {
    c->text.scan.inNote = 1;
    c->text.format.formatDirty = 1;
    c->text.format.curChar.attrs = FFF_ATTR_BOLD;
    load("note text");
    pass();
    std::vector<fffhost::Record> recs =
        fffhost::decodeRecords(out, static_cast<size_t>(c->out.outCursor - out));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(fffhost::printRecord(recs[0]), "attr +bold");
}

// Comment, header and footer regions, in one window and across windows.
TEST_F(ScanPass, RegionSkipsInsideTheWindow) {
    c->text.scan.inComment = 1;
    load("<XX>note<BD+></CM>after");
    pass();
    ASSERT_EQ(seen().size(), 1u);  // only the tag that opened the region
    EXPECT_EQ(c->text.scan.inComment, 0);
    std::vector<fffhost::Record> recs =
        fffhost::decodeRecords(out, static_cast<size_t>(c->out.outCursor - out));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].as<fffhost::RecText>().text, "after");
    EXPECT_EQ(c->text.scan.docPos, 23u);
}

TEST_F(ScanPass, RegionOpenedByATagWithArgumentStartsAtTheNextBareTag) {
    c->text.scan.inComment = 1;
    load("note<XX:a>still<XX>gone</CM>after");
    pass();
    std::vector<fffhost::Record> recs =
        fffhost::decodeRecords(out, static_cast<size_t>(c->out.outCursor - out));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].as<fffhost::RecText>().text, "note");
    EXPECT_EQ(recs[1].as<fffhost::RecText>().text, "still");
    EXPECT_EQ(recs[2].as<fffhost::RecText>().text, "after");
}

struct EmptinessCase {
    const char *body;
    bool content;
};

TEST_F(ScanPass, HeaderEmptinessTest) {
    const EmptinessCase cases[] = {
        {"  ", true},      {"\r\n", false},  {"<BD+>", false}, {"<GR>", false},
        {"<GP>", true},    {"<OB:x>", true}, {"</OB>", false}, {"<<", false},
        {"\t\x01", false}, {"<GI>", true},   {"<GX>", false},  {"<O>", false},
        {"</H", false},    {"</HE", false},  {"<BD+>x", true}, {"", false},
    };
    for (const EmptinessCase &e : cases) {
        SCOPED_TRACE(e.body);
        c->text.parts.inHeaderDef = 1;
        c->text.format.page.headerState = 0;
        load(std::string("<XX>") + e.body + "</HE>t");
        pass();
        EXPECT_EQ(c->text.parts.inHeaderDef, 0);
        EXPECT_EQ(c->text.format.page.headerState, e.content ? 0 : -1);
        EXPECT_EQ(c->text.scan.regionKind, kRegionNone);
    }
}

TEST_F(ScanPass, RegionSkipGoesOnAcrossWindowsWithTheClosingTextCut) {
    // The body and its closing text split at every position over two windows.
    const std::string doc = "<XX>ab<GR>\r\n</H</HE>after";
    for (size_t cut = 4; cut < doc.size(); ++cut) {
        SCOPED_TRACE(cut);
        c->text.parts.inHeaderDef = 1;
        c->text.format.page.headerState = 0;
        c->text.scan.docPos = 0;
        c->out.outCursor = out;
        load(doc.substr(0, cut));
        pass();
        load(doc.substr(cut));
        pass();
        EXPECT_EQ(c->text.parts.inHeaderDef, 0);
        EXPECT_EQ(c->text.format.page.headerState, 0);  // "ab" is content
        EXPECT_EQ(c->text.scan.docPos, doc.size());
        std::vector<fffhost::Record> recs =
            fffhost::decodeRecords(out, static_cast<size_t>(c->out.outCursor - out));
        std::string text;
        for (auto &r : recs) text += r.as<fffhost::RecText>().text;
        EXPECT_EQ(text, "after");
    }
}

TEST_F(ScanPass, EmptinessSeesTheWholeBodyAcrossWindows) {
    // Content only in the second window: the first window alone would look empty.
    c->text.parts.inFooterDef = 1;
    c->text.format.page.footerState = 0;
    load("<XX><BD+>\r\n");
    pass();
    EXPECT_EQ(c->text.parts.inFooterDef, 1);
    load("x</FO>");
    pass();
    EXPECT_EQ(c->text.parts.inFooterDef, 0);
    EXPECT_EQ(c->text.format.page.footerState, 0);
}

TEST_F(ScanPass, HeaderRegionIsNotSkippedWhileReadingTheHeader) {
    c->text.parts.inHeaderDef = 1;
    c->parts.readingHeader = 1;
    load("<XX>text");
    pass();
    EXPECT_EQ(c->text.scan.regionKind, kRegionNone);
    EXPECT_EQ(c->text.scan.docPos, 0u);  // a header stream does not move docPos
}

TEST_F(ScanPass, OutputLimitStopsBeforeTheNextStep) {
    c->out.outLimit = 10;
    load("first<XX>second");
    pass();
    EXPECT_EQ(c->scan.bufferFull, 1);
    EXPECT_EQ(c->scan.scanPos, c->scan.window + 5);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(c->text.scan.docPos, 5u);
}

}  // namespace
}  // namespace fff::test
