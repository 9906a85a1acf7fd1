// The definition tables' hash: SipHash-1-3 keyed per table (HalfSipHash-1-3 on 32-bit
// builds), chains over a doubling slot array, one definition per name in the chains.
#include "tags/name_table.h"

#include <bit>
#include <cstring>
#include <ctime>

#include "reader/host.h"
#include "tags/definitions.h"

namespace fff {

namespace {

// Stores definitions under their names and finds them again. The first insert into a table
// allocates its slots and draws its key, so every hash kept in a definition comes from that one
// key. Finding and inserting hash the name, mask the hash to a slot and walk that slot's chain.
// Growth relinks definitions by their kept hash without reading the names again. A definition
// displaced by a newer one moves to the shadowed list, which is walked only when the table is
// cleared. The masks need every capacity, this first one included, to be a power of two.
constexpr uint32_t kFirstCapacity = 16;
// Slots never grow past this (2^24 chains of 4 or 8 bytes); more definitions than
// that only lengthen the chains.
constexpr uint32_t kMaxCapacity = 1u << 24;

// b must lie between 1 and 63: a shift by 64 bits is undefined.
constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

// The message words are little-endian whatever the machine: one load where it is.
uint64_t littleEndian64(const uint8_t *p) {
    // The copy also spares names any alignment: they may start at any address.
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t m = 0;
        std::memcpy(&m, p, sizeof m);
        return m;
    } else {
        uint64_t m = 0;
        for (int b = 0; b < 8; ++b) m |= static_cast<uint64_t>(p[b]) << (8 * b);
        return m;
    }
}

uint64_t sipHash13(uint64_t k0, uint64_t k1, const uint8_t *p, uint32_t n) {
    Sip s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
    // The length rounded down to whole words: 13 bytes give 8, leaving 5 for the last word.
    const uint32_t whole = n & ~7u;
    for (uint32_t i = 0; i < whole; i += 8) {
        const uint64_t m = littleEndian64(p + i);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    // The last word carries the length in its top byte and up to seven leftover bytes below. For
    // 13 bytes, bytes 8 to 12 fill bits 0 to 39. It is mixed in even when nothing is left over, so
    // an empty name still gets a keyed hash.
    uint64_t m = static_cast<uint64_t>(n & 0xFF) << 56;
    for (uint32_t i = whole; i < n; ++i) m |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
    // Marks the end of the message before the three closing rounds; each word before it got one
    // round.
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

constexpr uint32_t rotl32(uint32_t x, int b) { return (x << b) | (x >> (32 - b)); }

// The same construction on 32-bit words (HalfSipHash-1-3, a 64-bit key, a 32-bit
// result): on a 32-bit build every 64-bit step above takes several instructions.
struct HalfSip {
    uint32_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl32(v1, 5);
        v1 ^= v0;
        v0 = rotl32(v0, 16);
        v2 += v3;
        v3 = rotl32(v3, 8);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl32(v3, 7);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl32(v1, 13);
        v1 ^= v2;
        v2 = rotl32(v2, 16);
    }
};

uint32_t littleEndian32(const uint8_t *p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t m = 0;
        std::memcpy(&m, p, sizeof m);
        return m;
    } else {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
}

// Used by 32-bit builds only.
[[maybe_unused]] uint32_t halfSipHash13(uint64_t key, const uint8_t *p, uint32_t n) {
    const auto k0 = static_cast<uint32_t>(key);
    const auto k1 = static_cast<uint32_t>(key >> 32);
    HalfSip s{k0, k1, k0 ^ 0x6c796765u, k1 ^ 0x74656462u};
    const uint32_t whole = n & ~3u;
    for (uint32_t i = 0; i < whole; i += 4) {
        const uint32_t m = littleEndian32(p + i);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    // As in the 64-bit form, with the length above at most three leftover bytes: 6 bytes leave
    // bytes 4 and 5 in bits 0 to 15.
    uint32_t m = (n & 0xFF) << 24;
    for (uint32_t i = whole; i < n; ++i) m |= static_cast<uint32_t>(p[i]) << (8 * (i - whole));
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v1 ^ s.v3;
}

// Not secret against a party that can read the host's memory or clock, but unknown
// to the author of a document, which is what keeps chains short.
void makeKey(FffContext *c, NameTable &t) {
    // Only the address of this variable is used, never its value.
    int onStack = 0;
    const uint64_t a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c));
    const uint64_t b = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&onStack));
    const uint64_t d = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&t));
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t ticks = static_cast<uint64_t>(std::clock());
    const uint8_t seed[16] = {static_cast<uint8_t>(now),
                              static_cast<uint8_t>(now >> 8),
                              static_cast<uint8_t>(now >> 16),
                              static_cast<uint8_t>(now >> 24),
                              static_cast<uint8_t>(ticks),
                              static_cast<uint8_t>(ticks >> 8),
                              static_cast<uint8_t>(ticks >> 16),
                              static_cast<uint8_t>(ticks >> 24),
                              static_cast<uint8_t>(d),
                              static_cast<uint8_t>(d >> 8),
                              static_cast<uint8_t>(d >> 16),
                              static_cast<uint8_t>(d >> 24),
                              static_cast<uint8_t>(d >> 32),
                              static_cast<uint8_t>(d >> 40),
                              0,
                              0};
    // The two keys share the seed but take the addresses in opposite order, the second mixed with
    // time and ticks, so that they differ. A new key while definitions are chained would make
    // their kept hashes useless for lookups.
    t.key0 = sipHash13(a, b, seed, sizeof seed);
    t.key1 = sipHash13(b ^ now, a ^ ticks, seed, sizeof seed);
}

uint32_t hashOf(const NameTable &t, const char *name, uint32_t n) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(name);
    // A 32-bit build folds both keys into the one 64-bit key its hash takes; otherwise the low
    // half of the 64-bit result is kept. Either way 32 bits cover the largest slot mask, which has
    // 24.
    if constexpr (sizeof(void *) < 8)
        return halfSipHash13(t.key0 ^ t.key1, bytes, n);
    else
        return static_cast<uint32_t>(sipHash13(t.key0, t.key1, bytes, n));
}

// The length is compared first, so memcmp stays within both names.
bool sameName(const Definition *d, const char *name, uint32_t n) {
    return d->nameLength == n && std::memcmp(d->name, name, n) == 0;
}

// A bigger slot array, the chains moved into it; when the host refuses, the old one
// stays.
void grow(FffContext *c, NameTable &t) {
    // The caller grows only below kMaxCapacity, so the byte count is at most 2^27 and fits 32
    // bits.
    const uint32_t capacity = t.capacity * 2;
    auto *slots = static_cast<Definition **>(hostAllocate(c, capacity * kDefinitionPointerBytes));
    if (!slots) return;
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = nullptr;
    for (uint32_t i = 0; i < t.capacity; ++i) {
        for (Definition *d = t.slots[i]; d;) {
            // Read before the relinking below overwrites it.
            Definition *next = d->next;
            // One more hash bit now counts: going from 16 to 32 slots, hash 0x25 stays in slot 5
            // while 0x35 moves from slot 5 to 21. Chains may come out reversed, which is harmless
            // with one definition per name.
            Definition *&head = slots[d->hash & (capacity - 1)];
            d->next = head;
            head = d;
            d = next;
        }
    }
    hostRelease(c, t.slots);
    t.slots = slots;
    t.capacity = capacity;
}

}  // namespace

Definition *tableFind(const NameTable &t, const char *name, uint32_t n) {
    // A table without slots has no key yet either.
    if (!t.slots) return nullptr;
    const uint32_t h = hashOf(t, name, n);
    for (Definition *d = t.slots[h & (t.capacity - 1)]; d; d = d->next)
        if (d->hash == h && sameName(d, name, n)) return d;
    return nullptr;
}

bool tableInsert(FffContext *c, NameTable &t, Definition *d) {
    if (!t.slots) {
        auto *slots = static_cast<Definition **>(hostAllocate(c, kFirstCapacity * kDefinitionPointerBytes));
        // Nothing has changed at this point: d is not linked and the table stays empty.
        if (!slots) return false;
        for (uint32_t i = 0; i < kFirstCapacity; ++i) slots[i] = nullptr;
        t.slots = slots;
        t.capacity = kFirstCapacity;
        makeKey(c, t);
    }
    const uint32_t n = d->nameLength;
    d->hash = hashOf(t, d->name, n);
    // Points at the slot or at the next field that leads to the current definition, so replacing
    // the head of a chain needs no case of its own.
    Definition **link = &t.slots[d->hash & (t.capacity - 1)];
    for (; *link; link = &(*link)->next) {
        Definition *old = *link;
        if (old->hash == d->hash && sameName(old, d->name, n)) {
            // The newer definition takes the older one's place in the chain, and
            // among the names found last.
            d->next = old->next;
            *link = d;
            // The name is the same, so the entry's key still fits and only the pointer changes.
            for (RecentName &r : t.recent)
                if (r.definition == old) r.definition = d;
            // The old next pointer was handed to d above, so the field is free to link the
            // shadowed list. The count stays, as the chains still hold one definition of this
            // name.
            old->next = t.shadowed;
            t.shadowed = old;
            return true;
        }
    }
    Definition *&head = t.slots[d->hash & (t.capacity - 1)];
    d->next = head;
    head = d;
    ++t.count;
    // The 17th name takes 16 slots to 32. d is already chained and moves with the rest; after a
    // refusal, the next new name tries again.
    if (t.count > t.capacity && t.capacity < kMaxCapacity) grow(c, t);
    return true;
}

void tableClear(FffContext *c, NameTable &t, void (*release)(FffContext *, Definition *)) {
    for (uint32_t i = 0; i < t.capacity; ++i) {
        for (Definition *d = t.slots[i]; d;) {
            // Taken first, since release may free d.
            Definition *next = d->next;
            release(c, d);
            d = next;
        }
    }
    for (Definition *d = t.shadowed; d;) {
        Definition *next = d->next;
        release(c, d);
        d = next;
    }
    hostRelease(c, t.slots);
    // Also drops the recent entries, which would point at released definitions, and the key: the
    // next insert draws another.
    t = NameTable{};
}

}  // namespace fff
