#pragma once

#include "reader/context.h"

namespace fff {

// Starts skipping a region of the given RegionKind right at scanPos.
void beginRegion(FffContext *c, int32_t kind);
// Goes on with the region skip within the window; the region ends right after its
// closing text, possibly several windows on.
void skipRegion(FffContext *c);

}  // namespace fff
