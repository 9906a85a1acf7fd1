// Header and footer streams.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t openStream(FffContext *c, int32_t which);
int32_t closeStream(FffContext *c);

}  // namespace fff
