// What the link tests must see that no host can: the destination list behind
// fffGetURL (its block, its capacity and whether a destination missed it), and the
// link records left for the next flush, which a document leaves only before the first
// flush (afterwards JL and JD write their records themselves); the one place the
// tests touch the link state. A tag script's own needs (the tag being
// handled, the output buffer) come from the tags test header.
#pragma once

#include <cstdint>

#include "reader/context.h"
#include "tags/tags_internals.h"

namespace fff::test {

struct DestinationList {
    const void *block = nullptr;  // null: no list yet
    int32_t capacity = 0;
    bool missed = false;  // a destination could not be recorded in it
};

inline DestinationList destinationList(const FffContext *c) {
    return {c->links.destList, c->links.destCapacity, c->links.destMissed};
}

// Whether the list holds the destination of that id in its place, and how many it holds.
inline bool listRecords(const FffContext *c, int32_t id) {
    const DestinationList list = destinationList(c);
    return list.block && id >= 1 && id <= list.capacity && c->links.destList[id - 1] &&
           c->links.destList[id - 1]->id == id;
}
inline int32_t listedDestinations(const FffContext *c) {
    int32_t n = 0;
    for (int32_t id = 1; id <= destinationList(c).capacity; ++id) n += listRecords(c, id) ? 1 : 0;
    return n;
}

// A link start (linkId) or a destination (destId) left for the next flush; 0: none.
inline void leaveLinkRecordsForTheFlush(FffContext *c, int32_t linkId, int32_t destId) {
    c->text.links.pendingLinkId = linkId;
    c->text.links.pendingDestId = destId;
}

}  // namespace fff::test
