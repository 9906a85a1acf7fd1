// The scanner: text runs, line ends, doubled "<", tags and their arguments, carry
// over the window's end, region skips, skip modes and docPos accounting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "reader/context.h"
#include "reader/host.h"
#include "api/lifecycle.h"
#include "scan/scanner.h"
#include "scan/window.h"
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

// ---- through whole documents ------------------------------------------------------

// Every text of a stream, joined: the form to compare when the split of text runs
// follows the window.
std::string allText(const std::vector<fffhost::Record> &records) {
    std::string text;
    for (const fffhost::Record &t : records)
        if (t.is<fffhost::RecText>()) text += t.as<fffhost::RecText>().text;
    return text;
}

// The text of the first header stream read for a run: docPos counted right up to a
// header definition makes the stream start at it.
std::string headerText(const fffhost::RunResult &r) {
    if (r.parts.empty()) return "(no header read)";
    return allText(r.parts[0].records);
}

std::vector<std::string> merged(const fffhost::RunResult &r) {
    std::vector<std::string> out;
    for (const fffhost::Record &rec : fffhost::mergeText(r.records)) out.push_back(fffhost::printRecord(rec));
    return out;
}

// The forms of a tag as its handler receives them, seen through TT (an empty
// argument stores an empty title, none stores the file name) and JL (only the closing
// form ends the link).
TEST(Scanner, ArgumentForms) {
    const struct {
        const char *doc;
        const char *title;
    } titles[] = {{"<TT:>", ""},    {"<TT>", "doc.fff"},           {"<TT:a:b,c>", "a:b,c"},
                  {"<TT+x>", "+x"}, {"<TT: spaced >", " spaced "}, {"</TT:closing>", "closing"}};
    for (const auto &k : titles) {
        SCOPED_TRACE(k.doc);
        RunOptions o;
        o.streamName = "dir/doc.fff";
        const fffhost::RunResult r = fffhost::summarize(api(), k.doc, o);
        ASSERT_TRUE(r.tt.has_value());
        EXPECT_EQ(*r.tt, k.title);
    }
    const std::vector<std::string> closed = {"text \"x\"", "link start id=1 colour=rgb(0,0,153) cursor=yes",
                                             "text \"a\"", "link end", "text \"b\""};
    EXPECT_EQ(body(run("x<JL:,d>a</JL>b")), closed);
    const std::vector<std::string> open = {"text \"x\"", "link start id=1 colour=rgb(0,0,153) cursor=yes",
                                           "text \"a\"", "text \"b\""};
    EXPECT_EQ(body(run("x<JL:,d>a<JL>b")), open);
}

// docPos is the tag's offset while it is handled, line ends counted: a header
// definition after text, a line end and other tags is read from where it stands.
TEST(Scanner, DocPosIsTheTagOffsetWhileItIsHandled) {
    const fffhost::RunResult r = run("xyz\r\nw<BD+>ab<HE>cd</HE><BD->e");
    EXPECT_EQ(headerText(r), "cd");
    EXPECT_EQ(runs(r), "xyz|w|ab|e");
}

// A tag, a lone "<" or "</" and a two-letter name cut by the window's end at any
// byte: the carried part is dispatched once, with its whole argument, and docPos
// counts every byte once.
TEST(Scanner, EveryCutByTheWindowEndGivesTheSameRecords) {
    const std::string doc = "ab<PT:14>c<<d</BD>e<FT:\"Arial\",SN>f<BD+>g<HE>Top</HE><BD->h";
    RunOptions whole;
    const fffhost::RunResult want = run(doc, whole);
    ASSERT_EQ(headerText(want), "Top");
    EXPECT_EQ(runs(want), "ab|c|<|d|e|f|g|h");
    for (uint32_t chunk = 1; chunk < doc.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        RunOptions o;
        o.chunk = chunk;
        const fffhost::RunResult r = run(doc, o);
        EXPECT_EQ(merged(r), merged(want));
        EXPECT_EQ(headerText(r), "Top");
        EXPECT_EQ(r.notifications.size(), want.notifications.size());
    }
}

// A tag name that is a letter and any other byte, either way round, names no tag:
// the quick steps (a roomy buffer) and the general way (a buffer too small for the
// quick steps) dispatch the same, nothing, for every such name; the bold tag at the
// end is still dispatched.
TEST(Scanner, NamesOfALetterAndAnotherByteAreNoTagOnEitherPath) {
    std::string doc;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (int b = 0; b < 256; ++b) {
            const char other = static_cast<char>(b);
            if (other >= 'A' && other <= 'Z') continue;
            for (const bool otherFirst : {false, true}) {
                doc += '<';
                doc += otherFirst ? other : letter;
                doc += otherFirst ? letter : other;
                doc += "+>t";
            }
        }
    }
    doc += "<BD+>bold";
    RunOptions small;
    small.bufferSize = 1500;
    const fffhost::RunResult quick = run(doc);
    const fffhost::RunResult general = run(doc, small);
    EXPECT_GT(general.fills.size(), quick.fills.size());
    EXPECT_EQ(lines(quick), lines(general));
    const std::vector<std::string> all = lines(quick);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "attr +bold");
}

struct SkipCase {
    const char *name;
    const char *doc;
    const char *runs;
};

// Text and tags dropped by each skip mode up to the tag that ends it; the ending tag
// is handled (its effect shows: the text after it is kept), and a bare tag after a
// comment opened with an argument starts the region.
TEST(Scanner, SkipModesDropTextAndTagsUpToTheirEnd) {
    const SkipCase cases[] = {
        {"popupUntilLT", "<PW:x>gone<BD+>gone<LT>kept", "kept"},
        {"hiddenUntilHD", "<HD+>gone<BD+>gone<HD>kept", "kept"},
        {"hiddenUntilTheTagThatApplied", "<ST:S,HD+><CS:S>gone<BD+>gone</CS>kept", "kept"},
        {"comment", "<CM>note<BD+></CM>after", "after"},
        {"commentOpenedWithArgument", "<CM:a>note<XX:a>still<XX>gone</CM>after", "note|still|after"},
    };
    for (const SkipCase &k : cases) {
        SCOPED_TRACE(k.name);
        const fffhost::RunResult r = run(std::string(k.doc) + "<HE>Top</HE><BD->z");
        EXPECT_EQ(runs(r), std::string(k.runs) + "|z");
        for (const std::string &line : lines(r))
            EXPECT_EQ(line.find("attr +bold"), std::string::npos) << line;
        EXPECT_EQ(headerText(r), "Top") << "docPos counts the skipped bytes";
    }
}

TEST(Scanner, NoteDropsTextButAPendingFlushStillRuns) {
    const fffhost::RunResult r = run("a<BD+><NT>note text");
    const std::vector<std::string> want = {"text \"a\"", "attr +bold"};
    EXPECT_EQ(body(r), want);
}

struct EmptinessCase {
    const char *body;
    bool content;
};

// A header definition of the main text is announced only when its body has content;
// an empty one leaves "no header" in the page setup.
TEST(Scanner, HeaderEmptinessTest) {
    const EmptinessCase cases[] = {
        {"  ", true},      {"\r\n", false},  {"<BD+>", false}, {"<GR>", false},
        {"<GP>", true},    {"<OB:x>", true}, {"</OB>", false}, {"<<", false},
        {"\t\x01", false}, {"<GI>", true},   {"<GX>", false},  {"<O>", false},
        {"</H", false},    {"</HE", false},  {"<BD+>x", true}, {"", false},
    };
    for (const EmptinessCase &e : cases) {
        SCOPED_TRACE(e.body);
        RunOptions o;
        o.readParts = false;
        const fffhost::RunResult r = run(std::string("<HE>") + e.body + "</HE>t", o);
        EXPECT_EQ(runs(r), "t");
        ASSERT_FALSE(r.records.empty());
        const size_t at = e.content ? 1 : 0;
        ASSERT_GT(r.records.size(), at);
        EXPECT_EQ(r.records[0].is<fffhost::RecHeaderFooter>(), e.content);
        ASSERT_TRUE(r.records[at].is<fffhost::RecPageSetup>());
        EXPECT_EQ(r.records[at].as<fffhost::RecPageSetup>().headerState, e.content ? 0 : -1);
    }
}

// The body and its closing text split at every position over two windows, and a
// body whose content comes only in the second window.
TEST(Scanner, RegionSkipGoesOnAcrossWindows) {
    const struct {
        const char *doc;
        bool footer;
    } docs[] = {{"<HE>ab<GR>\r\n</H</HE>after", false}, {"<FO><BD+>\r\nx</FO>after", true}};
    for (const auto &d : docs) {
        const std::string doc = d.doc;
        for (uint32_t chunk = 1; chunk < doc.size(); ++chunk) {
            SCOPED_TRACE(doc + " / " + std::to_string(chunk));
            RunOptions o;
            o.chunk = chunk;
            // The main text goes on after the stream where it stopped: docPos counted
            // the region once.
            const fffhost::RunResult r = run(doc + "<BD->z", o);
            EXPECT_EQ(allText(r.records), "afterz");
            ASSERT_FALSE(r.records.empty());
            ASSERT_TRUE(r.records[0].is<fffhost::RecHeaderFooter>()) << "the body has content";
            EXPECT_EQ(r.records[0].as<fffhost::RecHeaderFooter>().which, d.footer ? 1 : 0);
            // The stream starts at the definition (what follows "ab" depends on how
            // the tag scanner reads the stray "</H", not on the region skip).
            EXPECT_EQ(headerText(r).rfind(d.footer ? "x" : "ab", 0), 0u) << headerText(r);
        }
    }
}

// While a header's text is read, its own definition tag does not start a region
// skip, and the main text's position stands still.
TEST(Scanner, HeaderRegionIsNotSkippedWhileReadingTheHeader) {
    const fffhost::RunResult r = run("<HE>text</HE>main<BD+>more");
    EXPECT_EQ(headerText(r), "text");
    EXPECT_EQ(runs(r), "main|more");
}

// The output limit stops the scan before the next step; docPos stands at the text
// written so far, and the next fill goes on from there.
TEST(Scanner, OutputLimitStopsBeforeTheNextStep) {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    fffhost::MemoryStream doc("first<BD+>second");
    FffContext *c = api().fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(api().fffInitDoc(c, nullptr, 0, doc.host()), FFF_OK);
    // The first flush (88 bytes) and "first" (14) reach the limit of nine tenths of 114.
    std::vector<uint8_t> buf(114);
    int32_t written = 0, percent = 0;
    ASSERT_EQ(api().fffFillBuffer(c, buf.data(), &written, &percent, 114), FFF_OK);
    EXPECT_EQ(written, 102);
    EXPECT_EQ(percent, 5 * 100 / 16);
    ASSERT_EQ(api().fffFillBuffer(c, buf.data(), &written, &percent, 114), FFF_OK);
    EXPECT_EQ(percent, 100);
    const auto rest = fffhost::decodeRecords(buf.data(), static_cast<size_t>(written));
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(fffhost::printRecord(rest[0]), "attr +bold");
    EXPECT_EQ(rest[1].as<fffhost::RecText>().text, "second");
    EXPECT_EQ(api().fffFreeContext(c), FFF_OK);
    EXPECT_EQ(heap.liveBlocks(), 0u);
}

}  // namespace
}  // namespace fff::test
