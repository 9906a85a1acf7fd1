// The fixed table of the 80 known tags and its per-context hash of 37 chains.
#pragma once

#include <cstdint>

#include "reader/context.h"
#include "scan/hooks.h"

namespace fff {

struct TagEntry {
    char name[3];
    TagHandler handler;
};

struct TagNode {
    const char *name;
    TagHandler handler;
    TagNode *next;
};

inline constexpr int32_t kTagCount = 80;
extern const TagEntry kTagTable[kTagCount];

// Unsigned h = h * 31 + byte over a NUL-terminated name.
inline uint32_t nameHash(const char *name) {
    uint32_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) h = h * 31u + *p;
    return h;
}

// 1, or 0 when an allocation failed. Dispatch uses the constant index only once
// every row's node is built; until then (and after freeTagTable) it walks the chains.
int32_t buildTagTable(FffContext *c);
void freeTagTable(FffContext *c);
// The chain walk: the handler of name's node, or null when its chain has none.
TagHandler chainLookup(const FffContext *c, const char *name);
// The handler dispatchTag calls for name, or null when it ignores the name.
TagHandler tagHandler(const FffContext *c, const char *name);
// The module's constant index alone: the handler of name's row, or null.
TagHandler indexedHandler(const char *name);
// dispatchTag: scan/hooks.h.

// The handler of the 23 tags that do nothing.
void handleNone(FffContext *c, const char *argument, int32_t length);

}  // namespace fff
