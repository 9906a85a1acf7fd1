// Character formatting tags and the colour parser.
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "args/argument.h"
#include "tag_script.h"

namespace fff::test {
namespace {

constexpr int32_t kBd = FFF_ATTR_BOLD, kIt = FFF_ATTR_ITALIC, kUn = FFF_ATTR_UNDERLINE, kSo = FFF_ATTR_STRIKE,
                  kSup = FFF_ATTR_SUPER, kSub = FFF_ATTR_SUB;

using CharTagTest = TagTest;

// ---- parseColour ----------------------------------------------------------------------

struct ColourCase {
    const char *text;
    int32_t colour;
};

TEST(ParseColour, ComponentsAreOredUnmaskedAndMissingOnesAreZero) {
    const ColourCase cases[] = {
        {"255,0,0", 0x0000FF},
        {"0,128,0", 0x008000},
        {"0,0,255", 0xFF0000},
        {"200,100,50", 0x3264C8},
        {"256,0,0", 0x100},
        {"-1,0,0", -1},
        {"0,-1,0", -256},
        {"0,0,-1", -65536},
        {"0,0,256", 0x1000000},
        {"0,16777216,0", 0},  // 2^24 << 8 leaves the 32 bits
        {"2147483647,0,0", INT32_MAX},
        {"99999999999,0,1", INT32_MAX},  // red saturates, then blue ORs into it
        {" 10 , 20 , 30", 0x1E140A},
        {"1.9,2.9,3.9", 0x030201},
        {"1,2,3,4", 0x030201},
        {"1,2", 0x000201},
        {"7", 7},
        {",,5", 0x050000},
        {",5", 0x000500},
        {",", 0},
        {"", 0},
        {"a,b,c", 0},
        {"1;2;3", 1},
        {"1,,3", 0x030001},
    };
    for (const ColourCase &k : cases) {
        Arg a(k.text);
        EXPECT_EQ(parseColour(a.data(), a.length()), k.colour) << '"' << k.text << '"';
    }
    EXPECT_EQ(parseColour(nullptr, 0), 0);
    EXPECT_EQ(parseColour(nullptr, 9), 0);
}

TEST(ParseColour, NeverLooksPastTheLength) {
    const std::string full = "12,34,56";
    const int32_t expected[] = {0,
                                1,
                                12,
                                12,
                                12 | 3 << 8,
                                12 | 34 << 8,
                                12 | 34 << 8,
                                12 | 34 << 8 | 5 << 16,
                                12 | 34 << 8 | 56 << 16};
    for (size_t n = 0; n <= full.size(); ++n) {
        Arg a(full.substr(0, n));
        EXPECT_EQ(parseColour(a.data(), a.length()), expected[n]) << n << " bytes";
    }
}

// Three plain runs of digits are read in one pass; every colour must read as the
// comma fields read it, whatever follows, at every length. Where the pass reports the
// bytes it took, the comma after them is the third comma from the colour's start,
// the one a walk past the colour's fields stops after.
void expectColourReadsAsFields(const std::string &s) {
    Arg a(s);
    int32_t used = -1;
    ASSERT_EQ(parseColour(a.data(), a.length(), used), colourOfFields(a.data(), a.length()))
        << '"' << s << '"';
    ASSERT_EQ(parseColour(a.data(), a.length()), colourOfFields(a.data(), a.length())) << '"' << s << '"';
    ASSERT_GE(used, 0) << '"' << s << '"';
    ASSERT_LE(used, a.length()) << '"' << s << '"';
    if (used == 0) return;
    ArgCursor byFields(a.data(), a.length());
    const bool found = byFields.skipPastCommas(3);
    ArgCursor byEnd(a.data(), a.length());
    byEnd.advance(used);
    ASSERT_EQ(byEnd.skipPast(','), found) << '"' << s << '"';
    ASSERT_EQ(byEnd.p, byFields.p) << '"' << s << '"';
    ASSERT_EQ(byEnd.left, byFields.left) << '"' << s << '"';
}

TEST(ParseColour, OnePassReadsAsTheFieldsRead) {
    const char *cases[] = {"255,0,0",         "0,128,0",       "12,34,56>",      "200,100,50,9",   "1,2,3x",
                           "140,254,143",     "999999999,1,2", "1234567890,1,2", "1,2,1234567890", "1,,3",
                           "1, 2,3",          "1,-2,3",        "1,2,+3",         "01,002,0003",    "7,8,9,",
                           "255,0,0,a,b,c,d", "1,2,3,,",       "12,34,56 ,x,",   "1,2,3x,4"};
    for (const char *k : cases) {
        const std::string s = k;
        for (size_t n = 0; n <= s.size(); ++n) expectColourReadsAsFields(s.substr(0, n));
    }
    std::mt19937 rng(1226);
    const char alphabet[] = "0123456789012345,,, -x";
    for (int i = 0; i < 20000; ++i) {
        std::string s(rng() % 16, ' ');
        for (char &ch : s) ch = alphabet[rng() % (sizeof alphabet - 1)];
        expectColourReadsAsFields(s);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(parseColour("1,2,3", 5), 0x030201);
    EXPECT_EQ(parseColour("999999999,0,0", 13), 999999999);
}

// ---- BD, IT, UN, SO with an argument ----------------------------------------------------

struct SwitchCase {
    const char *arg;
    bool before;  // attribute set in curChar before the tag
    bool after;
};

TEST_F(CharTagTest, SignedSwitchesSetClearOrLeaveTheAttribute) {
    const struct {
        const char *name;
        int32_t bit;
    } tags[] = {{"BD", kBd}, {"IT", kIt}, {"UN", kUn}, {"SO", kSo}};
    const SwitchCase cases[] = {
        {"+", false, true},  {"+", true, true},    {"-", true, false}, {"-", false, false},
        {"+x", false, true}, {"-+", true, false},  {"x", true, true},  {"x", false, false},
        {"1", false, false}, {" +", false, false},
    };
    for (const auto &tag : tags) {
        for (const SwitchCase &k : cases) {
            makeContext(0);
            play(std::string("<SP>") + (k.before ? std::string("<") + tag.name + "+>" : std::string()));
            ASSERT_EQ(sent().attrs, k.before ? (tag.bit | kSup) : kSup);
            call(c, handlerFor(tag.name), Arg(k.arg));
            EXPECT_TRUE(formatPending(c)) << tag.name << " " << k.arg;
            EXPECT_EQ((sent().attrs & tag.bit) != 0, k.after) << tag.name << " " << k.arg;
            EXPECT_EQ(view.attrs & ~tag.bit, kSup) << "other bits untouched";
        }
    }
}

// A switch stored in a definition, run as its parsed step, changes the attributes
// only: the flush after it compares no font or colour. A font and a colour changed
// here without their marks stay unsent; the switch goes out alone.
TEST_F(CharTagTest, StoredSwitchMarksOnlyTheAttributes) {
    prime();
    const int32_t fontBefore = sent().font;
    currentChar(c).font = fontBefore + 7;
    currentChar(c).textColour = 0x123456;
    applySwitch(c, kBd);
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().attrs, kBd);
    EXPECT_EQ(sent().font, fontBefore);
    EXPECT_EQ(sent().textColour, 0);
    EXPECT_EQ(lines().size(), 1u) << "only the switch is written";
    applySwitch(c, kBd << 16);
    EXPECT_EQ(sent().attrs, 0);
    EXPECT_EQ(lines().size(), 2u);
}

// ---- toggles, read off the sent copies -------------------------------------------------

struct ScriptCase {
    const char *script;
    std::vector<int32_t> shown;  // attributes of each text run
};

class ToggleScriptTest : public TagTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ToggleScriptTest, AttributesShownAtEachTextRun) {
    prime();
    play(GetParam().script);
    EXPECT_EQ(attrsShown(), GetParam().shown) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ToggleScriptTest,
    ::testing::Values(
        // Bold switched on and flushed, then toggled: it goes.
        ScriptCase{"<BD+>a</BD>b", {kBd, 0}},
        // The flush before b found bold already sent, so </BD> leaves it.
        ScriptCase{"<BD+>a<IT+>b</BD>c", {kBd, kBd | kIt, kBd | kIt}}, ScriptCase{"<BD>a", {kBd}},
        ScriptCase{"<BD:>a", {kBd}},
        // Nothing sent between: the toggle does not see the pending bold.
        ScriptCase{"<BD+><BD>a", {kBd}}, ScriptCase{"<BD>a<BD>b<BD>c", {kBd, 0, kBd}},
        // Two flushes after bold came on: it counts as on before, and stays.
        ScriptCase{"<BD+>a<PT:12>b</BD>c", {kBd, kBd, kBd}},
        // Switched off by "-" before any flush: the toggle sees nothing sent and sets it.
        ScriptCase{"<IT+><IT-></IT>a", {kIt}}, ScriptCase{"<UN+>a<UN-><UN>b", {kUn, 0}},
        ScriptCase{"<SO>a</SO>b</SO>c", {kSo, 0, kSo}},
        // Two toggles with no text between them are one: neither looks at curChar.
        ScriptCase{"<BD>a<BD><BD>b", {kBd, 0}},
        // The other attribute's toggles do not disturb the first.
        ScriptCase{"<BD+>a<IT>b<IT>c</BD>d", {kBd, kBd | kIt, kBd, kBd}},
        // Superscript and subscript: SS ends only what has been sent.
        ScriptCase{"<SP><SS>a", {kSup}}, ScriptCase{"<SP>a<SS>b", {kSup, 0}},
        ScriptCase{"<SB>a<SP>b<SS>c", {kSub, kSub | kSup, 0}}, ScriptCase{"<SP>a<SB><SS>b", {kSup, kSub}},
        ScriptCase{"<SP:ignored>a<SB:+>b</SS:x>c", {kSup, kSup | kSub, 0}},
        ScriptCase{"<BD+><SP>a<SS>b", {kBd | kSup, kBd}}));

// ---- PT --------------------------------------------------------------------------------

struct SizeCase {
    const char *arg;
    int32_t size;
};

TEST_F(CharTagTest, PointSizeFromAnArgument) {
    const SizeCase cases[] = {
        {"14", 14},  {"12.5", 12},
        {" 9", 9},   {"+8", 8},
        {"0", 10},   {"-3", 10},
        {"big", 10}, {"-", 10},
        {"7pt", 7},  {"99999999999", INT32_MAX},
        {"1", 1},    {"inf", 10},
        {"1e3", 1},  {"-99999999999", 10},
    };
    for (const SizeCase &k : cases) {
        for (const char *before : {"33", "44"}) {
            play(std::string("<PT:") + before + ">");
            sent();
            call(c, handlePT, Arg(k.arg));
            EXPECT_TRUE(formatPending(c));
            EXPECT_EQ(sent().pointSize, k.size) << k.arg << " after " << before;
        }
    }
}

TEST_F(CharTagTest, PointSizeWithoutArgumentIsTheOneSentBeforeTheLatestFlush) {
    prime();
    play("<PT:14>a<PT:9>b<PT>c");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].ch.pointSize, 14);
    EXPECT_EQ(shown[1].ch.pointSize, 9);
    EXPECT_EQ(shown[2].ch.pointSize, 14);

    // The empty argument reads the same copy: 21, sent before the flush that sent 30.
    play("<PT:21>x<PT:30>y");
    call(c, handlePT, Arg(""));
    EXPECT_EQ(sent().pointSize, 21);
}

// ---- FC and BC -------------------------------------------------------------------------

TEST_F(CharTagTest, ColoursFromAnArgumentAnEmptyArgumentAndNone) {
    call(c, handleFC, Arg("255,0,0"));
    EXPECT_EQ(sent().textColour, 0x0000FF);
    call(c, handleBC, Arg("0,128,0"));
    EXPECT_EQ(sent().backColour, 0x008000);

    // An empty argument is black; no argument takes the copy sent before the latest
    // flush (0x123456 and 0x654321 here, sent before the flush of q).
    call(c, handleBC, Arg(""));
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().backColour, 0);
    play("<FC:86,52,18><BC:33,67,101>p<FC:1,1,1><BC:2,2,2>q");
    call(c, handleFC, Arg::none());
    call(c, handleBC, Arg::none());
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().textColour, 0x123456);
    EXPECT_EQ(view.backColour, 0x654321);
}

TEST_F(CharTagTest, ColourWithoutArgumentAfterText) {
    prime();
    play("<FC:255,0,0>a<FC:0,0,255>b<FC>c<BC:1,2,3>d<BC>e");
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].ch.textColour, 0x0000FF);
    EXPECT_EQ(shown[1].ch.textColour, 0xFF0000);
    EXPECT_EQ(shown[2].ch.textColour, 0x0000FF);
    EXPECT_EQ(shown[3].ch.backColour, 0x030201);
    EXPECT_EQ(shown[4].ch.backColour, 0xFFFFFF);
}

// ---- FT --------------------------------------------------------------------------------

struct FontCase {
    const char *arg;
    const char *face;
    uint8_t family;
};
// GoogleTest prints each parameter; without a printer it dumps the struct's bytes,
// padding included.
void PrintTo(const FontCase &k, std::ostream *os) { *os << '"' << k.arg << '"'; }

class FontTagTest : public TagTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontTagTest, RequestsTheFaceOfTheFirstMatchingRow) {
    const FontCase &k = GetParam();
    recorder.setFixedFontAnswer(7);
    call(c, handleFT, Arg(k.arg));
    const auto requests = calls();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, FFF_NOTIFY_FONT);
    EXPECT_EQ(requests[0].face, k.face) << '"' << k.arg << '"';
    EXPECT_EQ(requests[0].family, k.family) << '"' << k.arg << '"';
    EXPECT_TRUE(requests[0].fontOtherBytesZero);
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().font, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FontTagTest,
    ::testing::Values(FontCase{"Times,SR", "Roman", 0x10}, FontCase{"Roman", "Roman", 0x10},
                      FontCase{"Roman,FX", "Roman", 0x10}, FontCase{",SR", "Roman", 0x10},
                      FontCase{"Courier,SN", "Arial", 0x20}, FontCase{"x,SN", "Arial", 0x20},
                      FontCase{"Arial", "Arial", 0x20}, FontCase{"Arial,FX", "Arial", 0x20},
                      FontCase{"Arial,SNX", "Arial", 0x20}, FontCase{"x,FX", "Courier", 0x30},
                      FontCase{"Courier", "Courier", 0x30}, FontCase{"Courier,DV", "Courier", 0x30},
                      FontCase{"x,SC", "Cursive", 0x40}, FontCase{"Cursive", "Cursive", 0x40},
                      FontCase{"Wingdings,DV", "Symbol", 0x50}, FontCase{"Symbol", "Symbol", 0x50},
                      FontCase{"Symbol,SR", "Roman", 0x10}, FontCase{"Symbol,SC", "Cursive", 0x40},
                      FontCase{"Garamond", "", 0}, FontCase{"", "", 0}, FontCase{",", "", 0},
                      FontCase{"roman", "", 0}, FontCase{"x,sr", "", 0}, FontCase{"x,SNX", "", 0},
                      FontCase{"\"Arial\"", "", 0}, FontCase{"\"Arial\",SN", "Arial", 0x20},
                      FontCase{"Arial,SN,FX", "Arial", 0x20}, FontCase{"x,FX,SN", "Courier", 0x30},
                      FontCase{"x,,SN", "", 0}, FontCase{"Roman ", "", 0}, FontCase{" Roman", "", 0},
                      FontCase{"RomanRomanRomanRomanRomanRomanRomanRoman", "", 0},
                      // Codes that share a slot with a face's code, or fill no slot.
                      FontCase{"x,RS", "", 0}, FontCase{"x,NS", "", 0}, FontCase{"x,XF", "", 0},
                      FontCase{"x,CS", "", 0}, FontCase{"x,VD", "", 0}, FontCase{"x,SS", "", 0},
                      FontCase{"x,CR", "", 0}, FontCase{"x,KN", "", 0}, FontCase{"x,NX", "", 0},
                      FontCase{"x,AB", "", 0}, FontCase{"x,FV", "", 0},
                      FontCase{"Cursive,DV", "Cursive", 0x40}, FontCase{"Symbol,SN", "Arial", 0x20},
                      FontCase{"Courier,SC", "Courier", 0x30}));

TEST_F(CharTagTest, FontWithoutArgumentAsksNobodyAndTakesTheFontSentBefore) {
    prime();
    recorder.setFixedFontAnswer(3);
    play("<FT:Arial>a");
    recorder.setFixedFontAnswer(5);
    play("<FT:Courier>b");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].ch.font, 2);
    EXPECT_EQ(shown[1].ch.font, 4);
    clearCalls();
    play("<FT>c");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(shown[2].ch.font, 2);
}

TEST_F(CharTagTest, FontWithoutArgumentTakesThePreviouslySentIndex) {
    // Index 41 sent before the flush that sent index 2.
    recorder.setFixedFontAnswer(42);
    play("<FT:Arial>a");
    recorder.setFixedFontAnswer(3);
    play("<FT:Courier>b");
    ASSERT_EQ(view.font, 2);
    clearCalls();
    call(c, handleFT, Arg::none());
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().font, 41);
    EXPECT_TRUE(calls().empty());
}

// ---- every character handler marks the format dirty and writes nothing -----------------

TEST_F(CharTagTest, EveryArgumentFormMarksDirtyAndWritesNothing) {
    for (const char *name : {"BD", "IT", "UN", "SO", "SP", "SB", "SS", "FT", "PT", "FC", "BC"}) {
        for (int form = 0; form < 3; ++form) {
            Arg arg = form == 0 ? Arg::none() : form == 1 ? Arg("") : Arg("1,2,3");
            sent();
            ASSERT_FALSE(formatPending(c));
            const size_t before = written();
            call(c, handlerFor(name), arg);
            EXPECT_TRUE(formatPending(c)) << name << " form " << form;
            EXPECT_EQ(written(), before) << name;
        }
    }
}

// closingTag is not looked at: the same tag in closing form does the same.
TEST_F(CharTagTest, ClosingFormIsIgnored) {
    for (int closing = 0; closing < 2; ++closing) {
        makeContext(0);
        if (closing) handleAsClosingTag(c);
        call(c, handleBD, Arg::none());
        call(c, handlePT, Arg("12"));
        EXPECT_EQ(sent().attrs, kBd);
        EXPECT_EQ(view.pointSize, 12);
    }
}

}  // namespace
}  // namespace fff::test
