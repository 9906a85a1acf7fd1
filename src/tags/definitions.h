// Named definitions: four tables by name (tags/name_table.h), the newest of a name
// found first.
#pragma once

#include <cstdint>
#include <cstring>

#include "reader/context.h"
#include "args/argument.h"

namespace fff {

enum DefinitionType : int32_t { kDefPara = 0, kDefChar = 1, kDefObject = 2, kDefDest = 4 };

// What a step does when replayed.
enum StepOp : uint8_t {
    kStepHandler = 0,  // calls handler (null: nothing) with the argument in the value
    kStepApply = 1,    // calls apply with value: a marker, a parsed code, an indent
};

// One code of a definition's value, parsed when the definition is stored: applying
// the definition replays its steps instead of walking the text again.
// A code whose argument reads as one number (PT, FC, BC, FT, AP, BP, LS, JU, and the
// switches BD, IT, UN, SO with a sign) keeps that number and the apply half of its
// handler; IN keeps each indent it gives in a step of its own, the second and third
// following the first as parts of the same code (charged nothing, dispatched with
// it); a kind marker keeps its kind.
struct DefinitionStep {
    union {
        TagHandler handler;                       // the code's in the module's tag index; null for none
        void (*apply)(FffContext *c, int32_t v);  // never null
    };
    uint32_t argument;  // offset of the argument in the value
    int32_t length;     // of the argument
    uint32_t walked;    // bytes from this code's start to the next one's (0 for a part)
    int32_t value;      // the argument as parsed, or the marker
    uint8_t op;         // StepOp
    bool marker;        // a kind marker (CS, LK, TX), never dispatched
    bool part;          // a further step of the code before it
};

// What a definition whose steps only set values of the character block does, as one
// change: the switches with a sign folded into the bits taken off and then put on,
// the last size and colours set, the face (asked of the host at every use, as the
// step does), and the last kind marker. Applied in one go where the steps would run
// one after the other with their charge made at once.
struct CharChange {
    CharValues values;                       // format/state.h
    void (*face)(FffContext *c, int32_t v);  // the FT step's apply, or null
    int32_t faceValue;
    int32_t kind;  // the last kind marker, or -1
    bool kept;     // false where the steps do more than set character values
};

// The block of a definition holds its steps right after it (stepCount of them).
struct Definition {
    int32_t id;
    int32_t type;
    char *name;                          // never null
    char *value;                         // null when the argument held nothing after the name
    FffStyleRegistration *registration;  // types 0 and 1 in style-reference mode only
    Definition *next;                    // the table's chain, or its shadowed list
    uint32_t hash;                       // of name, under the table's key
    uint32_t bytes;                      // held, as the store bound counts them
    uint32_t stepCount;                  // the steps of value
    // The work the steps charge together, when every step only changes formatting
    // (writes no record, applies no definition, changes no reading mode): such a
    // definition is replayed in one go when the whole charge fits the budget. 0 for
    // any other.
    uint32_t quickCost;
    CharChange change;
    uint16_t nameLength;  // of name as a string (up to its NUL), at most kMaxName
    bool walked;          // value kept no steps (too long): applying walks it
};

static_assert(sizeof(Definition) % alignof(DefinitionStep) == 0, "the steps follow a definition aligned");

inline const DefinitionStep *definitionSteps(const Definition *d) {
    return reinterpret_cast<const DefinitionStep *>(d + 1);
}

// The name part of a definition argument: past an opening double quote, up to the
// first comma (even inside quotes), at most kMaxName bytes kept, less a closing
// double quote whether or not one opened it. rest is what follows that comma.
struct DefinitionName {
    char text[kMaxName + 1];  // NUL-terminated
    int32_t length;           // bytes kept (a NUL byte inside counts)
    const char *rest;
    int32_t restLength;
};
void parseDefinitionName(DefinitionName &out, const char *argument, int32_t length);
// The same name as bytes of the argument, not copied: the kept bytes up to the first
// NUL among them (the name a lookup compares).
NameSpan definitionNameSpan(const char *argument, int32_t length);

// True stored, false a host allocation failed (nothing inserted, nothing leaked, no
// counter moved, the host not told). A null argument stores nothing and gives true.
bool createDefinition(FffContext *c, NameTable &table, int32_t type, const char *argument, int32_t length);
// The newest definition of that name. name is NUL-terminated; at most its first 127
// bytes are compared.
Definition *findDefinition(const NameTable &table, const char *name);
// The same with a name given by pointer and length (not NUL-terminated); a NUL byte
// inside ends the name, as it ends a stored one.
Definition *findDefinitionN(const NameTable &table, const char *name, int32_t length);
// Whether the n bytes at a and b are the same, n at most kMaxName: a short name in
// two loads from each end (overlapping), never one byte past either.
inline bool sameBytes(const char *a, const char *b, uint32_t n) {
    if (n < 4) return n == 0 || (a[0] == b[0] && a[n >> 1] == b[n >> 1] && a[n - 1] == b[n - 1]);
    if (n <= 8) {
        uint32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + n - 4, 4);
        std::memcpy(&b1, b + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n <= 16) {
        uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(a, b, n) == 0;
}

// The newest definition named by the n bytes at name (n at most kMaxName) among the
// names found last only (where names used again are looked up first): null also for
// a name not among them. A NUL among the n bytes matches no name.
inline Definition *tableRecent(const NameTable &t, const char *name, uint32_t n) {
    const RecentKey key = recentKey(name, n);
    const RecentName &r = t.recent[recentSlot(key)];
    if (((r.key.first ^ key.first) | (r.key.last ^ key.last) | (r.key.n ^ key.n)) != 0) return nullptr;
    // Past eight bytes the key holds only the ends.
    if (n > 8 && r.definition && !sameBytes(r.definition->name, name, n)) return nullptr;
    return r.definition;
}

// The definition of that name a text sees (type kDefPara, kDefChar or kDefObject):
// while a header or footer stream is read its own definitions first, then the main
// text's. name and length as for findDefinitionN.
Definition *searchVisible(const FffContext *c, int32_t type, const char *name, int32_t length);
// The same, a name used again in the main text found among the names found last
// without a call.
inline Definition *findVisible(const FffContext *c, int32_t type, const char *name, int32_t length) {
    if (!c->parts.streamOpen && name) {
        const NameTable &main = type == kDefPara   ? c->defs.paraDefs
                                : type == kDefChar ? c->defs.charDefs
                                                   : c->defs.objectDefs;
        const int32_t kept = length < 0 ? 0 : length > kMaxName ? kMaxName : length;
        if (Definition *d = tableRecent(main, name, static_cast<uint32_t>(kept))) return d;
    }
    return searchVisible(c, type, name, length);
}
// The visible style definition of that type a style tag's argument names (quoted
// or not), or null.
inline Definition *findStyle(const FffContext *c, int32_t type, const char *argument, int32_t length) {
    const NameSpan n = quotedName(argument, length);
    return findVisible(c, type, n.text, n.length);
}
// Makes the definitions of part which (0 header, 1 footer) those of the stream about
// to be read from start. Definitions of an earlier text of the part (another start)
// are released, or in style-reference mode set aside until the context is freed.
void openPartDefinitions(FffContext *c, int32_t which, uint32_t start);
// The stream closes: its definitions wait for the next reading of its part.
void closePartDefinitions(FffContext *c);
void freeDefinitions(FffContext *c);
// In display mode: releases the definitions that newer ones of their names hide (no
// id of theirs can reach the host). Only while no definition string is being walked.
void releaseHidden(FffContext *c);

}  // namespace fff
