// Paragraph, page and break tags: the values they set, the walks of BR and TS, the
// paragraph end and the records of HR/PB, CR and TB.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "tag_script.h"

namespace fff::test {
namespace {

using ParaTagTest = TagTest;

// ---- borderWidthClass -----------------------------------------------------------------

TEST(BorderWidthClass, ClassBoundaries) {
    const std::pair<int32_t, int32_t> cases[] = {
        {INT32_MIN, 0}, {-20, 0}, {0, 0},  {14, 0}, {15, 1},  {29, 1},  {30, 2},  {44, 2},     {45, 3},
        {59, 3},        {60, 4},  {89, 4}, {90, 5}, {119, 5}, {120, 6}, {121, 6}, {100000, 6}, {INT32_MAX, 6},
    };
    for (auto [twips, cls] : cases) EXPECT_EQ(borderWidthClass(twips), cls) << twips;
}

// ---- AP, BP ----------------------------------------------------------------------------

constexpr int32_t kKeep = -777;

TEST_F(ParaTagTest, SpaceBeforeAndAfter) {
    const std::pair<const char *, int32_t> cases[] = {
        {"0.1", 144}, {"-0.25", -360}, {"", 0}, {"x", 0}, {"1.5,2", 2160}, {"1e400", INT32_MAX}, {"nan", 0},
    };
    for (auto [text, value] : cases) {
        c->text.format.curPara.spaceAfter = c->text.format.curPara.spaceBefore = kKeep;
        c->text.format.formatDirty = 0;
        call(c, handleAP, Arg(text));
        EXPECT_EQ(c->text.format.curPara.spaceAfter, value) << text;
        EXPECT_EQ(c->text.format.curPara.spaceBefore, kKeep);
        call(c, handleBP, Arg(text));
        EXPECT_EQ(c->text.format.curPara.spaceBefore, value) << text;
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
    // No argument: nothing changes, but the format is marked all the same.
    for (TagHandler h : {handleAP, handleBP}) {
        c->text.format.curPara.spaceAfter = c->text.format.curPara.spaceBefore = kKeep;
        c->text.format.formatDirty = 0;
        call(c, h, Arg::none());
        EXPECT_EQ(c->text.format.curPara.spaceAfter, kKeep);
        EXPECT_EQ(c->text.format.curPara.spaceBefore, kKeep);
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
}

// ---- IN --------------------------------------------------------------------------------

struct IndentCase {
    const char *arg;
    int32_t i1, i2, i3;
};

TEST_F(ParaTagTest, IndentsWithMissingValuesLeftAsTheyAre) {
    const IndentCase cases[] = {
        {"1,0.5,-0.25", 1440, 720, -360},
        {"1", 1440, kKeep, kKeep},
        {"1,2", 1440, 2880, kKeep},
        {"1,,2", 1440, 0, 2880},
        {"1,2,", 1440, 2880, 0},
        {",", 0, 0, kKeep},
        {"", 0, kKeep, kKeep},
        {"a,b,c", 0, 0, 0},
        {"1,2,3,4", 1440, 2880, 4320},
        {" 0.5 , 0.25 , 1e400", 720, 360, INT32_MAX},
    };
    for (const IndentCase &k : cases) {
        c->text.format.curPara.indent1 = c->text.format.curPara.indent2 = c->text.format.curPara.indent3 =
            kKeep;
        c->text.format.formatDirty = 0;
        call(c, handleIN, Arg(k.arg));
        EXPECT_EQ(c->text.format.curPara.indent1, k.i1) << k.arg;
        EXPECT_EQ(c->text.format.curPara.indent2, k.i2) << k.arg;
        EXPECT_EQ(c->text.format.curPara.indent3, k.i3) << k.arg;
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
}

TEST_F(ParaTagTest, IndentOfTheFirstValueOnlyKeepsTheDefaults) {
    prime();
    call(c, handleIN, Arg("1"));
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"indents i1=1440 i2=720 i3=0 align=left", "text \"a\""}));
}

// ---- JU --------------------------------------------------------------------------------

TEST_F(ParaTagTest, AlignmentByTheFirstCharacter) {
    const std::pair<const char *, int32_t> cases[] = {
        {"Right", 1}, {"RG", 1},   {"R", 1},      {"Center", 2}, {"CT", 2}, {"F", 3},
        {"FL", 3},    {"full", 0}, {"center", 0}, {"L", 0},      {"", 0},   {" C", 0},
    };
    for (auto [text, align] : cases) {
        c->text.format.curPara.align = 9;
        c->text.format.formatDirty = 0;
        call(c, handleJU, Arg(text));
        EXPECT_EQ(c->text.format.curPara.align, align) << text;
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
    c->text.format.curPara.align = 2;
    c->text.format.formatDirty = 0;
    call(c, handleJU, Arg::none());
    EXPECT_EQ(c->text.format.curPara.align, 2);
    EXPECT_EQ(c->text.format.formatDirty, 0);
}

// ---- LS --------------------------------------------------------------------------------

TEST_F(ParaTagTest, LineSpacingFromTwiceTheLines) {
    const std::pair<const char *, int> cases[] = {
        {"1.5", 1},  {"1.99", 1},   {"1.75", 1},  {"2", 2},   {"2.49", 2},  {"1", 0},   {"2.5", 0},
        {"3", 0},    {"1.4999", 0}, {"-1.5", 0},  {"", 0},    {"x", 0},     {"nan", 0}, {"inf", 0},
        {"-inf", 0}, {"1e400", 0},  {"15e-1", 1}, {"2e0", 2}, {"1.5,2", 1},
    };
    for (auto [text, spacing] : cases) {
        c->text.format.curPara.lineSpacing = 7;
        c->text.format.formatDirty = 0;
        call(c, handleLS, Arg(text));
        EXPECT_EQ(c->text.format.curPara.lineSpacing, spacing) << text;
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
    c->text.format.curPara.lineSpacing = 7;
    call(c, handleLS, Arg::none());
    EXPECT_EQ(c->text.format.curPara.lineSpacing, 0) << "no argument counts as one line";
}

// ---- LW --------------------------------------------------------------------------------

TEST_F(ParaTagTest, LineWidthPlusTheMargins) {
    const std::pair<const char *, int32_t> cases[] = {
        {"6.5", 12240},
        {"7", 12960},
        {"0", 12240},
        {"", 12240},
        {"x", 12240},
        {"-2", 0},
        {"0.0001", 12240},
        {"1e400", INT32_MAX},
        {"-1e400", INT32_MIN + 2880},
        {"1491307", INT32_MAX},
        {"nan", 12240},
    };
    for (auto [text, width] : cases) {
        c->text.format.page.pageWidth = 1;
        c->text.format.formatDirty = 0;
        call(c, handleLW, Arg(text));
        EXPECT_EQ(c->text.format.page.pageWidth, width) << text;
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
    c->text.format.page.pageWidth = 1;
    call(c, handleLW, Arg::none());
    EXPECT_EQ(c->text.format.page.pageWidth, 12240);

    // The margins in force are the ones added.
    c->text.format.page.marginLeft = 100;
    c->text.format.page.marginRight = 200;
    call(c, handleLW, Arg("1"));
    EXPECT_EQ(c->text.format.page.pageWidth, 1740);
}

TEST_F(ParaTagTest, LineWidthIsNotResetByTheParagraphEnd) {
    call(c, handleLW, Arg("7"));
    endParagraph(c);
    EXPECT_EQ(c->text.format.page.pageWidth, 12960);
}

// ---- BR --------------------------------------------------------------------------------

// Borders and shading before BR, so that what BR does not reach shows.
constexpr int32_t kOldColour = 0x0A0B0C;
constexpr int32_t kOldShade = 0x112233;
constexpr int32_t kOldBack = 0x445566;

struct BorderCase {
    const char *arg;
    int32_t widthClass[4];  // -1: untouched (5)
    int32_t colour;         // kOldColour: untouched
    int32_t shade;          // kOldShade: untouched
    int32_t back;           // kOldBack: untouched
};

class BorderTest : public TagTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(BorderTest, WalkSetsWhatItReachesAndNothingElse) {
    const BorderCase &k = GetParam();
    for (FffBorderSide &side : c->text.format.curPara.borders.side) side = FffBorderSide{kOldColour, 5};
    c->text.format.curPara.shading.shadeColour = kOldShade;
    c->text.format.curChar.backColour = kOldBack;
    c->text.format.formatDirty = 0;
    EXPECT_EQ(call(c, handleBR, Arg(k.arg)), 1);
    for (int s = 0; s < 4; ++s) {
        int32_t expected = k.widthClass[s] < 0 ? 5 : k.widthClass[s];
        EXPECT_EQ(c->text.format.curPara.borders.side[s].widthClass, expected) << k.arg << " side " << s;
        EXPECT_EQ(c->text.format.curPara.borders.side[s].colour, k.colour) << k.arg << " side " << s;
    }
    EXPECT_EQ(c->text.format.curPara.shading.shadeColour, k.shade) << k.arg;
    EXPECT_EQ(c->text.format.curPara.shading.reserved[0], 0);
    EXPECT_EQ(c->text.format.curChar.backColour, k.back) << k.arg;
    EXPECT_EQ(c->text.format.formatDirty, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, BorderTest,
    ::testing::Values(
        // 0.02 inch is 28.8, truncated 28 twips: class 1, and nothing else is reached.
        BorderCase{"0.02", {1, -1, -1, -1}, kOldColour, kOldShade, kOldBack},
        BorderCase{"", {0, -1, -1, -1}, kOldColour, kOldShade, kOldBack},
        BorderCase{"0.02,0.03", {1, 2, -1, -1}, kOldColour, kOldShade, kOldBack},
        // A trailing comma opens an empty field, which reads 0.
        BorderCase{"0.02,", {1, 0, -1, -1}, kOldColour, kOldShade, kOldBack},
        BorderCase{"0.1,0.07,0.04,0.01", {6, 5, 3, 0}, kOldColour, kOldShade, kOldBack},
        BorderCase{"0.1,0.07,0.04,0.01,", {6, 5, 3, 0}, 0, kOldShade, kOldBack},
        BorderCase{"0.1,0.07,0.04,0.01,255,0,0", {6, 5, 3, 0}, 0x0000FF, kOldShade, kOldBack},
        BorderCase{"0.05,0.05,0.05,0.05,255,0,0,DC,a,b,c,d,0,0,255", {4, 4, 4, 4}, 0, 0xFF0000, kOldBack},
        BorderCase{"0,0,0,0,0,0,0,a,b,c,d,10,20,30,DC", {0, 0, 0, 0}, 0, 0xFFFFFF, 0xFFFFFF},
        BorderCase{"0,0,0,0,1,2,3,a,b,c,d,4,5,6", {0, 0, 0, 0}, 0x030201, 0x060504, kOldBack},
        BorderCase{"0,0,0,0,1,2,3,DC,a,b,c,d,4,5,6", {0, 0, 0, 0}, 0, 0x060504, kOldBack},
        // "DC" without its comma is not the marker; nothing after it is reached.
        BorderCase{"0,0,0,0,1,2,3,DC", {0, 0, 0, 0}, 0x030201, kOldShade, kOldBack},
        BorderCase{"0,0,0,0,1,2,3,dc,b,c,d,4,5,6", {0, 0, 0, 0}, 0x030201, 0x060504, kOldBack},
        // Fields 8 to 11 need their four commas; a shading field needs a character.
        BorderCase{"0,0,0,0,1,2,3,h,i,j,k", {0, 0, 0, 0}, 0x030201, kOldShade, kOldBack},
        BorderCase{"0,0,0,0,1,2,3,h,i,j,k,", {0, 0, 0, 0}, 0x030201, kOldShade, kOldBack},
        BorderCase{"0,0,0,0,1,2,3,h,i,j,k,x", {0, 0, 0, 0}, 0x030201, 0, kOldBack},
        BorderCase{"0,0,0,0,1,2,3,h,i,j,k,7", {0, 0, 0, 0}, 0x030201, 7, kOldBack},
        // The shading "DC" needs both letters; more after them does not matter.
        BorderCase{"0,0,0,0,0,0,0,a,b,c,d,1,2,3,D", {0, 0, 0, 0}, 0, 0x030201, kOldBack},
        BorderCase{"0,0,0,0,0,0,0,a,b,c,d,1,2,3,DCX", {0, 0, 0, 0}, 0, 0xFFFFFF, 0xFFFFFF},
        BorderCase{"0,0,0,0,0,0,0,a,b,c,d,1,2,3,", {0, 0, 0, 0}, 0, 0x030201, kOldBack},
        BorderCase{"0,0,0,0,0,0,0,DC,a,b,c,d,1,2,3,DC", {0, 0, 0, 0}, 0, 0xFFFFFF, 0xFFFFFF},
        BorderCase{"1e400,-1e400,nan,inf,99999999999,0,0", {6, 0, 0, 6}, INT32_MAX, kOldShade, kOldBack}));

TEST_F(ParaTagTest, BordersWithoutArgumentDoNothing) {
    const FffBorders before = c->text.format.curPara.borders;
    c->text.format.formatDirty = 0;
    call(c, handleBR, Arg::none());
    EXPECT_EQ(std::memcmp(&before, &c->text.format.curPara.borders, sizeof before), 0);
    EXPECT_EQ(c->text.format.formatDirty, 0);
}

// BR stays within its argument however the argument is cut: every prefix of a
// full argument reads as the same walk stopped there.
TEST_F(ParaTagTest, BordersOfEveryPrefix) {
    const std::string full = "0.05,0.05,0.05,0.05,255,0,0,DC,a,b,c,d,0,0,255,DC";
    for (size_t n = 0; n <= full.size(); ++n) {
        makeContext(0);
        EXPECT_EQ(call(c, handleBR, Arg(full.substr(0, n))), 1);
        for (const FffBorderSide &side : c->text.format.curPara.borders.side) EXPECT_LE(side.widthClass, 6);
    }
}

// ---- TS --------------------------------------------------------------------------------

struct StopsCase {
    const char *arg;
    std::vector<std::pair<int32_t, int32_t>> stops;  // position, kind
};

class TabStopTest : public TagTest, public ::testing::WithParamInterface<StopsCase> {};

TEST_P(TabStopTest, StopsRead) {
    const StopsCase &k = GetParam();
    c->text.format.curPara.tabCount = 17;
    c->text.format.formatDirty = 0;
    EXPECT_EQ(call(c, handleTS, Arg(k.arg)), 1);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 0; i < c->text.format.curPara.tabCount; ++i)
        got.emplace_back(c->text.format.curPara.tabPos[i], c->text.format.curPara.tabKind[i]);
    EXPECT_EQ(got, k.stops) << '"' << k.arg << '"';
    EXPECT_EQ(c->text.format.formatDirty, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TabStopTest,
    ::testing::Values(StopsCase{"1,RT,NO,2.5,CN,DT", {{1440, 1}, {3600, 0x82}}},
                      StopsCase{"C,CN,NO", {{6120, 2}}}, StopsCase{"R,CH,XX", {{12240, 0x83}}},
                      StopsCase{"Right,RT,NO", {{12240, 1}}}, StopsCase{"Center,LF,NO", {{6120, 0}}},
                      StopsCase{"x,LF,NO", {{0, 0}}}, StopsCase{"r,RT,NO", {{0, 1}}},
                      StopsCase{"-1,LF,NO", {{-1440, 0}}}, StopsCase{"1,LF,DT", {{1440, 0x80}}},
                      StopsCase{"1,CN,NO,", {{1440, 2}}}, StopsCase{"", {}},
                      // Cut short: a missing pair gives kind 0 and no flag.
                      StopsCase{"1", {{1440, 0}}}, StopsCase{"1,", {{1440, 0}}},
                      StopsCase{"1,R", {{1440, 1}}}, StopsCase{"1,C", {{1440, 3}}},
                      StopsCase{"1,CN", {{1440, 2}}}, StopsCase{"1,CN,", {{1440, 2}}},
                      StopsCase{"1,CN,D", {{1440, 0x82}}}, StopsCase{"1,CN,N", {{1440, 2}}},
                      StopsCase{"1,,NO", {{1440, 0}}}, StopsCase{"1,,DT", {{1440, 0x80}}},
                      // A pair shorter than two letters ends at its comma.
                      StopsCase{"1,R,NO,2,RT,NO", {{1440, 1}, {2880, 1}}},
                      StopsCase{"1,R,D,2,C,N", {{1440, 0x81}, {2880, 3}}},
                      // Longer pairs are read at the fixed offsets of two letters each.
                      StopsCase{"1,RIGHT,NONE", {{1440, 0x81}, {0, 0}}}, StopsCase{"1 RT NO 2", {{1440, 0}}},
                      StopsCase{",RT,NO", {{0, 1}}}, StopsCase{",,,", {{0, 0}}},
                      StopsCase{"1e400,RT,NO,nan,CN,NO", {{INT32_MAX, 1}, {0, 2}}}));

TEST_F(ParaTagTest, StopsFollowTheLineWidth) {
    call(c, handleLW, Arg("7"));
    call(c, handleTS, Arg("R,RT,NO,C,CN,NO"));
    ASSERT_EQ(c->text.format.curPara.tabCount, 2);
    EXPECT_EQ(c->text.format.curPara.tabPos[0], 12960);
    EXPECT_EQ(c->text.format.curPara.tabPos[1], 6480);
    c->text.format.page.pageWidth = -12241;  // the half truncates toward zero
    call(c, handleTS, Arg("C,CN,NO"));
    EXPECT_EQ(c->text.format.curPara.tabPos[0], -6120);
}

TEST_F(ParaTagTest, NoArgumentOrAnEmptyOneClearsTheStops) {
    for (int form = 0; form < 2; ++form) {
        call(c, handleTS, Arg("1,RT,NO"));
        c->text.format.formatDirty = 0;
        call(c, handleTS, form == 0 ? Arg::none() : Arg(""));
        EXPECT_EQ(c->text.format.curPara.tabCount, 0);
        EXPECT_EQ(c->text.format.formatDirty, 1);
    }
}

TEST_F(ParaTagTest, AtMostFortyStopsTheFirstOnesKept) {
    for (int n : {39, 40, 41, 100}) {
        std::string arg;
        for (int i = 1; i <= n; ++i) arg += std::to_string(i) + (i == 41 ? ",RT,DT," : ",LF,NO,");
        call(c, handleTS, Arg(arg));
        const int kept = n < 40 ? n : 40;
        ASSERT_EQ(c->text.format.curPara.tabCount, kept) << n;
        for (int i = 0; i < kept; ++i) {
            EXPECT_EQ(c->text.format.curPara.tabPos[i], (i + 1) * 1440);
            EXPECT_EQ(c->text.format.curPara.tabKind[i], 0);
        }
    }
}

TEST_F(ParaTagTest, StopsReachTheHostWithTheNextText) {
    prime();
    play("<TS:1,RT,NO,2.5,CN,DT>a<TS>b");
    EXPECT_EQ(lines(), (std::vector<std::string>{"tabs n=2 [1440 kind=1] [3600 kind=130]", "text \"a\"",
                                                 "tabs n=0", "text \"b\""}));
}

// ---- HR and PB: the paragraph end -------------------------------------------------------

TEST_F(ParaTagTest, ParagraphEndWithBoldPendingWritesOnlyTheBreakAndTheEnd) {
    prime();
    play("<BD+>");
    call(c, handlerFor("PB"), Arg::none());
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    EXPECT_EQ(c->text.format.curChar.attrs, 0);
    EXPECT_EQ(c->text.format.formatDirty, 1);
    // Bold was never sent, and after the reset there is nothing to send.
    resetOutput();
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"text \"a\""}));
}

TEST_F(ParaTagTest, ParagraphEndInsideAJumpLinkEndsTheLinkFirst) {
    prime();
    c->text.links.inJumpLink = 1;
    call(c, handleHR, Arg("ignored"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"link end", "break", "para-end"}));
    EXPECT_EQ(c->text.links.inJumpLink, 0);
}

TEST_F(ParaTagTest, ParagraphEndDropsOtherLinksAndAnOpenStyleWithoutRecords) {
    prime();
    c->text.styles.charStyleOpen = c->text.links.inObjectLink = c->text.links.inPopupLink =
        c->text.links.inProgramLink = c->text.links.inQueryLink = 1;
    c->text.format.curChar.attrs = FFF_ATTR_ITALIC;
    endParagraph(c);
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    for (int32_t flag : {c->text.styles.charStyleOpen, c->text.links.inObjectLink, c->text.links.inPopupLink,
                         c->text.links.inProgramLink, c->text.links.inQueryLink})
        EXPECT_EQ(flag, 0);
    // The reset, not a restore, undoes the style.
    EXPECT_EQ(std::memcmp(&c->text.format.curChar, &c->format.defaultChar, sizeof c->text.format.curChar), 0);
    EXPECT_EQ(std::memcmp(&c->text.format.curPara, &c->format.defaultPara, sizeof c->text.format.curPara), 0);
}

TEST_F(ParaTagTest, ParagraphEndClosesTheCharacterStyleReference) {
    makeContext(FFF_FLAG_STYLE_REFS);
    prime();
    c->text.links.inJumpLink = 1;
    c->text.styles.charStyleRefOpen = 1;
    c->text.styles.sentCharStyleId = 7;
    c->text.styles.charStyleId = 8;
    c->text.styles.paraStyleId = 3;
    c->defs.nextParaDefId = 5;
    endParagraph(c);
    EXPECT_EQ(lines(), (std::vector<std::string>{"link end", "style-ref char id=-1", "break", "para-end"}));
    EXPECT_EQ(c->text.styles.charStyleRefOpen, 0);
    EXPECT_EQ(c->text.styles.sentCharStyleId, -1);
    EXPECT_EQ(c->text.styles.charStyleId, -1);
    EXPECT_EQ(c->text.styles.paraStyleId, -1);
    // The definition counter keeps counting: ids stay unique.
    EXPECT_EQ(c->defs.nextParaDefId, 5);
}

TEST_F(ParaTagTest, ParagraphEndDuringAHiddenTextSkip) {
    makeContext(FFF_FLAG_STYLE_REFS);
    prime();
    c->text.styles.charStyleRefOpen = 1;
    c->text.styles.sentCharStyleId = 7;
    c->text.scan.skipUntilTag = 1;
    std::strcpy(c->text.scan.skipEndTag, "</HD>");
    endParagraph(c);
    // No style reference while skipping; the skip ends with the paragraph.
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    EXPECT_EQ(c->text.styles.charStyleRefOpen, 1);
    EXPECT_EQ(c->text.styles.sentCharStyleId, 7);
    EXPECT_EQ(c->text.scan.skipUntilTag, 0);
    EXPECT_EQ(c->text.scan.skipEndTag[0], '\0');
}

TEST_F(ParaTagTest, DisplayModeWritesNoStyleReferenceAtTheParagraphEnd) {
    prime();
    c->text.styles.charStyleRefOpen = 1;
    endParagraph(c);
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    EXPECT_EQ(c->text.styles.charStyleRefOpen, 1);
}

TEST_F(ParaTagTest, ParagraphFormattingIsMeasuredAgainstTheDefaultsAfterTheEnd) {
    prime();
    play("<IN:1,1,1><JU:C>a");
    call(c, handleHR, Arg::none());
    resetOutput();
    play("b");
    EXPECT_EQ(lines(), (std::vector<std::string>{"indents i1=720 i2=720 i3=0 align=left", "text \"b\""}));
}

// ---- CR --------------------------------------------------------------------------------

TEST_F(ParaTagTest, LineBreakBetweenTextRunsWritesOnlyABreak) {
    prime();
    play("<BD+>a<CR>b");
    EXPECT_EQ(lines(), (std::vector<std::string>{"attr +bold", "text \"a\"", "break", "text \"b\""}));
    EXPECT_EQ(attrsShown(), (std::vector<int32_t>{FFF_ATTR_BOLD, FFF_ATTR_BOLD}));
}

TEST_F(ParaTagTest, LineBreakChangesNoStateAndDoesNotFlush) {
    prime();
    call(c, handleBD, Arg("+"));
    for (int32_t dirty : {0, 1}) {
        c->text.format.formatDirty = dirty;
        resetOutput();
        const uint64_t placed = c->out.recordBytes;
        const Bytes before = snapshot(c);
        call(c, handleCR, Arg("x"));
        EXPECT_EQ(lines(), (std::vector<std::string>{"break"}));
        c->out.outCursor = out.data();
        c->out.recordBytes = placed;  // the writer's count of bytes placed
        EXPECT_EQ(snapshot(c), before) << "dirty " << dirty;
    }
}

// ---- TB --------------------------------------------------------------------------------

TEST_F(ParaTagTest, TabAfterBoldFlushesFirst) {
    prime();
    play("<BD+><TB>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"attr +bold", "tab"}));
    EXPECT_EQ(c->text.format.formatDirty, 0);
    resetOutput();
    play("<TB:x>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"tab"}));
}

TEST_F(ParaTagTest, TabDuringAHiddenTextSkipDoesNothing) {
    prime();
    call(c, handleBD, Arg("+"));
    c->text.scan.skipUntilTag = 1;
    const Bytes before = snapshot(c);
    call(c, handleTB, Arg::none());
    EXPECT_EQ(written(), 0u);
    EXPECT_EQ(snapshot(c), before);
}

// ---- argument forms ---------------------------------------------------------------------

// Which handlers act on no argument, and whether they mark the format dirty then.
TEST_F(ParaTagTest, NoArgumentForms) {
    const struct {
        const char *name;
        bool dirty;
    } cases[] = {{"AP", true}, {"BP", true}, {"IN", false}, {"JU", false},
                 {"LS", true}, {"LW", true}, {"BR", false}, {"TS", true}};
    for (const auto &k : cases) {
        makeContext(0);
        c->text.format.formatDirty = 0;
        EXPECT_EQ(call(c, handlerFor(k.name), Arg::none()), 1);
        EXPECT_EQ(c->text.format.formatDirty, k.dirty ? 1 : 0) << k.name;
        EXPECT_EQ(written(), 0u) << k.name;
    }
}

}  // namespace
}  // namespace fff::test
