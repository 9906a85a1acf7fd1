// Definition strings: the exact codes and argument bytes the walk dispatches, the kind
// markers, the bounds on nesting, and the style tags CS, PN, FD, PS and RD.
#include <optional>

#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

// Stands in for the hidden-text handler where only its effect on the walk matters:
// HD+ starts a skip that ends with the tag that began the expansion.
void hiddenTextStandIn(FffContext *c, const char *argument, int32_t length) {
    if (argument && length > 0 && argument[0] == '+') {
        hideTextUntilThisTag(c);
    }
}

// A link tag applies its link text's style through the CS handler.
void linkStandIn(FffContext *c, const char *argument, int32_t length) { handleCS(c, argument, length); }

class ExpandTest : public TagsTest {
protected:
    // Records every dispatch; the style and definition tags go on to their handlers.
    RecordingTable &record() {
        RecordingTable &t = installRecording();
        for (const char *name : {"CS", "PN", "FD", "PS", "RD", "PA", "PD", "OD", "DI"}) t.forwardReal(name);
        return t;
    }

    size_t nested(std::string_view code) const {
        size_t n = 0;
        for (const auto &d : recording->log) n += d.code == code && d.depth >= 1 ? 1 : 0;
        return n;
    }
};

struct WalkCase {
    std::string text;
    std::vector<std::string> dispatched;  // code:argument, in order
    std::optional<int32_t> kind;          // expandKind afterwards, when a marker is met
};

// The walk's rules for where an argument ends, and that it never leaves its string.
TEST_F(ExpandTest, DispatchedCodesAndArguments) {
    const WalkCase cases[] = {
        {"BD+,IT+", {"BD:+", "IT:+"}, {}},
        {"BD+IT-", {"BD:+", "IT:-"}, {}},
        {"BDIT", {"BD:", "IT:"}, {}},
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
        {"TX,BD+,HD+,IT+", {"BD:+", "HD:+"}, 3},
        {"CS,UN+,FC:0,0,255", {"UN:+", "FC:0,0,255"}, 0},
        {"LK,BD+", {"BD:+"}, 1},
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
        makeContext(0);
        RecordingTable &t = installRecording();
        t.forwardTo("HD", hiddenTextStandIn);
        c->scan.tagName[0] = 'C';
        c->scan.tagName[1] = 'S';
        c->expand.expandKind = 7;
        expand(k.text);
        EXPECT_EQ(t.lines(), k.dispatched);
        EXPECT_EQ(expansionKind(c), k.kind.value_or(7));
        EXPECT_EQ(expansionDepth(c), 0);
        for (const Dispatched &d : t.log) EXPECT_TRUE(d.hasArgument) << d.code;
    }
}

TEST_F(ExpandTest, ArgumentsPointIntoTheString) {
    RecordingTable &t = installRecording();
    const char text[] = "BDIT+,FC:1,2,3,UN";
    expandDefinition(c, text);
    ASSERT_EQ(t.log.size(), 4u);
    // A bare code's empty argument is located at the code itself.
    EXPECT_EQ(t.log[0].pointer, text);
    EXPECT_EQ(t.log[0].length, 0);
    EXPECT_EQ(t.log[1].pointer, text + 4);
    EXPECT_EQ(t.log[1].length, 1);
    EXPECT_EQ(t.log[2].pointer, text + 9);
    EXPECT_EQ(t.log[2].length, 5);
    EXPECT_EQ(t.log[3].pointer, text + 15);
    EXPECT_EQ(t.log[3].length, 0);
    expandDefinition(c, nullptr);
    EXPECT_EQ(t.log.size(), 4u);
}

TEST_F(ExpandTest, MarkersCountInsideHiddenText) {
    RecordingTable &t = installRecording();
    hideTextUntilThisTag(c);
    expand("BD+,LK,IT+");
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(expansionKind(c), kExpandLink);
    expand("TX");
    EXPECT_EQ(expansionKind(c), kExpandText);
}

// A name inside a definition string is an argument like any other: the general scan
// stops at the first letter, so PN:A hands PN an empty argument and applies nothing.
TEST_F(ExpandTest, LetterNamesInsideStringsAreEmpty) {
    tag("PD", "\"A\",PN:A");
    RecordingTable &t = record();
    c->text.styles.charStyleOpen = 0;
    tag("CS", "A");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"CS:A", "PN:"}));
    EXPECT_TRUE(styleOpen(c));
}

// A style that applies itself, directly or through others, or a definition that
// names itself in PS or RD, ends after a bounded number of nested expansions. Names
// a string can carry are those the general scan takes whole: digits, signs, spaces.
TEST_F(ExpandTest, SelfApplicationIsBounded) {
    struct Case {
        const char *label;
        std::vector<std::pair<const char *, const char *>> defines;  // tag, argument
        const char *applyTag;
        const char *applyArg;
        const char *code;   // the code that recurses
        size_t dispatches;  // of that code from inside expansions
    };
    const Case cases[] = {
        {"PN naming its own style", {{"PD", "\"1\",PN:1"}}, "CS", "1", "PN", kMaxExpandDepth},
        {"two styles naming each other",
         {{"PD", "1,PN:2"}, {"ST", "2,PN:1"}},
         "CS",
         "1",
         "PN",
         kMaxExpandDepth},
        {"applied by PN", {{"FE", "#1,BD+,PN:#1"}}, "PN", "#1", "PN", kMaxExpandDepth},
        {"paragraph style naming itself", {{"PA", "7,PS:7"}}, "PS", "7", "PS", kMaxExpandDepth},
        {"paragraph definition ending in RD of itself",
         {{"LE", "7,x,RD:7"}},
         "RD",
         "7",
         "RD",
         kMaxExpandDepth},
        {"a link tag inside its own style", {{"PD", "1,JL:1"}}, "CS", "1", "JL", kMaxExpandDepth},
        {"fan-out of three", {{"PD", "1,PN:1,PN:1,PN:1"}}, "CS", "1", "PN", 3 * (kMaxNestedExpands + 1)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(0);
        for (const auto &[tagName, argument] : k.defines) tag(tagName, argument);
        RecordingTable &t = record();
        t.forwardTo("JL", linkStandIn);
        tag(k.applyTag, k.applyArg);
        EXPECT_EQ(nested(k.code), k.dispatches);
        int32_t deepest = 0;
        for (const Dispatched &d : t.log) deepest = std::max(deepest, d.depth);
        EXPECT_EQ(deepest, kMaxExpandDepth);
        EXPECT_EQ(expansionDepth(c), 0);
        // A later outermost expansion has the whole budget again.
        t.log.clear();
        tag(k.applyTag, k.applyArg);
        EXPECT_EQ(nested(k.code), k.dispatches);
    }
}

TEST_F(ExpandTest, LegitimateNestingRuns) {
    tag("PD", "1,BD+,PN:2");
    tag("PD", "2,IT+,PN:\"3\"");
    tag("PD", "\"3\",UN+");
    tag("PA", "Para,JU:CT,PN:1");
    RecordingTable &t = record();
    tag("PS", "Para");
    const std::vector<std::string> expected = {"PS:Para", "JU:CT", "PN:1",     "BD:+",
                                               "PN:2",    "IT:+",  "PN:\"3\"", "UN:+"};
    EXPECT_EQ(t.lines(), expected);
    std::vector<int32_t> depths;
    for (const Dispatched &d : t.log) depths.push_back(d.depth);
    EXPECT_EQ(depths, (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 4}));
}

TEST_F(ExpandTest, DepthLimitDoesNothing) {
    RecordingTable &t = record();
    c->expand.expandDepth = kMaxExpandDepth;
    expandDefinition(c, "BD+");
    EXPECT_TRUE(t.log.empty());
    c->expand.expandDepth = kMaxExpandDepth - 1;
    expandDefinition(c, "BD+");
    EXPECT_EQ(t.lines(), std::vector<std::string>{"BD:+"});
    EXPECT_EQ(expansionDepth(c), kMaxExpandDepth - 1);
}

// ---- CS and PN ---------------------------------------------------------------------------

TEST_F(ExpandTest, CharacterStyleDisplayMode) {
    tag("PD", "Emph,IT+");
    RecordingTable &t = record();
    t.forwardReal("IT");
    c->text.styles.charStyleId = -1;
    tag("CS", "Emph");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"CS:Emph", "IT:+"}));
    EXPECT_EQ(c->text.styles.charStyleId, -1);
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs & FFF_ATTR_ITALIC, FFF_ATTR_ITALIC);
}

TEST_F(ExpandTest, CharacterStyleReferenceMode) {
    notify.setDefinitionAnswer(
        [](const fffhost::NotifyCall &call) { return call.defName == "Emph" ? 4 : 0; });
    makeContext(FFF_FLAG_STYLE_REFS);
    tag("PD", "Other,BD+");
    tag("PD", "Emph,IT+");
    tag("PD", "Bare");
    struct Case {
        const char *argument;
        int32_t id;  // charStyleId afterwards; -2: unchanged
        std::vector<std::string> dispatched;
    };
    const Case cases[] = {
        {"Emph", 4, {"IT:+"}},  {"\"Emph\"", 4, {"IT:+"}},
        {"Other", 0, {"BD:+"}}, {"Bare", 1, {}},  // found without value: id set, nothing applied
        {"Missing", -2, {}},                      // not found: nothing but the open flag
        {"Emph,x", -2, {}},                       // the whole unquoted argument is the name
        {"\"", -2, {}},                           // too short for quotes: the empty name
        {"\"Emph", -2, {}},                       // the last byte is taken for the closing quote
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.argument);
        RecordingTable &t = record();
        c->text.styles.charStyleId = 99;
        c->text.styles.charStyleOpen = 0;
        tag("CS", k.argument);
        t.log.erase(t.log.begin());
        EXPECT_EQ(t.lines(), k.dispatched);
        EXPECT_EQ(c->text.styles.charStyleId, k.id == -2 ? 99 : k.id);
        EXPECT_TRUE(styleOpen(c));
        uninstallRecording();
    }
}

// A NUL byte inside a style's name ends it, as it ends a stored name.
TEST_F(ExpandTest, NamesWithNulBytes) {
    tag("PD", "Ab\0cd,IT+"s);
    tag("PA", "Pa\0x,JU:CT"s);
    RecordingTable &t = record();
    tag("CS", "Ab\0zz"s);
    tag("PS", "\"Pa\0y\""s);
    tag("CS", "Abzz");
    const std::vector<std::string> codes = {"CS", "IT", "PS", "JU", "CS"};
    EXPECT_EQ(t.codes(), codes);
}

TEST_F(ExpandTest, StyleWithoutNameOnlyOpens) {
    tag("PD", ",BD+");  // the empty name
    RecordingTable &t = record();
    for (bool empty : {false, true}) {
        c->text.styles.charStyleOpen = 0;
        c->text.styles.charStyleId = 5;
        if (empty)
            tag("CS", "");
        else
            bareTag("CS");
        EXPECT_TRUE(styleOpen(c));
        EXPECT_EQ(c->text.styles.charStyleId, 5);
    }
    EXPECT_EQ(t.log.size(), 2u);  // the two CS tags themselves
    // A quoted empty name is a name, and finds the definition.
    c->text.styles.charStyleOpen = 0;
    tag("CS", "\"\"");
    EXPECT_EQ(t.lines().back(), "BD:+");
}

TEST_F(ExpandTest, ClosingStyleRestores) {
    tag("PD", "Emph,IT+");
    tag("CS", "Emph");
    // The flush sent the style's italic; before it nothing was on.
    c->text.format.sentChar.attrs = FFF_ATTR_ITALIC;
    c->text.format.prevSentChar.attrs = 0;
    c->text.format.formatPending = 0;
    bareTag("CS", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs & FFF_ATTR_ITALIC, 0);
    EXPECT_EQ(c->text.format.formatPending, 1);
    // A closing CS with no style open restores nothing and opens one.
    c->text.format.curChar.attrs = FFF_ATTR_ITALIC;
    c->text.format.formatPending = 0;
    bareTag("CS", true);
    EXPECT_TRUE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs, FFF_ATTR_ITALIC);
    EXPECT_EQ(c->text.format.formatPending, 0);
    // ... and the next closing one restores: nothing was flushed since that opening,
    // so what changed after it (bold, still pending) goes and italic stays.
    c->text.format.curChar.attrs |= FFF_ATTR_BOLD;
    bareTag("CS", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs, FFF_ATTR_ITALIC);
}

TEST_F(ExpandTest, PNIsCS) {
    tag("PD", "Emph,IT+");
    RecordingTable &t = record();
    tag("PN", "\"Emph\"");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"PN:\"Emph\"", "IT:+"}));
    EXPECT_TRUE(styleOpen(c));
    c->text.format.sentChar.attrs = FFF_ATTR_BOLD;
    c->text.format.curChar.attrs = FFF_ATTR_BOLD;
    bareTag("PN", true);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs, 0);
}

TEST_F(ExpandTest, HiddenTextInsideAStyle) {
    tag("PD", "Secret,HD+,IT+");
    RecordingTable &t = record();
    t.forwardTo("HD", hiddenTextStandIn);
    tag("CS", "Secret");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"CS:Secret", "HD:+"}));
    EXPECT_TRUE(hidingText(c));
    EXPECT_TRUE(hiddenTextEndsHere(c)) << "CS, the tag being handled, ends it";
    // The style's end while the skip still runs ends both.
    bareTag("CS", true);
    EXPECT_FALSE(hidingText(c));
    EXPECT_FALSE(styleOpen(c));
    // A skip that another tag ends keeps the style open past its closing CS.
    tag("CS", "Secret");
    std::strcpy(c->text.scan.skipEndTag, "HD");
    bareTag("CS", true);
    EXPECT_TRUE(hidingText(c));
    EXPECT_TRUE(styleOpen(c));
}

// ---- FD ----------------------------------------------------------------------------------

TEST_F(ExpandTest, FieldWithTextStyle) {
    tag("PD", "Name,TX,UN+");
    RecordingTable &t = record();
    t.forwardReal("UN");
    tag("FD", "\"Name\"");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"FD:\"Name\"", "UN:+"}));
    EXPECT_TRUE(fieldOpen(c));
    EXPECT_EQ(expansionKind(c), kExpandText);
    EXPECT_TRUE(styleOpen(c));
    c->text.format.sentChar.attrs = FFF_ATTR_UNDERLINE;
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_EQ(c->text.format.curChar.attrs & FFF_ATTR_UNDERLINE, 0);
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
        if (k.value) tag("PD", std::string("Name,") + k.value);
        tag("PD", "Empty");
        RecordingTable &t = record();
        if (k.argument)
            tag("FD", k.argument);
        else
            bareTag("FD");
        EXPECT_TRUE(fieldOpen(c));
        EXPECT_EQ(styleOpen(c), k.applies);
        EXPECT_EQ(t.count("BD"), k.applies ? 1u : 0u);
    }
    // A definition without value opens the field and nothing else.
    c->text.styles.inFieldDef = 0;
    tag("FD", "Empty");
    EXPECT_TRUE(fieldOpen(c));
    EXPECT_FALSE(styleOpen(c));
}

TEST_F(ExpandTest, FieldEndFollowsTheLastKindMarker) {
    tag("PD", "Plain,BD+");
    // A field closed after a CS marker: the style stays.
    tag("FD", "Plain");
    expandDefinition(c, "CS");
    c->text.styles.charStyleOpen = 1;
    bareTag("FD", true);
    EXPECT_FALSE(fieldOpen(c));
    EXPECT_TRUE(styleOpen(c));
    // After a TX marker from any expansion, the field's end ends the style; with no
    // style open it opens one, as a closing CS would.
    c->text.styles.charStyleOpen = 0;
    tag("FD", "Plain");
    expandDefinition(c, "TX");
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
        tag("PA", "Body,JU:CT,IN:1,1,0");
        tag("PA", "Bare");
        RecordingTable &t = record();
        const uint8_t *cursor = c->out.outCursor;
        c->text.styles.paraStyleId = 3;
        bareTag("PS");
        tag("PS", "Missing");
        EXPECT_EQ(c->text.styles.paraStyleId, 3);
        EXPECT_EQ(t.log.size(), 2u);
        tag("PS", "\"Body\"");
        EXPECT_EQ(c->text.styles.paraStyleId, flags ? 9 : -1);
        EXPECT_EQ(t.lines(),
                  (std::vector<std::string>{"PS", "PS:Missing", "PS:\"Body\"", "JU:CT", "IN:1,1,0"}));
        c->text.styles.paraStyleId = 3;
        tag("PS", "Bare");
        EXPECT_EQ(c->text.styles.paraStyleId, flags ? 0 : -1);
        // PS does not end the paragraph.
        EXPECT_EQ(c->out.outCursor, cursor);
    }
}

TEST_F(ExpandTest, ParagraphDefinitionAtTheStart) {
    notify.setDefinitionAnswer([](const fffhost::NotifyCall &call) { return call.defName == "P" ? 9 : 0; });
    makeContext(FFF_FLAG_STYLE_REFS);
    tag("PA", "P,Body,JU:CT");
    tag("PA", "NoComma,JU:CT");
    tag("PA", "Bare");
    struct Case {
        const char *argument;  // null: no argument
        int32_t id;            // paraStyleId afterwards; -2: unchanged
        std::vector<std::string> expanded;
    };
    const Case cases[] = {
        {"P", 9, {"JU:CT"}}, {"\"P\"", 9, {"JU:CT"}}, {"NoComma", 0, {}}, {"Bare", 1, {}},
        {"Missing", -2, {}}, {",P", -2, {}},          {"", -2, {}},       {nullptr, -2, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.argument ? k.argument : "(none)");
        RecordingTable &t = record();
        c->text.styles.paraStyleId = 5;
        c->text.format.formatPrimed = 0;
        const uint8_t *cursor = c->out.outCursor;
        if (k.argument)
            tag("RD", k.argument);
        else
            bareTag("RD");
        t.log.erase(t.log.begin());
        EXPECT_EQ(t.lines(), k.expanded);
        EXPECT_EQ(c->text.styles.paraStyleId, k.id == -2 ? 5 : k.id);
        // Nothing flushed yet: no paragraph to end.
        EXPECT_EQ(c->out.outCursor, cursor);
        uninstallRecording();
    }
}

}  // namespace
}  // namespace fff::test
