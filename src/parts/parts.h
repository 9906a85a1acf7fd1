// Header and footer streams.
#pragma once

#include <cstdint>

#include "reader/context.h"
#include "scan/hooks.h"

namespace fff {

int32_t openStream(FffContext *c, int32_t which);
int32_t closeStream(FffContext *c);

// Whether a header or footer text is being read.
inline bool readingPart(const FffContext *c) { return c->parts.reading(); }

// The fill loop's and the region skip's steps: partProgress, scan/hooks.h.

}  // namespace fff
