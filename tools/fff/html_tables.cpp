#include "html_tables.h"

#include <cstring>

namespace fff::cli {

namespace {

uint64_t hashBytes(std::string_view bytes) {
    // FNV-1a, then a final mix so that the low bits used for the slot depend on all.
    uint64_t h = 1469598103934665603ull;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

}  // namespace

std::string_view CompactSet::at(uint32_t index) const {
    const uint32_t off = offsets_[index];
    uint32_t len = 0;
    std::memcpy(&len, arena_.data() + off, 4);
    return std::string_view(arena_.data() + off + 4, len);
}

uint32_t CompactSet::find(std::string_view bytes, uint64_t hash, size_t &slot) const {
    const size_t mask = slots_.size() - 1;
    for (slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const uint32_t s = slots_[slot];
        if (s == 0) return 0;
        if (at(s - 1) == bytes) return s;
    }
}

void CompactSet::grow() {
    std::vector<uint32_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t s : old) {
        if (!s) continue;
        size_t slot = static_cast<size_t>(hashBytes(at(s - 1))) & mask;
        while (slots_[slot]) slot = (slot + 1) & mask;
        slots_[slot] = s;
    }
}

std::pair<uint32_t, bool> CompactSet::insert(std::string_view bytes) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const uint64_t hash = hashBytes(bytes);
    size_t slot = 0;
    if (const uint32_t s = find(bytes, hash, slot)) return {s - 1, false};
    // The arena's offsets are 32-bit: beyond 4 GiB of items nothing more is kept
    // apart, and every further item counts as the last one.
    if (arena_.size() + bytes.size() + 4 > UINT32_MAX || count_ >= UINT32_MAX - 1)
        return {static_cast<uint32_t>(count_ ? count_ - 1 : 0), false};
    const auto off = static_cast<uint32_t>(arena_.size());
    const auto len = static_cast<uint32_t>(bytes.size());
    arena_.append(reinterpret_cast<const char *>(&len), 4);
    arena_.append(bytes.data(), bytes.size());
    offsets_.push_back(off);
    const auto index = static_cast<uint32_t>(count_++);
    slots_[slot] = index + 1;
    return {index, true};
}

}  // namespace fff::cli
