// The bounds that keep the reader's work and memory linear in what the host gave it.
//
// Input counts the bytes of the main document scanned so far and of every
// definition file loaded. Against it the reader keeps three bounds, each with a floor so that
// ordinary documents never meet it:
//
// - Expansion work (bytes of definition strings walked, 16 per code dispatched and
//   every byte of output an expansion writes) stays within kWorkFactor times the
//   input plus kWorkFloor. Past it a definition string is walked no further: the
//   style or field applies what it had applied, the text goes on. This is the bound
//   that expat puts on entity expansion (a factor of 100 past 8 MiB), tighter in
//   both terms; the depth and nesting caps of tags/expand.h bound recursion only.
// - Definition-file bytes loaded stay within kIncludeFactor times the document bytes
//   read plus kIncludeFloor. A DI whose file would pass it loads nothing.
// - Bytes held by stored definitions stay within kStoreFactor times the document
//   bytes read plus kStoreFloor. A definition that would pass it is not stored (as if
//   the host had refused the memory). In display mode a definition hidden by a newer
//   one of its name is released as soon as no expansion is running, and its bytes
//   count no more: no id of it can reach the host.
//
// Live host memory is therefore at most the context, the definitions' bound, the
// definition files being pre-scanned (at most kMaxIncludeDepth at once, each within
// the include bound), the destination list (16 bytes per destination, a stored
// definition each), the information strings (each a copy of input) and the waiting
// areas of scan/writer.h (one step's records, within the work bound).
#pragma once

#include <cstdint>

struct FffContext;

namespace fff {

inline constexpr uint64_t kWorkFactor = 64;
inline constexpr uint64_t kWorkFloor = uint64_t{4} << 20;
inline constexpr uint64_t kIncludeFactor = 16;
inline constexpr uint64_t kIncludeFloor = uint64_t{1} << 20;
inline constexpr uint64_t kStoreFactor = 64;
inline constexpr uint64_t kStoreFloor = uint64_t{4} << 20;
// What dispatching one code of a definition string costs besides its bytes.
inline constexpr uint64_t kDispatchCost = 16;

struct Budget {
    uint64_t documentBytes;  // of the main document, scanned so far
    uint64_t includeBytes;   // of definition files, loaded so far
    uint64_t workUsed;
    uint64_t storedBytes;  // held by definitions now
};

inline uint64_t inputBytes(const Budget &b) { return b.documentBytes + b.includeBytes; }
inline uint64_t workAllowed(const Budget &b) { return kWorkFactor * inputBytes(b) + kWorkFloor; }
inline uint64_t includeAllowed(const Budget &b) { return kIncludeFactor * b.documentBytes + kIncludeFloor; }
inline uint64_t storeAllowed(const Budget &b) { return kStoreFactor * b.documentBytes + kStoreFloor; }

// Charges n units of expansion work; false once the bound is passed.
inline bool spendWork(Budget &b, uint64_t n) {
    b.workUsed += n;
    return b.workUsed <= workAllowed(b);
}
inline bool workLeft(const Budget &b) { return b.workUsed <= workAllowed(b); }

}  // namespace fff
