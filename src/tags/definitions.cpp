// Named definitions: paragraph (PA, LE), character (PD, ST, FE), object (OD) and
// destination (JD, JL) definitions in four tables by name (tags/name_table.h), where
// the newest definition of a name hides the older ones.
//
// Choices: docs/choices.md, Definitions.
#include "tags/definitions.h"

#include <cstring>

#include "reader/host.h"
#include "tags/expand.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// The bytes of a name a lookup compares: at most kMaxName, up to the first NUL.
uint32_t lookupLength(const char *name, int32_t length) {
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (n > static_cast<size_t>(kMaxName)) n = static_cast<size_t>(kMaxName);
    if (const void *nul = n ? std::memchr(name, '\0', n) : nullptr)
        n = static_cast<size_t>(static_cast<const char *>(nul) - name);
    return static_cast<uint32_t>(n);
}

int32_t takeId(int32_t &counter) {
    int32_t id = counter;
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    return id;
}

// Releases whatever part of a definition exists, in the teardown's order.
void releaseDefinition(FffContext *c, Definition *d) {
    hostRelease(c, d->name);
    hostRelease(c, d->value);
    if (FffStyleRegistration *reg = d->registration) {
        hostRelease(c, reg->names);
        hostRelease(c, reg->block);
        hostRelease(c, reg);
    }
    hostRelease(c, d);
}

// The record handed to the host with notifyDefinition. Every byte not named is 0,
// padding included (on 64-bit builds the layouts are wider than the wire format).
bool registerDefinition(FffContext *c, Definition *d, int32_t nameBytes) {
    auto *reg = static_cast<FffStyleRegistration *>(hostAllocate(c, sizeof(FffStyleRegistration)));
    if (!reg) return false;
    std::memset(reg, 0, sizeof *reg);
    d->registration = reg;
    auto *pair = static_cast<FffNamePair *>(hostAllocate(c, sizeof(FffNamePair)));
    if (!pair) return false;
    std::memset(pair, 0, sizeof *pair);
    pair->name = d->name;
    pair->length = nameBytes;
    reg->names = pair;
    auto *block = static_cast<FffNameBlock *>(hostAllocate(c, sizeof(FffNameBlock)));
    if (!block) return false;
    std::memset(block, 0, sizeof *block);
    block->name = d->name;
    block->length = static_cast<int32_t>(std::strlen(d->name));
    reg->block = block;
    reg->type = d->type;
    reg->seven = 7;
    return true;
}

// A later reading of a part's text meets its definitions again: one whose name and
// value equal those of the newest definition of its name in the part's table is
// that definition. Values compare as the strings they are expanded as.
bool sameAsNewest(const NameTable &table, const DefinitionName &name) {
    const Definition *old = tableFind(table, name.text, static_cast<uint32_t>(std::strlen(name.text)));
    if (!old) return false;
    if (name.restLength <= 0) return old->value == nullptr;
    if (!old->value) return false;
    size_t n = 0;
    while (n < static_cast<size_t>(name.restLength) && name.rest[n] != '\0') ++n;
    return std::strlen(old->value) == n && std::memcmp(old->value, name.rest, n) == 0;
}

}  // namespace

// Summary mode stores nothing: the summary scan only gathers document information.
void handlePA(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return;
    createDefinition(c, c->defs.paraDefs, kDefPara, argument, length);
}

void handlePD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return;
    createDefinition(c, c->defs.charDefs, kDefChar, argument, length);
}

void handleOD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return;
    createDefinition(c, c->defs.objectDefs, kDefObject, argument, length);
}

namespace {

// The kept bytes of the name and the cursor at what follows it.
NameSpan keptName(ArgCursor &cur) {
    cur.skip('"');
    // Bytes beyond the 127th are passed over, so that the value still starts after
    // the comma that ends the whole name. The closing quote is looked for among the
    // bytes kept.
    NameSpan name = cur.field();
    if (name.length > kMaxName) name.length = kMaxName;
    return withoutClosingQuote(name);
}

}  // namespace

void parseDefinitionName(DefinitionName &out, const char *argument, int32_t length) {
    ArgCursor cur(argument, length);
    const NameSpan name = keptName(cur);
    if (name.length > 0) std::memcpy(out.text, name.text, static_cast<size_t>(name.length));
    out.text[name.length] = '\0';
    out.length = name.length;
    cur.skip(',');  // the comma between name and value belongs to neither
    out.rest = cur.p;
    out.restLength = cur.left;
}

NameSpan definitionNameSpan(const char *argument, int32_t length) {
    ArgCursor cur(argument, length);
    const NameSpan name = keptName(cur);
    return {name.text, static_cast<int32_t>(lookupLength(name.text, name.length))};
}

namespace {

// The host blocks of a definition whose value (copied already, or null) parses into
// steps codes; null when the host refused one (all released, value too).
Definition *allocateDefinition(FffContext *c, int32_t type, const DefinitionName &name, char *value,
                               uint32_t steps, bool registered) {
    // The caller keeps steps within what a host block and the byte count can hold.
    const auto blockBytes =
        static_cast<uint32_t>(sizeof(Definition) + uint64_t{steps} * sizeof(DefinitionStep));
    auto *d = static_cast<Definition *>(hostAllocate(c, blockBytes));
    if (!d) {
        hostRelease(c, value);
        return nullptr;
    }
    std::memset(d, 0, sizeof *d);
    d->type = type;
    d->value = value;
    d->name = hostCopy(c, name.text, static_cast<uint32_t>(name.length));
    bool ok = d->name != nullptr;
    if (ok && registered) ok = registerDefinition(c, d, name.length);
    if (!ok) {
        releaseDefinition(c, d);
        return nullptr;
    }
    d->nameLength = static_cast<uint16_t>(std::strlen(d->name));
    if (value && steps > 0) {
        const CompiledSteps compiled = compileSteps(value, reinterpret_cast<DefinitionStep *>(d + 1));
        d->stepCount = compiled.count;
        if (compiled.formatOnly && compiled.cost <= UINT32_MAX) {
            d->quickCost = static_cast<uint32_t>(compiled.cost);
            d->change = charChangeOf(value, definitionSteps(d), d->stepCount);
        }
    }
    d->walked = value && steps == 0;
    return d;
}

}  // namespace

bool createDefinition(FffContext *c, NameTable &table, int32_t type, const char *argument, int32_t length) {
    if (!argument) return true;
    // Definitions met in a header or footer stream go to its part's tables
    // (destinations, which its links share with the main text, aside). A stream of
    // neither part stores nothing (it reads no text).
    PartDefinitions *part = nullptr;
    NameTable *target = &table;
    if (c->parts.streamOpen && type != kDefDest) {
        part = c->defs.streamDefs;
        if (!part) return true;
        target = type == kDefPara ? &part->paraDefs : type == kDefChar ? &part->charDefs : &part->objectDefs;
    }
    DefinitionName name;
    parseDefinitionName(name, argument, length);
    const int32_t nameBytes = name.length;
    if (part && sameAsNewest(*target, name)) return true;
    const bool registered = (type == kDefPara || type == kDefChar) && c->styleRefs;
    // The value is parsed into its steps on its own copy, where a NUL byte ends it as
    // it ends the walk.
    char *value = nullptr;
    uint32_t steps = 0;
    if (name.restLength > 0) {
        value = hostCopy(c, name.rest, static_cast<uint32_t>(name.restLength));
        if (!value) return false;
        steps = compileSteps(value, nullptr).count;
    }
    uint64_t bytes =
        sizeof(Definition) + static_cast<uint64_t>(nameBytes) + 1 +
        (name.restLength > 0 ? static_cast<uint64_t>(name.restLength) + 1 : 0) +
        (registered ? sizeof(FffStyleRegistration) + sizeof(FffNamePair) + sizeof(FffNameBlock) : 0);
    // A value of hundreds of megabytes (from a definition file) would need more steps
    // than one block holds: it keeps none and is walked when applied.
    const uint64_t stepBytes = uint64_t{steps} * sizeof(DefinitionStep);
    if (bytes + stepBytes > UINT32_MAX)
        steps = 0;
    else
        bytes += stepBytes;
    // The store bound (reader/budget.h): past it a definition is refused like memory.
    // A part's definitions have the same bound, of their own.
    uint64_t &held = part ? c->defs.partBytes : c->text.budget.storedBytes;
    if (held + bytes > storeAllowed(c->text.budget)) {
        hostRelease(c, value);
        return false;
    }
    Definition *d = allocateDefinition(c, type, name, value, steps, registered);
    if (!d) return false;
    // The table's first slots come before the host is told or a counter moves, so a
    // refusal leaves nothing behind.
    const Definition *shadowedBefore = target->shadowed;
    if (!tableInsert(c, *target, d)) {
        releaseDefinition(c, d);
        return false;
    }
    if (target->shadowed != shadowedBefore) c->defs.hidden = true;
    d->bytes = static_cast<uint32_t>(bytes);
    held += bytes;
    if (c->expand.expandDepth == 0) releaseHidden(c);

    if (d->registration) d->id = notifyHost(c, FFF_NOTIFY_DEFINITION, d->registration);
    if (d->id == 0) {
        switch (type) {
            case kDefPara:
                d->id = takeId(part ? part->nextParaDefId : c->defs.nextParaDefId);
                break;
            case kDefChar:
                d->id = takeId(part ? part->nextCharDefId : c->defs.nextCharDefId);
                break;
            case kDefObject:
                d->id = takeId(part ? part->nextObjectDefId : c->defs.nextObjectDefId);
                break;
            case kDefDest:
                takeId(c->links.lastDestId);
                d->id = c->links.lastDestId;
                break;
            default:
                break;
        }
    }
    return true;
}

Definition *findDefinition(const NameTable &table, const char *name) {
    if (!name) return nullptr;
    uint32_t n = 0;
    while (n < static_cast<uint32_t>(kMaxName) && name[n] != '\0') ++n;
    return tableFind(table, name, n);
}

Definition *findDefinitionN(const NameTable &table, const char *name, int32_t length) {
    if (!name) return tableFind(table, "", 0);
    // A name found last matches without the search for a NUL: a stored name holds none.
    const int32_t kept = length < 0 ? 0 : length > kMaxName ? kMaxName : length;
    if (Definition *d = tableRecent(table, name, static_cast<uint32_t>(kept))) return d;
    Definition *d = tableFind(table, name, lookupLength(name, length));
    // It becomes one of the names found last.
    if (d) {
        const RecentKey key = recentKey(d->name, d->nameLength);
        table.recent[recentSlot(key)] = RecentName{key, d};
    }
    return d;
}

namespace {

void releaseShadowed(FffContext *c, NameTable &table, uint64_t &held) {
    for (Definition *d = table.shadowed; d;) {
        Definition *next = d->next;
        held -= d->bytes;
        releaseDefinition(c, d);
        d = next;
    }
    table.shadowed = nullptr;
}

// Display mode: no id of a part's earlier text reached the host, so its definitions
// go. Style-reference mode: the host was told of them; they wait for the teardown.
void releasePartDefinition(FffContext *c, Definition *d) {
    c->defs.partBytes -= d->bytes;
    releaseDefinition(c, d);
}
void retirePartDefinition(FffContext *c, Definition *d) {
    d->next = c->defs.retired;
    c->defs.retired = d;
}

}  // namespace

void releaseHidden(FffContext *c) {
    if (c->styleRefs || !c->defs.hidden) return;
    c->defs.hidden = false;
    NameTable *tables[] = {&c->defs.charDefs, &c->defs.paraDefs, &c->defs.objectDefs, &c->defs.destDefs};
    for (NameTable *table : tables) releaseShadowed(c, *table, c->text.budget.storedBytes);
    for (PartDefinitions &part : c->defs.parts) {
        releaseShadowed(c, part.charDefs, c->defs.partBytes);
        releaseShadowed(c, part.paraDefs, c->defs.partBytes);
        releaseShadowed(c, part.objectDefs, c->defs.partBytes);
    }
}

Definition *searchVisible(const FffContext *c, int32_t type, const char *name, int32_t length) {
    const DefinitionTables &defs = c->defs;
    const PartDefinitions *part = c->parts.streamOpen ? defs.streamDefs : nullptr;
    const NameTable &main = type == kDefPara   ? defs.paraDefs
                            : type == kDefChar ? defs.charDefs
                                               : defs.objectDefs;
    if (part) {
        const NameTable &own = type == kDefPara   ? part->paraDefs
                               : type == kDefChar ? part->charDefs
                                                  : part->objectDefs;
        if (Definition *d = findDefinitionN(own, name, length)) return d;
    }
    return findDefinitionN(main, name, length);
}

void openPartDefinitions(FffContext *c, int32_t which, uint32_t start) {
    PartDefinitions &part = c->defs.parts[which == 0 ? 0 : 1];
    if (part.started && part.start != start) {
        void (*away)(FffContext *, Definition *) =
            c->styleRefs ? retirePartDefinition : releasePartDefinition;
        tableClear(c, part.charDefs, away);
        tableClear(c, part.paraDefs, away);
        tableClear(c, part.objectDefs, away);
        part.started = false;
    }
    if (!part.started) {
        // Ids the host leaves to the reader go on from the main text's counters as
        // they stand, without moving them.
        part.nextParaDefId = c->defs.nextParaDefId;
        part.nextCharDefId = c->defs.nextCharDefId;
        part.nextObjectDefId = c->defs.nextObjectDefId;
        part.start = start;
        part.started = true;
    }
    c->defs.streamDefs = &part;
}

void closePartDefinitions(FffContext *c) { c->defs.streamDefs = nullptr; }

void freeDefinitions(FffContext *c) {
    // Character definitions first, then paragraph, object and destination ones; then
    // those of the header and footer texts and the retired ones.
    NameTable *tables[] = {&c->defs.charDefs, &c->defs.paraDefs, &c->defs.objectDefs, &c->defs.destDefs};
    for (NameTable *table : tables) tableClear(c, *table, releaseDefinition);
    for (PartDefinitions &part : c->defs.parts) {
        tableClear(c, part.charDefs, releaseDefinition);
        tableClear(c, part.paraDefs, releaseDefinition);
        tableClear(c, part.objectDefs, releaseDefinition);
    }
    for (Definition *d = c->defs.retired; d;) {
        Definition *next = d->next;
        releaseDefinition(c, d);
        d = next;
    }
    c->defs.retired = nullptr;
    c->defs.streamDefs = nullptr;
    c->defs.partBytes = 0;
}

}  // namespace fff
