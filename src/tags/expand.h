// Expansion of definition strings, and the style tags that apply definitions.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// Nested expansions deeper than this are not started (a style that applies itself).
inline constexpr int32_t kMaxExpandDepth = 8;
// Nested definition files deeper than this are not loaded.
inline constexpr int32_t kMaxIncludeDepth = 4;

// text is NUL-terminated, or null (nothing happens). Returns 1.
int32_t expandDefinition(FffContext *c, const char *text);

}  // namespace fff
