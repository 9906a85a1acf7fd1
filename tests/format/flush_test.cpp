// The change flush: records, their order, what is recorded as sent, and the size
// measure the scanner relies on. The state is set through tags, as a document sets
// it, so each group is marked changed by the handler that changed it; what the host
// was told is read back through the kit's FormatView.
#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "fffhost/stream.h"
#include "format_fixture.h"
#include "module/module.h"
#include "out/writer.h"

namespace fff::test {
namespace {

// Scripts that mark groups changed without changing them: the flush then compares
// the groups with what was sent and must find nothing. AP without an argument and BD
// with one that is neither "+" nor "-" change nothing whatever the state; LW:6.5 is
// the default page width (6.5 inches of text and two margins of one inch), and the
// defaults have no tab stops and 10 points.
constexpr const char *kSamePage = "<LW:6.5>";
constexpr const char *kSameParaAndChar = "<AP><BD:=>";
constexpr const char *kSameDefaults = "<LW:6.5><AP><TS><BD:=><PT:10>";

// An LW argument (inches of text width) for a page this many twips wide.
std::string widthTag(int32_t pageWidth) {
    const int32_t text = pageWidth - 2 * kDefaultMargin;
    return "<LW:" + std::to_string(text / 1440) + "." + std::to_string((text % 1440) * 10000 / 1440) + ">";
}

// The argument of a TS with as many stops as a paragraph holds, one inch apart.
std::string allStops() {
    std::string stops;
    for (int32_t i = 0; i < kMaxTabStops; ++i) stops += (i ? "," : "") + std::to_string(i + 1) + ",LT,NO";
    return stops;
}

using FlushTest = FormatTest;

// The records of one type among those of a flush, as bytes.
Bytes only(const Bytes &flushed, uint8_t type) {
    Bytes out;
    for (const fffhost::Record &r : fffhost::decodeRecords(flushed))
        if (r.type == type)
            out.insert(out.end(), flushed.begin() + static_cast<std::ptrdiff_t>(r.offset),
                       flushed.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
    return out;
}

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
    EXPECT_FALSE(flushHasRun(c));
    EXPECT_EQ(flush(), expected);
    EXPECT_EQ(expected,
              cat({defaultPageSetup(), indents(720, 720, 0, 0), spacing(0, 0), lineSpacing(0), font(0, 10)}));
    EXPECT_TRUE(calls().empty()) << "default borders and shading are never announced";
    // Nothing was written past what the flush reported.
    EXPECT_EQ(out[expected.size()], 0xEE);
}

TEST_F(FlushTest, SecondFlushWithNothingChangedOnlyClearsDirty) {
    prime();
    tags(kSameDefaults);
    flush();
    const Bytes before = snapshot(c);
    tags(kSameDefaults);
    EXPECT_EQ(flushSize(c), 0u);
    EXPECT_TRUE(flush().empty());
    EXPECT_EQ(snapshot(c), before) << "an empty flush changed state";
    EXPECT_TRUE(calls().empty());
}

TEST_F(FlushTest, FirstFlushSendsTheFiveGroupsEvenWhenPrimedStateWouldNot) {
    // The primed test: the five groups go out on the first flush although they
    // equal what was sent; the other groups only on change.
    tags("<FC:255,0,0>");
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
    tags(attrScript(k.sent));
    flush();
    tags(attrScript(k.cur));
    Bytes expected;
    for (int32_t v : k.records) expected = cat({expected, attr(v)});
    EXPECT_EQ(flush(), expected);
    EXPECT_EQ(view.attrs, k.cur);
    EXPECT_EQ(sentBeforeLatestFlush(c).attrs, k.sent);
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
    tags("<BD+>");
    EXPECT_EQ(flush(), attr(0x8001));
    tags("<BD-><IT+>");
    EXPECT_EQ(flush(), cat({attr(0x0001), attr(0x8002)}));
}

TEST_F(FlushTest, EveryCharacterGroupIsRememberedAsSentBeforeTheLatestFlush) {
    prime();
    recorder.setFixedFontAnswer(4);
    tags("<FT:Arial><PT:12><BD+><FC:" + rgb(0x112233) + "><BC:" + rgb(0x445566) + ">");
    flush();
    const CharFormat first = sentChar();
    EXPECT_EQ(first, (CharFormat{3, 12, FFF_ATTR_BOLD, 0x112233, 0x445566}));
    recorder.setFixedFontAnswer(5);
    tags("<FT:Courier><PT:14><BD-><IT+><FC:" + rgb(0x778899) + "><BC:0,0,0>");
    flush();
    EXPECT_EQ(sentChar(), (CharFormat{4, 14, FFF_ATTR_ITALIC, 0x778899, 0}));
    EXPECT_EQ(sentBeforeLatestFlush(c), first);
    // With nothing changed it catches up with what was sent.
    tags(kSameParaAndChar);
    flush();
    EXPECT_EQ(sentBeforeLatestFlush(c), sentChar());
    // The argument-less forms go back to it: nothing to send.
    tags("<FT><PT><FC><BC>");
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, HeaderAnnouncedThenPageSetupCarriesZeroThenMinusTwo) {
    prime();
    setPartState(c, true, 0);
    EXPECT_EQ(flush(), cat({announce(0), defaultPageSetup(0, -1)}));
    tags(kSamePage);
    EXPECT_TRUE(flush().empty()) << "no page setup after the announcement";
    // The state is -2 now, as sent: the next page change carries it.
    tags("<LW:12>");
    EXPECT_EQ(flush(), pageSetup(20160, 15840, 1440, 1440, 1440, 1440, -2, -1));
}

TEST_F(FlushTest, HeaderAndFooterInOneFlush) {
    setPartState(c, true, 0);
    setPartState(c, false, 0);
    Bytes got = flush();
    Bytes head = cat({announce(0), announce(1), defaultPageSetup(0, 0)});
    ASSERT_GE(got.size(), head.size());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    tags("<LW:12>");
    EXPECT_EQ(flush(), pageSetup(20160, 15840, 1440, 1440, 1440, 1440, -2, -2));
}

// A context reading a document stream, so that header and footer streams can be
// opened on it.
class StreamFlushTest : public FlushTest {
protected:
    void SetUp() override { SetUpContext(0, 1, doc.host()); }
    fffhost::MemoryStream doc{std::string("text")};
};

TEST_F(StreamFlushTest, InsideAHeaderStreamTheStateIsSentButNotAnnounced) {
    prime();
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "header stream" : "footer stream");
        ASSERT_EQ(fffOpenStream(c, which, 0), FFF_OK);
        setPartState(c, false, 0);
        EXPECT_EQ(flush(), defaultPageSetup(-1, 0));
        tags("<LW:7>");
        EXPECT_EQ(flush(), pageSetup(12960, 15840, 1440, 1440, 1440, 1440, -1, -2));
        // The stream's state is set aside at its close: the main text's page is back.
        // What was sent comes back with it, so the main text's records do not depend
        // on whether a host read the stream.
        ASSERT_EQ(fffCloseStream(c, 0), FFF_OK);
        tags(kSamePage);
        EXPECT_TRUE(flush().empty());
    }
}

TEST_F(FlushTest, PageWidthChangeSendsAllEightValues) {
    prime();
    tags("<LW:12>");
    EXPECT_EQ(flush(), pageSetup(20160, 15840, 1440, 1440, 1440, 1440, -1, -1));
    tags("<LW:12>");
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, SecondHeaderDefinitionSendsPageSetupOnceNotForever) {
    prime();
    setPartState(c, true, 0);
    flush();
    setPartState(c, true, -1);  // a second, empty header definition after the first was announced
    EXPECT_EQ(flush(), defaultPageSetup(-1, -1));
    tags(kSamePage);
    EXPECT_TRUE(flush().empty());
    tags(kSamePage);
    EXPECT_TRUE(flush().empty());
    // -1 is what was sent: a page change carries it.
    tags("<LW:12>");
    EXPECT_EQ(flush(), pageSetup(20160, 15840, 1440, 1440, 1440, 1440, -1, -1));
}

// Recording the emitted header and footer states as sent, besides the -2 marking,
// changes nothing for documents with at most one header and one footer definition.
// Checked against a model of the page group under the marking-only rule, over every
// sequence of up to five events (each followed by a flush): the model sends the page
// setup when the page differs from what the marking alone leaves as sent.
class HeaderStateModelTest : public StreamFlushTest {
protected:
    enum Event { kHeader, kEmptyHeader, kFooter, kEmptyFooter, kWidth, kText, kReadHeader, kEventCount };

    struct Model {
        std::array<int32_t, 8> page{12240, 15840, 1440, 1440, 1440, 1440, -1, -1};
        std::array<int32_t, 8> sent = page;  // what the marking-only rule counts as sent
        bool headerMarked = false, footerMarked = false;
    };

    void apply(int e) {
        switch (e) {
            case kHeader:
                setPartState(c, true, model.page[6] += 1);
                break;
            case kEmptyHeader:
                setPartState(c, true, model.page[6] = -1);  // its body had no content
                break;
            case kFooter:
                setPartState(c, false, model.page[7] += 1);
                break;
            case kEmptyFooter:
                setPartState(c, false, model.page[7] = -1);
                break;
            case kWidth:
                model.page[0] += 720;
                tags(widthTag(model.page[0]));
                break;
            case kReadHeader:
                // The stream's state is its own, and the main text's comes back whole.
                if (reading) {
                    ASSERT_EQ(fffCloseStream(c, 0), FFF_OK);
                    model = mainModel;
                } else {
                    ASSERT_EQ(fffOpenStream(c, 0, 0), FFF_OK);
                    mainModel = model;
                }
                reading = !reading;
                break;
            default:
                break;
        }
        tags(widthTag(model.page[0]));  // the page group is compared in every flush
    }

    // The bytes of the flush under the marking-only rule; moves the model on.
    Bytes modelFlush() {
        Bytes b;
        const bool header = model.page[6] == 0, footer = model.page[7] == 0;
        if (!reading && header) b = cat({b, announce(0)});
        if (!reading && footer) b = cat({b, announce(1)});
        if (model.page != model.sent) {
            const auto &p = model.page;
            b = cat({b, pageSetup(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7])});
            // The states count as sent as the marking left them: -1 until the
            // definition was announced, -2 from then on.
            model.headerMarked = model.headerMarked || header;
            model.footerMarked = model.footerMarked || footer;
            model.sent = model.page;
            model.sent[6] = model.headerMarked ? -2 : -1;
            model.sent[7] = model.footerMarked ? -2 : -1;
            if (header) model.page[6] = -2;
            if (footer) model.page[7] = -2;
        }
        return b;
    }

    // Plays the sequence on a fresh context; the number of the first flush whose
    // bytes differ from the model's, or 0.
    size_t firstDifference(const std::vector<int> &seq) {
        SetUpContext(0, 1, doc.host());
        prime();
        model = Model{};
        reading = false;
        for (size_t i = 0; i < seq.size(); ++i) {
            apply(seq[i]);
            resetOutput();
            if (flush() != modelFlush()) return i + 1;
        }
        return 0;
    }

    Model model, mainModel;
    bool reading = false;
};

TEST_F(HeaderStateModelTest, SameBytesWithAtMostOneHeaderAndOneFooter) {
    std::vector<int> seq;
    int sequences = 0;
    std::vector<std::vector<int>> failures;
    // Every sequence of five events with at most one header and one footer event;
    // the shorter ones are their prefixes, checked flush by flush.
    auto walk = [&](auto &self, bool header, bool footer) -> void {
        if (seq.size() == 5) {
            ++sequences;
            if (firstDifference(seq) != 0) failures.push_back(seq);
            return;
        }
        for (int e = 0; e < kEventCount; ++e) {
            const bool isHeader = e == kHeader || e == kEmptyHeader;
            const bool isFooter = e == kFooter || e == kEmptyFooter;
            if ((isHeader && header) || (isFooter && footer)) continue;
            seq.push_back(e);
            self(self, header || isHeader, footer || isFooter);
            seq.pop_back();
        }
    };
    walk(walk, false, false);
    EXPECT_GT(sequences, 1000);
    EXPECT_TRUE(failures.empty()) << failures.size() << " sequences differ, the first of length "
                                  << failures.front().size();
}

TEST_F(HeaderStateModelTest, TheModelDoesDifferForASecondHeader) {
    // Shows the comparison above can see a difference: under the marking-only rule
    // a second header definition repeats the page setup in every flush.
    EXPECT_EQ(firstDifference({kHeader, kHeader, kText}), 3u)
        << "the first flush after the second HE is the same";
    EXPECT_EQ(view.page.headerState, -1);
}

// Borders, set, taken back and set again across paragraph resets.
TEST_F(FlushTest, BordersSetTakenBackAndSetAgain) {
    prime();
    const FffBorders box{{{0x0000FF, 2}, {0x0000FF, 2}, {0x0000FF, 2}, {0x0000FF, 2}}};
    const char *boxTag = "<BR:0.03,0.03,0.03,0.03,255,0,0>";
    tags(boxTag);
    EXPECT_EQ(flush(), borders(1));
    auto asked = calls(FFF_NOTIFY_BORDERS);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(notifyArgs.size(), 1u);
    EXPECT_EQ(notifyArgs[0], static_cast<const void *>(&currentPara(c).borders));
    ASSERT_EQ(asked[0].block.size(), sizeof box);
    EXPECT_EQ(std::memcmp(asked[0].block.data(), &box, sizeof box), 0);
    tags(boxTag);
    EXPECT_TRUE(flush().empty()) << "unchanged borders are not sent again";

    // Next paragraph without borders: the take-back record, -1, once.
    resetParaFormat(c);
    EXPECT_EQ(flush(), borders(-1));
    EXPECT_EQ(view.bordersId, -1);
    resetParaFormat(c);
    EXPECT_TRUE(flush().empty()) << "the override is over: no second take-back";

    // The same borders in a paragraph after that: asked for afresh.
    tags(boxTag);
    EXPECT_EQ(flush(), borders(2));
    // And the same borders again straight after a paragraph end: asked for again too.
    resetParaFormat(c);
    tags(boxTag);
    EXPECT_EQ(flush(), borders(3));
    EXPECT_EQ(calls(FFF_NOTIFY_BORDERS).size(), 3u);
}

TEST_F(FlushTest, BordersChangedWithinTheParagraphAreAnnouncedWithoutTakeBack) {
    prime();
    tags("<BR:0.011,0,0,0,17,17,17>");
    flush();
    tags("<BR:0.04,0,0,0,17,17,17>");
    EXPECT_EQ(flush(), borders(2));
    // Back to the default within the same paragraph: the take-back.
    tags("<BR:0,0,0,0,0,0,0>");
    EXPECT_EQ(flush(), borders(-1));
}

TEST_F(FlushTest, ShadingAtTheDefaultColourWritesNothing) {
    prime();
    tags("<BR:0,0,0,0,0,0,0,,,,,255,255,255>");
    EXPECT_TRUE(flush().empty());
    EXPECT_TRUE(calls().empty());
    // Nothing was overridden, so the next paragraph takes nothing back.
    resetParaFormat(c);
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, ShadingSetAndTakenBackWithZero) {
    prime();
    tags("<BR:0,0,0,0,0,0,0,,,,,192,192,0>");
    EXPECT_EQ(flush(), shading(1));
    auto asked = calls(FFF_NOTIFY_SHADING);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(notifyArgs.size(), 1u);
    EXPECT_EQ(notifyArgs[0], static_cast<const void *>(&currentPara(c).shading));
    ASSERT_EQ(asked[0].block.size(), sizeof(FffShading));
    const FffShading expected{{0, 0, 0}, 0x00C0C0};
    EXPECT_EQ(std::memcmp(asked[0].block.data(), &expected, sizeof(FffShading)), 0);
    resetParaFormat(c);
    EXPECT_EQ(flush(), shading(0));
    resetParaFormat(c);
    EXPECT_TRUE(flush().empty()) << "the override is over: no second take-back";
    // A difference in the reserved words counts too: the groups are compared whole.
    // No tag writes them; they stand for any bytes of the group.
    currentPara(c).shading.reserved[1] = 1;
    tags(kSameParaAndChar);
    EXPECT_EQ(flush(), shading(2));
}

TEST_F(FlushTest, BordersComeBeforeShading) {
    prime();
    tags("<BR:0,0,0,0.1,0,0,0,,,,,86,52,18>");
    EXPECT_EQ(flush(), cat({borders(1), shading(1)}));
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].code, FFF_NOTIFY_BORDERS);
    EXPECT_EQ(calls()[1].code, FFF_NOTIFY_SHADING);
}

TEST_F(FlushTest, TabStopsReplacedByNone) {
    prime();
    tags("<TS:1,RT,NO,2,CT,NO>");
    EXPECT_EQ(flush(), tabStops({{1, 1440}, {3, 2880}}));
    tags("<TS>");
    EXPECT_EQ(flush(), (Bytes{0x02, 0x09, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FlushTest, TabStopsComparedOnlyBelowTheCount) {
    prime();
    tags("<TS:0.5,1,1.5,2,2.5,3>");
    flush();
    tags("<TS:0.5>");
    EXPECT_EQ(flush(), tabStops({{0, 720}}));
    // The sixth stop differs from the one sent, but lies beyond the count.
    tags("<TS:0.5,1,1.5,2,2.5,4><TS:0.5>");
    EXPECT_TRUE(flush().empty());
}

// No tag makes these: kinds beyond a byte and counts out of range stand for any
// value the group may hold.
TEST_F(FlushTest, TabKindsGoOutAsTheirLowByteAndAreComparedAsWholeWords) {
    prime();
    tags("<TS:1,RT,NO,2>");
    currentPara(c).tabKind[1] = 0x103;
    EXPECT_EQ(flush(), tabStops({{1, 1440}, {3, 2880}}));
    tags("<TS:0.5>");
    flush();
    tags("<TS:0.5>");
    currentPara(c).tabKind[0] = 0x100;  // same low byte, different word
    EXPECT_EQ(flush(), tabStops({{0, 720}}));
    tags("<TS:0.5>");
    EXPECT_EQ(flush(), tabStops({{0, 720}})) << "the whole word was recorded as sent";
}

TEST_F(FlushTest, TabCountOutOfRangeIsClampedNotOverrun) {
    prime();
    tags("<TS:" + allStops() + ">");
    currentPara(c).tabCount = 1000;
    Bytes got = flush();
    ASSERT_EQ(got.size(), 9u + 5u * kMaxTabStops);
    EXPECT_EQ(got[5], kMaxTabStops);
    tags("<TS>");
    currentPara(c).tabCount = -3;
    EXPECT_EQ(flush(), tabStops({}));
}

// ---- style references --------------------------------------------------------------

// Five character styles, A to E, numbered 0 to 4 as the host registers them, and two
// paragraph styles, P and Q (0 and 1: each type is numbered on its own).
constexpr const char *kStyles =
    "<PD:A,IT+><PD:B,BD+><PD:C,UN+><PD:D,SO+><PD:E,PT:12><PA:P,JU:CT><PA:Q,JU:RG>";

struct StyleCase {
    const char *name;
    const char *before;             // applied and flushed first
    const char *now;                // then this
    std::vector<int32_t> charRefs;  // ids of the character RecStyleRef records
    bool openAfter;
    int32_t sentAfter;
};

// By name: printed as bytes, the padding after openAfter would be read uninitialised.
void PrintTo(const StyleCase &k, std::ostream *os) { *os << k.name; }

class FlushStyleTest : public FlushTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(FlushStyleTest, CharacterStyleReferences) {
    const StyleCase &k = GetParam();
    SetUpContext(FFF_FLAG_STYLE_REFS);
    tags(kStyles);
    prime();
    tags(k.before);
    flush();
    tags(k.now);
    Bytes expected;
    for (int32_t id : k.charRefs) expected = cat({expected, styleRef(1, id)});
    EXPECT_EQ(only(flush(), FFF_REC_STYLE_REF), expected);
    EXPECT_EQ(view.charStyleId, k.sentAfter);
    // The flush took the style applied as referred to: the next one, with no style
    // applied since, closes the reference if one is open and refers to nothing else.
    tags(kSameParaAndChar);
    EXPECT_EQ(only(flush(), FFF_REC_STYLE_REF), k.openAfter ? styleRef(1, -1) : Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FlushStyleTest,
                         ::testing::Values(StyleCase{"otherWhileOpen", "<CS:A>", "<CS:B>", {-1, 1}, true, 1},
                                           StyleCase{"sameWhileOpen", "<CS:A>", "<CS:A>", {}, true, 0},
                                           StyleCase{"noneWhileOpen", "<CS:A>", "</CS>", {-1}, false, -1},
                                           StyleCase{"noneWhileClosed", "", "", {}, false, -1},
                                           StyleCase{"firstReference", "", "<CS:E>", {4}, true, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlushTest, ParagraphStyleReferenceComesBeforeTheCharacterOne) {
    SetUpContext(FFF_FLAG_STYLE_REFS_A);
    tags(kStyles);
    prime();
    tags("<PS:Q><CS:D>");
    Bytes got = flush();
    const Bytes refs = cat({styleRef(2, 1), styleRef(1, 3)});
    ASSERT_GE(got.size(), refs.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(refs.size()), got.end()), refs);
    // The character reference lasts until the next flush: with no style pending
    // then, it is closed; the paragraph reference is not repeated.
    tags("</CS>");
    got = flush();
    ASSERT_GE(got.size(), styleRef(1, -1).size());
    EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(styleRef(1, -1).size()), got.end()),
              styleRef(1, -1));
    EXPECT_EQ(view.paraStyleId, 1);
    tags(kSameParaAndChar);
    EXPECT_TRUE(flush().empty());
}

TEST_F(FlushTest, NoStyleReferencesDuringAHiddenTextSkip) {
    SetUpContext(FFF_FLAG_STYLE_REFS);
    tags(kStyles);
    prime();
    tags("<PS:P><CS:C><HD+>");
    markFormatChanged(c, kChangedChar);  // a flush despite the skip, as a tab inside hidden text asks for
    EXPECT_TRUE(only(flush(), FFF_REC_STYLE_REF).empty()) << "the references wait for the skip to end";
    tags("<HD->");
    EXPECT_EQ(only(flush(), FFF_REC_STYLE_REF), cat({styleRef(2, 0), styleRef(1, 2)}));
}

TEST_F(FlushTest, DisplayModeWritesNoStyleReferences) {
    // A context made without the style-reference flags is in display mode, and says so.
    ASSERT_EQ(std::count_if(recorder.calls().begin(), recorder.calls().end(),
                            [](const fffhost::NotifyCall &k) { return k.code == FFF_NOTIFY_DISPLAY_MODE; }),
              1);
    tags(kStyles);
    prime();
    tags("<CS:A>");
    EXPECT_EQ(flush(), attr(0x8002));
    tags("<PS:P><CS:B>");
    EXPECT_TRUE(only(flush(), FFF_REC_STYLE_REF).empty());
    tags("</CS>");
    EXPECT_TRUE(only(flush(), FFF_REC_STYLE_REF).empty());
}

// ---- link records ------------------------------------------------------------------

// A link start waits for a flush only before the first one; later ones are written
// where the link starts.
TEST_F(FlushTest, PendingLinkStartCarriesColourAndCursor) {
    tags("<JL:,There>");
    EXPECT_EQ(only(flush(), FFF_REC_LINK), linkStart(1, 0x990000, loadHotspotCursor()));
    tags(kSameDefaults);
    EXPECT_TRUE(flush().empty()) << "the start is written once";
}

TEST_F(FlushTest, PendingDestinationHeldWhileAJumpLinkIsOpen) {
    tags("<JL:,There><JD:Here>");
    EXPECT_EQ(only(flush(), FFF_REC_LINK), linkStart(1, 0x990000, loadHotspotCursor()));
    tags(kSameDefaults);
    EXPECT_TRUE(flush().empty());
    // The paragraph end closes the link (with its end record, written at once); the
    // destination goes out with the next flush.
    tags("<PB>");
    EXPECT_EQ(flush(), destination(2));
    tags(kSameDefaults);
    EXPECT_TRUE(flush().empty()) << "the destination is written once";
}

// The same once the first flush has run: the link starts where it is met, the
// destination inside it waits, also through flushes of character changes alone.
TEST_F(FlushTest, PendingDestinationHeldAfterTheFirstFlushToo) {
    prime();
    // A paragraph with no paragraph format of its own, so that its end marks the
    // character group alone.
    tags("<PB>");
    flush();
    resetOutput();
    tags("<JL:,There>");
    EXPECT_EQ(
        only(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytesWritten(c))), FFF_REC_LINK),
        linkStart(1, 0x990000, loadHotspotCursor()));
    resetOutput();
    tags("<JD:Here><BD+>");
    EXPECT_EQ(flush(), attr(0x8001));
    tags("<PB>");
    resetOutput();
    tags("<IT+>");
    // Bold ends with the paragraph.
    EXPECT_EQ(flush(), cat({attr(0x0001), attr(0x8002), destination(2)}));
    tags("<IT->");
    EXPECT_EQ(flush(), attr(0x0002)) << "the destination is written once";
}

// Every group at once, in the fixed order. No document has a link start waiting
// once the first flush has run, nor a character style reference open before it, so
// the largest flush is made of two: the first one's announcements and link records,
// and a later one with every other group at its largest.
TEST_F(FlushTest, EveryGroupAtOnceInTheFixedOrderAndAtMostTheLargestFlush) {
    SetUpContext(FFF_FLAG_STYLE_REFS);
    tags(kStyles);
    setPartState(c, true, 0);
    setPartState(c, false, 0);
    tags("<JL:,There><JD:Here><PB>");
    const Bytes first = flush();
    EXPECT_EQ(recordTypes(first),
              (std::vector<uint8_t>{FFF_REC_HEADER_FOOTER, FFF_REC_HEADER_FOOTER, FFF_REC_PAGE_SETUP,
                                    FFF_REC_PARA_INDENTS, FFF_REC_PARA_SPACING, FFF_REC_LINE_SPACING,
                                    FFF_REC_FONT, FFF_REC_LINK, FFF_REC_LINK}));

    tags("<BD+><IT+><UN+><CS:A>");
    flush();
    tags(
        "<LW:7><IN:0.5,0.5,0.01><AP:0.01><LS:2><BR:0,0.02,0,0,1,0,0,,,,,2,0,0><PT:11><FC:3,0,0><BC:4,0,0>"
        "<BD-><IT-><UN-><SO+><SP><SB><TS:" +
        allStops() + "><PS:P><CS:E>");
    const Bytes second = flush();
    EXPECT_EQ(
        recordTypes(second),
        (std::vector<uint8_t>{FFF_REC_PAGE_SETUP, FFF_REC_PARA_INDENTS, FFF_REC_PARA_SPACING,
                              FFF_REC_LINE_SPACING, FFF_REC_BORDERS, FFF_REC_SHADING, FFF_REC_FONT,
                              FFF_REC_COLOUR, FFF_REC_COLOUR, FFF_REC_CHAR_ATTR, FFF_REC_CHAR_ATTR,
                              FFF_REC_CHAR_ATTR, FFF_REC_CHAR_ATTR, FFF_REC_CHAR_ATTR, FFF_REC_CHAR_ATTR,
                              FFF_REC_TAB_STOPS, FFF_REC_STYLE_REF, FFF_REC_STYLE_REF, FFF_REC_STYLE_REF}));
    // Together every group changed at once is the largest flush there is.
    EXPECT_EQ(only(first, FFF_REC_HEADER_FOOTER).size() + only(first, FFF_REC_LINK).size() + second.size(),
              rec::kMaxFlush);
}

TEST_F(FlushTest, RecordsThatDoNotFitGoToTheWaitingAreaAndAreStillCounted) {
    prime();
    tags(attrScript(0x3F) + "<TS:1,2,3>");
    const uint32_t predicted = flushSize(c);
    beginOutput(c, out.data(), 20);  // room for two attribute records
    flushFormat(c);
    EXPECT_EQ(bytesWritten(c) + waitingBytes(c), predicted);
    EXPECT_EQ(bytesWritten(c), 18u);
}

TEST_F(FlushTest, SummaryModeWritesNothingAndMeasuresNothing) {
    SummaryInfo info;
    fffGetSummaryInfo(c, &info, 0);
    resetOutput();
    tags("<BD+>");
    EXPECT_EQ(flushSize(c), 0u);
    flushFormat(c);
    EXPECT_EQ(bytesWritten(c), 0u);
    EXPECT_EQ(shownChar(c).attrs, FFF_ATTR_BOLD) << "the state moves on as if it had been sent";
}

// flushSize against the bytes really written, over a long random walk of states set
// by tags, which carry from one flush to the next; and the flush of a character
// change alone, which looks only at what is marked, against flushes that look at
// everything (every kWait bit set): the same bytes, tags' own records included, in
// display and in style-reference mode.
TEST_F(StreamFlushTest, RandomStatesFlushAsMeasuredAndAsAWholeFlushWould) {
    auto walk = [&](uint32_t flags, bool everyFlushWhole, int *quick) {
        SetUpContext(flags, 1, doc.host());
        tags(kStyles);
        std::mt19937 rng(20261222);
        auto pick = [&](std::initializer_list<const char *> values) {
            std::uniform_int_distribution<size_t> d(0, values.size() - 1);
            return std::string(*(values.begin() + static_cast<std::ptrdiff_t>(d(rng))));
        };
        auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
        auto width = [&] { return pick({"0", "0.02", "0.04", "0.1"}); };
        bool reading = false;
        int nonEmpty = 0;
        Bytes all;
        auto takeOutput = [&] { all.insert(all.end(), out.data(), out.data() + bytesWritten(c)); };
        for (int round = 0; round < 3000; ++round) {
            std::string s;
            // Rounds of character tags, links, styles and streams alone, whose flush
            // looks only at what these marked.
            const bool charOnly = chance(50);
            if (!charOnly && chance(10)) resetParaFormat(c);
            if (!charOnly && chance(15)) setPartState(c, true, std::stoi(pick({"-2", "-1", "0", "1"})));
            if (!charOnly && chance(15)) setPartState(c, false, std::stoi(pick({"-2", "-1", "0"})));
            if (!charOnly && chance(10)) s += pick({"<LW:6.5>", "<LW:4.25>"});
            if (chance(5)) {
                EXPECT_EQ(reading ? fffCloseStream(c, 0) : fffOpenStream(c, 0, 0), FFF_OK);
                reading = !reading;
            }
            if (!charOnly && chance(20)) s += pick({"<IN:0>", "<IN:0.5>", "<IN:1>"});
            if (!charOnly && chance(10)) s += pick({"<JU:L>", "<JU:R>", "<JU:C>", "<JU:F>"});
            if (!charOnly && chance(10)) s += pick({"<BP:0>", "<BP:0.25>"});
            if (!charOnly && chance(10)) s += pick({"<LS:1>", "<LS:1.5>", "<LS:2>"});
            if (!charOnly && chance(15))
                s += "<BR:" + width() + "," + width() + "," + width() + "," + width() + "," +
                     pick({"0,0,0", "255,0,0"}) +
                     pick({"", ",,,,,255,255,255", ",,,,,0,0,0", ",,,,,128,128,128"}) + ">";
            if (chance(20)) {
                recorder.setFixedFontAnswer(std::stoi(pick({"1", "2", "3"})));
                s += "<FT:Arial>";
            }
            if (chance(20)) s += pick({"<PT:8>", "<PT:10>", "<PT:13>"});
            if (chance(10)) s += pick({"<FC:0,0,0>", "<FC:255,0,0>"});
            if (chance(10)) s += pick({"<BC:255,255,255>", "<BC:0,255,0>"});
            if (chance(40)) s += attrScript(std::stoi(pick({"0", "1", "2", "16", "33", "63", "21"})));
            if (!charOnly && chance(15))
                s += pick({"<TS>", "<TS:1>", "<TS:0.5,1RT>", "<TS:1,2,3,4,5,6,7,8,9,10>"});
            if (!charOnly && chance(15)) s += pick({"<PS:P>", "<PS:Q>"});
            if (chance(20)) s += pick({"</CS>", "<CS:C>", "<CS:D>"});
            if (chance(10)) s += pick({"<HD+>", "<HD->"});
            if (chance(10)) s += pick({"<JL:,There>", "</JL>"});
            if (chance(10)) s += "<JD:Here>";
            // A paragraph end closes an open jump link and lets a destination inside
            // it go out with the next flush.
            if (chance(8)) s += "<PB>";
            tags(s);
            // The page compared in many rounds, as the header and footer states are.
            if (!charOnly && chance(40)) markFormatChanged(c, kChangedPage);
            if (everyFlushWhole) markFlushWaits(c, kWaitAll);
            if ((c->text.format.changedGroups & ~kChangedChar) == 0) ++*quick;

            takeOutput();
            resetOutput();
            const Bytes before = snapshot(c);
            const size_t callsBefore = recorder.calls().size();
            const uint32_t predicted = flushSize(c);
            EXPECT_EQ(snapshot(c), before) << "flushSize changed the context";
            EXPECT_EQ(recorder.calls().size(), callsBefore) << "flushSize called the host";
            EXPECT_LE(predicted, rec::kMaxFlush);

            const Bytes written = flush();
            EXPECT_EQ(predicted, written.size()) << "round " << round << ": " << s;
            EXPECT_EQ(recordTypes(written).empty(), written.empty());
            if (!written.empty()) ++nonEmpty;
            if (::testing::Test::HasFailure()) break;
        }
        takeOutput();
        if (reading) fffCloseStream(c, 0);
        EXPECT_GT(nonEmpty, 1000);
        return all;
    };
    for (const uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags == 0 ? "display mode" : "style-reference mode");
        int quick = 0;
        int whole = 0;
        const Bytes marked = walk(flags, false, &quick);
        const Bytes forced = walk(flags, true, &whole);
        EXPECT_EQ(whole, 0);
        // Style-reference mode has every flush look at the references.
        if (flags == 0) {
            EXPECT_GT(quick, 500);
        } else {
            EXPECT_EQ(quick, 0);
        }
        EXPECT_GT(marked.size(), 50000u);
        ASSERT_EQ(marked.size(), forced.size());
        EXPECT_TRUE(marked == forced)
            << "the bytes differ first at "
            << std::mismatch(marked.begin(), marked.end(), forced.begin()).first - marked.begin();
        if (::testing::Test::HasFailure()) return;
    }
}

// ---- groups marked changed ------------------------------------------------------------

// Only the groups marked since the latest flush are compared; the character format
// sent before the latest flush still catches up when the character group is not
// marked. The marks are set alone here, without the handlers that set them.
TEST_F(FlushTest, OnlyTheMarkedGroupsAreCompared) {
    prime();
    currentPara(c).indent1 = 100;  // changed without its mark
    tags("<BD+>");                 // marks the character group only
    EXPECT_EQ(flush(), attr(0x8001));
    EXPECT_NE(sentBeforeLatestFlush(c).attrs, view.attrs);
    // The flush took its marks back: a character change now, without its mark, is not
    // compared by the next flush.
    currentChar(c).textColour = 0x123456;
    EXPECT_TRUE(flush().empty());
    currentChar(c).textColour = 0;
    markFormatChanged(c, kChangedPara);
    EXPECT_EQ(flush(), indents(100, 720, 0, 0));
    EXPECT_EQ(sentBeforeLatestFlush(c).attrs, FFF_ATTR_BOLD);
    // Unmarked since the defaults marked every group: the flushes since have taken
    // that mark back, so the change stays unsent.
    currentPara(c).tabCount = 1;
    markFormatChanged(c, kChangedPage);
    EXPECT_TRUE(flush().empty());
}

// The marks the handlers set give the bytes a comparison of every group gives, tag
// by tag, hidden text holding a flush back included.
TEST_F(FlushTest, HandlerMarksGiveTheBytesOfAFullComparison) {
    const char *const script[] = {"<BD+>",        "<IT>",
                                  "<UN+>",        "<FT:\"Arial\",SW>",
                                  "<PT:12>",      "<FC:255,0,0>",
                                  "<BC:0,0,255>", "<SP>",
                                  "<SS>",         "<SB>",
                                  "<SO+>",        "<IN:1,2,0.5>",
                                  "<JU:C>",       "<AP:0.1>",
                                  "<BP:0.2>",     "<LS:2>",
                                  "<LW:6>",       "<BR:0.1,0.1,0.1,0.1,1,2,3,,,,,4,5,6>",
                                  "<TS:1L,2R>",   "<BD->",
                                  "<PB>",         "<BR:0.1,0.1,0.1,0.1,1,2,3,,,,,4,5,6,DC>",
                                  "<HD+>",        "<IT+>",
                                  "<IN:0.5>",     "<TS>",
                                  "<HD->",        "<FT>",
                                  "<PT>",         "<FC>",
                                  "<BC>",         "<HR>",
                                  "<LW>",         "<BR:0>",
                                  "<PT:8>",       "<SP>",
                                  "<TS:3C>",      "<PB>"};
    auto run = [&](bool markAll) {
        SetUpContext(0);
        Bytes all = flush();
        for (const char *tag : script) {
            tags(tag);
            if (!formatPending(c)) continue;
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
