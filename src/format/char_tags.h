// What the character formatting tags share with other subsystems.
#pragma once

#include <cstdint>

namespace fff {

// red,green,blue as atoi reads each, OR-ed together unmasked; a missing component
// counts as 0. Never reads past length bytes.
int32_t parseColour(const char *text, int32_t length);

}  // namespace fff
