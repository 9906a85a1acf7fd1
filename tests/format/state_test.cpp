// Formatting state: defaults, the font request, the paragraph reset and the
// character-style restore, alone and together with the flush that follows them.
#include <climits>
#include <string>

#include "fffhost/view.h"
#include "format_fixture.h"

namespace fff::test {
namespace {

// The state is set through tags here, which mark what they change; what the host
// was told is read from the records.
using StateTest = FormatTest;

constexpr int32_t kW = 0xFFFFFF;
// The character defaults with the host answering 1 for Roman.
constexpr CharFormat kDefaultChar{0, 10, 0, 0, kW};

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
    EXPECT_EQ(sentBeforeLatestFlush(c), (CharFormat{4, 10, 0, 0, kW}));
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
        charTags(before);
        flush();
        beginCharStyle(c, false);
        charTags(sent);
        flush();
        ASSERT_EQ(sentChar(), sent);
    }
};

TEST_P(RestoreTest, UndoesOnlyWhatTheStyleChanged) {
    const RestoreCase &k = GetParam();
    prime();
    openAndFlushStyle(k.before, k.sent);
    charTags(k.cur);
    setFormatPending(c, false);
    restoreCharFormat(c);
    EXPECT_TRUE(formatPending(c));
    // The sent copies are the flush's business: the restore leaves what was sent
    // before the latest flush, and the flush still measures against `sent`.
    EXPECT_EQ(sentBeforeLatestFlush(c), k.before);
    flush();
    EXPECT_EQ(sentChar(), k.expected);
}

constexpr int32_t kSup = FFF_ATTR_SUPER, kSub = FFF_ATTR_SUB, kSo = FFF_ATTR_STRIKE, kBd = FFF_ATTR_BOLD;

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
    if (k.size > 0) {
        tags("<PT:" + std::to_string(k.size) + ">");
    } else {
        currentChar(c).pointSize = k.size;  // no tag gives a size of 0 or below
        markFormatChanged(c, kChangedChar);
    }
    flush();
    ASSERT_EQ(view.pointSize, k.size);
    beginCharStyle(c, false);
    tags(std::string(k.attrs & kSup ? "<SP>" : "") + (k.attrs & kSub ? "<SB>" : ""));
    flush();
    restoreCharFormat(c);
    flush();
    EXPECT_EQ(view.pointSize, k.grown);
    EXPECT_EQ(view.attrs, 0);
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
    tags("<SP>");  // the style's own tags
    flush();
    restoreCharFormat(c);
    EXPECT_EQ(flush(), cat({font(0, 13), attr(FFF_ATTR_SUPER)}));
}

// Nothing flushed under the style: the host was shown nothing of it, so its end leaves
// what the host shows (bold, sent before it) and what waited before it (underline),
// and drops only the style's own change (italic).
TEST_F(StateTest, StyleWithNothingFlushedDropsOnlyItsOwnChanges) {
    prime();
    tags("<BD+>");  // before the style, then text
    flush();
    tags("<UN+>");  // no text
    beginCharStyle(c, false);
    tags("<IT+>");  // the style's tags, no text, then its end
    restoreCharFormat(c);
    EXPECT_EQ(flush(), attr(0x8000 | FFF_ATTR_UNDERLINE));
}

// The first flush of a paragraph records the paragraph's default, not the previous
// paragraph's format, as what was sent before it: the restore and the argument-less
// forms read that.
TEST_F(StateTest, FirstFlushOfAParagraphRecordsTheDefaultAsSentBefore) {
    prime();
    charTags(CharFormat{3, 16, FFF_ATTR_BOLD, 0x11, 0x22});
    flush();
    resetParaFormat(c);
    EXPECT_EQ(shownChar(c), kDefaultChar);
    flush();
    EXPECT_EQ(sentBeforeLatestFlush(c), kDefaultChar);
    EXPECT_EQ(shownChar(c), sentChar());
    // The next flush records what this paragraph sent.
    tags("<PT:12>");
    flush();
    EXPECT_EQ(sentBeforeLatestFlush(c).pointSize, 10);
    EXPECT_EQ(view.pointSize, 12);
}

// ---- resetParaFormat -----------------------------------------------------------------

TEST_F(StateTest, ResetBringsCurrentCopiesBackAndLeavesSentOnesAlone) {
    prime();
    tags("<IN:0.1><BP:0.05><TS:0.25><LS:2>");
    charTags(CharFormat{3, 12, FFF_ATTR_BOLD, 0x10, 0x20});
    flush();
    flush();  // what was sent before the latest flush catches up: no longer the defaults
    ASSERT_NE(sentBeforeLatestFlush(c).font, kDefaultChar.font);
    setFormatPending(c, false);

    resetParaFormat(c);
    EXPECT_EQ(sentBeforeLatestFlush(c), kDefaultChar);
    EXPECT_TRUE(formatPending(c));

    // The next flush reports exactly what the reset changed, measured against what
    // had been sent: the current copies are the defaults again, the sent ones as sent.
    EXPECT_EQ(flush(), cat({indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0), font(0, 10), colour(0, 0),
                            colour(1, kW), attr(FFF_ATTR_BOLD), tabStops({})}));
}

// The reset leaves the override for the flush to clear, which then takes the
// borders back; and it takes the sent borders back to the default, so that the same
// borders in the next paragraph are announced again.
TEST_F(StateTest, ResetAfterBordersSendsTheTakeBackOrTheBordersAgain) {
    prime();
    const char *box = "<BR:0.011,0.011,0.011,0.011,0,0,0>";
    tags(box);
    EXPECT_EQ(flush(), borders(1));

    resetParaFormat(c);
    EXPECT_EQ(flush(), borders(-1));

    tags(box);
    flush();
    resetParaFormat(c);
    tags(box);  // the next paragraph sets the same borders
    clearCalls();
    EXPECT_EQ(flush(), borders(3));
    EXPECT_EQ(calls(FFF_NOTIFY_BORDERS).size(), 1u);
}

// Each override guards its own group: borders alone, or shading alone, set again in
// the next paragraph are announced again, and the other group stays as it was.
TEST_F(StateTest, ResetTakesBackTheSentGroupThatWasOverridden) {
    struct Case {
        const char *name, *tag;
        Bytes first, again;
        int32_t code;
    };
    for (const Case &k :
         {Case{"borders", "<BR:0.011,0,0,0,7,0,0>", borders(1), borders(2), FFF_NOTIFY_BORDERS},
          Case{"shading", "<BR:0,0,0,0,0,0,0,,,,,7,0,0>", shading(1), shading(2), FFF_NOTIFY_SHADING}}) {
        SCOPED_TRACE(k.name);
        SetUpContext(0);
        prime();
        tags(k.tag);
        EXPECT_EQ(flush(), k.first);
        resetParaFormat(c);
        tags(k.tag);
        EXPECT_EQ(flush(), k.again);
        EXPECT_EQ(calls().size(), 2u);
        EXPECT_EQ(calls(k.code).size(), 2u);
    }
}

}  // namespace
}  // namespace fff::test
