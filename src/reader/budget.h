// The bounds that keep the reader's work and memory linear in what the host gave it.
//
// Input counts the bytes of the main document scanned so far and of every
// definition file read, each file (by its path) the first time it is loaded:
// definition files are input as much as the document is, and shared ones are
// commonly far larger than the documents that name them. Against it the reader
// keeps three bounds, each with a floor so that ordinary documents never meet it:
//
// - Expansion work (bytes of definition strings walked, 16 per code dispatched and
//   every byte of output an expansion writes) stays within kWorkFactor times the
//   input plus kWorkFloor. Past it a definition string is walked no further: the
//   style or field applies what it had applied, the text goes on. This is the bound
//   that expat puts on entity expansion (a factor of 100 past 8 MiB), tighter in
//   both terms; the depth and nesting caps of tags/expand.h bound recursion only.
// - Definition files. A path loaded for the first time is input: it loads whole up
//   to kMaxDefinitionFile bytes, whatever the document's size. A path loaded again
//   (a file that includes itself, a DI repeated) is not new input: those loads stay
//   within kIncludeFactor times the input plus kIncludeFloor, and a DI whose file
//   would pass it loads nothing. So the bytes pre-scanned stay within
//   (kIncludeFactor + 1) times the input plus kIncludeFloor.
// - Bytes held by stored definitions stay within kStoreFactor times the input plus
//   kStoreFloor. A definition that would pass it is not stored (as if the host had
//   refused the memory). In display mode a definition hidden by a newer one of its
//   name is released as soon as no expansion is running, and its bytes count no
//   more: no id of it can reach the host. A header's or footer's own definitions
//   (tags/state.h) have a bound of the same size, of their own.
//
// Live host memory is therefore at most the context, the definitions' bounds, the
// definition files being pre-scanned (at most kMaxIncludeDepth at once, each a file
// read whole), the paths of the files loaded (8 bytes each, doubling), the
// destination list (16 bytes per destination, a stored definition each), the
// information strings (each a copy of input) and the waiting areas of out/writer.h
// (one step's records, within the work bound).
#pragma once

#include <cstdint>

struct FffContext;

namespace fff {

inline constexpr uint64_t kWorkFactor = 64;
inline constexpr uint64_t kWorkFloor = uint64_t{4} << 20;
inline constexpr uint64_t kIncludeFactor = 16;
inline constexpr uint64_t kIncludeFloor = uint64_t{1} << 20;
// The largest definition file loaded (a path's first load); tell gives at most 2^31 - 1.
inline constexpr uint64_t kMaxDefinitionFile = uint64_t{512} << 20;
inline constexpr uint64_t kStoreFactor = 64;
inline constexpr uint64_t kStoreFloor = uint64_t{4} << 20;
// What dispatching one code of a definition string costs besides its bytes.
inline constexpr uint64_t kDispatchCost = 16;

struct Budget {
    uint64_t documentBytes;  // of the main document, scanned so far
    uint64_t fileBytes;      // of definition files read, each path at its first load
    uint64_t includeBytes;   // of definition files loaded again (a path loaded before)
    uint64_t workUsed;
    uint64_t storedBytes;  // held by definitions now
};

inline uint64_t inputBytes(const Budget &b) { return b.documentBytes + b.fileBytes; }
inline uint64_t workAllowed(const Budget &b) { return kWorkFactor * inputBytes(b) + kWorkFloor; }
inline uint64_t includeAllowed(const Budget &b) { return kIncludeFactor * inputBytes(b) + kIncludeFloor; }
inline uint64_t storeAllowed(const Budget &b) { return kStoreFactor * inputBytes(b) + kStoreFloor; }

// Charges n units of expansion work; false once the bound is passed.
inline bool spendWork(Budget &b, uint64_t n) {
    b.workUsed += n;
    return b.workUsed <= workAllowed(b);
}
inline bool workLeft(const Budget &b) { return b.workUsed <= workAllowed(b); }
// The main document has been scanned up to docPos: the bounds grow with it.
inline void documentScannedTo(Budget &b, uint64_t docPos) {
    if (docPos > b.documentBytes) b.documentBytes = docPos;
}
// A definition file loaded again costs its size against includeAllowed; a path's
// first load is input and raises every bound.
inline void chargeIncludeAgain(Budget &b, uint64_t n) { b.includeBytes += n; }
inline void chargeFirstInclude(Budget &b, uint64_t n) { b.fileBytes += n; }

}  // namespace fff
