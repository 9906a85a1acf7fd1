// The change flush: formatting differences, announcements, style references and
// pending link records, written in a fixed order before the content they belong to.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

void flushFormat(FffContext *c);
// The exact number of bytes flushFormat would write now, without writing or
// changing anything. Lets the scanner decide whether a step fits the buffer.
uint32_t flushSize(const FffContext *c);

}  // namespace fff
