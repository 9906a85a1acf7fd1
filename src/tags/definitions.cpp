// Named definitions: paragraph (PA, LE), character (PD, ST, FE), object (OD) and
// destination (JD, JL) definitions in four tables by name (tags/name_table.h), where
// the newest definition of a name hides the older ones.
//
// Choices of this reader (docs/choices.md lists them all):
// - Blocks obtained for a definition whose creation then fails are released again at
//   once; the definition never reaches a table, no counter moves, the host is not told.
// - Ids the reader hands out come from counters that wrap around in 32 bits instead of
//   overflowing (a document would need 2^31 definitions of one kind to get there).
// - Paragraph-definition ids are unique: the paragraph end leaves nextParaDefId alone
//   (format/para_tags.cpp), so the reader never numbers two paragraph definitions
//   alike and never hands out -1, which for paraStyleId means "no style".
// - A header or footer stream stores no paragraph, character or object definition
//   (links/parts.cpp): it uses what the main text stored.
#include "tags/definitions.h"

#include <cstring>

#include "reader/host.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// A name cut to kMaxName bytes and NUL-terminated. A NUL byte inside the source ends
// the name as a string; the byte count taken still includes it.
struct CutName {
    char text[kMaxName + 1];
};

void cutName(CutName &out, const char *name, int32_t length) {
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (n > static_cast<size_t>(kMaxName)) n = static_cast<size_t>(kMaxName);
    std::memcpy(out.text, name, n);
    out.text[n] = '\0';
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

}  // namespace

// Summary mode stores nothing: the summary scan only gathers document information.
int32_t handlePA(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return 1;
    return createDefinition(c, c->defs.paraDefs, kDefPara, argument, length);
}

int32_t handlePD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return 1;
    return createDefinition(c, c->defs.charDefs, kDefChar, argument, length);
}

int32_t handleOD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || c->info.summaryScan) return 1;
    return createDefinition(c, c->defs.objectDefs, kDefObject, argument, length);
}

void parseDefinitionName(DefinitionName &out, const char *argument, int32_t length) {
    ArgCursor cur(argument, length);
    cur.skip('"');
    // Bytes beyond the 127th are passed over, so that the value still starts after
    // the comma that ends the whole name. The closing quote is looked for among the
    // bytes kept.
    NameSpan name = cur.field();
    if (name.length > kMaxName) name.length = kMaxName;
    name = withoutClosingQuote(name);
    if (name.length > 0) std::memcpy(out.text, name.text, static_cast<size_t>(name.length));
    out.text[name.length] = '\0';
    out.length = name.length;
    cur.skip(',');  // the comma between name and value belongs to neither
    out.rest = cur.p;
    out.restLength = cur.left;
}

int32_t createDefinition(FffContext *c, NameTable &table, int32_t type, const char *argument,
                         int32_t length) {
    if (!argument) return 1;
    // A header or footer stream stores no definition of its own (destinations, which
    // its links share with the main text, aside): the main text stores them when it
    // reaches them, so its ids, registrations and lookups never depend on whether or
    // when a host read a stream.
    if (c->parts.streamOpen && type != kDefDest) return 1;
    DefinitionName name;
    parseDefinitionName(name, argument, length);
    const int32_t nameBytes = name.length;
    const bool registered = (type == kDefPara || type == kDefChar) && c->styleRefs;
    const uint64_t bytes =
        sizeof(Definition) + static_cast<uint64_t>(nameBytes) + 1 +
        (name.restLength > 0 ? static_cast<uint64_t>(name.restLength) + 1 : 0) +
        (registered ? sizeof(FffStyleRegistration) + sizeof(FffNamePair) + sizeof(FffNameBlock) : 0);
    // The store bound (reader/budget.h): past it a definition is refused like memory.
    if (c->text.budget.storedBytes + bytes > storeAllowed(c->text.budget)) return 0;

    auto *d = static_cast<Definition *>(hostAllocate(c, sizeof(Definition)));
    if (!d) return 0;
    std::memset(d, 0, sizeof *d);
    d->type = type;
    d->name = hostCopy(c, name.text, static_cast<uint32_t>(nameBytes));
    bool ok = d->name != nullptr;
    if (ok && name.restLength > 0) {
        d->value = hostCopy(c, name.rest, static_cast<uint32_t>(name.restLength));
        ok = d->value != nullptr;
    }
    if (ok && registered) ok = registerDefinition(c, d, nameBytes);
    if (!ok) {
        releaseDefinition(c, d);
        return 0;
    }
    // The table's first slots come before the host is told or a counter moves, so a
    // refusal leaves nothing behind.
    if (!tableInsert(c, table, d)) {
        releaseDefinition(c, d);
        return 0;
    }
    d->bytes = static_cast<uint32_t>(bytes);
    c->text.budget.storedBytes += bytes;
    if (c->expand.expandDepth == 0) releaseHidden(c);

    if (d->registration) d->id = notifyHost(c, FFF_NOTIFY_DEFINITION, d->registration);
    if (d->id == 0) {
        switch (type) {
            case kDefPara:
                d->id = takeId(c->defs.nextParaDefId);
                break;
            case kDefChar:
                d->id = takeId(c->defs.nextCharDefId);
                break;
            case kDefObject:
                d->id = takeId(c->defs.nextObjectDefId);
                break;
            case kDefDest:
                takeId(c->links.lastDestId);
                d->id = c->links.lastDestId;
                break;
            default:
                break;
        }
    }
    return 1;
}

Definition *findDefinition(const NameTable &table, const char *name) {
    if (!name) return nullptr;
    uint32_t n = 0;
    while (n < static_cast<uint32_t>(kMaxName) && name[n] != '\0') ++n;
    return tableFind(table, name, n);
}

Definition *findDefinitionN(const NameTable &table, const char *name, int32_t length) {
    CutName cut;
    if (!name) length = 0;
    cutName(cut, name ? name : "", length);
    return findDefinition(table, cut.text);
}

void releaseHidden(FffContext *c) {
    if (c->styleRefs) return;
    NameTable *tables[] = {&c->defs.charDefs, &c->defs.paraDefs, &c->defs.objectDefs, &c->defs.destDefs};
    for (NameTable *table : tables) {
        for (Definition *d = table->shadowed; d;) {
            Definition *next = d->next;
            c->text.budget.storedBytes -= d->bytes;
            releaseDefinition(c, d);
            d = next;
        }
        table->shadowed = nullptr;
    }
}

void freeDefinitions(FffContext *c) {
    // Character definitions first, then paragraph, object and destination ones.
    NameTable *tables[] = {&c->defs.charDefs, &c->defs.paraDefs, &c->defs.objectDefs, &c->defs.destDefs};
    for (NameTable *table : tables) tableClear(c, *table, releaseDefinition);
}

}  // namespace fff
