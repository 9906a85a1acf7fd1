// The change flush: records, their order, what is recorded as sent, and the size
// measure the scanner relies on.
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "format_fixture.h"
#include "module/module.h"
#include "out/writer.h"
#include "tags/dispatch.h"

namespace fff::test {
namespace {

// These tests set the state directly, not through the handlers that mark the
// groups they change, so every group is marked before each flush: what is checked
// is the flush's comparison of each group with what was sent.
class FlushTest : public FormatTest {
protected:
    Bytes flush() {
        markGroupsChanged(c, kChangedAll);
        return FormatTest::flush();
    }
};

TEST_F(FlushTest, FirstFlushOfFreshContextWritesTheFiveGroupsInOrder) {
    // Spelled out byte by byte once, so the builders below rest on a checked layout.
    const Bytes expected = {
        0x10, 0x26, 0, 0,    0,    0x02,  // RecPageSetup
        0xD0, 0x2F, 0, 0,    0xE0, 0x3D, 0, 0,    0xA0, 0x05, 0,    0,    0xA0, 0x05, 0,    0,    0xA0,
        0x05, 0,    0, 0xA0, 0x05, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x12,
        0,    0,    0, 0xD0, 0x02, 0,    0, 0xD0, 0x02, 0,    0,    0,    0,    0,    0,    0x00,  // indents
        0x05, 0x0D, 0, 0,    0,    0,    0, 0,    0,    0,    0,    0,    0,                       // spacing
        0x12, 0x06, 0, 0,    0,    0x00,                                      // line spacing
        0x0F, 0x0D, 0, 0,    0,    0,    0, 0,    0,    0x0A, 0,    0,    0,  // font 0, 10 points
    };
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(c->text.format.formatPrimed, 0);
    EXPECT_EQ(flush(), expected);
    EXPECT_EQ(expected,
              cat({defaultPageSetup(), indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0), font(0, 10)}));
    EXPECT_TRUE(calls().empty()) << "default borders and shading are never announced";
    // Nothing was written past what the flush reported.
    EXPECT_EQ(out[expected.size()], 0xEE);
}

TEST_F(FlushTest, SecondFlushWithNothingChangedOnlyClearsDirty) {
    prime();
    const Bytes before = snapshot(c);
    markFormatChanged(c, kChangedAll);
    EXPECT_EQ(flushSize(c), 0u);
    EXPECT_TRUE(flush().empty());
    EXPECT_EQ(snapshot(c), before) << "an empty flush changed state";
    EXPECT_TRUE(calls().empty());
}

TEST_F(FlushTest, FirstFlushSendsTheFiveGroupsEvenWhenPrimedStateWouldNot) {
    // The primed test: the five groups go out on the first flush although they
    // equal what sentPage/sentPara/sentChar hold; the other groups only on change.
    c->text.format.curChar.textColour = 0x0000FF;
    EXPECT_EQ(flush(), cat({defaultPageSetup(), indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0),
                            font(0, 10), colour(0, 0x0000FF)}));
}

struct AttrCase {
    const char *name;
    int32_t sent;
    int32_t cur;
    std::vector<int32_t> records;
};

class FlushAttrTest : public FlushTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(FlushAttrTest, SwitchesOffBeforeOnInBitOrder) {
    const AttrCase &k = GetParam();
    prime();
    c->text.format.curChar.attrs = k.sent;
    flush();
    c->text.format.curChar.attrs = k.cur;
    Bytes expected;
    for (int32_t v : k.records) expected = cat({expected, attr(v)});
    EXPECT_EQ(flush(), expected);
    EXPECT_EQ(c->text.format.sentChar.attrs, k.cur);
    EXPECT_EQ(c->text.format.prevSentChar.attrs, k.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushAttrTest,
    ::testing::Values(AttrCase{"boldOn", 0, 0x01, {0x8001}},
                      AttrCase{"boldOffItalicOn", 0x01, 0x02, {0x0001, 0x8002}},
                      AttrCase{"threeOffThreeOn", 0x15, 0x2A, {0x01, 0x04, 0x10, 0x8002, 0x8008, 0x8020}},
                      AttrCase{"allOff", 0x3F, 0, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}},
                      AttrCase{"subOnKeepsOthers", 0x03, 0x23, {0x8020}},
                      AttrCase{"unchanged", 0x09, 0x09, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlushTest, BoldOnThenBoldOffAndItalicOnAcrossTwoFlushes) {
    prime();
    c->text.format.curChar.attrs |= FFF_ATTR_BOLD;
    markFormatChanged(c, kChangedAll);
    EXPECT_EQ(flush(), attr(0x8001));
    c->text.format.curChar.attrs = FFF_ATTR_ITALIC;
    EXPECT_EQ(flush(), cat({attr(0x0001), attr(0x8002)}));
}

TEST_F(FlushTest, EveryCharacterGroupIsRememberedInPrevSentChar) {
    prime();
    c->text.format.curChar = CharFormat{3, 12, FFF_ATTR_BOLD, 0x112233, 0x445566};
    flush();
    const CharFormat first = c->text.format.sentChar;
    c->text.format.curChar = CharFormat{4, 14, FFF_ATTR_ITALIC, 0x778899, 0};
    flush();
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &first, sizeof first), 0);
    // With nothing changed prevSentChar catches up with sentChar.
    flush();
    EXPECT_EQ(std::memcmp(&c->text.format.prevSentChar, &c->text.format.sentChar, sizeof first), 0);
}

TEST_F(FlushTest, HeaderAnnouncedThenPageSetupCarriesZeroThenMinusTwo) {
    prime();
    c->text.format.page.headerState = 0;
    EXPECT_EQ(flush(), cat({announce(0), defaultPageSetup(0, -1)}));
    EXPECT_TRUE(flush().empty()) << "no page setup after the announcement";
    // The state is -2 now, as sent: the next page change carries it.
    c->text.format.page.pageWidth = 20000;
    EXPECT_EQ(flush(), pageSetup(20000, 15840, 1440, 1440, 1440, 1440, -2, -1));
}

TEST_F(FlushTest, HeaderAndFooterInOneFlush) {
    c->text.format.page.headerState = 0;
    c->text.format.page.footerState = 0;
    Bytes got = flush();
    Bytes head = cat({announce(0), announce(1), defaultPageSetup(0, 0)});
    ASSERT_GE(got.size(), head.size());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    c->text.format.page.pageWidth = 20000;
    EXPECT_EQ(flush(), pageSetup(20000, 15840, 1440, 1440, 1440, 1440, -2, -2));
}

TEST_F(FlushTest, InsideAHeaderStreamTheStateIsSentButNotAnnounced) {
    prime();
    for (int reading = 0; reading < 2; ++reading) {
        c->parts.readingHeader = reading == 0;
        c->parts.readingFooter = reading == 1;
        c->text.format.page.footerState = 0;
        EXPECT_EQ(flush(), defaultPageSetup(-1, 0));
        c->text.format.page.pageWidth += 10;
        EXPECT_EQ(flush(), pageSetup(12250, 15840, 1440, 1440, 1440, 1440, -1, -2));
        c->text.format.page.pageWidth -= 10;
        c->text.format.page.footerState = -1;
        flush();
    }
}

TEST_F(FlushTest, PageWidthChangeSendsAllEightValues) {
    prime();
    c->text.format.page.pageWidth = 20000;
    EXPECT_EQ(flush(), pageSetup(20000, 15840, 1440, 1440, 1440, 1440, -1, -1));
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, SecondHeaderDefinitionSendsPageSetupOnceNotForever) {
    prime();
    c->text.format.page.headerState = 0;
    flush();
    c->text.format.page.headerState += 1;  // a second header definition after the first was announced
    EXPECT_EQ(flush(), defaultPageSetup(-1, -1));
    EXPECT_TRUE(flush().empty());
    EXPECT_TRUE(flush().empty());
    // -1 is what was sent: a page change carries it.
    c->text.format.page.pageWidth = 20000;
    EXPECT_EQ(flush(), pageSetup(20000, 15840, 1440, 1440, 1440, 1440, -1, -1));
}

// Recording the emitted header and footer states in sentPage, besides the -2
// marking, changes nothing for documents with at most one header and one footer
// definition. Checked against a twin context whose sentPage states are put back
// after every flush to what the -2 marking alone leaves there, over every sequence
// of up to five events (each followed by a flush).
class HeaderStateTwinTest : public FlushTest {
protected:
    enum Event { kHeader, kEmptyHeader, kFooter, kEmptyFooter, kWidth, kText, kReadHeader, kEventCount };

    struct Pair {
        FffContext mine;
        FffContext literal;
        int32_t literalHeader = -1;  // sentPage states under the marking-only rule
        int32_t literalFooter = -1;
    };

    static void apply(FffContext *x, int e) {
        switch (e) {
            case kHeader:
                x->text.format.page.headerState += 1;
                break;
            case kEmptyHeader:
                x->text.format.page.headerState += 1;
                x->text.format.page.headerState = -1;
                break;  // body had no content
            case kFooter:
                x->text.format.page.footerState += 1;
                break;
            case kEmptyFooter:
                x->text.format.page.footerState += 1;
                x->text.format.page.footerState = -1;
                break;
            case kWidth:
                x->text.format.page.pageWidth += 10;
                break;
            case kReadHeader:
                x->parts.readingHeader = !x->parts.readingHeader;
                break;
            default:
                break;
        }
        markFormatChanged(x, kChangedAll);
    }

    Bytes flushInto(FffContext *x) {
        x->out.outStart = x->out.outCursor = buf.data();
        x->out.outEnd = buf.data() + buf.size();
        flushFormat(x);
        return Bytes(buf.data(), x->out.outCursor);
    }

    // Applies one event to both and flushes both; false when the bytes differ.
    bool step(Pair &p, int e) {
        apply(&p.mine, e);
        apply(&p.literal, e);
        Bytes a = flushInto(&p.mine);
        const bool headerMarked = p.literal.text.format.page.headerState == 0;
        const bool footerMarked = p.literal.text.format.page.footerState == 0;
        Bytes b = flushInto(&p.literal);
        if (headerMarked) p.literalHeader = -2;
        if (footerMarked) p.literalFooter = -2;
        p.literal.text.format.sentPage.headerState = p.literalHeader;
        p.literal.text.format.sentPage.footerState = p.literalFooter;
        return a == b;
    }

    std::array<uint8_t, 1024> buf{};
};

TEST_F(HeaderStateTwinTest, SameBytesWithAtMostOneHeaderAndOneFooter) {
    prime();
    const Pair start{*c, *c};
    std::vector<int> seq;
    int sequences = 0;
    std::vector<std::vector<int>> failures;
    std::function<void(const Pair &, bool, bool)> walk = [&](const Pair &at, bool header, bool footer) {
        if (seq.size() == 5) return;
        for (int e = 0; e < kEventCount; ++e) {
            const bool isHeader = e == kHeader || e == kEmptyHeader;
            const bool isFooter = e == kFooter || e == kEmptyFooter;
            if ((isHeader && header) || (isFooter && footer)) continue;
            auto next = std::make_unique<Pair>(at);
            seq.push_back(e);
            ++sequences;
            if (!step(*next, e)) failures.push_back(seq);
            walk(*next, header || isHeader, footer || isFooter);
            seq.pop_back();
        }
    };
    walk(start, false, false);
    EXPECT_GT(sequences, 1000);
    EXPECT_TRUE(failures.empty()) << failures.size() << " sequences differ, the first of length "
                                  << failures.front().size();
}

TEST_F(HeaderStateTwinTest, TheTwinsDoDifferForASecondHeader) {
    // Shows the comparison above can see a difference: under the marking-only rule
    // a second header definition repeats the page setup in every flush.
    prime();
    auto p = std::make_unique<Pair>(Pair{*c, *c});
    EXPECT_TRUE(step(*p, kHeader));
    EXPECT_TRUE(step(*p, kHeader)) << "the first flush after the second HE is the same";
    EXPECT_FALSE(step(*p, kText));
    EXPECT_EQ(p->mine.text.format.sentPage.headerState, -1);
}

// Borders, set, taken back and set again across paragraph resets.
TEST_F(FlushTest, BordersSetTakenBackAndSetAgain) {
    prime();
    const FffBorders box{{{0x0000FF, 2}, {0x0000FF, 2}, {0x0000FF, 2}, {0x0000FF, 2}}};
    c->text.format.curPara.borders = box;
    markFormatChanged(c, kChangedAll);
    EXPECT_EQ(flush(), borders(1));
    auto asked = calls(FFF_NOTIFY_BORDERS);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(notifyArgs.size(), 1u);
    EXPECT_EQ(notifyArgs[0], static_cast<void *>(&c->text.format.curPara.borders));
    ASSERT_EQ(asked[0].block.size(), sizeof box);
    EXPECT_EQ(std::memcmp(asked[0].block.data(), &box, sizeof box), 0);
    EXPECT_EQ(c->text.format.bordersOverride, 1);
    EXPECT_TRUE(flush().empty()) << "unchanged borders are not sent again";

    // Next paragraph without borders: the take-back record, -1.
    resetParaFormat(c);
    EXPECT_EQ(flush(), borders(-1));
    EXPECT_EQ(c->text.format.bordersOverride, 0);
    EXPECT_TRUE(flush().empty());

    // The same borders in a paragraph after that: asked for afresh.
    c->text.format.curPara.borders = box;
    EXPECT_EQ(flush(), borders(2));
    // And the same borders again straight after a paragraph end: asked for again too.
    resetParaFormat(c);
    c->text.format.curPara.borders = box;
    EXPECT_EQ(flush(), borders(3));
    EXPECT_EQ(calls(FFF_NOTIFY_BORDERS).size(), 3u);
}

TEST_F(FlushTest, BordersChangedWithinTheParagraphAreAnnouncedWithoutTakeBack) {
    prime();
    c->text.format.curPara.borders.side[0] = {0x111111, 1};
    flush();
    c->text.format.curPara.borders.side[0].widthClass = 3;
    EXPECT_EQ(flush(), borders(2));
    // Back to the default within the same paragraph: the take-back.
    c->text.format.curPara.borders = c->format.defaultPara.borders;
    EXPECT_EQ(flush(), borders(-1));
}

TEST_F(FlushTest, ShadingAtTheDefaultColourWritesNothing) {
    prime();
    c->text.format.curPara.shading.shadeColour = kWhite;
    markFormatChanged(c, kChangedAll);
    EXPECT_TRUE(flush().empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(c->text.format.shadingOverride, 0);
}

TEST_F(FlushTest, ShadingSetAndTakenBackWithZero) {
    prime();
    c->text.format.curPara.shading.shadeColour = 0x00C0C0;
    EXPECT_EQ(flush(), shading(1));
    auto asked = calls(FFF_NOTIFY_SHADING);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(notifyArgs.size(), 1u);
    EXPECT_EQ(notifyArgs[0], static_cast<void *>(&c->text.format.curPara.shading));
    ASSERT_EQ(asked[0].block.size(), sizeof(FffShading));
    EXPECT_EQ(std::memcmp(asked[0].block.data(), &c->text.format.curPara.shading, sizeof(FffShading)), 0);
    EXPECT_EQ(c->text.format.shadingOverride, 1);
    resetParaFormat(c);
    EXPECT_EQ(flush(), shading(0));
    EXPECT_EQ(c->text.format.shadingOverride, 0);
    // A difference in the reserved words counts too: the groups are compared whole.
    c->text.format.curPara.shading.reserved[1] = 1;
    EXPECT_EQ(flush(), shading(2));
}

TEST_F(FlushTest, BordersComeBeforeShading) {
    prime();
    c->text.format.curPara.shading.shadeColour = 0x123456;
    c->text.format.curPara.borders.side[3] = {0, 6};
    EXPECT_EQ(flush(), cat({borders(1), shading(1)}));
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].code, FFF_NOTIFY_BORDERS);
    EXPECT_EQ(calls()[1].code, FFF_NOTIFY_SHADING);
}

TEST_F(FlushTest, TabStopsReplacedByNone) {
    prime();
    c->text.format.curPara.tabCount = 2;
    c->text.format.curPara.tabPos[0] = 1440;
    c->text.format.curPara.tabKind[0] = 1;
    c->text.format.curPara.tabPos[1] = 2880;
    c->text.format.curPara.tabKind[1] = 0x103;  // only the low byte goes out
    EXPECT_EQ(flush(), tabStops({{1, 1440}, {3, 2880}}));
    c->text.format.curPara.tabCount = 0;
    EXPECT_EQ(flush(), (Bytes{0x02, 0x09, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FlushTest, TabStopsComparedOnlyBelowTheCountAndKindsAsWholeWords) {
    prime();
    c->text.format.curPara.tabCount = 1;
    c->text.format.curPara.tabPos[0] = 720;
    flush();
    c->text.format.curPara.tabPos[5] = 999;  // beyond the count
    EXPECT_TRUE(flush().empty());
    c->text.format.curPara.tabKind[0] = 0x100;  // same low byte, different word
    EXPECT_EQ(flush(), tabStops({{0, 720}}));
    EXPECT_EQ(c->text.format.sentPara.tabKind[0], 0x100);
}

TEST_F(FlushTest, TabCountOutOfRangeIsClampedNotOverrun) {
    prime();
    for (int32_t i = 0; i < kMaxTabStops; ++i) c->text.format.curPara.tabPos[i] = 100 * (i + 1);
    c->text.format.curPara.tabCount = 1000;
    Bytes got = flush();
    ASSERT_EQ(got.size(), 9u + 5u * kMaxTabStops);
    EXPECT_EQ(got[5], kMaxTabStops);
    c->text.format.curPara.tabCount = -3;
    EXPECT_EQ(flush(), tabStops({}));
}

struct StyleCase {
    const char *name;
    int32_t charStyleId;
    int32_t sentCharStyleId;
    int32_t refOpen;
    std::vector<int32_t> charRefs;  // ids of the character RecStyleRef records
    int32_t openAfter;
    int32_t sentAfter;
};

class FlushStyleTest : public FlushTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(FlushStyleTest, CharacterStyleReferences) {
    const StyleCase &k = GetParam();
    SetUpContext(FFF_FLAG_STYLE_REFS);
    prime();
    c->text.styles.charStyleId = k.charStyleId;
    c->text.styles.sentCharStyleId = k.sentCharStyleId;
    c->text.styles.charStyleRefOpen = k.refOpen;
    markFormatChanged(c, kChangedAll);
    Bytes expected;
    for (int32_t id : k.charRefs) expected = cat({expected, styleRef(1, id)});
    EXPECT_EQ(flush(), expected);
    EXPECT_EQ(c->text.styles.charStyleId, -1);
    EXPECT_EQ(c->text.styles.charStyleRefOpen, k.openAfter);
    EXPECT_EQ(c->text.styles.sentCharStyleId, k.sentAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlushStyleTest,
                         ::testing::Values(StyleCase{"otherWhileOpen", 8, 7, 1, {-1, 8}, 1, 8},
                                           StyleCase{"sameWhileOpen", 7, 7, 1, {}, 1, 7},
                                           StyleCase{"noneWhileOpen", -1, 7, 1, {-1}, 0, -1},
                                           StyleCase{"noneWhileClosed", -1, -1, 0, {}, 0, -1},
                                           StyleCase{"firstReference", 5, -1, 0, {5}, 1, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlushTest, ParagraphStyleReferenceComesBeforeTheCharacterOne) {
    SetUpContext(FFF_FLAG_STYLE_REFS_A);
    prime();
    c->text.styles.paraStyleId = 3;
    c->text.styles.charStyleId = 9;
    EXPECT_EQ(flush(), cat({styleRef(2, 3), styleRef(1, 9)}));
    EXPECT_EQ(c->text.styles.paraStyleId, -1);
    // The character reference lasts until the next flush: with no style pending
    // then, it is closed; the paragraph reference is not repeated.
    markFormatChanged(c, kChangedAll);
    EXPECT_EQ(flush(), styleRef(1, -1));
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, NoStyleReferencesDuringAHiddenTextSkip) {
    SetUpContext(FFF_FLAG_STYLE_REFS);
    prime();
    c->text.styles.paraStyleId = 3;
    c->text.styles.charStyleId = 9;
    c->text.scan.skipUntilTag = 1;
    EXPECT_TRUE(flush().empty());
    EXPECT_EQ(c->text.styles.paraStyleId, 3) << "the reference waits for the skip to end";
    EXPECT_EQ(c->text.styles.charStyleId, 9);
    c->text.scan.skipUntilTag = 0;
    EXPECT_EQ(flush(), cat({styleRef(2, 3), styleRef(1, 9)}));
}

TEST_F(FlushTest, DisplayModeWritesNoStyleReferences) {
    ASSERT_EQ(c->styleRefs, 0);
    prime();
    c->text.styles.paraStyleId = 3;
    c->text.styles.charStyleId = 9;
    c->text.styles.charStyleRefOpen = 1;
    c->text.styles.sentCharStyleId = 4;
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, PendingLinkStartCarriesColourAndCursor) {
    prime();
    c->text.links.pendingLinkId = 3;
    EXPECT_EQ(flush(), linkStart(3, 0x990000, loadHotspotCursor()));
    EXPECT_TRUE(flush().empty()) << "the start is written once";
}

TEST_F(FlushTest, PendingDestinationHeldWhileAJumpLinkIsOpen) {
    prime();
    c->text.links.inJumpLink = 1;
    c->text.links.pendingDestId = 4;
    c->text.links.pendingLinkId = 2;
    EXPECT_EQ(flush(), linkStart(2, 0x990000, loadHotspotCursor()));
    EXPECT_TRUE(flush().empty());
    c->text.links.inJumpLink = 0;
    EXPECT_EQ(flush(), destination(4));
    EXPECT_TRUE(flush().empty()) << "the destination is written once";
}

TEST_F(FlushTest, EveryGroupAtOnceInTheFixedOrderAndAtMostTheLargestFlush) {
    SetUpContext(FFF_FLAG_STYLE_REFS);
    prime();
    c->text.format.page.headerState = 0;
    c->text.format.page.footerState = 0;
    c->text.format.curPara.indent3 = 5;
    c->text.format.curPara.spaceAfter = 7;
    c->text.format.curPara.lineSpacing = 2;
    c->text.format.curPara.borders.side[1] = {1, 1};
    c->text.format.curPara.shading.shadeColour = 2;
    c->text.format.curChar.pointSize = 11;
    c->text.format.curChar.textColour = 3;
    c->text.format.curChar.backColour = 4;
    c->text.format.sentChar.attrs = 0x07;
    c->text.format.curChar.attrs = 0x38;
    c->text.format.curPara.tabCount = kMaxTabStops;
    c->text.styles.paraStyleId = 1;
    c->text.styles.charStyleId = 2;
    c->text.styles.sentCharStyleId = 5;
    c->text.styles.charStyleRefOpen = 1;
    c->text.links.pendingLinkId = 6;
    c->text.links.pendingDestId = 7;
    Bytes got = flush();
    const std::vector<uint8_t> types = recordTypes(got);
    const std::vector<uint8_t> expected = {
        FFF_REC_HEADER_FOOTER, FFF_REC_HEADER_FOOTER, FFF_REC_PAGE_SETUP, FFF_REC_PARA_INDENTS,
        FFF_REC_PARA_SPACING,  FFF_REC_LINE_SPACING,  FFF_REC_BORDERS,    FFF_REC_SHADING,
        FFF_REC_FONT,          FFF_REC_COLOUR,        FFF_REC_COLOUR,     FFF_REC_CHAR_ATTR,
        FFF_REC_CHAR_ATTR,     FFF_REC_CHAR_ATTR,     FFF_REC_CHAR_ATTR,  FFF_REC_CHAR_ATTR,
        FFF_REC_CHAR_ATTR,     FFF_REC_TAB_STOPS,     FFF_REC_STYLE_REF,  FFF_REC_STYLE_REF,
        FFF_REC_STYLE_REF,     FFF_REC_LINK,          FFF_REC_LINK};
    EXPECT_EQ(types, expected);
    // Every group changed at once is the largest flush there is.
    EXPECT_EQ(got.size(), rec::kMaxFlush);
}

TEST_F(FlushTest, RecordsThatDoNotFitGoToTheWaitingAreaAndAreStillCounted) {
    prime();
    c->text.format.curChar.attrs = 0x3F;
    c->text.format.curPara.tabCount = 3;
    markGroupsChanged(c, kChangedAll);
    const uint32_t predicted = flushSize(c);
    c->out.outEnd = c->out.outCursor + 20;  // room for two attribute records
    flushFormat(c);
    EXPECT_EQ(static_cast<uint32_t>(c->out.outCursor - c->out.outStart) + waitingBytes(c), predicted);
    EXPECT_EQ(c->out.outCursor - c->out.outStart, 18);
}

TEST_F(FlushTest, SummaryModeWritesNothingAndMeasuresNothing) {
    c->info.summaryScan = 1;
    c->text.format.curChar.attrs = FFF_ATTR_BOLD;
    EXPECT_EQ(flushSize(c), 0u);
    flushFormat(c);
    EXPECT_EQ(c->out.outCursor, c->out.outStart);
    EXPECT_EQ(c->text.format.sentChar.attrs, FFF_ATTR_BOLD) << "the state moves on as if it had been sent";
}

// flushSize against the bytes really written, over a long random walk of states
// that carry from one flush to the next.
TEST_F(FlushTest, FlushSizeMatchesTheBytesWrittenForRandomStates) {
    SetUpContext(FFF_FLAG_STYLE_REFS);
    std::mt19937 rng(20261222);
    auto pick = [&](std::initializer_list<int32_t> values) {
        std::uniform_int_distribution<size_t> d(0, values.size() - 1);
        return *(values.begin() + static_cast<std::ptrdiff_t>(d(rng)));
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    int nonEmpty = 0;
    for (int round = 0; round < 3000; ++round) {
        if (chance(10)) resetParaFormat(c);
        if (chance(15)) c->text.format.page.headerState = pick({-2, -1, 0, 1});
        if (chance(15)) c->text.format.page.footerState = pick({-2, -1, 0});
        if (chance(10)) c->text.format.page.pageWidth = pick({12240, 9000});
        if (chance(10)) c->parts.readingHeader = pick({0, 1});
        if (chance(20)) c->text.format.curPara.indent1 = pick({0, 720, 1440});
        if (chance(10)) c->text.format.curPara.align = pick({0, 1, 2, 3, 0x100});
        if (chance(10)) c->text.format.curPara.spaceBefore = pick({0, 240});
        if (chance(10)) c->text.format.curPara.lineSpacing = static_cast<uint8_t>(pick({0, 1, 2}));
        if (chance(15))
            c->text.format.curPara.borders.side[pick({0, 1, 2, 3})] = {pick({0, 0xFF}), pick({0, 1, 6})};
        if (chance(15)) c->text.format.curPara.shading.shadeColour = pick({kWhite, 0, 0x808080});
        if (chance(20)) c->text.format.curChar.font = pick({0, 1, 2});
        if (chance(20)) c->text.format.curChar.pointSize = pick({8, 10, 13});
        if (chance(10)) c->text.format.curChar.textColour = pick({0, 0xFF});
        if (chance(10)) c->text.format.curChar.backColour = pick({kWhite, 0xFF00});
        if (chance(40)) c->text.format.curChar.attrs = pick({0, 1, 2, 0x10, 0x21, 0x3F, 0x15, 0x40});
        if (chance(15)) {
            c->text.format.curPara.tabCount = pick({0, 1, 2, 40});
            c->text.format.curPara.tabPos[0] = pick({720, 1440});
            c->text.format.curPara.tabKind[1] = pick({0, 2});
        }
        if (chance(15)) c->text.styles.paraStyleId = pick({-1, 1, 2});
        if (chance(20)) c->text.styles.charStyleId = pick({-1, 3, 4});
        if (chance(10)) c->text.scan.skipUntilTag = pick({0, 1});
        if (chance(10)) c->text.links.pendingLinkId = pick({0, 5});
        if (chance(10)) c->text.links.pendingDestId = pick({0, 6});
        if (chance(10)) c->text.links.inJumpLink = pick({0, 1});
        markFormatChanged(c, kChangedAll);

        const Bytes before = snapshot(c);
        const size_t callsBefore = recorder.calls().size();
        const uint32_t predicted = flushSize(c);
        ASSERT_EQ(snapshot(c), before) << "flushSize changed the context";
        ASSERT_EQ(recorder.calls().size(), callsBefore) << "flushSize called the host";
        ASSERT_LE(predicted, rec::kMaxFlush);

        resetOutput();
        flushFormat(c);
        Bytes written(out.data(), c->out.outCursor);
        ASSERT_EQ(predicted, written.size()) << "round " << round;
        ASSERT_EQ(recordTypes(written).empty(), written.empty());
        if (!written.empty()) ++nonEmpty;
    }
    EXPECT_GT(nonEmpty, 1000);
}

// ---- groups marked changed ------------------------------------------------------------

// Only the groups marked since the latest flush are compared; prevSentChar still
// catches up with sentChar when the character group is not marked.
TEST_F(FormatTest, OnlyTheMarkedGroupsAreCompared) {
    prime();
    c->text.format.curPara.indent1 = 100;
    c->text.format.curChar.attrs = FFF_ATTR_BOLD;
    markFormatChanged(c, kChangedChar);
    EXPECT_EQ(flush(), attr(0x8001));
    EXPECT_EQ(c->text.format.changedGroups, 0);
    EXPECT_NE(c->text.format.prevSentChar.attrs, c->text.format.sentChar.attrs);
    markFormatChanged(c, kChangedPara);
    EXPECT_EQ(flush(), indents(100, 720, 0, 0));
    EXPECT_EQ(c->text.format.prevSentChar.attrs, FFF_ATTR_BOLD);
    c->text.format.curPara.tabCount = 1;  // unmarked: stays unsent
    markFormatChanged(c, kChangedPage);
    EXPECT_TRUE(flush().empty());
}

// The marks the handlers set give the bytes a comparison of every group gives, tag
// by tag, hidden text holding a flush back included.
TEST_F(FormatTest, HandlerMarksGiveTheBytesOfAFullComparison) {
    const std::vector<std::pair<const char *, const char *>> script = {
        {"BD", "+"},       {"IT", nullptr},
        {"UN", "+"},       {"FT", "\"Arial\",SW"},
        {"PT", "12"},      {"FC", "255,0,0"},
        {"BC", "0,0,255"}, {"SP", nullptr},
        {"SS", nullptr},   {"SB", nullptr},
        {"SO", "+"},       {"IN", "1,2,0.5"},
        {"JU", "C"},       {"AP", "0.1"},
        {"BP", "0.2"},     {"LS", "2"},
        {"LW", "6"},       {"BR", "0.1,0.1,0.1,0.1,1,2,3,,,,,4,5,6"},
        {"TS", "1L,2R"},   {"BD", "-"},
        {"PB", nullptr},   {"BR", "0.1,0.1,0.1,0.1,1,2,3,,,,,4,5,6,DC"},
        {"HD", "+"},       {"IT", "+"},
        {"IN", "0.5"},     {"TS", nullptr},
        {"HD", "-"},       {"FT", nullptr},
        {"PT", nullptr},   {"FC", nullptr},
        {"BC", nullptr},   {"HR", nullptr},
        {"LW", nullptr},   {"BR", "0"},
        {"PT", "8"},       {"SP", nullptr},
        {"TS", "3C"},      {"PB", nullptr}};
    auto run = [&](bool markAll) {
        SetUpContext(0);
        Bytes all = flush();
        for (const auto &[name, arg] : script) {
            const std::string text = arg ? std::string(arg) + ">" : std::string(">");
            c->scan.tagName[0] = name[0];
            c->scan.tagName[1] = name[1];
            c->scan.tagName[2] = '\0';
            dispatchTag(c, name, arg ? text.data() : nullptr,
                        arg ? static_cast<int32_t>(text.size() - 1) : 0);
            if (!c->text.format.formatPending) continue;
            if (markAll) markGroupsChanged(c, kChangedAll);
            resetOutput();
            const Bytes step = flush();
            all.insert(all.end(), step.begin(), step.end());
        }
        return all;
    };
    const Bytes marked = run(false);
    const Bytes full = run(true);
    EXPECT_GT(marked.size(), 300u);
    EXPECT_EQ(marked, full);
}

}  // namespace
}  // namespace fff::test
