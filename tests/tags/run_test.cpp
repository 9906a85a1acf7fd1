// Definitions, styles and definition files through the whole reader: documents run by
// the host kit's driver, checked on the records they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "reader/budget.h"

namespace fff::test {
namespace {

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = fffhost::linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
    }

    // Options for a document at C:\docs\doc.fff whose DI tags may load files.
    static fffhost::RunOptions options(uint32_t flags, std::map<std::string, std::string> files = {}) {
        fffhost::RunOptions o;
        o.flags = flags;
        o.streamKind = 3;
        o.streamName = "C:\\docs\\doc.fff";
        o.files = std::move(files);
        // Ids the host gives: 40 and up in the order styles are registered.
        o.setupNotify = [](fffhost::NotifyRecorder &n) {
            auto next = std::make_shared<int32_t>(40);
            n.setDefinitionAnswer([next](const fffhost::NotifyCall &) { return (*next)++; });
        };
        return o;
    }

    fffhost::RunResult run(std::string_view document, const fffhost::RunOptions &o) {
        fffhost::RunResult r = fffhost::runDocument(module->api(), document, o);
        EXPECT_TRUE(r.clean()) << r.report();
        EXPECT_TRUE(r.finished);
        return r;
    }

    // The records that show where styles and paragraphs begin and end, as printed.
    static std::vector<std::string> outline(const fffhost::RunResult &r) {
        std::vector<std::string> out;
        for (const auto &rec : r.records) {
            std::string line = fffhost::printRecord(rec);
            for (const char *kind : {"text", "style-ref", "para-end", "break", "attr", "indents"})
                if (line.rfind(kind, 0) == 0) out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<fffhost::Module> module;
};

const char kStyled[] =
    "<PA:Body,JU:CT><PD:Emph,IT+>"
    "<PS:Body>Hello <CS:Emph>world</CS> again<PB>"
    "<CS:Emph>open<PB>Next";

TEST_F(RunTest, StyleReferencesInOrder) {
    const auto r = run(kStyled, options(FFF_FLAG_STYLE_REFS));
    const std::vector<std::string> expected = {
        "indents i1=720 i2=720 i3=0 align=centre",
        "style-ref para id=40",
        "text \"Hello \"",
        "attr +italic",
        "style-ref char id=41",
        "text \"world\"",
        "attr -italic",
        "style-ref char id=-1",
        "text \" again\"",
        "break",
        "para-end",
        "indents i1=720 i2=720 i3=0 align=left",
        "attr +italic",
        "style-ref char id=41",
        "text \"open\"",
        // The paragraph end closes the open character style reference.
        "style-ref char id=-1",
        "break",
        "para-end",
        "attr -italic",
        "text \"Next\"",
    };
    EXPECT_EQ(outline(r), expected);
}

TEST_F(RunTest, DisplayModeWritesNoStyleReferences) {
    const auto r = run(kStyled, options(0));
    for (const auto &line : outline(r)) EXPECT_EQ(line.rfind("style-ref", 0), std::string::npos) << line;
    // The styles still apply their formatting.
    std::vector<std::string> lines = outline(r);
    EXPECT_EQ(lines[0], "indents i1=720 i2=720 i3=0 align=centre");
    EXPECT_EQ(lines[2], "attr +italic");
    EXPECT_TRUE(r.notifications.empty() ||
                std::none_of(r.notifications.begin(), r.notifications.end(),
                             [](const fffhost::NotifyCall &n) { return n.code == FFF_NOTIFY_DEFINITION; }));
}

TEST_F(RunTest, ParagraphDefinitionEndsTheParagraph) {
    const char doc[] = "<PA:P,Body,JU:CT>Intro<RD:P>Body text";
    const auto r = run(doc, options(FFF_FLAG_STYLE_REFS));
    const std::vector<std::string> expected = {
        "indents i1=720 i2=720 i3=0 align=left",
        "text \"Intro\"",
        "break",
        "para-end",
        "indents i1=720 i2=720 i3=0 align=centre",
        "style-ref para id=40",
        "text \"Body text\"",
    };
    EXPECT_EQ(outline(r), expected);
}

TEST_F(RunTest, ParagraphDefinitionAtTheStart) {
    const auto r = run("<PA:P,Body,JU:CT><RD:P>First", options(FFF_FLAG_STYLE_REFS));
    const std::vector<std::string> expected = {
        "indents i1=720 i2=720 i3=0 align=centre",
        "style-ref para id=40",
        "text \"First\"",
    };
    EXPECT_EQ(outline(r), expected);
}

TEST_F(RunTest, HiddenTextInsideAStyle) {
    const auto r = run("<PD:Secret,HD+,IT+>a<CS:Secret>hidden<BD+>more</CS>b", options(0));
    const std::vector<std::string> expected = {"indents i1=720 i2=720 i3=0 align=left", "text \"a\"",
                                               "text \"b\""};
    EXPECT_EQ(outline(r), expected);
}

TEST_F(RunTest, FieldWithTextStyle) {
    const auto r = run("<PD:Name,TX,UN+>a<FD:\"Name\">text</FD>b", options(0));
    const std::vector<std::string> expected = {"indents i1=720 i2=720 i3=0 align=left",
                                               "text \"a\"",
                                               "attr +underline",
                                               "text \"text\"",
                                               "attr -underline",
                                               "text \"b\""};
    EXPECT_EQ(outline(r), expected);
}

TEST_F(RunTest, DefinitionFileStylesApply) {
    const auto r = run("<DI:\"styles.def\"><CS:Emph>x</CS>",
                       options(0, {{"C:\\docs\\styles.def", "<CM>house styles</CM>\r\n<PD:Emph,IT+>\r\n"}}));
    EXPECT_EQ(r.openedPaths, std::vector<std::string>{"C:\\docs\\styles.def"});
    const std::vector<std::string> expected = {"indents i1=720 i2=720 i3=0 align=left", "attr +italic",
                                               "text \"x\""};
    EXPECT_EQ(outline(r), expected);
}

// Styles that apply themselves end; the document goes on after them.
TEST_F(RunTest, SelfApplyingStylesEnd) {
    const char *docs[] = {
        "<PD:\"1\",BD+,PN:1><CS:1>a</CS>b",
        "<PD:1,PN:2><PD:2,PN:1><CS:1>a</CS>b",
        "<PA:7,PS:7>a<PS:7>b",
        "<PA:7,x,CR,RD:7>a<RD:7>b",
        "<PD:1,JL:1><CS:1>a</CS>b",
        "<PD:1,PN:1,PN:1,PN:1,PN:1,PN:1><CS:1>a</CS>b",
    };
    for (const char *doc : docs) {
        SCOPED_TRACE(doc);
        for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
            const auto r = run(doc, options(flags));
            const std::vector<std::string> lines = outline(r);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "text \"b\"");
        }
    }
}

// ---- bounds on work and memory (reader/budget.h) ---------------------------------------

// Whether the text run holding exactly `text` is written in italics: the last attr
// record of the italic bit before it says so.
bool italicAt(const std::vector<std::string> &lines, const std::string &text) {
    bool italic = false;
    for (const std::string &l : lines) {
        if (l == "attr +italic") italic = true;
        if (l == "attr -italic") italic = false;
        if (l == "text \"" + text + "\"") return italic;
    }
    ADD_FAILURE() << "no text " << text;
    return false;
}

// A style (2) that applies another one (1) 150 times, which walks 1000 codes each
// time, and a style (3) that applies 2 and then italic. Alone, 3 fits the floor of
// the work bound and its italic applies; after two applications of 2 the bound is
// spent in the middle of 3's walk (without it, 6 million codes for 40 applications),
// so its italic is never reached, and every text still arrives. The bound grows
// with the document scanned, so a style applied later, past more text, works again.
TEST_F(RunTest, ExpansionStopsOnceItsWorkBoundIsSpent) {
    std::string defs = "<ST:1,";
    for (int i = 0; i < 1000; ++i) defs += "BD+,";
    defs += "><ST:2,";
    for (int i = 0; i < 150; ++i) defs += "PN:1,";
    defs += "><ST:3,PN:2,IT+>";
    for (int applications : {0, 2}) {
        SCOPED_TRACE(applications);
        std::string doc = defs;
        for (int i = 0; i < applications; ++i) doc += "<CS:2>a" + std::to_string(i) + "</CS>";
        doc += "<CS:3>z</CS>";
        const auto r = run(doc, options(0));
        const std::vector<std::string> lines = outline(r);
        for (int i = 0; i < applications; ++i)
            EXPECT_NE(std::find(lines.begin(), lines.end(), "text \"a" + std::to_string(i) + "\""),
                      lines.end())
                << i;
        EXPECT_EQ(italicAt(lines, "z"), applications == 0);
    }
}

// DI of a file that includes itself three times and holds 100 definitions, 100
// times over: the files loaded stay within the include bound, and the memory the
// reader holds within the store bound (display mode: the redefinitions replace one
// another, so it stays at one file's definitions).
TEST_F(RunTest, RepeatedIncludesStayWithinTheirBounds) {
    std::string file = "<DI:\"self.def\"><DI:\"self.def\"><DI:\"self.def\">";
    for (int i = 0; i < 100; ++i) file += "<PD:n" + std::to_string(i) + ",BD+," + std::string(100, ' ') + ">";
    std::string doc;
    for (int i = 0; i < 100; ++i) doc += "<DI:\"self.def\">";
    doc += "<CS:n99>text</CS>";
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        const auto r = run(doc, options(flags, {{"C:\\docs\\self.def", file}}));
        // Files loaded, and at most one refused open per DI met once the bound is
        // reached: the document's 100 and the three of the file open at each of the
        // 4 nesting levels (without the bound: 3300 loads, 3.5 MB of definitions).
        // The first load is input; the loads after it are repeats of the same path.
        const uint64_t input = doc.size() + file.size();
        const uint64_t loads = 1 + (kIncludeFactor * input + kIncludeFloor) / file.size();
        EXPECT_LE(r.openedPaths.size(), loads + 100 + 3 * 4);
        EXPECT_GT(r.openedPaths.size(), 100u);
        if (flags == 0)
            EXPECT_LT(r.peakBytes, uint64_t{1} << 20);
        else
            EXPECT_LT(r.peakBytes, kStoreFactor * input + kStoreFloor + (uint64_t{1} << 20));
        const std::vector<std::string> lines = outline(r);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "attr +bold"), lines.end());
    }
}

// A definition file is input as much as the document: a small document that names a
// large shared file gets all of it, the style after a long comment and every one of
// many definitions, in both modes.
struct LargeFileCase {
    const char *name;
    std::string file;
    size_t definitions;  // PD tags in the file, each registered in style-reference mode
};

std::string manyDefinitions(size_t n) {
    std::string file;
    for (size_t i = 0; i < n; ++i) file += "<PD:s" + std::to_string(i) + ",IT+>";
    return file + "<PD:Big,BD+>";
}

TEST_F(RunTest, LargeDefinitionFilesLoadWholeForASmallDocument) {
    const LargeFileCase cases[] = {
        {"long comment", "<CM>" + std::string(2u << 20, 'c') + "</CM><PD:Big,BD+>", 1},
        {"25000 definitions in 2 MB", manyDefinitions(25000) + std::string(1500000, ' '), 25001},
        {"40000 definitions in 1 MB", manyDefinitions(40000) + std::string(300000, ' '), 40001},
    };
    const std::string doc = "<DI:\"big.def\"><CS:Big>x</CS>";
    for (const LargeFileCase &k : cases) {
        for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
            SCOPED_TRACE(std::string(k.name) + (flags ? ", style references" : ""));
            const auto r = run(doc, options(flags, {{"C:\\docs\\big.def", k.file}}));
            const std::vector<std::string> lines = outline(r);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "attr +bold"), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "text \"x\""), lines.end());
            if (flags) {
                const size_t registered = static_cast<size_t>(std::count_if(
                    r.notifications.begin(), r.notifications.end(),
                    [](const fffhost::NotifyCall &n) { return n.code == FFF_NOTIFY_DEFINITION; }));
                EXPECT_EQ(registered, k.definitions);
            }
        }
    }
}

// Loads of a path loaded before are held to the repeat bound; a path never loaded is
// new input and loads even once that bound is spent. 40 new files after a file that
// includes itself until the bound is spent: each of their styles applies, and the
// repeats stop.
TEST_F(RunTest, NewDefinitionFilesLoadAfterTheRepeatBoundIsSpent) {
    std::string self = "<DI:\"self.def\"><DI:\"self.def\"><DI:\"self.def\">" + std::string(20000, ' ');
    std::map<std::string, std::string> files = {{"C:\\docs\\self.def", self}};
    std::string doc;
    for (int i = 0; i < 100; ++i) doc += "<DI:\"self.def\">";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // Larger than the self-including file: no room the repeats left would hold it.
        files["C:\\docs\\new" + n + ".def"] = "<PD:S" + n + ",BD+>" + std::string(30000, ' ');
        doc += "<DI:\"new" + n + ".def\">";
    }
    for (int i = 0; i < 40; ++i) doc += "<CS:S" + std::to_string(i) + ">t" + std::to_string(i) + "</CS>";
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        const auto r = run(doc, options(flags, files));
        const uint64_t selfLoads = static_cast<uint64_t>(
            std::count(r.openedPaths.begin(), r.openedPaths.end(), std::string("C:\\docs\\self.def")));
        // Without the bound: 100 DIs of 1 + 3 + 9 + 27 loads each.
        EXPECT_LT(selfLoads, 200u);
        const std::vector<std::string> lines = outline(r);
        for (int i = 0; i < 40; ++i) {
            const auto at = std::find(lines.begin(), lines.end(), "text \"t" + std::to_string(i) + "\"");
            ASSERT_NE(at, lines.end()) << i;
            // The latest bold switch before the text turned bold on.
            const auto last =
                std::find_if(std::make_reverse_iterator(at), lines.rend(),
                             [](const std::string &l) { return l == "attr +bold" || l == "attr -bold"; });
            EXPECT_TRUE(last != lines.rend() && *last == "attr +bold") << "style S" << i << " missing";
        }
    }
}

// Definitions in all four tables and a definition file, with each allocation failing
// in turn: no crash, no leak, every stream given back, and the fill still ends.
TEST_F(RunTest, EachAllocationFailing) {
    const std::string doc =
        "<DI:\"styles.def\"><PA:Body,JU:CT><LE:Note,Note,IN:1,1,0><PD:Emph,IT+><OD:Pic,pic.bmp>"
        "<JD:Here><PS:Body>Text <CS:Emph>em</CS><JL:Here>link<EL><RD:Note>note<OB:Pic>end";
    const std::map<std::string, std::string> files = {
        {"C:\\docs\\styles.def", "<PD:Strong,BD+><ST:Code,FT:Courier,FX><DI:\"more.def\">"},
        {"C:\\docs\\more.def", "<PA:Wide,LW:7>"},
    };
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        fffhost::RunOptions o = options(flags, files);
        const auto full = fffhost::runDocument(module->api(), doc, o);
        ASSERT_TRUE(full.clean()) << full.report();
        ASSERT_TRUE(full.finished);
        ASSERT_EQ(full.openedPaths.size(), 2u);
        ASSERT_GT(full.allocationCalls, 90u);
        for (uint64_t n = 1; n <= full.allocationCalls; ++n) {
            SCOPED_TRACE(n);
            o.failAllocation = n;
            const auto r = fffhost::runDocument(module->api(), doc, o);
            EXPECT_TRUE(r.clean()) << r.report();
            EXPECT_EQ(r.failedAllocations, 1u);
            if (r.allocated && r.initRc == 0) {
                EXPECT_TRUE(r.finished);
            }
        }
    }
}

TEST_F(RunTest, SummaryScanLoadsTheDefinitionFile) {
    fffhost::RunOptions o = options(
        FFF_FLAG_STYLE_REFS, {{"C:\\docs\\styles.def", "<PD:Emph,IT+><TT:From the file><AU:Someone>"}});
    const auto s = fffhost::summarize(module->api(), "<DI:\"styles.def\"><TT:From the document>", o);
    EXPECT_TRUE(s.problems.empty());
    EXPECT_EQ(s.leakedBlocks, 0u);
    EXPECT_EQ(s.openedPaths, std::vector<std::string>{"C:\\docs\\styles.def"});
    // The summary scan stops once the include has been dealt with.
    EXPECT_EQ(s.tt, std::optional<std::string>("From the file"));
    EXPECT_EQ(s.au, std::optional<std::string>("Someone"));
    // Summary mode stores no definitions, so none is registered either.
    for (const auto &n : s.notifications) EXPECT_NE(n.code, FFF_NOTIFY_DEFINITION);
}

}  // namespace
}  // namespace fff::test
