// Definition strings and the tags that apply them: CS and PN (character styles), FD
// (fields) and PS (paragraph styles). RD, which ends the paragraph first, is a
// paragraph tag (format/para_tags.cpp).
//
// Choices: docs/choices.md, Definitions.
#include "tags/expand.h"

#include <cstring>

#include "format/state.h"
#include "reader/budget.h"
#include "scan/modes.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/handlers.h"

// A definition string is markup without angle brackets: two-letter codes, each
// optionally followed by ":" and an argument or by "+" or "-", and optionally by ","
// (BD+,FT:"Arial",SN,PT:12). Where an argument ends depends on its code; see
// argumentAfter. Each code is dispatched as if it stood in the document as a tag,
// with an argument that points into the string with its exact length. A stored
// definition's value is parsed once, into steps (its handlers, argument offsets and
// lengths), and applying it replays them: no parse, no name lookup per code.

namespace fff {

namespace {

bool codeIs(const char *code, const char *name) { return code[0] == name[0] && code[1] == name[1]; }

// The family codes an FT argument may carry, in the order FT tests them.
bool isFamilyCode(const char *p) {
    static constexpr const char kFamilies[][3] = {"SR", "SN", "FX", "SC", "DV", "PC", "SY"};
    if (p[0] == '\0' || p[1] == '\0') return false;
    for (const char *f : kFamilies)
        if (p[0] == f[0] && p[1] == f[1]) return true;
    return false;
}

struct Argument {
    const char *start;
    int32_t length;
    const char *next;  // where the walk goes on
};

Argument makeArgument(const char *start, const char *end, const char *next) {
    return {start, static_cast<int32_t>(end - start), next};
}

// Everything up to the NUL, a ":" or a letter. BR, BC and FC also take the letters
// DC (their "default colour" field) wherever they follow a character taken.
const char *generalScan(const char *p, bool takesDC) {
    while (*p != '\0' && *p != ':' && !isLetter(*p)) {
        ++p;
        if (takesDC)
            while (p[0] == 'D' && p[1] == 'C') p += 2;
    }
    return p;
}

// TS takes whole stops (position, kind pair, flag pair): every third comma a stop
// ends, and the character after it tells whether another stop follows (a number or
// one of the position words) or the next code begins (any other letter).
Argument tabStopsArgument(const char *start, const char *scanned) {
    int32_t commas = scanned > start ? 1 : 0;
    const char *p = scanned;
    for (;;) {
        if (*p == '\0') return makeArgument(start, p, p);
        if (*p == ',' && ++commas == 3) {
            const char *decider = p + 1;
            if (*decider == '\0') return makeArgument(start, decider, decider);
            if (!isLetter(*decider) || startsWith(decider, "Center") || startsWith(decider, "CT") ||
                startsWith(decider, "Right") || startsWith(decider, "RG")) {
                p = decider + 1;
                commas = 0;
                continue;
            }
            return makeArgument(start, p, decider);
        }
        ++p;
    }
}

// FT: the face name runs to the next comma; up to two family codes after it join
// the argument, but only when something follows them in the string (a code that
// ends the string is read as the next code instead).
Argument fontArgument(const char *start, const char *scanned) {
    const char *comma = scanned;
    while (*comma != '\0' && *comma != ',') ++comma;
    if (*comma == '\0') return makeArgument(start, comma, comma);
    const char *family = comma + 1;
    if (!isFamilyCode(family) || family[2] == '\0') return makeArgument(start, comma, comma + 1);
    const char *end = family + 2;
    const char *next = family + 3;
    if (isFamilyCode(next) && next[2] != '\0') {
        end = next + 2;
        next += 3;
    }
    return makeArgument(start, end, next);
}

// The argument of the code just read; p stands right after its two characters.
Argument argumentAfter(const char *code, const char *codeStart, const char *p) {
    if (*p == '+' || *p == '-') {
        const char *next = p + 1;
        if (*next == ',') ++next;
        return {p, 1, next};
    }
    if (*p != ':') {
        // A bare code: an empty argument, located at the code itself.
        return {codeStart, 0, *p == ',' ? p + 1 : p};
    }
    const char *start = p + 1;
    const bool takesDC = codeIs(code, "BR") || codeIs(code, "BC") || codeIs(code, "FC");
    const char *scanned = generalScan(start, takesDC);
    if (codeIs(code, "TS")) return tabStopsArgument(start, scanned);
    if (codeIs(code, "FT")) return fontArgument(start, scanned);
    if (codeIs(code, "JU")) {
        // The scan stops at once at the alignment code; it and one separator follow.
        const char *end = scanned;
        for (int i = 0; i < 2 && *end != '\0'; ++i) ++end;
        return makeArgument(start, end, *end != '\0' ? end + 1 : end);
    }
    const char *end = scanned;
    if (end > start && end[-1] == ',') --end;
    return makeArgument(start, end, scanned);
}

void setExpandKind(FffContext *c, int32_t kind) { c->expand.expandKind = kind; }

// The step of the code at p in text; p[0] and p[1] are not NUL. A walk, which runs
// each step once, leaves the arguments to the handlers (parse false).
DefinitionStep stepAt(const char *text, const char *p, bool parse) {
    const char code[3] = {p[0], p[1], '\0'};
    const Argument arg = argumentAfter(code, p, p + 2);
    DefinitionStep s{};
    s.argument = static_cast<uint32_t>(arg.start - text);
    s.length = arg.length;
    s.walked = static_cast<uint32_t>(arg.next - p);
    // The kind markers are never dispatched.
    const int32_t marker = codeIs(code, "CS")   ? kExpandCharStyle
                           : codeIs(code, "LK") ? kExpandLink
                           : codeIs(code, "TX") ? kExpandText
                                                : -1;
    if (marker >= 0) {
        s.op = kStepApply;
        s.apply = setExpandKind;
        s.value = marker;
        s.marker = true;
        return s;
    }
    s.handler = indexedHandler(code);
    if (parse) {
        for (const ParsedCode &pc : kParsedCodes) {
            if (!codeIs(code, pc.code) || (pc.needsText && arg.length <= 0)) continue;
            s.value = pc.parse(arg.start, arg.length);
            s.op = kStepApply;
            s.apply = pc.apply;
            break;
        }
    }
    return s;
}

// The handlers that only change formatting: no record written, no definition
// applied or stored, no reading mode changed, nothing charged to the budget.
bool changesFormatOnly(TagHandler h) {
    static constexpr TagHandler kFormatOnly[] = {
        handleNone, handleBD, handleIT, handleUN, handleSO, handleSP, handleSB, handleSS, handleFT, handlePT,
        handleFC,   handleBC, handleAP, handleBP, handleIN, handleJU, handleLS, handleLW, handleBR, handleTS,
    };
    if (!h) return true;
    for (TagHandler f : kFormatOnly)
        if (h == f) return true;
    return false;
}

// The steps of the code at p (as stepAt, parsed), into out: 1, or for IN and BR one
// for each change it makes. The first step is the code's own; the others are parts
// of it.
uint32_t codeSteps(const char *text, const char *p, DefinitionStep (&out)[kMaxCodeChanges]) {
    out[0] = stepAt(text, p, true);
    if (out[0].op != kStepHandler || (out[0].handler != handleIN && out[0].handler != handleBR)) return 1;
    const char *argument = text + out[0].argument;
    CodeChange changes[kMaxCodeChanges];
    const auto n =
        static_cast<uint32_t>(out[0].handler == handleIN ? indentChangesOf(argument, out[0].length, changes)
                                                         : borderChangesOf(argument, out[0].length, changes));
    for (uint32_t i = 0; i < n; ++i) {
        DefinitionStep &s = out[i];
        if (i > 0) {
            s = out[0];
            s.walked = 0;
            s.part = true;
        }
        s.op = kStepApply;
        s.apply = changes[i].apply;
        s.value = changes[i].value;
    }
    return n;
}

// What one step does, in the reading modes as they stand.
inline void runOp(FffContext *c, const char *text, const DefinitionStep &s) {
    if (s.op == kStepApply)
        s.apply(c, s.value);
    else if (s.handler)
        s.handler(c, text + s.argument, s.length);
}

// Every code walked is charged to the expansion budget (reader/budget.h), its output
// too; once the budget is spent the walk stops where it is (false). A part of the
// code before it is charged with that code.
bool runStep(FffContext *c, const char *text, const char *code, const DefinitionStep &s) {
    if (s.part) {
        if (!c->text.scan.skipUntilTag && !c->tags.lookup && !c->text.scan.inNote) runOp(c, text, s);
        return true;
    }
    if (!spendWork(c->text.budget, static_cast<uint64_t>(s.walked) + kDispatchCost)) return false;
    const uint64_t outputBefore = c->out.recordBytes;
    // The kind markers count even inside hidden text.
    if (s.marker) {
        c->expand.expandKind = s.value;
    } else if (!c->text.scan.skipUntilTag) {
        if (c->tags.lookup || c->text.scan.inNote) {
            // The dispatcher's own rules: the chains instead of the index, a note's end.
            const char name[3] = {code[0], code[1], '\0'};
            dispatchTag(c, name, text + s.argument, s.length);
        } else {
            runOp(c, text, s);
        }
    }
    return spendWork(c->text.budget, c->out.recordBytes - outputBefore);
}

void walk(FffContext *c, const char *text) {
    const char *p = text;
    // A lone last character is not a code.
    while (p[0] != '\0' && p[1] != '\0') {
        const DefinitionStep s = stepAt(text, p, false);
        if (!runStep(c, text, p, s)) return;
        p += s.walked;
    }
}

void replay(FffContext *c, const Definition *d) {
    const DefinitionStep *steps = definitionSteps(d);
    const char *p = d->value;
    for (uint32_t i = 0; i < d->stepCount; ++i) {
        if (!runStep(c, d->value, p, steps[i])) return;
        p += steps[i].walked;
    }
}

// Whether a definition only changes formatting and meets the plain reading mode with
// its whole charge within the budget: then no step can write, change the mode, meet
// the bound or look at the nesting, and the steps can run one after the other with
// the charge made at once (what each step charges on its own adds up to it, and the
// bound is met by none).
bool quickly(const FffContext *c, const Definition *d) {
    if (d->quickCost == 0 || c->text.scan.skipUntilTag || c->tags.lookup || c->text.scan.inNote) return false;
    const Budget &b = c->text.budget;
    return b.workUsed + d->quickCost <= workAllowed(b);
}

// The steps of a definition folded into one change (charChangeOf) do, run one after
// the other, exactly this: each setter only writes its own field of curChar and marks
// its part, the face asks the host (nothing else in the change does, so its place
// among them changes nothing the host sees), and a marker only sets the kind.
[[gnu::always_inline]] inline void applyCharChange(FffContext *c, const CharChange &ch) {
    applyCharValues(c->text.format, ch.values);
    if (ch.kind >= 0) c->expand.expandKind = ch.kind;
    if (ch.face) ch.face(c, ch.faceValue);
}

[[gnu::always_inline]] inline void replayQuickly(FffContext *c, const Definition *d) {
    spendWork(c->text.budget, d->quickCost);  // within the bound, as quickly() found
    if (d->change.kept) return applyCharChange(c, d->change);
    const char *text = d->value;
    for (const DefinitionStep *s = definitionSteps(d), *end = s + d->stepCount; s != end; ++s)
        runOp(c, text, *s);
}

// Whether an expansion may start (it is then counted in), and its start and end.
bool countExpansion(FffContext *c) {
    if (c->expand.expandDepth >= kMaxExpandDepth) return false;
    if (c->expand.expandDepth == 0) {
        c->expand.expandsNested = 0;
    } else {
        if (c->expand.expandsNested >= kMaxNestedExpands) return false;
        ++c->expand.expandsNested;
    }
    return true;
}

bool enterExpansion(FffContext *c) {
    if (!countExpansion(c)) return false;
    ++c->expand.expandDepth;
    return true;
}

void leaveExpansion(FffContext *c) {
    --c->expand.expandDepth;
    // Definitions hidden while strings were walked may be released only now.
    if (c->expand.expandDepth == 0 && c->defs.hidden) releaseHidden(c);
}

// A style reference goes out with the flush before the next text, but only a change
// asks for that flush: a style whose value changes no formatting (or has none) must
// ask itself, or its reference lands after the text it belongs to, and the end of a
// character style's reference after the last flush. Hidden text holds the references
// back and asks again where it ends.
void styleRefChanged(FffContext *c) {
    if (!hidingText(c)) setFormatPending(c, true);
}

// applyDefinition, in line where the style tags apply one.
// A quick replay counts as an expansion for the bounds but is not entered: nothing
// in it looks at the nesting, and it hides no definition to release at its end.
[[gnu::always_inline]] inline void applyStored(FffContext *c, const Definition *d) {
    if (!d->value) return;
    if (quickly(c, d)) {
        if (countExpansion(c)) replayQuickly(c, d);
        return;
    }
    if (!enterExpansion(c)) return;
    if (d->walked)
        walk(c, d->value);
    else
        replay(c, d);
    leaveExpansion(c);
}

}  // namespace

void expandDefinition(FffContext *c, const char *text) {
    if (!text || !enterExpansion(c)) return;
    walk(c, text);
    leaveExpansion(c);
}

void applyDefinition(FffContext *c, const Definition *d) { applyStored(c, d); }

CompiledSteps compileSteps(const char *text, DefinitionStep *out) {
    CompiledSteps r{0, 0, true};
    for (const char *p = text; p[0] != '\0' && p[1] != '\0';) {
        DefinitionStep code[kMaxCodeChanges];
        const uint32_t n = codeSteps(text, p, code);
        if (out)
            for (uint32_t i = 0; i < n; ++i) out[r.count + i] = code[i];
        r.count += n;
        r.cost += uint64_t{code[0].walked} + kDispatchCost;
        if (code[0].op == kStepHandler && !changesFormatOnly(code[0].handler)) r.formatOnly = false;
        p += code[0].walked;
    }
    return r;
}

CharChange charChangeOf(const char *text, const DefinitionStep *steps, uint32_t count) {
    CharChange ch{};
    ch.kind = -1;
    CharValues &v = ch.values;
    const char *code = text;
    for (const DefinitionStep *s = steps, *end = steps + count; s != end; code += s->walked, ++s) {
        // A further part belongs to IN or BR: a paragraph change.
        if (s->part) return CharChange{};
        if (s->marker) {
            ch.kind = s->value;
            continue;
        }
        if (s->op == kStepHandler) {
            if (s->handler) return CharChange{};
            continue;
        }
        if (codeIs(code, "BD") || codeIs(code, "IT") || codeIs(code, "UN") || codeIs(code, "SO")) {
            // The switch's bits taken off (high half) and put on (low half), after
            // those of the switches before it.
            const int32_t off = s->value >> 16;
            v.setAttrs = (v.setAttrs & ~off) | (s->value & 0xFFFF);
            v.clearAttrs |= off;
            v.parts |= kChangedAttrs;
        } else if (codeIs(code, "PT")) {
            v.pointSize = s->value;
            v.sets |= kSetsSize;
            v.parts |= kChangedFont;
        } else if (codeIs(code, "FC")) {
            v.textColour = s->value;
            v.sets |= kSetsTextColour;
            v.parts |= kChangedColours;
        } else if (codeIs(code, "BC")) {
            v.backColour = s->value;
            v.sets |= kSetsBackColour;
            v.parts |= kChangedColours;
        } else if (codeIs(code, "FT") && !ch.face) {
            // One face only: each asks the host, in the order of the steps. Its setter
            // marks its part.
            ch.face = s->apply;
            ch.faceValue = s->value;
        } else {
            return CharChange{};
        }
    }
    // Nothing set but the kind (or nothing at all) asks for no flush: the steps show it.
    ch.kept = v.parts != 0 || ch.face;
    return ch;
}

void clearStyles(FffContext *c) {
    c->text.styles = StyleFlow{};
    c->text.styles.paraStyleId = c->text.styles.charStyleId = c->text.styles.sentCharStyleId = -1;
}

bool styleOpen(const FffContext *c) { return c->text.styles.charStyleOpen != 0; }
bool fieldOpen(const FffContext *c) { return c->text.styles.inFieldDef != 0; }
int32_t expansionDepth(const FffContext *c) { return c->expand.expandDepth; }
ExpandKind expansionKind(const FffContext *c) { return static_cast<ExpandKind>(c->expand.expandKind); }

// The paragraph reset that follows undoes an open style's formatting, so the style
// just closes. Only the waiting paragraph style is dropped. nextParaDefId, the
// counter that numbers paragraph definitions the host leaves unnumbered, is left
// alone: setting it back would hand out -1 (which also means "no style") and then
// numbers already given to earlier definitions, so two styles could share an id.
void endStylesWithParagraph(FffContext *c) {
    c->text.styles.charStyleOpen = false;
    if (c->styleRefs && !hidingText(c) && c->text.styles.charStyleRefOpen) {
        writeStyleRef(c, 1, -1);
        c->text.styles.charStyleRefOpen = false;
        c->text.styles.sentCharStyleId = -1;
        c->text.styles.charStyleId = -1;
    }
    c->text.styles.paraStyleId = -1;
}

namespace {

// The two halves of CS apart, so that the end, which needs few registers, does not
// pay for those of the start.
[[gnu::noinline]] void endCharStyle(FffContext *c) {
    if (!c->text.scan.skipUntilTag) return endCharStyleOutsideHiddenText(c);
    restoreCharFormat(c);
    {
        // Hidden text begun inside the style ends with the tag that applied it.
        if (!hiddenTextEndsHere(c)) return;
        endHiddenTextAtItsTag(c);
    }
    // The text after the end is outside every style: a reference not yet sent
    // (a style ended before any text under it) is dropped, and one sent is ended
    // by the flush before that text.
    c->text.styles.charStyleId = -1;
    c->text.styles.charStyleOpen = false;
}

// A style applied over an open one, or in style-reference mode, a header or footer
// stream, a name not among those found last, a definition that is no change of the
// character block, a reading mode other than the plain one, a charge the budget may
// not hold, or a nesting: the style tag's general path, after the open style's mark.
[[gnu::noinline]] void openCharStyle(FffContext *c, const char *argument, int32_t length,
                                     bool overOpenStyle) {
    const Definition *d = findStyle(c, kDefChar, argument, length);
    if (!d) return;
    if (overOpenStyle) beginCharStyle(c->text.format, c->format.defaultChar, true);
    c->text.styles.charStyleId = c->styleRefs ? d->id : -1;
    if (c->styleRefs && d->id != c->text.styles.sentCharStyleId) styleRefChanged(c);
    applyStored(c, d);
}

// The style the name names as one change of the character block, where no more than
// that is due (see openCharStyle): what openCharStyle does there but the face, which
// the caller asks for last, so the common style tag makes no call of its own and
// keeps no registers. Null where the general path is due.
[[gnu::always_inline]] inline const CharChange *openCharStyleQuickly(FffContext *c, const char *argument,
                                                                     int32_t length) {
    if (c->styleRefs || c->parts.streamOpen || c->expand.expandDepth != 0) return nullptr;
    const NameSpan n = quotedName(argument, length);
    // A name the key holds whole (up to eight bytes) is found without a look at the
    // definition's own.
    if (!n.text || n.length > 8) return nullptr;
    const Definition *d =
        tableRecent(c->defs.charDefs, n.text, static_cast<uint32_t>(n.length < 0 ? 0 : n.length));
    if (!d || !d->change.kept || !quickly(c, d)) return nullptr;
    c->text.styles.charStyleId = -1;
    c->expand.expandsNested = 0;  // counted as an outermost expansion (countExpansion)
    spendWork(c->text.budget, d->quickCost);
    const CharChange &ch = d->change;
    applyCharValues(c->text.format, ch.values);
    if (ch.kind >= 0) c->expand.expandKind = ch.kind;
    return &ch;
}

}  // namespace

void handleCS(FffContext *c, const char *argument, int32_t length) {
    if (c->text.styles.charStyleOpen && c->scan.closingTag) return endCharStyle(c);
    // Even without a style to apply the style counts as open, so that the matching
    // closing tag restores; the end brings back what the host showed here. Over an
    // open style only a style applied anew moves that point.
    const bool overOpenStyle = c->text.styles.charStyleOpen != 0;
    if (!overOpenStyle) beginCharStyle(c->text.format, c->format.defaultChar, false);
    c->text.styles.charStyleOpen = true;
    if (!argument || length <= 0) return;
    if (!overOpenStyle) {
        if (const CharChange *ch = openCharStyleQuickly(c, argument, length)) {
            // applyCharChange, the face last.
            if (ch->face) return ch->face(c, ch->faceValue);
            return;
        }
    }
    return openCharStyle(c, argument, length, overOpenStyle);
}

void handlePN(FffContext *c, const char *argument, int32_t length) { return handleCS(c, argument, length); }

void handleFD(FffContext *c, const char *argument, int32_t length) {
    if (c->text.styles.inFieldDef && c->scan.closingTag) {
        c->text.styles.inFieldDef = false;
        // A field whose definition was a text style (TX) closes that style.
        if (c->expand.expandKind == kExpandText) handleCS(c, nullptr, 0);
        return;
    }
    c->text.styles.inFieldDef = true;
    if (!argument) return;
    // Past an opening and less a closing double quote, commas included.
    ArgCursor cur(argument, length);
    cur.skip('"');
    NameSpan field = withoutClosingQuote(cur.rest());
    const char *name = field.text;
    const int32_t n = field.length > kMaxName ? kMaxName : field.length;
    const Definition *d = findVisible(c, kDefChar, name, n);
    if (!d || !d->value) return;
    // Only a value of more than three bytes whose kind marker ends in X (TX,...)
    // makes the field a style. Tested byte by byte so a short value is never overrun.
    const char *v = d->value;
    if (v[0] != '\0' && v[1] == 'X' && v[2] == ',' && v[3] != '\0') handleCS(c, name, n);
}

void handlePS(FffContext *c, const char *argument, int32_t length) {
    if (!argument) return;
    const Definition *d = findStyle(c, kDefPara, argument, length);
    if (!d) return;
    c->text.styles.paraStyleId = c->styleRefs ? d->id : -1;
    if (c->styleRefs) styleRefChanged(c);
    applyStored(c, d);
}

void setParagraphStyle(FffContext *c, int32_t styleId) { c->text.styles.paraStyleId = styleId; }

void paragraphStyleSent(FffContext *c) { c->text.styles.paraStyleId = -1; }
void charStyleRefClosed(FffContext *c) {
    c->text.styles.charStyleRefOpen = false;
    c->text.styles.sentCharStyleId = -1;
}
void charStyleRefOpened(FffContext *c) {
    StyleFlow &s = c->text.styles;
    s.charStyleRefOpen = true;
    s.sentCharStyleId = s.charStyleId;
    s.charStyleId = -1;
}
void charStyleRefKept(FffContext *c) { c->text.styles.charStyleId = -1; }

}  // namespace fff
