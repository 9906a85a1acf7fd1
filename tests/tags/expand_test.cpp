// Definition strings: what the walk dispatches (as the host sees it: the same records
// and notifications as those tags given one by one), the kind markers, the bounds on
// nesting, and the style tags CS, PN, FD, PS and RD.
#include <optional>

#include "format/para_tags.h"
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

class ExpandTest : public TagsTest {
protected:
    // Link starts written: each JL a definition string dispatches writes one once the
    // first flush is out, so they count how often a string was walked.
    size_t linkStarts() const {
        size_t n = 0;
        for (const fffhost::Record &r : records()) n += r.is<fffhost::RecLinkStart>() ? 1 : 0;
        return n;
    }
    // The first flush, so that formatting after it shows as differences and link
    // starts are written at once.
    void prime() {
        flushFormat(c);
        resetOutput();
    }
};

struct WalkCase {
    std::string text;
    std::vector<std::string> dispatched;  // code:argument, in order
    std::optional<int32_t> kind;          // expansionKind afterwards, when a marker is met
};

// The walk's rules for where an argument ends. Each string is walked inside an open
// character style (the tag being handled is CS); a twin context is handed the tags the
// string stands for one by one, with the same tag being handled. The host must be told
// the same on both. A walk that read past its string reads past an exactly sized block
// (the sanitizer build).
TEST_F(ExpandTest, AStringActsAsTheTagsItHolds) {
    const WalkCase cases[] = {
        {"BD+,IT+", {"BD:+", "IT:+"}, {}},
        {"BD+IT-", {"BD:+", "IT:-"}, {}},
        {"BDIT", {"BD:", "IT:"}, {}},
        // A bare code's argument is empty, and ends where the next code begins. An
        // empty background colour is black, unlike none (what was sent before).
        {"BDIT+,FC:1,2,3,UN", {"BD:", "IT:+", "FC:1,2,3", "UN:"}, {}},
        {"BC,IT+", {"BC:", "IT:+"}, {}},
        {"FC:255,0,0,BD+", {"FC:255,0,0", "BD:+"}, {}},
        {"IN:0.5,0.5,0.5,AP:0.1", {"IN:0.5,0.5,0.5", "AP:0.1"}, {}},
        {"PT:12,FT:\"Arial\",SN,BD+", {"PT:12", "FT:\"Arial\",SN", "BD:+"}, {}},
        {"FT:\"Roman\",SR,SY,BD+", {"FT:\"Roman\",SR,SY", "BD:+"}, {}},
        {"FT:Arial,SN", {"FT:Arial", "SN:"}, {}},
        {"JU:CT,BD+", {"JU:CT", "BD:+"}, {}},
        {"TS:1.5,LF,NO,3,RT,DT,BD+", {"TS:1.5,LF,NO,3,RT,DT", "BD:+"}, {}},
        {"TS:Center,CN,NO,BD+", {"TS:Center,CN,NO", "BD:+"}, {}},
        {"BR:0.01,0.01,0.01,0.01,0,0,0,DC,1,BD+", {"BR:0.01,0.01,0.01,0.01,0,0,0,DC,1", "BD:+"}, {}},
        {"BC:DC,IT+", {"BC:", "DC:", "IT:+"}, {}},
        {"PT:12:BD+", {"PT:12", ":B:", "D+:"}, {}},
        {"TX,BD+,HD+,IT+", {"BD:+", "HD:+"}, kExpandText},
        {"CS,UN+,FC:0,0,255", {"UN:+", "FC:0,0,255"}, kExpandCharStyle},
        {"LK,BD+", {"BD:+"}, kExpandLink},
        {"JU:CT", {"JU:CT"}, {}},
        {"B", {}, {}},
        // Strings that break off: the walk ends with them.
        {"", {}, {}},
        {"BD", {"BD:"}, {}},
        {"BD:", {"BD:"}, {}},
        {"BD+,", {"BD:+"}, {}},
        {"BD+,I", {"BD:+"}, {}},
        {"BD+,\0IT+"s, {"BD:+"}, {}},
        {"JU", {"JU:"}, {}},
        {"JU:", {"JU:"}, {}},
        {"JU:C", {"JU:C"}, {}},
        {"TS:1,LF", {"TS:1,LF"}, {}},
        {"TS:1,LF,NO,", {"TS:1,LF,NO,"}, {}},
        {"TS:1,RT,NO,R", {"TS:1,RT,NO"}, {}},
        {"TS:1,RT,NO,RG,CN,NO,BD+", {"TS:1,RT,NO,RG,CN,NO", "BD:+"}, {}},
        {"TS:1,RT,NO,Right,CN,NO,2,LF,NO,IT+", {"TS:1,RT,NO,Right,CN,NO,2,LF,NO", "IT:+"}, {}},
        {"TS:1,RT,NO,,,X,Y,BD+", {"TS:1,RT,NO,,,X,Y", "BD:+"}, {}},
        {"TS:1,RT,NO,,,X,BD+", {"TS:1,RT,NO,,,X,BD+"}, {}},
        {"FT:\"Arial\"", {"FT:\"Arial\""}, {}},
        {"FT:Arial,", {"FT:Arial"}, {}},
        {"FT:Arial,S", {"FT:Arial"}, {}},
        {"FT:A,SN,", {"FT:A,SN"}, {}},
        {"FT:A,SN,SY", {"FT:A,SN", "SY:"}, {}},
        {"FT:A,PC,XX", {"FT:A,PC", "XX:"}, {}},
        {"FT:", {"FT:"}, {}},
        {"BR:0,D", {"BR:0"}, {}},
        {"BC:1,DC", {"BC:1,DC"}, {}},
        {"FC:1,DC,DC,2", {"FC:1,DC,DC,2"}, {}},
        {"FC:DC", {"FC:", "DC:"}, {}},
        {"PT:12,", {"PT:12"}, {}},
        {"Zz+,SN", {"Zz:+", "SN:"}, {}},
    };
    for (const WalkCase &k : cases) {
        SCOPED_TRACE(k.text);
        // The tags one by one. An empty argument is an argument, not none.
        makeContext(0);
        prime();
        tag("CS", "Nobody");
        for (const std::string &d : k.dispatched) {
            const size_t colon = d.find(':', 1);
            const std::string code = d.substr(0, colon), argument = d.substr(colon + 1);
            auto block = std::make_unique<char[]>(argument.size() + 1);
            std::memcpy(block.get(), argument.data(), argument.size());
            dispatchTag(c, code.c_str(), block.get(), static_cast<int32_t>(argument.size()));
        }
        const bool hiding = hidingText(c);
        const std::string expected = seen();
        // The string. The kind marker a walk meets stays; a walk that meets none
        // leaves the one before it.
        makeContext(0);
        prime();
        const ExpandKind before = k.kind == kExpandText ? kExpandLink : kExpandText;
        expand(before == kExpandText ? "TX" : "LK");
        tag("CS", "Nobody");
        expand(k.text);
        EXPECT_EQ(expansionKind(c), k.kind.value_or(before));
        EXPECT_EQ(expansionDepth(c), 0);
        EXPECT_EQ(hidingText(c), hiding);
        EXPECT_EQ(seen(), expected);
    }
    // No string at all: nothing happens.
    makeContext(0);
    prime();
    expandDefinition(c, nullptr);
    EXPECT_EQ(seen(), "");
}

// Hidden text skips the tags of a string; its kind markers still count.
TEST_F(ExpandTest, MarkersCountInsideHiddenText) {
    prime();
    scanTag(c, "CS", false);
    hideTextUntilThisTag(c);
    expand("BD+,LK,IT+");
    EXPECT_EQ(expansionKind(c), kExpandLink);
    expand("TX");
    EXPECT_EQ(expansionKind(c), kExpandText);
    // The hidden text ends: nothing of the skipped tags is sent.
    tag("HD", "-");
    EXPECT_EQ(sent().attrs, 0);
    EXPECT_TRUE(written().empty());
}

// A name inside a definition string is an argument like any other: the general scan
// stops at the first letter, so PN:B hands PN an empty argument and applies nothing.
TEST_F(ExpandTest, LetterNamesInsideStringsAreEmpty) {
    define("PD", "B,BD+");
    define("PD", "\"A\",PN:B,IT+");
    prime();
    tag("CS", "A");
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC) << "B was not applied, the walk went on after PN";
}

// A style that applies itself, directly or through others, or a definition that
// names itself in PS or RD, ends after a bounded number of nested expansions. Each
// walk of the string that recurses dispatches a JL (applying a style nobody defined),
// whose link start the host sees. Names a string can carry are those the general scan
// takes whole: digits, signs, spaces.
TEST_F(ExpandTest, SelfApplicationIsBounded) {
    struct Case {
        const char *label;
        std::vector<std::pair<const char *, const char *>> defines;  // tag, argument
        const char *applyTag;
        const char *applyArg;
        size_t walks;  // link starts: walks of the recursing string
    };
    const size_t depth = static_cast<size_t>(kMaxExpandDepth);
    const Case cases[] = {
        {"PN naming its own style", {{"PD", "\"1\",JL:9,PN:1"}}, "CS", "1", depth},
        {"two styles naming each other", {{"PD", "1,JL:9,PN:2"}, {"ST", "2,PN:1"}}, "CS", "1", depth / 2},
        {"applied by PN", {{"FE", "#1,BD+,JL:9,PN:#1"}}, "PN", "#1", depth},
        {"paragraph style naming itself", {{"PA", "7,JL:9,PS:7"}}, "PS", "7", depth},
        {"paragraph definition ending in RD of itself", {{"LE", "7,x,JL:9,RD:7"}}, "RD", "7", depth},
        // The link's own style applies the link again.
        {"a link tag inside its own style", {{"PD", "1,JL:1"}}, "CS", "1", depth},
        // Three uses of itself: the walks under one outermost expansion are bounded.
        {"fan-out of three",
         {{"PD", "1,JL:9,PN:1,PN:1,PN:1"}},
         "CS",
         "1",
         static_cast<size_t>(kMaxNestedExpands) + 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(0);
        for (const auto &[tagName, argument] : k.defines) define(tagName, argument);
        prime();
        tag(k.applyTag, k.applyArg);
        EXPECT_EQ(linkStarts(), k.walks);
        EXPECT_EQ(expansionDepth(c), 0);
        // A later outermost expansion has the whole budget again.
        resetOutput();
        tag(k.applyTag, k.applyArg);
        EXPECT_EQ(linkStarts(), k.walks);
    }
}

// Styles that apply each other nine deep, each setting its own point size: the walk of
// the eighth is the deepest that runs. Nesting within the bound runs in order.
TEST_F(ExpandTest, NestingRunsToTheDepthBound) {
    for (int k = 1; k <= 9; ++k)
        define("PD", std::to_string(k) + ",PT:" + std::to_string(10 + k) + ",PN:" + std::to_string(k + 1));
    prime();
    tag("CS", "1");
    EXPECT_EQ(expansionDepth(c), 0);
    const int32_t deepest = sent().pointSize;
    // The size the eighth sets, as PT:18 sets it.
    makeContext(0);
    prime();
    tag("PT", "18");
    EXPECT_EQ(deepest, sent().pointSize);
    tag("PT", "19");
    EXPECT_NE(deepest, sent().pointSize);

    // The same when the ninth only changes formatting (such a string is replayed in
    // one go): it is refused at the bound alike.
    makeContext(0);
    for (int k = 1; k <= 8; ++k)
        define("PD", std::to_string(k) + ",PT:" + std::to_string(10 + k) + ",PN:" + std::to_string(k + 1));
    define("PD", "9,PT:19");
    prime();
    tag("CS", "1");
    EXPECT_EQ(deepest, sent().pointSize);

    // Within the bound every string runs, the nested ones where they are named.
    makeContext(0);
    define("PD", "1,BD+,PN:2");
    define("PD", "2,IT+,PN:\"3\"");
    define("PD", "\"3\",UN+");
    define("PA", "Para,JU:CT,PN:1");
    prime();
    tag("PS", "Para");
    EXPECT_EQ(sent().attrs, FFF_ATTR_BOLD | FFF_ATTR_ITALIC | FFF_ATTR_UNDERLINE);
    EXPECT_EQ(sent().indents.align, 2);
}

// A string applying 300 times one that only changes formatting (asking for a font):
// kMaxNestedExpands of them run under the outermost expansion, and the next outermost
// one runs as many again.
TEST_F(ExpandTest, NestedExpansionsAreCountedWhenReplayedInOneGo) {
    std::string many = "1";
    for (int i = 0; i < 300; ++i) many += ",PN:2";
    define("PD", many);
    define("PD", "2,FT:Arial,SN");
    prime();
    auto fontRequests = [&] {
        size_t n = 0;
        for (const fffhost::NotifyCall &call : notify.calls()) n += call.code == FFF_NOTIFY_FONT ? 1 : 0;
        notify.clear();
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        tag("CS", "1");
        EXPECT_EQ(fontRequests(), static_cast<size_t>(kMaxNestedExpands)) << round;
        EXPECT_EQ(expansionDepth(c), 0);
        bareTag("CS", true);
    }
}

// ---- CS and PN ---------------------------------------------------------------------------

TEST_F(ExpandTest, CharacterStyleDisplayMode) {
    define("PD", "Emph,IT+");
    prime();
    tag("CS", "Emph");
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    EXPECT_EQ(sent().charStyleId, -1) << "display mode refers to no style";
    EXPECT_TRUE(styleRefs().empty());
}

TEST_F(ExpandTest, CharacterStyleReferenceMode) {
    notify.setDefinitionAnswer(
        [](const fffhost::NotifyCall &call) { return call.defName == "Emph" ? 4 : 0; });
    struct Case {
        const char *tag;  // CS, PN, a link with its style, a field with its text style
        const char *argument;
        std::optional<int32_t> id;  // the style referred to; none: no reference
        int32_t attrs;              // what the string applied
        bool flushedBefore;         // a flush came before the tag
    };
    const Case cases[] = {
        {"CS", "Emph", 4, FFF_ATTR_ITALIC, false},
        {"CS", "\"Emph\"", 4, FFF_ATTR_ITALIC, false},
        {"CS", "Other", 0, FFF_ATTR_BOLD, false},
        {"CS", "Bare", 1, 0, false},      // found without value: referred to, nothing applied
        {"CS", "Missing", {}, 0, false},  // not found: nothing but the open style
        {"CS", "Emph,x", {}, 0, false},   // the whole unquoted argument is the name
        {"CS", "\"", {}, 0, false},       // too short for quotes: the empty name
        {"CS", "\"Emph", {}, 0, false},   // the last byte is taken for the closing quote
        // After a flush a style that changes no formatting still has its reference go
        // out before the next text, and its end after it.
        {"CS", "Emph", 4, FFF_ATTR_ITALIC, true},
        {"CS", "Bare", 1, 0, true},
        {"CS", "Same", 3, 0, true},  // its code changes nothing
        {"CS", "Missing", {}, 0, true},
        {"PN", "Bare", 1, 0, true},
        {"OL", "Bare", 1, 0, true},
        {"QL", "Bare,x", 1, 0, true},
        {"PW", "Bare,x", 1, 0, true},
        {"JL", "Bare,There", 1, 0, true},
        {"FD", "Field", 2, 0, true},
        {"FD", "Field", 2, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tag + " "s + k.argument + (k.flushedBefore ? ", after a flush" : ""));
        makeContext(FFF_FLAG_STYLE_REFS);
        define("PD", "Other,BD+");
        define("PD", "Emph,IT+");
        define("PD", "Bare");
        define("PD", "Field,TX,XX");
        define("PD", "Same,XX");
        if (k.flushedBefore) prime();
        tag(k.tag, k.argument);
        EXPECT_TRUE(styleOpen(c));
        EXPECT_EQ(sent().attrs, k.attrs);
        EXPECT_EQ(sent().charStyleId, k.id.value_or(-1));
        EXPECT_EQ(styleRefs(), k.id ? Lines{"char " + std::to_string(*k.id)} : Lines{});
        // The style's end ends its reference before the next text.
        bareTag(k.tag, true);
        EXPECT_FALSE(styleOpen(c));
        EXPECT_EQ(sent().charStyleId, -1);
        const Lines closed = k.id ? Lines{"char " + std::to_string(*k.id), "char -1"} : Lines{};
        EXPECT_EQ(styleRefs(), closed);
    }
}

// A style ended before any text under it refers to nothing: the text after its end
// is outside it, also when it was applied over a style whose reference was sent.
TEST_F(ExpandTest, StyleEndedBeforeItsTextLeavesNoReference) {
    struct Case {
        const char *outer;  // a style applied and flushed first, or null
        const char *inner;
        bool flushedBefore;
        Lines refs;  // all style references once the text after the end is flushed
    };
    const Case cases[] = {
        {nullptr, "Bare", false, {}},
        {nullptr, "Bare", true, {}},
        {nullptr, "Emph", true, {}},
        {"Emph", "Bare", true, {"char 4", "char -1"}},
        {"Emph", "Emph", true, {"char 4", "char -1"}},
    };
    notify.setDefinitionAnswer(
        [](const fffhost::NotifyCall &call) { return call.defName == "Emph" ? 4 : 0; });
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.outer ? k.outer : "-") + " " + k.inner +
                     (k.flushedBefore ? ", after a flush" : ""));
        makeContext(FFF_FLAG_STYLE_REFS);
        define("PD", "Emph,IT+");
        define("PD", "Bare");
        if (k.flushedBefore) prime();
        if (k.outer) {
            tag("CS", k.outer);
            sent();
        }
        tag("CS", k.inner);
        bareTag("CS", true);
        EXPECT_EQ(sent().charStyleId, -1);
        EXPECT_EQ(styleRefs(), k.refs);
    }
}

// A NUL byte inside a style's name ends it, as it ends a stored name.
TEST_F(ExpandTest, NamesWithNulBytes) {
    define("PD", "Ab\0cd,IT+"s);
    define("PA", "Pa\0x,JU:CT"s);
    prime();
    tag("CS", "Ab\0zz"s);
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    tag("PS", "\"Pa\0y\""s);
    EXPECT_EQ(sent().indents.align, 2);
    // The name does not go on past the NUL byte.
    makeContext(0);
    define("PD", "Ab\0cd,IT+"s);
    prime();
    tag("CS", "Abzz");
    EXPECT_EQ(sent().attrs, 0);
    tag("CS", "Abcd");
    EXPECT_EQ(sent().attrs, 0);
}

TEST_F(ExpandTest, StyleWithoutNameOnlyOpens) {
    for (const char *form : {"bare", "empty", "quoted empty"}) {
        SCOPED_TRACE(form);
        makeContext(FFF_FLAG_STYLE_REFS);
        define("PD", ",BD+");  // the empty name
        prime();
        const std::string f = form;
        if (f == "bare")
            bareTag("CS");
        else
            tag("CS", f == "empty" ? "" : "\"\"");
        EXPECT_TRUE(styleOpen(c));
        // A quoted empty name is a name, and finds the definition.
        const bool found = f == "quoted empty";
        EXPECT_EQ(sent().attrs, found ? FFF_ATTR_BOLD : 0);
        EXPECT_EQ(styleRefs(), found ? Lines{"char 0"} : Lines{});
    }
}

TEST_F(ExpandTest, ClosingStyleRestores) {
    define("PD", "Emph,IT+");
    prime();
    tag("CS", "Emph");
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    // The flush sent the style's italic; before it nothing was on.
    bareTag("CS", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_TRUE(formatPending(c));
    EXPECT_EQ(sent().attrs, 0);
    // A closing CS with no style open restores nothing and opens one.
    tag("IT", "+");
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    bareTag("CS", true);
    EXPECT_TRUE(styleOpen(c));
    EXPECT_FALSE(formatPending(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    // ... and the next closing one restores: nothing was flushed since that opening,
    // so what changed after it (bold, still pending) goes and italic stays.
    tag("BD", "+");
    bareTag("CS", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
}

TEST_F(ExpandTest, PNIsCS) {
    define("PD", "Emph,IT+");
    prime();
    tag("PN", "\"Emph\"");
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
    tag("BD", "+");
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC | FFF_ATTR_BOLD);
    bareTag("PN", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(sent().attrs, 0);
}

TEST_F(ExpandTest, HiddenTextInsideAStyle) {
    define("PD", "Secret,HD+,IT+");
    prime();
    tag("CS", "Secret");
    EXPECT_TRUE(hidingText(c));
    EXPECT_TRUE(hiddenTextEndsHere(c)) << "CS, the tag being handled, ends it";
    // The style's end while the skip still runs ends both; the IT+ after HD+ was
    // never dispatched.
    bareTag("CS", true);
    EXPECT_FALSE(hidingText(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(sent().attrs, 0);
    // A skip that another tag ends keeps the style open past its closing CS.
    tag("CS", "Secret");
    tag("HD", "+");
    bareTag("CS", true);
    EXPECT_TRUE(hidingText(c));
    EXPECT_TRUE(styleOpen(c));
}

// ---- FD ----------------------------------------------------------------------------------

TEST_F(ExpandTest, FieldWithTextStyle) {
    define("PD", "Name,TX,UN+");
    prime();
    tag("FD", "\"Name\"");
    EXPECT_TRUE(fieldOpen(c));
    EXPECT_EQ(expansionKind(c), kExpandText);
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(sent().attrs, FFF_ATTR_UNDERLINE);
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(sent().attrs, 0);
}

TEST_F(ExpandTest, FieldCases) {
    struct Case {
        const char *label;
        const char *value;     // the definition's argument after "Name,", or null for none
        const char *argument;  // null: FD without argument
        bool applies;
    };
    const Case cases[] = {
        {"value without kind marker", "BD+", "\"Name\"", false},
        {"marker and code", "TX,BD+", "\"Name\"", true},
        {"other letter before X", "AX,BD+", "Name", true},
        {"three bytes only", "TX,", "Name", false},
        {"no comma after X", "TXBD+", "Name", false},
        {"closing quote only", "TX,BD+", "Name\"", true},
        {"no definition", nullptr, "Nobody", false},
        {"no argument", "TX,BD+", nullptr, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(0);
        if (k.value) define("PD", std::string("Name,") + k.value);
        prime();
        if (k.argument)
            tag("FD", k.argument);
        else
            bareTag("FD");
        EXPECT_TRUE(fieldOpen(c));
        EXPECT_EQ(styleOpen(c), k.applies);
        EXPECT_EQ(sent().attrs, k.applies ? FFF_ATTR_BOLD : 0);
    }
    // A definition without value opens the field and nothing else.
    makeContext(0);
    define("PD", "Empty");
    tag("FD", "Empty");
    EXPECT_TRUE(fieldOpen(c));
    EXPECT_FALSE(styleOpen(c));
}

TEST_F(ExpandTest, FieldEndFollowsTheLastKindMarker) {
    define("PD", "Plain,BD+");
    prime();
    // A field closed after a CS marker: the style stays.
    tag("FD", "Plain");
    expand("CS");
    tag("CS", "Nobody");
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_TRUE(styleOpen(c));
    // After a TX marker from any expansion, the field's end ends the style ...
    tag("FD", "Plain");
    expand("TX");
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_FALSE(styleOpen(c));
    // ... and with no style open opens one, as a closing CS would.
    tag("FD", "Plain");
    expand("TX");
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_TRUE(styleOpen(c));
    // A closing FD with no field open opens one.
    bareTag("FD", true);
    EXPECT_TRUE(fieldOpen(c));
}

// ---- PS and RD ---------------------------------------------------------------------------

TEST_F(ExpandTest, ParagraphStyle) {
    notify.setDefinitionAnswer(
        [](const fffhost::NotifyCall &call) { return call.defName == "Body" ? 9 : 0; });
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        makeContext(flags);
        define("PA", "Body,JU:CT,IN:1,1,0");
        define("PA", "Bare");
        prime();
        const fffhost::FormatView before = sent();
        bareTag("PS");
        tag("PS", "Missing");
        EXPECT_EQ(sent().paraStyleId, -1);
        EXPECT_EQ(sent().indents.align, before.indents.align);
        EXPECT_TRUE(written().empty());
        tag("PS", "\"Body\"");
        // PS does not end the paragraph: nothing is written until the flush.
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(sent().paraStyleId, flags ? 9 : -1);
        EXPECT_EQ(sent().indents.align, 2);
        EXPECT_EQ(sent().indents.indent1, 1440);
        EXPECT_EQ(styleRefs(), flags ? Lines{"para 9"} : Lines{});
        // In the next paragraph, a style without value.
        endParagraph(c);
        resetOutput();
        tag("PS", "Bare");
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(sent().paraStyleId, flags ? 0 : -1);
        EXPECT_EQ(sent().indents.align, 0);
        // Within the paragraph, after that flush, the style again: its reference
        // still goes out before the next text.
        resetOutput();
        tag("PS", "Bare");
        EXPECT_EQ(styleRefs(), Lines{});
        sent();
        EXPECT_EQ(styleRefs(), flags ? Lines{"para 0"} : Lines{});
    }
}

TEST_F(ExpandTest, ParagraphDefinitionAtTheStart) {
    notify.setDefinitionAnswer([](const fffhost::NotifyCall &call) { return call.defName == "P" ? 9 : 0; });
    struct Case {
        const char *argument;       // null: no argument
        std::optional<int32_t> id;  // the paragraph style referred to
        bool centred;               // the value after the first part was applied
    };
    const Case cases[] = {
        {"P", 9, true},         {"\"P\"", 9, true}, {"NoComma", 0, false}, {"Bare", 1, false},
        {"Missing", {}, false}, {",P", {}, false},  {"", {}, false},       {nullptr, {}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.argument ? k.argument : "(none)");
        makeContext(FFF_FLAG_STYLE_REFS);
        define("PA", "P,Body,JU:CT");
        define("PA", "NoComma,JU:CT");
        define("PA", "Bare");
        if (k.argument)
            tag("RD", k.argument);
        else
            bareTag("RD");
        // Nothing flushed yet: no paragraph to end.
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(sent().paraStyleId, k.id.value_or(-1));
        EXPECT_EQ(sent().indents.align, k.centred ? 2 : 0);
    }
}

}  // namespace
}  // namespace fff::test
