// Links, hotspots and the destination list.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t hotspotHit(FffContext *c, int32_t hotspot);
void getURL(FffContext *c, int32_t destId, char *textOut);
// The flush wrote the link start (destination) that waited for it.
void linkStartSent(FffContext *c);
void destinationSent(FffContext *c);
// The document's link settings: display mode colours links and gives hotspots the
// hand cursor; style-reference mode leaves both 0.
void startLinks(FffContext *c, bool displayMode);
// Teardown of the destination list.
void freeLinks(FffContext *c);
// No link open and nothing pending: the state of a text's start.
void clearLinks(FffContext *c);
// A paragraph end closes every link: a jump link with its end record, the others
// without one.
void endLinksWithParagraph(FffContext *c);
enum LinkKind : int32_t { kJumpLink, kObjectLink, kPopupLink, kProgramLink, kQueryLink };
// Whether a link of that kind, or of any kind, is open in the text being read.
bool linkOpen(const FffContext *c, LinkKind kind);
bool linkOpen(const FffContext *c);

}  // namespace fff
