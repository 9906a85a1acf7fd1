// fff's own tables for what a document may hold millions of: each distinct item
// stored once, its bytes back to back in one arena, found through an open-addressing
// table of 32-bit offsets. A hostile document of distinct destinations or shading
// blocks then costs about its own size, not a tree node and a string per item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fff::cli {

// Byte strings, each kept once; insert says whether the string is new.
class CompactSet {
public:
    // The index of bytes in insertion order, and whether it was added now.
    std::pair<uint32_t, bool> insert(std::string_view bytes);
    size_t size() const { return count_; }
    std::string_view at(uint32_t index) const;

private:
    uint32_t find(std::string_view bytes, uint64_t hash, size_t &slot) const;
    void grow();

    std::string arena_;              // each item: its length (4 bytes), then its bytes
    std::vector<uint32_t> offsets_;  // by index: the item's offset in the arena
    std::vector<uint32_t> slots_;    // index + 1, 0 for a free slot
    size_t count_ = 0;
};

// Values by small non-negative id in a plain vector (the ids a host hands out count
// up from 1); other ids, which only a host of its own devising gives, in a short list.
template <class T>
class IdTable {
public:
    // Stores the value; whether that changed the table.
    bool store(int32_t id, const T &value) {
        if (id >= 0 && id < kDense) {
            const auto i = static_cast<size_t>(id);
            if (i >= dense_.size()) dense_.resize(i + 1);
            if (dense_[i].first && dense_[i].second == value) return false;
            dense_[i] = {true, value};
            return true;
        }
        for (auto &e : sparse_)
            if (e.first == id) {
                if (e.second == value) return false;
                e.second = value;
                return true;
            }
        if (sparse_.size() < kSparse) sparse_.emplace_back(id, value);
        return true;
    }
    const T *find(int32_t id) const {
        if (id >= 0 && id < kDense) {
            const auto i = static_cast<size_t>(id);
            return i < dense_.size() && dense_[i].first ? &dense_[i].second : nullptr;
        }
        for (const auto &e : sparse_)
            if (e.first == id) return &e.second;
        return nullptr;
    }

private:
    static constexpr int32_t kDense = 1 << 26;
    static constexpr size_t kSparse = 4096;
    std::vector<std::pair<bool, T>> dense_;
    std::vector<std::pair<int32_t, T>> sparse_;
};

}  // namespace fff::cli
