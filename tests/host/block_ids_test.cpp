// The ids a host gives shading and borders blocks: one per distinct block, the
// same again for a block seen before, across the table's growth.
#include <gtest/gtest.h>

#include <cstring>

#include "fffhost/block_ids.h"

namespace fffhost::test {
namespace {

std::vector<uint8_t> block(uint32_t n, size_t width) {
    std::vector<uint8_t> b(width, 0);
    std::memcpy(b.data() + width - sizeof n, &n, sizeof n);  // differs in its last bytes only
    return b;
}

TEST(BlockIds, OneIdPerDistinctBlock) {
    for (size_t width : {size_t{16}, size_t{32}}) {
        SCOPED_TRACE(width);
        BlockIds ids(width);
        // Past several growths of the table and many chunks of blocks.
        const uint32_t n = 100000;
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(ids.idOf(block(i, width)), static_cast<int32_t>(i + 1));
        for (uint32_t i = 0; i < n; i += 97)
            ASSERT_EQ(ids.idOf(block(i, width)), static_cast<int32_t>(i + 1));
        EXPECT_EQ(ids.size(), n);
        // A short block reads as padded with zeros: the all-zero block is block 0.
        EXPECT_EQ(ids.idOf({}), ids.idOf(block(0, width)));
        EXPECT_EQ(ids.size(), n);
    }
}

}  // namespace
}  // namespace fffhost::test
