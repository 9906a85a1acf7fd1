// The change flush: formatting differences, announcements, style references and
// pending link records, written in a fixed order before the content they belong to.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

void flushFormat(FffContext *c);
// The exact number of bytes flushFormat would write now, without writing, changing
// anything or calling the host. Lets the scanner decide whether a step fits the
// buffer. Counts every record, wherever the writer places it (buffer or spill);
// 0 in summary mode, where the writer drops every record.
uint32_t flushSize(const FffContext *c);

}  // namespace fff
