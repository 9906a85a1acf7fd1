// The input window and the fill loop.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// Moves the carried bytes to the window's start and reads up to the window's end;
// returns the bytes read (0 at the stream's end).
int32_t refill(FffContext *c);

// A new context's scanner: an empty window and the text search this machine runs.
void startScan(FffContext *c);
// A document of size bytes (sizeUnknown: read until the stream ends) is read from
// its start.
void startDocumentScan(FffContext *c, uint32_t size, bool sizeUnknown);
// The document stream was moved to pos: the next read starts there.
void streamMovedTo(FffContext *c, uint32_t pos);

// Gives the window up: the next fill reads from the stream's current position. Used
// when the text being read changes; the text's own state (TextFlow) is not touched.
void emptyWindow(FffContext *c);

int32_t fillBuffer(FffContext *c, uint8_t *buffer, int32_t *writtenOut, int32_t *percentOut,
                   uint32_t bufferSize);

// The summary's scan: reads one window and scans it without writing anything. False
// when the stream gave nothing.
bool scanForSummary(FffContext *c);

// The progress of docPos within docSize, 0 to 100, free of overflow.
int32_t progressPercent(uint32_t docPos, uint32_t docSize);

}  // namespace fff
