// The input window, the fill loop and the markup scanner.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t refill(FffContext *c);

enum ScanResult : int32_t {
    kScanOk = 1,
    // The buffer was empty and still too small for the next step: nothing done.
    kScanRefused = 2,
};
ScanResult scanWindow(FffContext *c, uint8_t *bufferStart);

int32_t fillBuffer(FffContext *c, uint8_t *buffer, int32_t *writtenOut, int32_t *percentOut,
                   uint32_t bufferSize);

// The progress of docPos within docSize, 0 to 100, free of overflow.
int32_t progressPercent(uint32_t docPos, uint32_t docSize);

}  // namespace fff
