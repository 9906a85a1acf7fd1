// Formatting state: defaults, the font request, the paragraph reset and the
// character-style restore, alone and together with the flush that follows them.
#include <climits>
#include <string>

#include "fffhost/view.h"
#include "format_fixture.h"

namespace fff::test {
namespace {

// The state is set directly here, so every group is marked before each flush.
class StateTest : public FormatTest {
protected:
    Bytes flush() {
        markGroupsChanged(c, kChangedAll);
        return FormatTest::flush();
    }
};

// The defaults as the host learns them: the first flush sends the five groups with
// the answered font and nothing else (every other group equals what counts as sent),
// and a paragraph reset, which returns to the defaults, then has nothing to send.
TEST_F(StateTest, DefaultsWithAHostThatAnswersFiveForRoman) {
    SetUpContext(0, 5);
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(flush(),
              cat({defaultPageSetup(), indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0), font(4, 10)}));
    EXPECT_TRUE(calls().empty()) << "no borders and no shading to announce";
    resetParaFormat(c);
    EXPECT_TRUE(flush().empty());
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &c->format.defaultChar, sizeof(CharFormat)), 0);
}

TEST_F(StateTest, TheRomanRequestIsTheOnlyHostCallOfTheDefaults) {
    // Run the defaults alone on the initialised context to see their host calls.
    setFormatDefaults(c);
    const auto asked = calls();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].code, FFF_NOTIFY_FONT);
    Bytes expected(60, 0);
    expected[27] = 0x10;
    std::memcpy(expected.data() + 28, "Roman", 5);
    EXPECT_EQ(Bytes(asked[0].fontRaw.begin(), asked[0].fontRaw.end()), expected);
}

struct FontAnswer {
    int32_t answer;
    int32_t index;
};

class FontAnswerTest : public FormatTest, public ::testing::WithParamInterface<FontAnswer> {};

TEST_P(FontAnswerTest, IndexIsTheAnswerMinusOne) {
    recorder.setFixedFontAnswer(GetParam().answer);
    EXPECT_EQ(requestFont(c, "Arial", 0x20), GetParam().index);
}

// 0 gives index 0, like 1; every other answer gives one less, negative ones too, and
// INT32_MIN, which has nothing below it, stays where it is.
INSTANTIATE_TEST_SUITE_P(Answers, FontAnswerTest,
                         ::testing::Values(FontAnswer{0, 0}, FontAnswer{1, 0}, FontAnswer{2, 1},
                                           FontAnswer{5, 4}, FontAnswer{-1, -2}, FontAnswer{-5, -6},
                                           FontAnswer{INT32_MIN + 1, INT32_MIN},
                                           FontAnswer{INT32_MIN, INT32_MIN},
                                           FontAnswer{INT32_MAX, INT32_MAX - 1}));

TEST_F(StateTest, FontRecordFaceIsCutToThirtyOneCharacters) {
    struct Case {
        std::string face;
        std::string sent;
    };
    const std::string long40(40, 'x');
    const std::string exact31(31, 'y');
    for (const Case &k : {Case{"", ""}, Case{"Times New Roman", "Times New Roman"}, Case{exact31, exact31},
                          Case{long40, long40.substr(0, 31)}}) {
        clearCalls();
        requestFont(c, k.face.c_str(), 0x30);
        ASSERT_EQ(calls().size(), 1u);
        const auto raw = calls()[0].fontRaw;
        const Bytes r(raw.begin(), raw.end());
        Bytes expected(60, 0);
        expected[27] = 0x30;
        std::memcpy(expected.data() + 28, k.sent.data(), k.sent.size());
        EXPECT_EQ(r, expected) << "face of " << k.face.size() << " characters";
    }
}

TEST_F(StateTest, FontRecordFaceIsNotReadPastItsNul) {
    // A face whose NUL comes early in a buffer of garbage: only the bytes before
    // the NUL are sent.
    char face[8] = {'A', 'b', '\0', 'Z', 'Z', 'Z', 'Z', 'Z'};
    requestFont(c, face, 0);
    ASSERT_EQ(calls().size(), 1u);
    const auto raw = calls()[0].fontRaw;
    const Bytes r(raw.begin(), raw.end());
    EXPECT_EQ(r[28], 'A');
    EXPECT_EQ(r[29], 'b');
    for (size_t i = 30; i < 60; ++i) EXPECT_EQ(r[i], 0) << i;
}

// ---- restoreCharFormat ---------------------------------------------------------------

struct RestoreCase {
    const char *name;
    CharFormat before;  // what the host showed when the style opened
    CharFormat sent;    // the style as flushed
    CharFormat cur;     // curChar when the style ends
    CharFormat expected;
};
// GoogleTest prints each parameter; without a printer it dumps the struct's bytes,
// padding included.
void PrintTo(const RestoreCase &k, std::ostream *os) { *os << k.name; }

class RestoreTest : public FormatTest, public ::testing::WithParamInterface<RestoreCase> {
protected:
    // The host shows `before`; a style opens, its tags make `sent`, and its text
    // flushes that.
    void openAndFlushStyle(const CharFormat &before, const CharFormat &sent) {
        c->text.format.sentChar = c->text.format.curChar = before;
        beginCharStyle(c, false);
        c->text.format.curChar = sent;
        markFormatChanged(c, kChangedChar);
        flushFormat(c);
        resetOutput();
    }
};

// The character format the host ends up with: it was told `sent`; the flush after
// the restore tells it the difference.
fffhost::FormatView viewAfter(const CharFormat &sent, const Bytes &flushed) {
    fffhost::FormatView v;
    v.font = sent.font;
    v.pointSize = sent.pointSize;
    v.attrs = sent.attrs;
    v.textColour = sent.textColour;
    v.backColour = sent.backColour;
    v.apply(fffhost::decodeRecords(flushed));
    return v;
}

TEST_P(RestoreTest, UndoesOnlyWhatTheStyleChanged) {
    const RestoreCase &k = GetParam();
    prime();
    openAndFlushStyle(k.before, k.sent);
    c->text.format.curChar = k.cur;
    setFormatPending(c, false);
    restoreCharFormat(c);
    EXPECT_TRUE(formatPending(c));
    // The sent copies are the flush's business: the restore leaves prevSentChar, and
    // the flush still measures against `sent`.
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &k.before, sizeof k.before), 0);
    const fffhost::FormatView v = viewAfter(k.sent, flush());
    EXPECT_EQ(v.font, k.expected.font);
    EXPECT_EQ(v.pointSize, k.expected.pointSize);
    EXPECT_EQ(v.attrs, k.expected.attrs);
    EXPECT_EQ(v.textColour, k.expected.textColour);
    EXPECT_EQ(v.backColour, k.expected.backColour);
}

constexpr int32_t kSup = FFF_ATTR_SUPER, kSub = FFF_ATTR_SUB, kSo = FFF_ATTR_STRIKE, kBd = FFF_ATTR_BOLD;
constexpr int32_t kW = 0xFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{
            "superscript", {0, 10, 0, 0, kW}, {0, 10, kSup, 0, kW}, {0, 10, kSup, 0, kW}, {0, 13, 0, 0, kW}},
        RestoreCase{"superAndSub",
                    {0, 10, 0, 0, kW},
                    {0, 10, kSup | kSub, 0, kW},
                    {0, 10, kSup | kSub, 0, kW},
                    {0, 17, 0, 0, kW}},
        RestoreCase{"styleSizeWins",
                    {0, 10, 0, 0, kW},
                    {0, 14, kSup, 0, kW},
                    {0, 14, kSup, 0, kW},
                    {0, 10, 0, 0, kW}},
        RestoreCase{"strikeOnBeforeStays",
                    {0, 10, kSo, 0, kW},
                    {0, 10, kSo | kBd, 0, kW},
                    {0, 10, kSo | kBd, 0, kW},
                    {0, 10, kSo, 0, kW}},
        RestoreCase{"strikeByStyleCleared",
                    {0, 10, 0, 0, kW},
                    {0, 10, kSo, 0, kW},
                    {0, 10, kSo, 0, kW},
                    {0, 10, 0, 0, kW}},
        RestoreCase{"fontAndColours",
                    {2, 10, 0, 0x11, 0x22},
                    {3, 10, 0, 0x33, 0x44},
                    {3, 10, 0, 0x33, 0x44},
                    {2, 10, 0, 0x11, 0x22}},
        // Changes made after the style's flush, in fields the style left alone, stay.
        RestoreCase{"laterChangesKept",
                    {2, 10, 0, 0, kW},
                    {2, 12, kBd, 0, kW},
                    {5, 12, kBd | kSo, 0xFF, 0},
                    {5, 10, kSo, 0xFF, 0}},
        RestoreCase{"attributeOffByStyleNotTurnedOn",
                    {0, 10, kBd, 0, kW},
                    {0, 10, 0, 0, kW},
                    {0, 10, 0, 0, kW},
                    {0, 10, 0, 0, kW}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ScriptSize {
    int32_t size;
    int32_t attrs;  // script bits the style switched on
    int32_t grown;
};

class ScriptSizeTest : public FormatTest, public ::testing::WithParamInterface<ScriptSize> {};

// The 4/3 growth is exact while the quotient fits and saturates beyond; no size
// overflows (the unit tests also run under UBSan).
TEST_P(ScriptSizeTest, GrowsByFourThirdsWithoutOverflow) {
    const ScriptSize &k = GetParam();
    prime();
    c->text.format.sentChar = c->text.format.curChar = CharFormat{0, k.size, 0, 0, kW};
    beginCharStyle(c, false);
    c->text.format.curChar.attrs = k.attrs;
    markFormatChanged(c, kChangedChar);
    flush();
    restoreCharFormat(c);
    const fffhost::FormatView v = viewAfter(c->text.format.sentChar, flush());
    EXPECT_EQ(v.pointSize, k.grown);
    EXPECT_EQ(v.attrs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScriptSizeTest,
    ::testing::Values(ScriptSize{10, kSup, 13}, ScriptSize{10, kSub, 13}, ScriptSize{-10, kSup, -13},
                      ScriptSize{0, kSup | kSub, 0}, ScriptSize{536870912, kSup, 715827882},
                      ScriptSize{1610612735, kSup, 2147483646}, ScriptSize{1610612736, kSup, INT32_MAX},
                      ScriptSize{INT32_MAX, kSup, INT32_MAX}, ScriptSize{INT32_MAX, kSup | kSub, INT32_MAX},
                      ScriptSize{1207959552, kSup | kSub, INT32_MAX},
                      ScriptSize{-1610612736, kSup, INT32_MIN}, ScriptSize{INT32_MIN, kSup, INT32_MIN},
                      ScriptSize{INT32_MIN, kSup | kSub, INT32_MIN}));

// A style applied, its text flushed, then ended: what the next flush sends.
TEST_F(StateTest, SuperscriptStyleEndSendsFontThenAttributeOff) {
    prime();
    beginCharStyle(c, false);
    c->text.format.curChar.attrs |= FFF_ATTR_SUPER;  // the style's own tags
    flush();
    restoreCharFormat(c);
    EXPECT_EQ(flush(), cat({font(0, 13), attr(FFF_ATTR_SUPER)}));
}

// Nothing flushed under the style: the host was shown nothing of it, so its end leaves
// what the host shows (bold, sent before it) and what waited before it (underline),
// and drops only the style's own change (italic).
TEST_F(StateTest, StyleWithNothingFlushedDropsOnlyItsOwnChanges) {
    prime();
    c->text.format.curChar.attrs |= FFF_ATTR_BOLD;  // BD+ before the style, then text
    flush();
    c->text.format.curChar.attrs |= FFF_ATTR_UNDERLINE;  // UN+, no text
    beginCharStyle(c, false);
    c->text.format.curChar.attrs |= FFF_ATTR_ITALIC;  // the style's tags, no text, then its end
    restoreCharFormat(c);
    EXPECT_EQ(flush(), attr(0x8000 | FFF_ATTR_UNDERLINE));
}

// The first flush of a paragraph records the paragraph's default, not the previous
// paragraph's format, as what was sent before it: the restore and the argument-less
// forms read that.
TEST_F(StateTest, FirstFlushOfAParagraphRecordsTheDefaultAsSentBefore) {
    prime();
    c->text.format.curChar = CharFormat{3, 16, FFF_ATTR_BOLD, 0x11, 0x22};
    flush();
    resetParaFormat(c);
    EXPECT_EQ(std::memcmp(&shownChar(c), &c->format.defaultChar, sizeof(CharFormat)), 0);
    flush();
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &c->format.defaultChar, sizeof(CharFormat)), 0);
    EXPECT_EQ(std::memcmp(&shownChar(c), &c->text.format.sentChar, sizeof(CharFormat)), 0);
    // The next flush records what this paragraph sent.
    c->text.format.curChar.pointSize = 12;
    flush();
    EXPECT_EQ(c->text.format.prevSentChar.pointSize, 10);
    EXPECT_EQ(c->text.format.sentChar.pointSize, 12);
}

// ---- resetParaFormat -----------------------------------------------------------------

TEST_F(StateTest, ResetBringsCurrentCopiesBackAndLeavesSentOnesAlone) {
    prime();
    c->text.format.curPara.indent1 = 100;
    c->text.format.curPara.spaceBefore = 50;
    c->text.format.curPara.tabCount = 1;
    c->text.format.curPara.tabPos[0] = 300;
    c->text.format.curPara.lineSpacing = 2;
    c->text.format.curChar = CharFormat{3, 12, FFF_ATTR_BOLD, 0x10, 0x20};
    flush();
    flush();  // prevSentChar catches up: it no longer equals the defaults
    ASSERT_NE(c->text.format.prevSentChar.font, c->format.defaultChar.font);
    setFormatPending(c, false);

    resetParaFormat(c);
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &c->format.defaultChar, sizeof(CharFormat)), 0);
    EXPECT_TRUE(formatPending(c));

    // The next flush reports exactly what the reset changed, measured against what
    // had been sent: the current copies are the defaults again, the sent ones as sent.
    EXPECT_EQ(flush(), cat({indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0), font(0, 10), colour(0, 0),
                            colour(1, kW), attr(FFF_ATTR_BOLD), tabStops({})}));
}

TEST_F(StateTest, ResetAfterBordersSendsTheTakeBackOrTheBordersAgain) {
    prime();
    const FffBorders box{{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
    c->text.format.curPara.borders = box;
    flush();
    ASSERT_EQ(c->text.format.bordersOverride, 1);

    resetParaFormat(c);
    EXPECT_EQ(std::memcmp(&c->text.format.sentPara.borders, &c->format.defaultPara.borders, sizeof box), 0);
    EXPECT_EQ(c->text.format.bordersOverride, 1) << "the flag is the flush's to clear";
    EXPECT_EQ(flush(), borders(-1));

    c->text.format.curPara.borders = box;
    flush();
    resetParaFormat(c);
    c->text.format.curPara.borders = box;  // the next paragraph sets the same borders
    clearCalls();
    EXPECT_EQ(flush(), borders(3));
    EXPECT_EQ(calls(FFF_NOTIFY_BORDERS).size(), 1u);
}

TEST_F(StateTest, ResetTouchesSentShadingAndBordersOnlyWhileOverridden) {
    prime();
    // A sent group that differs from the default without the flag (not reachable
    // through the flush, but it shows which flag guards which group).
    c->text.format.sentPara.borders.side[0].colour = 7;
    c->text.format.sentPara.shading.shadeColour = 7;
    c->text.format.shadingOverride = 1;
    resetParaFormat(c);
    EXPECT_EQ(c->text.format.sentPara.borders.side[0].colour, 7);
    EXPECT_EQ(c->text.format.sentPara.shading.shadeColour, kW);
    c->text.format.sentPara.shading.shadeColour = 7;
    c->text.format.shadingOverride = 0;
    c->text.format.bordersOverride = 1;
    resetParaFormat(c);
    EXPECT_EQ(c->text.format.sentPara.borders.side[0].colour, 0);
    EXPECT_EQ(c->text.format.sentPara.shading.shadeColour, 7);
}

}  // namespace
}  // namespace fff::test
