// A host's ids for the shading and borders blocks the reader hands to notify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fffhost {

// Each distinct block once, in chunks of blocks (a growing array would hold twice
// its size while it moves), ids counting up from 1 in the order the blocks first
// came, so a block's id is its index + 1 and the hash table holds indices only:
// about 24 bytes per distinct shading block and 40 per borders block.
class BlockIds {
public:
    explicit BlockIds(size_t width) : width_(width) {}

    // The block's id: the one it got before, or the next one. A block of another
    // width (a null argument) is read as its bytes padded with zeros or cut.
    int32_t idOf(const std::vector<uint8_t> &block);
    // Distinct blocks seen.
    uint32_t size() const { return count_; }

private:
    static constexpr uint32_t kPerChunk = 2048;

    uint8_t *at(uint32_t id) const;
    size_t hash(const uint8_t *block) const;
    void grow();

    size_t width_;
    uint32_t count_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<uint32_t> slots_;  // 0 empty, else an id; at most three quarters full
    std::vector<uint8_t> scratch_;
};

}  // namespace fffhost
