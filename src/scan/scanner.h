// The markup scanner: one pass over the input window.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

enum ScanResult : int32_t {
    kScanOk = 1,
    // The buffer was empty and still too small for the next step: nothing done.
    kScanRefused = 2,
};
// bufferStart is the host's buffer of this fill (null in summary mode).
ScanResult scanWindow(FffContext *c, uint8_t *bufferStart);

// Ends every scanner mode of the text being read (comment, note, popup and hidden
// text, a region skip or an over-long tag); its position stays.
void resetScanModes(FffContext *c);

}  // namespace fff
