// The fixed table of the 80 known tags and its per-context hash of 37 chains.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// A tag handler: argument is null for a tag without argument; length counts its
// bytes (0 for none and for an empty argument). 1: go on; 0: a host allocation failed.
using TagHandler = int32_t (*)(FffContext *c, const char *argument, int32_t length);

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

int32_t buildTagTable(FffContext *c);  // 1, or 0 when an allocation failed
void freeTagTable(FffContext *c);
int32_t dispatchTag(FffContext *c, const char *name, const char *argument, int32_t length);

// The handler of the 23 tags that do nothing.
int32_t handleNone(FffContext *c, const char *argument, int32_t length);

}  // namespace fff
