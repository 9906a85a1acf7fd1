// Paragraph, page and break tags: the values they set, the walks of BR and TS, the
// paragraph end and the records of HR/PB, CR and TB.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "links/links.h"
#include "tag_script.h"
#include "tags/expand.h"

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

// A value a case leaves alone shows as the one set before it. Every case runs after
// each of two such values, so a value the handler did not set cannot pass as set.
constexpr int32_t kKeep = -777;  // in a table: "the value before the tag"
constexpr std::pair<const char *, int32_t> kBefore[] = {{"-0.5", -720}, {"0.25", 360}};

// The tests read formatting as the host sees it (sent(): the flush the next text
// would run, applied to what was sent before); that a handler marked the format
// shows in the value being sent at all, and formatPending() says it where nothing
// changed.
TEST_F(ParaTagTest, SpaceBeforeAndAfter) {
    const std::pair<const char *, int32_t> cases[] = {
        {"0.1", 144}, {"-0.25", -360}, {"", 0}, {"x", 0}, {"1.5,2", 2160}, {"1e400", INT32_MAX}, {"nan", 0},
    };
    for (auto [text, value] : cases) {
        for (auto [before, kept] : kBefore) {
            play(std::string("<AP:") + before + "><BP:" + before + ">");
            sent();
            call(c, handleAP, Arg(text));
            EXPECT_EQ(sent().spacing.after, value) << text;
            EXPECT_EQ(view.spacing.before, kept);
            call(c, handleBP, Arg(text));
            EXPECT_EQ(sent().spacing.before, value) << text;
        }
    }
    // No argument: nothing changes, but the format is marked all the same.
    for (TagHandler h : {handleAP, handleBP}) {
        play("<AP:-0.5><BP:-0.5>");
        sent();
        call(c, h, Arg::none());
        EXPECT_TRUE(formatPending(c));
        EXPECT_EQ(sent().spacing.after, -720);
        EXPECT_EQ(view.spacing.before, -720);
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
        for (auto [before, kept] : kBefore) {
            play(std::string("<IN:") + before + "," + before + "," + before + ">");
            sent();
            call(c, handleIN, Arg(k.arg));
            const fffhost::RecParaIndents &got = sent().indents;
            EXPECT_EQ(got.indent1, k.i1 == kKeep ? kept : k.i1) << k.arg;
            EXPECT_EQ(got.indent2, k.i2 == kKeep ? kept : k.i2) << k.arg;
            EXPECT_EQ(got.indent3, k.i3 == kKeep ? kept : k.i3) << k.arg;
        }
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
        for (const char *before : {"R", "C"}) {
            play(std::string("<JU:") + before + ">");
            sent();
            call(c, handleJU, Arg(text));
            EXPECT_TRUE(formatPending(c)) << text;
            EXPECT_EQ(sent().indents.align, align) << text << " after " << before;
        }
    }
    play("<JU:C>");
    sent();
    call(c, handleJU, Arg::none());
    EXPECT_FALSE(formatPending(c));
    EXPECT_EQ(sent().indents.align, 2);
}

// ---- LS --------------------------------------------------------------------------------

TEST_F(ParaTagTest, LineSpacingFromTwiceTheLines) {
    const std::pair<const char *, int> cases[] = {
        {"1.5", 1},  {"1.99", 1},   {"1.75", 1},  {"2", 2},   {"2.49", 2},  {"1", 0},   {"2.5", 0},
        {"3", 0},    {"1.4999", 0}, {"-1.5", 0},  {"", 0},    {"x", 0},     {"nan", 0}, {"inf", 0},
        {"-inf", 0}, {"1e400", 0},  {"15e-1", 1}, {"2e0", 2}, {"1.5,2", 1},
    };
    for (auto [text, spacing] : cases) {
        for (const char *before : {"2", "1.5"}) {
            play(std::string("<LS:") + before + ">");
            sent();
            call(c, handleLS, Arg(text));
            EXPECT_TRUE(formatPending(c)) << text;
            EXPECT_EQ(sent().lineSpacing, spacing) << text << " after " << before;
        }
    }
    play("<LS:2>");
    sent();
    call(c, handleLS, Arg::none());
    EXPECT_EQ(sent().lineSpacing, 0) << "no argument counts as one line";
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
        for (const char *before : {"1", "2"}) {
            play(std::string("<LW:") + before + ">");
            sent();
            call(c, handleLW, Arg(text));
            EXPECT_TRUE(formatPending(c)) << text;
            EXPECT_EQ(sent().page.pageWidth, width) << text << " after " << before;
        }
    }
    play("<LW:1>");
    sent();
    call(c, handleLW, Arg::none());
    EXPECT_EQ(sent().page.pageWidth, 12240);

    // The margins in force are the ones added. No tag sets them, so they are set
    // here as a document's page setup would have them.
    currentPage(c).marginLeft = 100;
    currentPage(c).marginRight = 200;
    call(c, handleLW, Arg("1"));
    EXPECT_EQ(sent().page.pageWidth, 1740);
}

TEST_F(ParaTagTest, LineWidthIsNotResetByTheParagraphEnd) {
    call(c, handleLW, Arg("7"));
    endParagraph(c);
    EXPECT_EQ(sent().page.pageWidth, 12960);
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
    // Width class 5 (0.07 inch is 100 twips) and kOldColour on every side, kOldShade,
    // and kOldBack as the background, all sent.
    play("<BR:0.07,0.07,0.07,0.07,12,11,10,a,b,c,d,51,34,17><BC:102,85,68>");
    ASSERT_EQ(sentBorders().side[3].colour, kOldColour);
    ASSERT_EQ(sentShading().shadeColour, kOldShade);
    ASSERT_EQ(view.backColour, kOldBack);
    call(c, handleBR, Arg(k.arg));
    // Every case changes the first side, so its being sent shows the format marked.
    const FffBorders borders = sentBorders();
    for (int s = 0; s < 4; ++s) {
        int32_t expected = k.widthClass[s] < 0 ? 5 : k.widthClass[s];
        EXPECT_EQ(borders.side[s].widthClass, expected) << k.arg << " side " << s;
        EXPECT_EQ(borders.side[s].colour, k.colour) << k.arg << " side " << s;
    }
    const FffShading shading = sentShading();
    EXPECT_EQ(shading.shadeColour, k.shade) << k.arg;
    EXPECT_EQ(shading.reserved[0], 0);
    EXPECT_EQ(view.backColour, k.back) << k.arg;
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
    play("<BR:0.02,0.02,0.02,0.02,255,0,0>");
    const FffBorders before = sentBorders();
    ASSERT_EQ(before.side[0].widthClass, 1);
    call(c, handleBR, Arg::none());
    EXPECT_FALSE(formatPending(c));
    const FffBorders after = sentBorders();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// BR stays within its argument however the argument is cut: every prefix of a
// full argument reads as the same walk stopped there.
TEST_F(ParaTagTest, BordersOfEveryPrefix) {
    const std::string full = "0.05,0.05,0.05,0.05,255,0,0,DC,a,b,c,d,0,0,255,DC";
    for (size_t n = 0; n <= full.size(); ++n) {
        makeContext(0);
        call(c, handleBR, Arg(full.substr(0, n)));
        for (const FffBorderSide &side : sentBorders().side) EXPECT_LE(side.widthClass, 6);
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
    for (const char *before : {"9,LF,NO", "8,RT,NO,9,CN,NO"}) {
        play(std::string("<TS:") + before + ">");
        sent();
        call(c, handleTS, Arg(k.arg));
        EXPECT_TRUE(formatPending(c));
        EXPECT_EQ(stopsSent(), k.stops) << '"' << k.arg << "\" after " << before;
    }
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
    EXPECT_EQ(stopsSent(), (std::vector<std::pair<int32_t, int32_t>>{{12960, 1}, {6480, 2}}));
    // A page width of -12195 (-10.46875 inch is exactly -15075 twips, plus the two
    // margins): the half truncates toward zero.
    call(c, handleLW, Arg("-10.46875"));
    call(c, handleTS, Arg("C,CN,NO"));
    EXPECT_EQ(sent().page.pageWidth, -12195);
    EXPECT_EQ(stopsSent(), (std::vector<std::pair<int32_t, int32_t>>{{-6097, 2}}));
}

TEST_F(ParaTagTest, NoArgumentOrAnEmptyOneClearsTheStops) {
    for (int form = 0; form < 2; ++form) {
        call(c, handleTS, Arg("1,RT,NO"));
        ASSERT_EQ(stopsSent().size(), 1u);
        call(c, handleTS, form == 0 ? Arg::none() : Arg(""));
        EXPECT_TRUE(formatPending(c));
        EXPECT_TRUE(stopsSent().empty());
    }
}

TEST_F(ParaTagTest, AtMostFortyStopsTheFirstOnesKept) {
    for (int n : {39, 40, 41, 100}) {
        std::string arg;
        for (int i = 1; i <= n; ++i) arg += std::to_string(i) + (i == 41 ? ",RT,DT," : ",LF,NO,");
        call(c, handleTS, Arg(arg));
        const int kept = n < 40 ? n : 40;
        const auto stops = stopsSent();
        ASSERT_EQ(stops.size(), static_cast<size_t>(kept)) << n;
        for (int i = 0; i < kept; ++i) {
            EXPECT_EQ(stops[static_cast<size_t>(i)].first, (i + 1) * 1440);
            EXPECT_EQ(stops[static_cast<size_t>(i)].second, 0);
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
    EXPECT_TRUE(formatPending(c));
    // Bold was never sent, and after the reset there is nothing to send.
    resetOutput();
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"text \"a\""}));
}

TEST_F(ParaTagTest, ParagraphEndInsideAJumpLinkEndsTheLinkFirst) {
    prime();
    call(c, handleJL, Arg(",Top"));
    resetOutput();
    call(c, handleHR, Arg("ignored"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"link end", "break", "para-end"}));
    EXPECT_FALSE(linkOpen(c));
    // The link is over: the next paragraph end has none to end.
    resetOutput();
    call(c, handleHR, Arg::none());
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
}

TEST_F(ParaTagTest, ParagraphEndDropsOtherLinksAndAnOpenStyleWithoutRecords) {
    prime();
    // Each kind opened on its own (EL ends them in a fixed order, so one at a time).
    for (TagHandler open : {handleOL, handlePW, handlePL, handleQL}) {
        call(c, open, Arg("S"));
        ASSERT_TRUE(linkOpen(c));
        ASSERT_EQ(open == handlePL, !styleOpen(c));
        call(c, handleIT, Arg("+"));
        play("<IN:1,1,1><JU:C>");
        endParagraph(c);
        EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
        EXPECT_FALSE(linkOpen(c));
        EXPECT_FALSE(styleOpen(c));
        // The reset, not a restore, undoes the style: nothing differs from the
        // defaults sent by the first flush.
        sent();
        EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
        resetOutput();
    }
}

// Styles that change no formatting, so that only their references show: character
// styles A and B (0 and 1), paragraph styles P and Q (0 and 1).
constexpr const char *kPlainStyles = "<PD:A,BD:=><PD:B,BD:=><PA:P,BD:=><PA:Q,BD:=>";

TEST_F(ParaTagTest, ParagraphEndClosesTheCharacterStyleReference) {
    makeContext(FFF_FLAG_STYLE_REFS);
    play(kPlainStyles);
    prime();
    // A jump link open, a character style reference open (A's, sent with text) and
    // another applied since (B), a paragraph style waiting (Q).
    play("<CS:A>a<JL:,There><CS:B><PS:Q>");
    resetOutput();
    endParagraph(c);
    EXPECT_EQ(lines(), (std::vector<std::string>{"link end", "style-ref char id=-1", "break", "para-end"}));
    // Nothing is left to refer to: the pending character and paragraph styles are
    // dropped, and the closed reference is not closed again.
    resetOutput();
    text("a");
    call(c, handleHR, Arg::none());
    EXPECT_EQ(lines(), (std::vector<std::string>{"text \"a\"", "break", "para-end"}));
    // The definition counter keeps counting: ids stay unique.
    resetOutput();
    play("<PA:R,BD:=><PS:R>a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"style-ref para id=2", "text \"a\""}));
}

TEST_F(ParaTagTest, ParagraphEndDuringAHiddenTextSkip) {
    makeContext(FFF_FLAG_STYLE_REFS);
    play(kPlainStyles);
    prime();
    play("<CS:A>a</CS><HD+>");
    resetOutput();
    ASSERT_EQ(hiddenTextEnd(), "HD");
    endParagraph(c);
    // No style reference while skipping; the skip ends with the paragraph.
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    // The skip ends with the paragraph (no name is left for an HD to find), and the
    // reference stays open: the next flush with no style closes it.
    EXPECT_FALSE(hidingText(c));
    EXPECT_EQ(hiddenTextEnd(), "");
    resetOutput();
    setFormatPending(c, true);
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"style-ref char id=-1", "text \"a\""}));
}

TEST_F(ParaTagTest, DisplayModeWritesNoStyleReferenceAtTheParagraphEnd) {
    play(kPlainStyles);
    prime();
    play("<CS:A>a");
    resetOutput();
    endParagraph(c);
    EXPECT_EQ(lines(), (std::vector<std::string>{"break", "para-end"}));
    // Nor later: display mode never writes one.
    resetOutput();
    setFormatPending(c, true);
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"text \"a\""}));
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
    for (bool pending : {false, true}) {
        setFormatPending(c, pending);
        resetOutput();
        call(c, handleCR, Arg("x"));
        EXPECT_EQ(lines(), (std::vector<std::string>{"break"}));
        // What is pending stays pending: bold goes out with the next text only if the
        // format was marked before the break.
        EXPECT_EQ(formatPending(c), pending);
        resetOutput();
        text("a");
        const std::vector<std::string> want = pending ? std::vector<std::string>{"attr +bold", "text \"a\""}
                                                      : std::vector<std::string>{"text \"a\""};
        EXPECT_EQ(lines(), want);
    }
}

// ---- TB --------------------------------------------------------------------------------

TEST_F(ParaTagTest, TabAfterBoldFlushesFirst) {
    prime();
    play("<BD+><TB>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"attr +bold", "tab"}));
    EXPECT_FALSE(formatPending(c));
    resetOutput();
    play("<TB:x>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"tab"}));
}

TEST_F(ParaTagTest, TabDuringAHiddenTextSkipDoesNothing) {
    prime();
    call(c, handleBD, Arg("+"));
    hideTextUntilThisTag(c);
    call(c, handleTB, Arg::none());
    EXPECT_EQ(written(), 0u);
    // Nothing was flushed and the skip goes on: bold is still pending for the text
    // after the hidden text.
    EXPECT_TRUE(hidingText(c));
    EXPECT_TRUE(formatPending(c));
    endHiddenText(c);
    text("a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"attr +bold", "text \"a\""}));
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
        prime();
        call(c, handlerFor(k.name), Arg::none());
        EXPECT_EQ(formatPending(c), k.dirty) << k.name;
        EXPECT_EQ(written(), 0u) << k.name;
    }
}

}  // namespace
}  // namespace fff::test
