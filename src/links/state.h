// The links subsystem's state: the links of a text and the destination list.
#pragma once

#include <cstdint>

namespace fff {

struct Definition;

// The destination list behind fffGetURL and what every link record carries.
struct LinkState {
    int32_t lastDestId;
    int32_t destCapacity;
    Definition **destList;  // entry id - 1: destination id, or null
    bool destMissed;        // a destination could not be recorded (the host refused memory)
    // Ids of the destinations found last, one per slot of a cheap hash of the name
    // (links.cpp), 0 in an empty slot; null until a name is looked up again, and
    // after the host refused an array.
    int32_t *destCache;
    uint32_t destCacheSlots;  // a power of two, or 0
    uint8_t destCacheShift;   // a hash word shifted right by it gives a slot
    bool destCacheRefused;    // the host refused an array: no cache from then on
    int32_t linkColour;
    int32_t hotspotCursor;
};

// The links of one text. Part of TextFlow.
struct LinkFlow {
    bool inJumpLink;
    bool inObjectLink;
    bool inPopupLink;
    bool inProgramLink;
    bool inQueryLink;
    int32_t pendingLinkId;  // a link start waiting for the next flush
    int32_t pendingDestId;  // a destination waiting for the end of a jump link
};

}  // namespace fff
