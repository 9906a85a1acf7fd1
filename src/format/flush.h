// The change flush: formatting differences, announcements, style references and
// pending link records, written in a fixed order before the content they belong to.
#pragma once

#include <cstdint>

#include "reader/context.h"
#include "scan/hooks.h"

namespace fff {

// A change to the groups named (FormatGroup bits), for the flush before the next
// content. Every change to the current page, paragraph, tab stop or character
// state, or to what counts as sent, goes through here or through
// markGroupsChanged: a group not marked is not compared.
// The groups are remembered for the next paragraph reset as well (resetGroups).
inline void markFormatChanged(FffContext *c, int32_t groups) { markFormatChanged(c->text.format, groups); }
// A change the flush must compare, without asking for a flush (the next one,
// whatever asks for it, looks at the groups).
inline void markGroupsChanged(FffContext *c, int32_t groups) {
    c->text.format.changedGroups |= groups;
    c->text.format.resetGroups |= groups;
}

// Something besides the format groups the next flush must look at (kWait bits).
// Asks for no flush.
inline void markFlushWaits(FffContext *c, int32_t waits) { c->text.format.changedGroups |= waits; }

// flushFormat, flushAnnouncementsAtEnd and flushSize: scan/hooks.h, where the scanner
// that calls them declares them.

}  // namespace fff
