// The waiting areas: records of one step that did not fit the host's buffer wait
// here, in order, and the next fill of the same text hands them out first. An area
// starts as kWaitingSize bytes of the context and grows through the host.
//
// Choices: docs/choices.md, Waiting records.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// The area of the text being read. A stream's area that still holds records of a
// stream since closed or replaced is emptied first: they belong to no text any more.
WaitingArea &currentWaiting(FffContext *c);
// Bytes not yet handed out from the area of the text being read.
uint32_t waitingBytes(const FffContext *c);
// Empties a stream's area that still holds records of a stream since closed or
// replaced (each fill does so first: they belong to no text any more).
void dropStaleWaiting(FffContext *c);
// Neither area holds a record: then nothing of any text waits, whichever text is
// being read. The writer's common case, tested without looking up the text.
inline bool nothingWaits(const FffContext *c) {
    return c->out.mainWaiting.len == c->out.mainWaiting.head &&
           c->out.streamWaiting.len == c->out.streamWaiting.head;
}
// Room for a record of length bytes at the end of the current area; null (and
// outputLost set) when it cannot be had.
uint8_t *waitingReserve(FffContext *c, uint32_t length);
// Moves whole waiting records of the text being read into the host's buffer while
// they fit; returns the number of bytes moved.
uint32_t deliverWaiting(FffContext *c);
// Releases the areas' host blocks (teardown).
void releaseWaiting(FffContext *c);

}  // namespace fff
