// Links and hotspots: jump links (JL) to destinations (JD), object (OL), popup (PW),
// program (PL) and query (QL) links, EL, the destination list behind fffGetURL, and
// fffHotspotHit.
//
// Choices: docs/choices.md, Links, headers and footers, information.
#include "links/links.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "module/module.h"
#include "reader/host.h"
#include "scan/modes.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/expand.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// A destination is a definition of type 4 in destDefs whose id numbers it in every
// link record. destList maps an id to its destination, for fffGetURL in constant
// time; it grows through reallocate into a temporary, so when the host refuses, the
// old block and its capacity stay as they were (destMissed records the miss).
constexpr int32_t kDestListFirst = 5;

using Span = NameSpan;

// ---- The destination cache ------------------------------------------------------------
//
// Link targets are written in the document, so every JL looks its name up. In front
// of the table's keyed hash a direct-mapped array holds the id of the destination
// found last in each slot of a cheaper hash of the name's first and last bytes; the
// destination list turns the id into the destination, whose name is compared. The
// slots go in pairs (a slot and the one its lowest bit flipped names): a lookup looks
// at its own slot, then at the other of the pair, so two names that share a slot
// both stay cached instead of pushing each other out at every use. A name that
// finds both taken by others goes to the table, whose chains the keyed hash keeps
// short, and takes its own slot, its former holder the other one. About
// eight slots per destination, kCacheFirstSlots to kCacheMaxSlots (4 bytes each); a
// bigger array replaces the old one (released first, so the two are never held at
// once) and is filled from the destination list. Only a destination the list holds
// has its id in a slot; list entries are never cleared or replaced by another
// destination (destinations live until the teardown, a name has one: JL and JD
// look before they create).
constexpr uint32_t kCacheFirstSlots = 64;
constexpr uint32_t kCacheMaxSlots = 1u << 14;
constexpr uint32_t kSlotsPerDestination = 8;

using Word = uintptr_t;
constexpr uint32_t kWordBytes = sizeof(Word);

Word loadWord(const char *p) {
    Word w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

uint32_t load32(const char *p) {
    uint32_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Two words that hold every byte of a name of up to two words (its first and its last
// word, overlapping when shorter; below four bytes its first, middle and last byte):
// for names of one length up to that size, equal words mean equal names.
struct NameWords {
    Word head;
    Word tail;
};

NameWords nameWords(const char *name, uint32_t n) {
    if (n >= kWordBytes) return {loadWord(name), loadWord(name + n - kWordBytes)};
    if (kWordBytes > 4 && n >= 4) return {load32(name), load32(name + n - 4)};
    if (n == 0) return {0, 0};
    const auto byte = [name](uint32_t i) { return static_cast<Word>(static_cast<unsigned char>(name[i])); };
    return {byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, 0};
}

[[gnu::always_inline]] inline bool sameName(const Definition *d, const char *name, uint32_t n, NameWords w) {
    if (d->nameLength != n) return false;
    if (n > 2 * kWordBytes) return std::memcmp(d->name, name, n) == 0;
    const NameWords stored = nameWords(d->name, n);
    return stored.head == w.head && stored.tail == w.tail;
}

// Multiplicative hashing: the slot is the top bits of the last product, which depend
// on every bit multiplied; the words between a long name's first and last word go in
// before the last. Not keyed: names made to share a slot cost a miss each and nothing
// more, and a document finds the same slots in every run.
uint32_t cacheSlot(const LinkState &l, const char *name, uint32_t n, NameWords w) {
    constexpr int kHalf = static_cast<int>(kWordBytes) * 4 - 1;
    constexpr Word kFirst = kWordBytes >= 8 ? static_cast<Word>(0x9E3779B97F4A7C15ull) : Word{0x9E3779B1u};
    constexpr Word kLast = kWordBytes >= 8 ? static_cast<Word>(0xC2B2AE3D27D4EB4Full) : Word{0x85EBCA77u};
    Word x = w.head * kFirst;
    for (uint32_t i = kWordBytes; i + kWordBytes < n; i += kWordBytes) {
        x ^= x >> kHalf;
        x = (x ^ loadWord(name + i)) * kFirst;
    }
    x ^= x >> kHalf;
    x = (x ^ w.tail ^ n) * kLast;
    return static_cast<uint32_t>(x >> l.destCacheShift);
}

void cacheDestination(LinkState &l, const Definition *d) {
    const int32_t id = d->id;
    if (id < 1 || id > l.destCapacity || l.destList[id - 1] != d) return;
    const NameWords w = nameWords(d->name, d->nameLength);
    const uint32_t slot = cacheSlot(l, d->name, d->nameLength, w);
    int32_t &own = l.destCache[slot];
    int32_t &other = l.destCache[slot ^ 1];
    if (own == 0 || own == id) {
        own = id;
    } else if (other == 0 || other == id) {
        other = id;
    } else {
        other = own;
        own = id;
    }
}

// The listed destination of a name in the slot pair of slot, or null.
[[gnu::always_inline]] inline Definition *cachedAt(const LinkState &l, uint32_t slot, const char *name,
                                                   uint32_t n, NameWords w) {
    int32_t id = l.destCache[slot];
    Definition *d = id != 0 ? l.destList[id - 1] : nullptr;
    if (d && sameName(d, name, n, w)) return d;
    id = l.destCache[slot ^ 1];
    d = id != 0 ? l.destList[id - 1] : nullptr;
    return d && sameName(d, name, n, w) ? d : nullptr;
}

// Makes the cache about kSlotsPerDestination slots a destination. When the host
// refuses, there is none from then on (lookups would ask again at every link), which
// only costs lookups.
void sizeCache(FffContext *c) {
    LinkState &l = c->links;
    const NameTable &t = c->defs.destDefs;
    uint32_t slots = kCacheFirstSlots;
    while (slots < kCacheMaxSlots && slots < uint64_t{t.count} * kSlotsPerDestination) slots *= 2;
    if (slots <= l.destCacheSlots || l.destCacheRefused) return;
    hostRelease(c, l.destCache);
    l.destCache = static_cast<int32_t *>(hostAllocate(c, slots * static_cast<uint32_t>(sizeof(int32_t))));
    if (!l.destCache) {
        l.destCacheSlots = 0;
        l.destCacheRefused = true;
        return;
    }
    for (uint32_t i = 0; i < slots; ++i) l.destCache[i] = 0;
    l.destCacheSlots = slots;
    l.destCacheShift = static_cast<uint8_t>(kWordBytes * 8 - static_cast<uint32_t>(std::countr_zero(slots)));
    for (int32_t i = 0; i < l.destCapacity; ++i)
        if (l.destList[i]) cacheDestination(l, l.destList[i]);
}

// Null when the host refused memory. name as written (before the name rule), key
// the name it stores.
Definition *createDestination(FffContext *c, Span name, Span key) {
    const char *bytes = name.length > 0 ? name.text : "";
    if (!createDefinition(c, c->defs.destDefs, kDefDest, bytes, name.length)) return nullptr;
    Definition *d = tableFind(c->defs.destDefs, key.text, static_cast<uint32_t>(key.length));
    return d;
}

// The bytes of a word that are a NUL or a comma, as the top bit of each: the lowest
// such bit is exact (above a flagged byte the subtraction's borrow can flag more).
Word stopBytes(Word v) {
    constexpr Word ones = ~Word{0} / 0xFF;
    constexpr Word commas = ones * static_cast<unsigned char>(',');
    const Word x = v ^ commas;
    return (((v - ones) & ~v) | ((x - ones) & ~x)) & (ones << 7);
}

// The first comma from p on, or end; nul becomes the first NUL byte before it, when
// there is one and nul was null. The bytes from base to p may be read (no comma or
// NUL among them). Where the machine is little-endian a word at a time: the lowest
// flagged byte is the first stop, and the last bytes are read by one word ending at
// end, the bytes before p shifted out.
inline const char *fieldEnd(const char *base, const char *p, const char *end, const char *&nul) {
    if constexpr (std::endian::native == std::endian::little) {
        const char *hit = nullptr;
        while (end - p >= static_cast<ptrdiff_t>(kWordBytes)) {
            const Word stops = stopBytes(loadWord(p));
            if (stops != 0) {
                hit = p + std::countr_zero(stops) / 8;
                break;
            }
            p += kWordBytes;
        }
        if (!hit && p != end && end - base >= static_cast<ptrdiff_t>(kWordBytes)) {
            const auto before = static_cast<uint32_t>(kWordBytes - static_cast<size_t>(end - p));
            const Word stops = stopBytes(loadWord(end - kWordBytes)) >> (before * 8);
            if (stops == 0) return end;
            hit = p + std::countr_zero(stops) / 8;
        }
        if (hit) {
            if (*hit == ',') return hit;
            if (!nul) nul = hit;
            p = hit + 1;
        }
    }
    for (; p != end; ++p) {
        if (*p == ',') return p;
        if (*p == '\0' && !nul) nul = p;
    }
    return end;
}

// What the table stores for a name written as a field's bytes (no comma among them):
// past an opening quote, at most kMaxName bytes, less a closing quote, up to the
// first NUL, which is nul when not null.
Span storedName(Span field, const char *nul) {
    Span key = field;
    if (key.length > 0 && key.text[0] == '"') {
        ++key.text;
        --key.length;
    }
    if (key.length > kMaxName) key.length = kMaxName;
    key = withoutClosingQuote(key);
    if (nul && nul < key.text + key.length) key.length = static_cast<int32_t>(nul - key.text);
    return key;
}

// definitionNameSpan of the name: the stored name of its bytes up to a comma. The
// bytes from base to the name may be read and hold no comma or NUL.
Span destinationKey(const char *base, Span name) {
    const char *end = name.text + (name.length > 0 ? name.length : 0);
    const char *nul = nullptr;
    const char *stop = fieldEnd(base, name.text, end, nul);
    return storedName({name.text, static_cast<int32_t>(stop - name.text)}, nul);
}

// How a destination was found: in the cache (so the list holds it already), in the
// table, or made.
enum class Found : uint8_t { kListed, kInTable, kCreated };
struct FoundDestination {
    Definition *d;  // null: the host refused memory
    Found how;
};

// Past a miss of the cache: the table, then a new destination. The cache comes with
// the first name found in the table without it, a name used again: a document that
// names each destination once (or has none) goes without it.
[[gnu::noinline]] FoundDestination findInTableOrCreate(FffContext *c, Span name, Span key) {
    const auto n = static_cast<uint32_t>(key.length);
    const NameTable &t = c->defs.destDefs;
    LinkState &l = c->links;
    Definition *d = tableFind(t, key.text, n);
    if (!d) return {createDestination(c, name, key), Found::kCreated};
    if (l.destCache)
        cacheDestination(l, d);
    else
        sizeCache(c);
    return {d, Found::kInTable};
}

// The newest destination of the name the table stores for key (the name rule
// applied: definitionNameSpan), created when there is none; name is as written.
[[gnu::always_inline]] inline FoundDestination findOrCreateDestination(FffContext *c, Span name, Span key) {
    const LinkState &l = c->links;
    if (l.destCache) {
        const auto n = static_cast<uint32_t>(key.length);
        const NameWords w = nameWords(key.text, n);
        // A cached id is one the list holds.
        Definition *d = cachedAt(l, cacheSlot(l, key.text, n, w), key.text, n, w);
        if (d) return {d, Found::kListed};
    }
    return findInTableOrCreate(c, name, key);
}

// Makes destList hold entry id - 1 and records the destination there.
[[gnu::noinline]] bool recordDestinationInList(FffContext *c, Definition *d) {
    // Ids are positive until the counter wraps after 2^31 destinations.
    if (d->id < 1) return true;
    while (c->links.destCapacity < d->id) {
        const int64_t have = c->links.destCapacity;
        int64_t entries = have == 0 ? kDestListFirst : have * 2;
        if (entries > INT32_MAX) entries = INT32_MAX;
        const uint64_t bytes = static_cast<uint64_t>(entries) * kDefinitionPointerBytes;
        Definition **grown = nullptr;
        if (bytes <= UINT32_MAX)
            grown = static_cast<Definition **>(
                hostReallocate(c, c->links.destList, static_cast<uint32_t>(bytes)));
        if (!grown) {
            c->links.destMissed = true;
            return false;
        }
        for (int64_t i = have; i < entries; ++i) grown[i] = nullptr;
        c->links.destList = grown;
        c->links.destCapacity = static_cast<int32_t>(entries);
    }
    c->links.destList[d->id - 1] = d;
    return true;
}

// A destination found again is in the list already unless the host refused its place.
void recordDestination(FffContext *c, Definition *d) {
    const int32_t id = d->id;
    if (id >= 1 && id <= c->links.destCapacity) {
        c->links.destList[id - 1] = d;
        return;
    }
    recordDestinationInList(c, d);
}

// A destination created: recorded in the list, then in the cache (grown for it)
// once there is one.
void recordNewDestination(FffContext *c, Definition *d) {
    recordDestination(c, d);
    if (!c->links.destCache) return;
    sizeCache(c);
    if (c->links.destCache) cacheDestination(c->links, d);
}

// The list and the cache after a lookup: a destination the cache gave is listed.
void noteDestination(FffContext *c, FoundDestination found) {
    if (!found.d || found.how == Found::kListed) return;
    if (found.how == Found::kCreated)
        recordNewDestination(c, found.d);
    else
        recordDestination(c, found.d);
}

// The walk of every destination, for when destList could not take one.
const Definition *findById(const NameTable &table, int32_t id) {
    for (uint32_t i = 0; i < table.capacity; ++i)
        for (const Definition *d = table.slots[i]; d; d = d->next)
            if (d->id == id) return d;
    return nullptr;
}

// The style part of OL, PW and QL: up to the first comma, quotes included.
Span firstField(const char *argument, int32_t length) { return ArgCursor(argument, length).field(); }

void styleLink(FffContext *c, bool &flag, const char *argument, int32_t length, bool popup) {
    if (flag) {
        // Any tag of the kind ends an open link of it; only a closing one restores.
        flag = 0;
        handleCS(c, nullptr, 0);
        return;
    }
    flag = 1;
    if (!argument) return;
    if (popup) startPopupSkip(c);
    const Span style = firstField(argument, length);
    handleCS(c, style.text, style.length);
}

// JL's argument: the style, then the destination, each past an opening and less a
// closing quote, up to a comma (ArgCursor::quotedField); key is the destination's
// name as the table stores it (definitionNameSpan), found in the same pass.
struct JumpTarget {
    Span style;
    Span dest;
    Span key;
};

JumpTarget jumpTarget(const char *argument, int32_t length) {
    const char *p = argument;
    const char *end = argument + (length > 0 ? length : 0);
    if (p != end && *p == '"') ++p;
    const char *unused = nullptr;
    // Most links name no style.
    const char *comma = p != end && *p == ',' ? p : fieldEnd(argument, p, end, unused);
    JumpTarget t{withoutClosingQuote({p, static_cast<int32_t>(comma - p)}), {end, 0}, {end, 0}};
    if (comma == end) return t;
    const char *field = comma + 1;
    p = field;
    if (p != end && *p == '"') ++p;
    const char *nul = nullptr;
    const char *stop = fieldEnd(field, p, end, nul);
    t.dest = withoutClosingQuote({p, static_cast<int32_t>(stop - p)});
    t.key = storedName(t.dest, nul);
    return t;
}

// A name of 4 to 2 * kWordBytes bytes with no quote at either end, from name to end:
// when a listed destination has exactly those bytes for its name, the name rule
// leaves them as they are (a stored name holds no comma and no NUL, which the rule
// ends a name at), so the key is the name itself. The two words that hold them
// (nameWords) give the slot and the comparison, one read of the name. False for any
// other name, which the field rules take.
[[gnu::always_inline]] inline bool plainName(const char *name, const char *end, Span &key, NameWords &w) {
    const auto n = static_cast<uint32_t>(end - name);
    if (n < 4 || n > 2 * kWordBytes || name[0] == '"' || end[-1] == '"') return false;
    if (n >= kWordBytes)
        w = {loadWord(name), loadWord(end - kWordBytes)};
    else
        w = {load32(name), load32(end - 4)};
    key = {name, static_cast<int32_t>(n)};
    return true;
}

// The usual link names no style and a plain name (past an opening and less a closing
// quote) for its destination: when a listed destination has that name, the field
// runs to the argument's end (its name holds no comma) and it is the link's target.
[[gnu::always_inline]] inline bool plainTarget(const char *argument, int32_t length, Span &key,
                                               NameWords &w) {
    if (length < 5 || argument[0] != ',') return false;
    const char *name = argument + (argument[1] == '"' ? 2 : 1);
    const char *end = argument + length;
    if (end[-1] == '"') --end;
    return plainName(name, end, key, w);
}

// The cache's destination of a name, or null.
[[gnu::always_inline]] inline Definition *listedByCache(const LinkState &l, Span key, NameWords w) {
    if (!l.destCache) return nullptr;
    const auto n = static_cast<uint32_t>(key.length);
    return cachedAt(l, cacheSlot(l, key.text, n, w), key.text, n, w);
}

[[gnu::always_inline]] inline void startJumpLink(FffContext *c, FoundDestination found) {
    const int32_t id = found.d ? found.d->id : 0;
    noteDestination(c, found);
    if (c->text.format.formatPrimed) {
        writeLinkStart(c, id);
    } else {
        c->text.links.pendingLinkId = id;
    }
    c->text.links.inJumpLink = true;
}

[[gnu::noinline]] void openJumpLinkByFields(FffContext *c, const char *argument, int32_t length) {
    const JumpTarget target = jumpTarget(argument, length);
    // An empty style part still opens a style, so the link's end restores.
    handleCS(c, target.style.text, target.style.length);
    startJumpLink(c, findOrCreateDestination(c, target.dest, target.key));
}

// Out of handleJL so that the link's end, which needs few registers, saves none of
// the ones the opening's lookup takes.
[[gnu::noinline]] void openJumpLink(FffContext *c, const char *argument, int32_t length) {
    Span key{};
    NameWords w{};
    Definition *d = nullptr;
    if (plainTarget(argument, length, key, w)) d = listedByCache(c->links, key, w);
    if (!d) return openJumpLinkByFields(c, argument, length);
    // A listed destination keeps its name and its place whatever the style's codes
    // do, so the lookup may come before them. No style part still opens a style, so
    // that the link's end restores.
    openUnnamedCharStyle(c);
    startJumpLink(c, {d, Found::kListed});
}

}  // namespace

void clearLinks(FffContext *c) { c->text.links = LinkFlow{}; }

void linkStartSent(FffContext *c) { c->text.links.pendingLinkId = 0; }
void destinationSent(FffContext *c) { c->text.links.pendingDestId = 0; }

void startLinks(FffContext *c, bool displayMode) {
    if (!displayMode) return;
    c->links.linkColour = 0x990000;
    c->links.hotspotCursor = loadHotspotCursor();
}

void freeLinks(FffContext *c) {
    hostRelease(c, c->links.destList);
    c->links.destList = nullptr;
    hostRelease(c, c->links.destCache);
    c->links.destCache = nullptr;
    c->links.destCacheSlots = 0;
}

bool linkOpen(const FffContext *c, LinkKind kind) {
    const LinkFlow &l = c->text.links;
    switch (kind) {
        case kJumpLink:
            return l.inJumpLink != 0;
        case kObjectLink:
            return l.inObjectLink != 0;
        case kPopupLink:
            return l.inPopupLink != 0;
        case kProgramLink:
            return l.inProgramLink != 0;
        case kQueryLink:
            return l.inQueryLink != 0;
    }
    return false;
}

bool linkOpen(const FffContext *c) {
    for (int32_t k = kJumpLink; k <= kQueryLink; ++k)
        if (linkOpen(c, static_cast<LinkKind>(k))) return true;
    return false;
}

// Links of the other kinds end with the paragraph without records.
void endLinksWithParagraph(FffContext *c) {
    if (c->text.links.inJumpLink) {
        writeLinkEnd(c);
        c->text.links.inJumpLink = false;
    }
    c->text.links.inObjectLink = false;
    c->text.links.inPopupLink = false;
    c->text.links.inProgramLink = false;
    c->text.links.inQueryLink = false;
}

void handleJD(FffContext *c, const char *argument, int32_t length) {
    if (!argument) return;
    Span name = quotedName(argument, length);
    if (name.length > 0 && name.text[name.length - 1] == ',') --name.length;
    // Before the name at most its opening quote.
    Span key{};
    NameWords w{};
    Definition *listed = nullptr;
    if (plainName(name.text, name.text + name.length, key, w)) listed = listedByCache(c->links, key, w);
    const FoundDestination found = listed ? FoundDestination{listed, Found::kListed}
                                          : findOrCreateDestination(c, name, destinationKey(argument, name));
    Definition *d = found.d;
    if (!d) return;
    // Before the first flush a destination waits for the formatting records, also one
    // a link or a header stream named first: where it lands never depends on that.
    if (!c->text.links.inJumpLink && c->text.format.formatPrimed) {
        writeDestination(c, d->id);
        c->text.links.pendingDestId = 0;
    } else {
        c->text.links.pendingDestId = d->id;
    }
    noteDestination(c, found);
}

void handleJL(FffContext *c, const char *argument, int32_t length) {
    if (c->text.links.inJumpLink && c->scan.closingTag) {
        c->text.links.inJumpLink = false;
        if (c->text.links.pendingLinkId != 0) {
            // The start still waits for the first flush, so nothing was written since:
            // the link holds no text and is dropped whole, rather than ending before
            // it starts. A destination inside it waits for the flush as well.
            c->text.links.pendingLinkId = 0;
        } else {
            writeLinkEnd(c);
            if (c->text.links.pendingDestId != 0) {
                writeDestination(c, c->text.links.pendingDestId);
                c->text.links.pendingDestId = 0;
            }
        }
        return endCharStyleAtItsTag(c);
    }
    if (!argument) {
        c->text.links.inJumpLink = true;
        return;
    }
    openJumpLink(c, argument, length);
}

void handleOL(FffContext *c, const char *argument, int32_t length) {
    styleLink(c, c->text.links.inObjectLink, argument, length, false);
}

// The popup's text is dropped up to the next LT tag; the text after it is written in
// the link's style.
void handlePW(FffContext *c, const char *argument, int32_t length) {
    styleLink(c, c->text.links.inPopupLink, argument, length, true);
}

void handleQL(FffContext *c, const char *argument, int32_t length) {
    if (c->text.links.inQueryLink && c->scan.closingTag) {
        c->text.links.inQueryLink = false;
        return handleCS(c, nullptr, 0);
    }
    c->text.links.inQueryLink = true;
    if (!argument) return;
    const Span style = firstField(argument, length);
    return handleCS(c, style.text, style.length);
}

void handlePL(FffContext *c, const char *, int32_t) {
    c->text.links.inProgramLink = !c->text.links.inProgramLink;
}

// Ends one link, looking at jump links first.
void handleEL(FffContext *c, const char *, int32_t) {
    handleAsClosingTag(c);
    if (c->text.links.inJumpLink) return handleJL(c, nullptr, 0);
    if (c->text.links.inObjectLink) return handleOL(c, nullptr, 0);
    if (c->text.links.inPopupLink) return handlePW(c, nullptr, 0);
    if (c->text.links.inProgramLink) return handlePL(c, nullptr, 0);
    if (c->text.links.inQueryLink) return handleQL(c, nullptr, 0);
}

int32_t hotspotHit(FffContext *c, int32_t hotspot) {
    // notify's argument slot carries the host's hotspot value itself, not an address.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    notifyHost(c, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(hotspot)));
    return 0;
}

// textOut must hold 128 bytes: a name of at most 127 bytes and its NUL.
void getURL(FffContext *c, int32_t destId, char *textOut) {
    if (destId < 1) return;
    const Definition *d = nullptr;
    if (c->links.destList && destId <= c->links.destCapacity) d = c->links.destList[destId - 1];
    if (!d && c->links.destMissed) d = findById(c->defs.destDefs, destId);
    if (!d) return;
    size_t n = 0;
    while (n < static_cast<size_t>(kMaxName) && d->name[n] != '\0') ++n;
    std::memcpy(textOut, d->name, n);
    textOut[n] = '\0';
}

}  // namespace fff
