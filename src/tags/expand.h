// Expansion of definition strings, and the style tags that apply definitions.
#pragma once

#include <cstdint>

#include "format/state.h"
#include "reader/context.h"
#include "tags/definitions.h"
#include "tags/handlers.h"

namespace fff {

// Nested expansions deeper than this are not started (a style that applies itself).
inline constexpr int32_t kMaxExpandDepth = 8;
// Nested definition files deeper than this are not loaded.
inline constexpr int32_t kMaxIncludeDepth = 4;
// The depth bounds alone still let a string that applies itself several times fan out
// exponentially (k uses of itself: k^8 expansions). These bound the whole tree under
// one outermost expansion or one outermost definition file.
inline constexpr int32_t kMaxNestedExpands = 256;
inline constexpr int32_t kMaxNestedIncludes = 32;

// text is NUL-terminated, or null (nothing happens). At a depth of
// kMaxExpandDepth, or once kMaxNestedExpands nested expansions have run under the
// outermost one, it does nothing.
void expandDefinition(FffContext *c, const char *text);
// The same for a stored definition's value, replaying the steps parsed when it was
// stored: what the host sees, the work charged and where a bound stops it are those
// of expandDefinition(c, d->value).
void applyDefinition(FffContext *c, const Definition *d);
// Parses the codes of text (NUL-terminated) as the expansion walks them, with out
// non-null writing their steps there: how many steps, the work they charge together,
// and whether every one only changes formatting.
struct CompiledSteps {
    uint32_t count;
    uint64_t cost;
    bool formatOnly;
};
CompiledSteps compileSteps(const char *text, DefinitionStep *out);
// The steps of a definition that only changes formatting, as one change of the
// character block when every one only sets a character value (a switch with a sign,
// PT, FC, BC, one FT, a kind marker, a code that does nothing); parts 0 otherwise.
CharChange charChangeOf(const char *text, const DefinitionStep *steps, uint32_t count);

// findStyle, the style a style tag's argument names: tags/definitions.h.
// The paragraph style a paragraph definition (RD) names: its id, or -1.
void setParagraphStyle(FffContext *c, int32_t styleId);
// The flush wrote the style references waiting: the paragraph style's; the close
// of the open character style reference; the reference of the character style
// applied (which is now the one open); or found the style applied already open.
void paragraphStyleSent(FffContext *c);
void charStyleRefClosed(FffContext *c);
void charStyleRefOpened(FffContext *c);
void charStyleRefKept(FffContext *c);
// No style applied, open or referred to: the state of a text's start.
void clearStyles(FffContext *c);
// A paragraph end: an open character style closes (a style reference with its
// closing record) and the waiting paragraph style is dropped.
void endStylesWithParagraph(FffContext *c);
// Whether a character style is open: its closing tag restores the formatting.
bool styleOpen(const FffContext *c);
// handleCS's two plainest forms, inline for a caller that meets them at every use (a
// jump link without a style part): an opening without a name (the style still counts
// as open, so the closing tag restores), and, at a closing tag, the end of the open
// style outside hidden text. Any other form (a closing tag that opens, hidden text that may end at the
// style's tag) is handleCS's own.
inline void openUnnamedCharStyle(FffContext *c) {
    if (c->scan.closingTag) return handleCS(c, nullptr, 0);
    if (!c->text.styles.charStyleOpen) beginCharStyle(c->text.format, c->format.defaultChar, false);
    c->text.styles.charStyleOpen = true;
}
// The end of the open style where no hidden text is under way: the text after it is
// outside every style. The restore reads no style state, so it is made last.
inline void endCharStyleOutsideHiddenText(FffContext *c) {
    c->text.styles.charStyleId = -1;
    c->text.styles.charStyleOpen = false;
    return restoreCharFormat(c);
}
inline void endCharStyleAtItsTag(FffContext *c) {
    if (!c->text.styles.charStyleOpen || c->text.scan.skipUntilTag) return handleCS(c, nullptr, 0);
    endCharStyleOutsideHiddenText(c);
}
// Whether a field (FD) is open: its closing tag ends it.
bool fieldOpen(const FffContext *c);
// The nesting of definition expansions in progress (0 outside any), and the kind
// marker last met in one (CS, LK or TX): a field's end restores after TX only.
int32_t expansionDepth(const FffContext *c);
ExpandKind expansionKind(const FffContext *c);

}  // namespace fff
