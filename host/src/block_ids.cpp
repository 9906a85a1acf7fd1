/*
 * Maps blocks of width_ bytes to ids counted from 1, equal blocks to the same id. The bytes lie in
 * chunks_ in id order; slots_ is a linear-probing hash table of ids, where 0 marks a free slot.
 */
#include "fffhost/block_ids.h"

#include <algorithm>
#include <cstring>

namespace fffhost {

int32_t BlockIds::idOf(const std::vector<uint8_t> &given) {
    const uint8_t *block = given.data();
    // Short input is padded with zeros and long input cut, so blocks differing only there share an
    // id.
    if (given.size() != width_) {
        scratch_.assign(width_, 0);
        if (!given.empty()) std::memcpy(scratch_.data(), given.data(), std::min(given.size(), width_));
        block = scratch_.data();
    }
    // Free slots must remain or the probe below would not end: at 64 slots and 48 ids, 196 > 192
    // doubles the table.
    if ((size_t{count_} + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(block) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = slots_[i];
        if (slot == 0) {
            // Ids are i32: past the last one every new block shares it.
            if (count_ >= static_cast<uint32_t>(INT32_MAX)) return INT32_MAX;
            if (count_ % kPerChunk == 0) chunks_.emplace_back(new uint8_t[kPerChunk * width_]);
            std::memcpy(at(count_ + 1), block, width_);
            slots_[i] = ++count_;
            return static_cast<int32_t>(count_);
        }
        if (std::memcmp(at(slot), block, width_) == 0) return static_cast<int32_t>(slot);
    }
}

uint8_t *BlockIds::at(uint32_t id) const {
    const uint32_t k = id - 1;
    return chunks_[k / kPerChunk].get() + size_t{k % kPerChunk} * width_;
}

size_t BlockIds::hash(const uint8_t *block) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < width_; ++i) h = (h ^ block[i]) * 1099511628211ull;
    // The mask keeps only low bits, so high ones are folded in.
    return static_cast<size_t>(h ^ (h >> 29));
}

void BlockIds::grow() {
    std::vector<uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 1; k <= count_; ++k) {
        // Stored blocks are distinct, so the first free slot will do without comparing bytes.
        size_t i = hash(at(k)) & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = k;
    }
    slots_ = std::move(slots);
}

}  // namespace fffhost
