// The change flush: formatting differences, announcements, style references and
// pending link records, written in a fixed order before the content they belong to.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// A change to the groups named (FormatGroup bits), for the flush before the next
// content. Every change to the current page, paragraph, tab stop or character
// state, or to what counts as sent, goes through here or through
// markGroupsChanged: a group not marked is not compared.
inline void markFormatChanged(FffContext *c, int32_t groups) {
    c->text.format.formatDirty = 1;
    c->text.format.changedGroups |= groups;
}
// A change the flush must compare, without asking for a flush (the next one,
// whatever asks for it, looks at the groups).
inline void markGroupsChanged(FffContext *c, int32_t groups) { c->text.format.changedGroups |= groups; }

void flushFormat(FffContext *c);
// The main text has ended: a header or footer definition still waiting for its
// announcement is announced as a flush would do it (the announcement, then the page
// setup that carries its state), since no flush will come. Nothing else is flushed:
// no content follows the other groups. Does nothing while a stream is read.
void flushAnnouncementsAtEnd(FffContext *c);
// The exact number of bytes flushFormat would write now, without writing, changing
// anything or calling the host. Lets the scanner decide whether a step fits the
// buffer. Counts every record, wherever the writer places it (buffer or spill);
// 0 in summary mode, where the writer drops every record.
uint32_t flushSize(const FffContext *c);

}  // namespace fff
