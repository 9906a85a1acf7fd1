// Header and footer streams.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t openStream(FffContext *c, int32_t which);
int32_t closeStream(FffContext *c);

// Whether the document stream stands where the text being read goes on; after a
// failed fffOpenStream whose seek back failed too, it seeks there again (false
// while that fails). Called by each fill before it reads.
bool documentInPlace(FffContext *c);

// What the fill loop asks of a header or footer stream (scan/window.cpp).
// Whether a header or footer text is being read.
bool readingPart(const FffContext *c);
// Whether the stream has been reported finished; fills write nothing more until
// fffCloseStream.
bool partStreamEnded(const FffContext *c);
// True (once) when the text being read met its closing tag; the stream counts as
// reported finished from then on.
bool takePartClosed(FffContext *c);
// The stream gave out before the closing tag: the text ends there and counts as
// reported finished.
void endPartWithInput(FffContext *c);

// The scanner skipped a header (or footer) definition of the main text up to its
// closing tag, which ends at document offset endPos; an empty body tells the next
// page setup record that from there on there is no header (footer).
void endPartDefinition(FffContext *c, bool header, bool hadContent, uint32_t endPos);

}  // namespace fff
