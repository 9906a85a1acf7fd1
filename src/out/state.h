// The output subsystem's state: the host's buffer of the fill in progress and the
// waiting areas.
#pragma once

#include <cstdint>

namespace fff {

// Records of one step that did not fit the host's buffer wait in a waiting area for
// the next fill (see out/waiting.h). Its first kWaitingSize bytes are part of the
// context, enough for every step whose size is bounded; a step that writes more
// grows it through the host.
inline constexpr uint32_t kWaitingSize = 8192;

// Records waiting for the next fill of one text, in order.
struct WaitingArea {
    uint8_t *grown;     // host block once the records outgrew fixed, else null
    uint32_t capacity;  // of grown, or kWaitingSize
    uint32_t len;       // bytes held
    uint32_t head;      // first byte not yet delivered
    int32_t owner;      // outputOwner() of the text whose records these are
    uint8_t fixed[kWaitingSize];
};

// The host's buffer for the fill in progress, and the waiting areas: the main text's,
// and the one of the header or footer stream being read, so that a stream never
// competes with main-text records that wait while it is read.
struct OutputState {
    uint8_t *outCursor;
    uint8_t *outStart;
    uint8_t *outEnd;
    uint32_t outLimit;     // nine tenths of the host's buffer
    bool outputLost;       // a record fitted nowhere; the fill reports failure
    uint64_t recordBytes;  // bytes of every record placed, over the context's life
    WaitingArea mainWaiting;
    WaitingArea streamWaiting;
};

}  // namespace fff
