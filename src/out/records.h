// The size of every record as the writer lays it out: the 5-byte head (type byte and
// little-endian total length) and the payload. The writer reserves these sizes and
// every measure of a step (the flush's, the scanner's room checks) adds them up, so
// a record's size is written down once.
#pragma once

#include <cstdint>

#include "format/state.h"
#include "out/state.h"
#include "scan/state.h"

namespace fff::rec {

inline constexpr uint32_t kHead = 5;
inline constexpr uint32_t kTextHead = kHead + 4;  // and the text's bytes
inline constexpr uint32_t kParaIndents = kHead + 13;
inline constexpr uint32_t kTabStopsHead = kHead + 4;  // and kTabStop per stop
inline constexpr uint32_t kTabStop = 5;
inline constexpr uint32_t kTab = kHead + 1;
inline constexpr uint32_t kCharAttr = kHead + 4;
inline constexpr uint32_t kParaSpacing = kHead + 8;
inline constexpr uint32_t kAnnouncement = kHead + 6;
// The page-number form's length field says 7, but 20 bytes of 0x0B belong to it.
inline constexpr uint32_t kPageNumberField = kHead + 2;
inline constexpr uint32_t kPageNumber = kPageNumberField + 20;
inline constexpr uint32_t kParaEnd = kHead;
inline constexpr uint32_t kBreak = kHead;
inline constexpr uint32_t kFont = kHead + 8;
inline constexpr uint32_t kPageSetup = kHead + 1 + 8 * 4;
inline constexpr uint32_t kLinkEnd = kHead + 1;
inline constexpr uint32_t kLinkStart = kHead + 1 + 4 * 4;
inline constexpr uint32_t kDestination = kHead + 5;
inline constexpr uint32_t kLineSpacing = kHead + 1;
inline constexpr uint32_t kColour = kHead + 5;
inline constexpr uint32_t kObjectFixed = kHead + 1 + 2 * 4 + 16 * 4 + 1 + 4;  // and the path's bytes
inline constexpr uint32_t kShading = kHead + 5;
inline constexpr uint32_t kBorders = kHead + 5;
inline constexpr uint32_t kStyleRef = kHead + 5;

inline constexpr uint32_t kMaxText = kTextHead + kWindowSize;
// The longest record of all: text is written in pieces of a window at most, and every
// other record is shorter.
inline constexpr uint32_t kMaxRecord = kMaxText;
inline constexpr uint32_t tabStops(uint32_t n) { return kTabStopsHead + kTabStop * n; }

// The largest flush: every record it can write at once. Each of the six attribute
// bits is switched off or on, not both; the character style reference may be closed
// and another opened.
inline constexpr uint32_t kMaxFlush =
    2 * kAnnouncement + kPageSetup + kParaIndents + kParaSpacing + kLineSpacing + kBorders + kShading +
    kFont + 2 * kColour + 6 * kCharAttr + tabStops(kMaxTabStops) + 3 * kStyleRef + kLinkStart + kDestination;
// A buffer whose last tenth holds the largest flush and the longest text run gets
// exactly the records of a buffer without limit (the README quotes this figure).
static_assert(kMaxFlush + kMaxText == 4580);
static_assert(kObjectFixed == 83 && kPageSetup == 38 && kLinkStart == 22);
static_assert(kObjectFixed + kMaxPath <= kMaxRecord && tabStops(kMaxTabStops) <= kMaxRecord &&
              kPageNumber <= kMaxRecord);
// Every step whose size is bounded fits the waiting area.
static_assert(kMaxFlush + kMaxText <= kWaitingSize);

}  // namespace fff::rec
