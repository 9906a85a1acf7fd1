// What the tag, definition and expansion tests must see or set that no host can:
// the one place these tests touch the context's insides. Everything here is said as
// behaviour (a tag as the scanner hands it on, the definition a name finds, how many
// are stored, how long a lookup may walk), so that a new layout of the definition
// store or of the expansion state changes this header and no test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fffreader/fffreader.h"
#include "reader/budget.h"
#include "reader/context.h"
#include "tags/definitions.h"
#include "tags/expand.h"

namespace fff::test {

// ---- a tag script: tags dispatched as the scanner dispatches them ------------------------

// The scanner's view of the tag being handled: its name and whether it is the
// closing form. Handlers read both (a closing CS restores, hidden text ends at the
// tag that began it).
inline void scanTag(FffContext *c, const char *name, bool closing) {
    c->scan.closingTag = closing;
    c->scan.tagName[0] = name[0];
    c->scan.tagName[1] = name[1];
    c->scan.tagName[2] = '\0';
}

// Dispatch finds handlers through the module's constant index of the two letters (no
// stand-in lookup: the table describes the context).
inline bool dispatchUsesTheIndex(const FffContext *c) { return c->tags.lookup == nullptr; }

// The buffer the records of a script go to, as a fill gives one.
inline void attachOutput(FffContext *c, uint8_t *buffer, size_t size) {
    c->out.outStart = c->out.outCursor = buffer;
    c->out.outEnd = buffer + size;
}
// Bytes written to it so far.
inline size_t outputUsed(const FffContext *c) {
    return static_cast<size_t>(c->out.outCursor - c->out.outStart);
}

// The context as the summary scan of fffGetSummaryInfo runs it (on: no records, no
// definitions), and back.
inline void enterSummaryScan(FffContext *c, bool on) { c->info.summaryScan = on; }

// ---- the definition store ------------------------------------------------------------------

// What the name finds in the table of that type (kDefPara, kDefChar, kDefObject,
// kDefDest): the newest definition of the name, as a lookup sees it.
struct Stored {
    std::string name;
    std::optional<std::string> value;  // the stored bytes before the added NUL; none: no value
    int32_t id = 0;
    const FffStyleRegistration *registration = nullptr;  // what the host was handed
    const char *namePointer = nullptr;                   // the stored name's own bytes
};

inline const NameTable &definitionTable(const FffContext *c, int32_t type) {
    switch (type) {
        case kDefPara:
            return c->defs.paraDefs;
        case kDefChar:
            return c->defs.charDefs;
        case kDefObject:
            return c->defs.objectDefs;
        default:
            return c->defs.destDefs;
    }
}

inline Stored storedOf(const Definition *d, size_t valueBytes) {
    Stored s;
    s.name = d->name;
    if (d->value) s.value = std::string(d->value, valueBytes);
    s.id = d->id;
    s.registration = d->registration;
    s.namePointer = d->name;
    return s;
}

// name: given by pointer and length (a NUL inside ends it, as in a stored name).
// valueBytes: how many bytes of the value to copy (the value may hold a NUL); by
// default up to its NUL.
inline std::optional<Stored> lookup(const FffContext *c, int32_t type, std::string_view name,
                                    std::optional<size_t> valueBytes = std::nullopt) {
    const Definition *d =
        findDefinitionN(definitionTable(c, type), name.data(), static_cast<int32_t>(name.size()));
    if (!d) return std::nullopt;
    return storedOf(d, valueBytes ? *valueBytes : (d->value ? std::strlen(d->value) : 0));
}

// Every definition stored in that table: the newest of each name and the older ones
// they hide and that are still held.
inline size_t storedCount(const FffContext *c, int32_t type) {
    const NameTable &t = definitionTable(c, type);
    size_t n = 0;
    for (uint32_t i = 0; i < t.capacity; ++i)
        for (const Definition *d = t.slots[i]; d; d = d->next) ++n;
    for (const Definition *d = t.shadowed; d; d = d->next) ++n;
    return n;
}
// Paragraph, character and object definitions together.
inline size_t storedStyles(const FffContext *c) {
    return storedCount(c, kDefPara) + storedCount(c, kDefChar) + storedCount(c, kDefObject);
}
// Names the lookup finds in that table (older definitions of a name not counted).
inline uint32_t namesFound(const FffContext *c, int32_t type) { return definitionTable(c, type).count; }
// The older definition the newest of name hides, while it is held, and whether
// another one is held behind it.
inline std::optional<Stored> hiddenBehind(const FffContext *c, int32_t type, bool *more = nullptr) {
    const Definition *d = definitionTable(c, type).shadowed;
    if (!d) return std::nullopt;
    if (more) *more = d->next != nullptr;
    return storedOf(d, d->value ? std::strlen(d->value) : 0);
}

// The longest walk a lookup may take, and the slots the names spread over.
inline size_t longestLookupChain(const FffContext *c, int32_t type) {
    const NameTable &t = definitionTable(c, type);
    size_t longest = 0;
    for (uint32_t i = 0; i < t.capacity; ++i) {
        size_t n = 0;
        for (const Definition *d = t.slots[i]; d; d = d->next) ++n;
        if (n > longest) longest = n;
    }
    return longest;
}
inline uint32_t lookupSlots(const FffContext *c, int32_t type) { return definitionTable(c, type).capacity; }

// Host blocks the stored definitions of the main text hold (the definition, its name,
// its value, the three registration records) and the tables' slot arrays: with
// heap.liveBlocks() this tells what else is still held.
inline size_t blocksOfDefinitions(const FffContext *c) {
    size_t blocks = 0;
    for (int32_t type : {kDefPara, kDefChar, kDefObject, kDefDest}) {
        const NameTable &t = definitionTable(c, type);
        blocks += t.slots ? 1 : 0;
        auto count = [&](const Definition *d) {
            blocks += 2 + (d->value ? 1 : 0) + (d->registration ? 3 : 0);
        };
        for (uint32_t i = 0; i < t.capacity; ++i)
            for (const Definition *d = t.slots[i]; d; d = d->next) count(d);
        for (const Definition *d = t.shadowed; d; d = d->next) count(d);
    }
    return blocks;
}

// Bytes the main text's definitions hold, as its store bound counts them.
inline uint64_t storeBytes(const FffContext *c) { return c->text.budget.storedBytes; }

// Ids far beyond what a test document reaches: the next id the reader gives a
// paragraph definition, and the last destination id given.
inline void startParagraphIdsAt(FffContext *c, int32_t next) { c->defs.nextParaDefId = next; }
inline void setLastDestinationId(FffContext *c, int32_t last) { c->links.lastDestId = last; }

// ---- applying a stored definition -------------------------------------------------------

// The walk of a stored definition's value, its own bytes (not a copy), as if the
// definition were applied without the steps parsed when it was stored. Nothing
// happens when the name finds no definition.
inline void walkStoredValue(FffContext *c, int32_t type, std::string_view name) {
    const Definition *d =
        findDefinitionN(definitionTable(c, type), name.data(), static_cast<int32_t>(name.size()));
    if (d) expandDefinition(c, d->value);
}
// The arguments the steps of a stored definition hand on, as (offset into the value,
// length), in order; none for a value kept without steps.
inline std::vector<std::pair<uint32_t, int32_t>> stepArguments(const FffContext *c, int32_t type,
                                                               std::string_view name) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    const Definition *d =
        findDefinitionN(definitionTable(c, type), name.data(), static_cast<int32_t>(name.size()));
    if (!d || d->walked) return out;
    for (uint32_t i = 0; i < d->stepCount; ++i)
        out.emplace_back(definitionSteps(d)[i].argument, definitionSteps(d)[i].length);
    return out;
}

// The expansion work charged so far, and a budget with only left units still to spend.
inline uint64_t workCharged(const FffContext *c) { return c->text.budget.workUsed; }
inline void leaveWork(FffContext *c, uint64_t left) {
    Budget &b = c->text.budget;
    b.workUsed = workAllowed(b) - left;
}
// Expansions started inside the last outermost one.
inline int32_t nestedExpansions(const FffContext *c) { return c->expand.expandsNested; }

// ---- the definition file include -------------------------------------------------------

// The document's DI has been dealt with (loaded, refused or found wanting): the
// scanner looks for no other.
inline bool includeDealtWith(const FffContext *c) { return c->expand.defsDone; }
// No definition file is being pre-scanned and none of its text is held.
inline bool includeIdle(const FffContext *c) {
    return c->expand.includeDepth == 0 && c->expand.defText == nullptr;
}

}  // namespace fff::test
