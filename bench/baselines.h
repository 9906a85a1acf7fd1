// What the reader is measured against, in the same run over the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fffbench {

inline constexpr size_t kWindowBytes = 4096;
inline constexpr size_t kBufferBytes = 64u << 10;

struct FloorResult {
    uint64_t outBytes = 0;   // bytes written into the buffers, over all fills
    uint64_t textBytes = 0;  // of these, text bytes (heads not counted)
    uint64_t fills = 0;      // buffers handed back to the "host"
};

// The least work any reader of flat files does: the document copied into a
// 4096-byte window, every "<", CR and LF found 16 bytes at a time with SSE2, each
// text run written as a 5-byte head and its bytes into 64 KiB buffers (handed back
// at nine tenths full), line ends dropped, each tag skipped to its ">" with memchr
// and carried into the next window when cut, nothing dispatched.
FloorResult tokenizerFloor(std::string_view document);

// The same bytes through the same window into the same buffers, nothing looked at.
FloorResult memcpyFloor(std::string_view document);

struct ExpatResult {
    bool ok = false;
    uint64_t elements = 0;   // start-element events
    uint64_t textBytes = 0;  // character data delivered
};

// expat's SAX parse of an XML document fed in 64 KiB chunks, with handlers that
// count what they are given.
ExpatResult expatParse(std::string_view xml);

}  // namespace fffbench
