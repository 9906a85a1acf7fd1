// What the tests of the record writer and of the flush read of the output subsystem
// without a fill: how far the writer got in the buffer given to beginOutput, whether
// a record was lost, and whether the waiting area had to grow through the host. A
// fill reports the first two through its return value and writtenOut; these give the
// same answers to a test that writes records one call at a time.
#pragma once

#include <cstddef>

#include "out/waiting.h"
#include "out/writer.h"
#include "reader/context.h"

namespace fff::test {

// Bytes written into the buffer since beginOutput.
inline size_t bytesWritten(const FffContext *c) {
    return static_cast<size_t>(c->out.outCursor - c->out.outStart);
}

// A record fitted neither the buffer nor the waiting area.
inline bool outputLost(const FffContext *c) { return c->out.outputLost; }

// The main text's waiting area holds a block of the host's beyond its fixed bytes.
inline bool waitingAreaGrown(const FffContext *c) { return c->out.mainWaiting.grown != nullptr; }

}  // namespace fff::test
