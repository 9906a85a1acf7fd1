#pragma once

#include "reader/context.h"

namespace fff {

// Starts skipping a region of the given RegionKind right at scanPos.
void beginRegion(FffContext *c, int32_t kind);
// Goes on with the region skip within the window; the region ends right after its
// closing text, possibly several windows on.
void skipRegion(FffContext *c);
// The input ended inside a region: it ends there, as at its closing text (a header
// or footer body is tested for content as far as it goes).
void endRegionWithInput(FffContext *c);

}  // namespace fff
