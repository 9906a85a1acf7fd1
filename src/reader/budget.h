// The bounds that keep the reader's work and memory linear in what the host gave it:
// the input counted so far (the main document scanned and the definition files
// read) and the expansion work, reloaded definition files and stored bytes held to it.
//
// Choices: docs/choices.md, Bounds on work and memory.
//
// Live host memory is therefore at most the context, the definitions' bounds, the
// definition files being pre-scanned (at most kMaxIncludeDepth at once, each a file
// read whole), the paths of the files loaded (8 bytes each, doubling), the
// destination list (16 bytes per destination, a stored definition each) and its
// lookup cache (4 bytes a slot: 64 slots, or at most 16 per destination, and never
// more than 16384), the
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
