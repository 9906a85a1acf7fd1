// The scanner's modes as tag handlers switch them: comments, notes, hidden text, the
// skip of popup text, and the closing form of the tag being handled. The scanner
// (scan/scanner.cpp, scan/regions.cpp) does the skipping; handlers of other
// subsystems only turn a mode on or off through these functions, which tell the
// scanner to read its modes again.
#pragma once

#include <cstring>

#include "reader/context.h"

namespace fff {

// A tag's work may have turned a mode of the scanner on or off (a skip, a region's
// start or a definition of a header or footer): the scanner reads its modes again,
// and its quick steps stop right after the tag.
inline void scanModesChanged(FffContext *c) {
    c->scan.recheckModes = true;
    c->scan.quickLimit = 0;
}

// CM: a comment runs to the next </CM>.
inline void startComment(FffContext *c) {
    c->text.scan.inComment = true;
    scanModesChanged(c);
}

// NT: notes are skipped between two NT tags.
inline void toggleNote(FffContext *c) {
    c->text.scan.inNote = !c->text.scan.inNote;
    scanModesChanged(c);
}

// A popup link's text is skipped up to LT.
inline void startPopupSkip(FffContext *c) {
    c->text.scan.popupSkip = true;
    scanModesChanged(c);
}
inline void endPopupSkip(FffContext *c) {
    c->text.scan.popupSkip = false;
    scanModesChanged(c);
}
inline bool skippingPopup(const FffContext *c) { return c->text.scan.popupSkip != 0; }

inline bool hidingText(const FffContext *c) { return c->text.scan.skipUntilTag != 0; }

// HD+: text is hidden up to the next occurrence of the tag being handled. Inside a
// definition string being expanded, tagName is still the document tag that applied
// it (CS, JL, ...), so that tag's next occurrence ends the skip.
inline void hideTextUntilThisTag(FffContext *c) {
    c->text.scan.skipUntilTag = true;
    scanModesChanged(c);
    std::memset(c->text.scan.skipEndTag, 0, sizeof c->text.scan.skipEndTag);
    std::memcpy(c->text.scan.skipEndTag, c->scan.tagName, sizeof c->scan.tagName);
    c->text.scan.skipEndTag[sizeof c->scan.tagName - 1] = '\0';
}

// HD- or a paragraph end: no text is hidden and no tag name waits.
inline void endHiddenText(FffContext *c) {
    c->text.scan.skipUntilTag = false;
    c->text.scan.skipEndTag[0] = '\0';
    scanModesChanged(c);
}

// Whether the tag being handled is the one that ends the hidden text.
inline bool hiddenTextEndsHere(const FffContext *c) {
    return std::strncmp(c->text.scan.skipEndTag, c->scan.tagName, sizeof c->text.scan.skipEndTag) == 0;
}

// Ends the hidden text at its tag the way the scanner does: the tag's name stays in
// skipEndTag, which tells a later HD without an argument that the skip ended there.
inline void endHiddenTextAtItsTag(FffContext *c) {
    c->text.scan.skipUntilTag = false;
    scanModesChanged(c);
}

// HD without an argument: true (once) when the scanner ended hidden text at this
// tag, that is when a name is left in skipEndTag while nothing is hidden.
inline bool takeHiddenTextEnded(FffContext *c) {
    if (c->text.scan.skipUntilTag || c->text.scan.skipEndTag[0] == '\0') return false;
    c->text.scan.skipEndTag[0] = '\0';
    return true;
}

// EL ends a link as that link's own closing tag does.
inline void handleAsClosingTag(FffContext *c) { c->scan.closingTag = true; }

}  // namespace fff
