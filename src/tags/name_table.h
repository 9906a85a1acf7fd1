// A table of definitions by name: chains of a keyed hash over a slot array that
// doubles as the table fills, one definition per name in a chain, the newest; an
// older definition of the name moves to the shadowed list and waits for the teardown.
//
// Choices: docs/choices.md, Bounds on work and memory.
#pragma once

#include <cstdint>
#include <cstring>

struct FffContext;

namespace fff {

struct Definition;

// Bytes of one entry of an array of definition pointers (slot arrays, the
// destination list).
inline constexpr uint32_t kDefinitionPointerBytes = static_cast<uint32_t>(
    sizeof(Definition *));  // NOLINT(bugprone-sizeof-expression): the arrays hold pointers

// Definitions found last, by a slot of their name's length and its first and last
// four bytes, which the slot keeps beside the definition: a name used again (the same
// few styles over a whole document) is found without its hash, and a name of up to
// eight bytes compared without a look at the definition. Every entry is the newest
// definition of its name, or null. The slot is no keyed hash: names made to share
// one only send their lookups to the chains.
inline constexpr uint32_t kRecentNames = 32;

// The n bytes at name (n at most 127) as two words and a length: the first four and
// the last four (overlapping below eight), a shorter name its bytes. Two names of up
// to eight bytes are the same exactly when their keys are.
struct RecentKey {
    uint32_t first;
    uint32_t last;
    uint32_t n;
};
inline RecentKey recentKey(const char *name, uint32_t n) {
    const auto *b = reinterpret_cast<const unsigned char *>(name);
    if (n < 4) {
        // Bytes 0, n/2 and n-1 are every byte of a name this short.
        if (n == 0) return {0, 0, 0};
        return {b[0] | uint32_t{b[n >> 1]} << 8 | uint32_t{b[n - 1]} << 16, 0, n};
    }
    uint32_t first = 0, last = 0;
    std::memcpy(&first, b, 4);
    std::memcpy(&last, b + n - 4, 4);
    return {first, last, n};
}
inline uint32_t recentSlot(const RecentKey &k) {
    return ((k.first + (k.last << 1) + k.n) * 0x9E3779B1u) >> 27;
}
static_assert(kRecentNames == 1u << (32 - 27), "recentSlot gives one of kRecentNames");

struct RecentName {
    RecentKey key;
    Definition *definition;  // null: none
};

struct NameTable {
    Definition **slots;  // capacity chain heads, host-allocated; null while empty
    uint32_t capacity;   // a power of two, or 0
    uint32_t count;      // definitions in the chains: one per name
    uint64_t key0, key1;
    Definition *shadowed;  // definitions hidden by a newer one of their name
    // Filled by the lookups that look here first (findDefinitionN), which change
    // nothing else: no result depends on it.
    mutable RecentName recent[kRecentNames];
};

// The newest definition named by the n bytes at name (n at most 127, no NUL among
// them), or null.
Definition *tableFind(const NameTable &t, const char *name, uint32_t n);
// tableRecent, the same among the names found last only: tags/definitions.h.
// Makes d (name set, NUL-terminated) the newest definition of its name. False when
// the host refused the first slot array; a refused growth only lengthens the chains.
bool tableInsert(FffContext *c, NameTable &t, Definition *d);
// Calls release for every definition of the table, chained or shadowed, and
// releases the slots; the table is empty afterwards.
void tableClear(FffContext *c, NameTable &t, void (*release)(FffContext *, Definition *));

}  // namespace fff
