// The formatting tags through the whole reader, as a host runs a document: the
// process locale must not change a single record.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decimal_comma_locale.h"
#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/view.h"

namespace fff::test {
namespace {

class FormatDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = fffhost::linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
    }
    std::string run(const std::string &doc) {
        fffhost::RunResult r = fffhost::runDocument(module->api(), doc);
        EXPECT_TRUE(r.clean()) << r.report();
        EXPECT_TRUE(r.finished);
        return fffhost::printRun(r);
    }
    std::unique_ptr<fffhost::Module> module;
};

// Every tag of the formatting set with a number in its argument.
const char kNumbers[] =
    "<IN:1.5,0.25,-0.125><BP:0.1><AP:0.05><LS:1.5><LW:6.25><PT:12.5><FC:10,20,30><BC:1,2,3>"
    "<BR:0.05,0.0625,0.1,0.02,1,2,3,DC,a,b,c,d,4,5,6><TS:1.5,RT,NO,2.25,CN,DT>text<TB>tab<PB>";

TEST_F(FormatDocumentTest, RecordsDoNotDependOnTheProcessLocale) {
    const std::string inC = run(kNumbers);
    // A sanity check of the expectation itself: the lengths were read as decimals.
    EXPECT_NE(inC.find("indents i1=2160 i2=360 i3=-180"), std::string::npos) << inC;
    EXPECT_NE(inC.find("para-spacing before=144 after=72"), std::string::npos) << inC;

    DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    EXPECT_EQ(run(kNumbers), inC);
}

// ---- character formatting across paragraph ends and style ends -------------------

// The character format the host renders a text run in: the records before it applied
// to `start`. Nothing when no run has that text.
std::optional<fffhost::FormatView> formatOf(const std::vector<fffhost::Record> &records,
                                            const std::string &text, fffhost::FormatView start = {}) {
    for (const fffhost::Record &r : records) {
        if (r.is<fffhost::RecText>() && r.as<fffhost::RecText>().text == text) return start;
        start.apply(r);
    }
    return std::nullopt;
}

struct CharCase {
    const char *name;
    const char *doc;
    // The format of the run "rest".
    int32_t font, pointSize, attrs, textColour, backColour;
};
void PrintTo(const CharCase &k, std::ostream *os) { *os << k.name; }

class CharFormatDocumentTest : public FormatDocumentTest, public ::testing::WithParamInterface<CharCase> {};

// Faces get the host's numbers in the order first asked for: Roman 0, then 1, 2.
constexpr int32_t kBold = 0x01, kItalic = 0x02, kWhite = 0xFFFFFF;

TEST_P(CharFormatDocumentTest, RestRunsInTheFormatItsTagsGiveIt) {
    const CharCase &k = GetParam();
    fffhost::RunResult r = fffhost::runDocument(module->api(), k.doc);
    ASSERT_TRUE(r.clean()) << r.report();
    const auto v = formatOf(r.records, "rest");
    ASSERT_TRUE(v.has_value()) << fffhost::printRun(r);
    EXPECT_EQ(v->font, k.font) << fffhost::printRun(r);
    EXPECT_EQ(v->pointSize, k.pointSize) << fffhost::printRun(r);
    EXPECT_EQ(v->attrs, k.attrs) << fffhost::printRun(r);
    EXPECT_EQ(v->textColour, k.textColour) << fffhost::printRun(r);
    EXPECT_EQ(v->backColour, k.backColour) << fffhost::printRun(r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharFormatDocumentTest,
    ::testing::Values(
        // A style ended in the paragraph after one with other formatting brings back
        // this paragraph's default, never what the previous paragraph sent.
        CharCase{"styleAfterFace", "<PD:E,IT+><FT:\"Arial\",SN>Head<PB><CS:E>x</CS>rest", 0, 10, 0, 0,
                 kWhite},
        CharCase{"linkAfterSize", "<PT:16>Head<PB>Text <JL:,\"S9\">link</JL>rest", 0, 10, 0, 0, kWhite},
        CharCase{"styleAfterColours", "<PD:E,IT+><FC:255,0,0><BC:0,0,255>Head<PB><CS:E>x</CS>rest", 0, 10, 0,
                 0, kWhite},
        CharCase{"styleAfterBold", "<PD:B,BD+><BD+>Head<PB><CS:B>x</CS>rest", 0, 10, 0, 0, kWhite},
        CharCase{"fieldAtParagraphStart", "<PD:T,TX,UN+><PT:16>Head<PB><FD:T>Term</FD>rest", 0, 10, 0, 0,
                 kWhite},
        // A link whose text needed no flush of its own does not undo the flush before it.
        CharCase{"linkAfterStyleEnd", "<PD:V,FT:Courier>a<CS:V>b</CS>c<JL:,\"X\">d</JL>rest", 0, 10, 0, 0,
                 kWhite},
        // A change inside a style ends with it, and so does the style.
        CharCase{"changeInsideStyle", "<PD:E,IT+>a<CS:E>b<BD+>c</CS>rest", 0, 10, 0, 0, kWhite},
        // A style with nothing flushed under it drops its own changes and nothing else.
        CharCase{"styleWithoutText", "<PD:E,IT+><BD+>a<CS:E></CS>rest", 0, 10, kBold, 0, kWhite},
        // What stood before a style and was sent before it stays.
        CharCase{"boldBeforeStyle", "<PD:E,IT+><BD+>a<CS:E>b</CS>rest", 0, 10, kBold, 0, kWhite},
        // A style applied over an open one ends alone; the first goes on.
        CharCase{"styleOverStyle", "<PD:E,IT+><PD:S,BD+>a<CS:S>b<CS:E>c</CS>rest", 0, 10, kBold, 0, kWhite},
        CharCase{"styleTwiceNoText", "<PD:S,BD+>a<CS:S>b<CS:S></CS>rest", 0, 10, 0, 0, kWhite},
        // The argument-less forms go back to what this paragraph sent before the latest
        // flush: the default at its first flush, its own values after.
        CharCase{"sizeAtParagraphStart", "<PT:11>a<PB><PT:20>d<PT>rest", 0, 10, 0, 0, kWhite},
        CharCase{"faceAtParagraphStart", "<FT:Arial>a<PB><FT:Courier>b<FT>rest", 0, 10, 0, 0, kWhite},
        CharCase{"colourAtParagraphStart", "<FC:0,255,0>a<PB><FC:255,0,0>b<FC>rest", 0, 10, 0, 0, kWhite},
        CharCase{"sizeWithinParagraph", "<PT:14>a<PT:9>b<PT>rest", 0, 14, 0, 0, kWhite},
        // A toggle at a paragraph's start switches on: the previous paragraph's bold
        // is not shown there.
        CharCase{"toggleAtParagraphStart", "<BD+>a<PB><BD>rest", 0, 10, kBold, 0, kWhite},
        CharCase{"toggleWithinParagraph", "<BD+>a<BD>rest", 0, 10, 0, 0, kWhite},
        CharCase{"italicToggleAfterOwnSwitch", "<IT+>a<PB><IT+>b<IT>rest", 0, 10, 0, 0, kWhite}),
    [](const auto &info) { return std::string(info.param.name); });

// A header's text starts from the default format, not from what the main text sent:
// a style in it ends back at the default.
TEST_F(FormatDocumentTest, AStyleInAHeaderEndsAtTheHeadersDefault) {
    fffhost::RunResult r = fffhost::runDocument(
        module->api(), "<PD:E,IT+><IT+>Intro<HE><CS:E>Top</CS>rest</HE>Body<FT:Arial>More");
    ASSERT_TRUE(r.clean()) << r.report();
    ASSERT_EQ(r.parts.size(), 1u) << fffhost::printRun(r);
    ASSERT_EQ(r.fills.size(), 1u);
    fffhost::FormatView main;
    main.apply(r.records);
    const auto v = formatOf(r.parts[0].records, "rest", main);
    ASSERT_TRUE(v.has_value()) << fffhost::printRun(r);
    EXPECT_EQ(v->attrs, 0) << fffhost::printRun(r);
}

}  // namespace
}  // namespace fff::test
