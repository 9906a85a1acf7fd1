// The hotspot cursor as the DLL carries it: resource 1 of type RT_GROUP_CURSOR
// naming one RT_CURSOR image, 32x32 monochrome, hot spot (16,16), whose bits are
// those of src/module/hand.cur. Read from the file's own resource section, without
// Windows calls, so the check sees exactly what was linked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the cursor inside a linked DLL by reading the file's bytes. PeImage walks the headers to
// the resource section and turns a resource type and id into a range of the file, which the tests
// then read field by field through Bytes. main has to store both paths before the tests run, and
// SetUp reads and parses the DLL anew for each test. PeImage and Bytes refer to the loaded bytes
// without copying them, so the vector must stay alive and unchanged while they are in use.
std::string gDllPath;
std::string gCursorPath;

constexpr uint32_t kRtCursor = 1;
constexpr uint32_t kRtGroupCursor = 12;

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian reads that refuse to leave the file.
struct Bytes {
    const std::vector<uint8_t> &data;
    // Once false it stays false. A series of reads can therefore be made first and checked once at
    // the end, because a failed read gives 0.
    bool ok = true;

    uint32_t get(uint64_t at, int size) {
        // The sum is made in 64 bits, so an offset near 0xffffffff taken from the file cannot wrap
        // round to a small one.
        if (at + static_cast<uint64_t>(size) > data.size()) {
            ok = false;
            return 0;
        }
        // Starts at the highest byte: 4d 5a in the file gives 0x5a4d.
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | data[static_cast<size_t>(at) + static_cast<size_t>(i)];
        return v;
    }
    uint32_t u16(uint64_t at) { return get(at, 2); }
    uint32_t u32(uint64_t at) { return get(at, 4); }
};

struct Section {
    uint32_t rva, virtualSize, rawOffset, rawSize;
};

// The constructor does not throw; callers look at error, and resource() finds nothing while it is
// set.
class PeImage {
public:
    explicit PeImage(const std::vector<uint8_t> &data) : b_{data} { parse(); }

    std::string error;

    // The data of resource type/id (first language), as a file range.
    std::optional<std::pair<uint64_t, uint32_t>> resource(uint32_t type, uint32_t id) {
        if (!error.empty()) return std::nullopt;
        // The tree has three levels: type, id, language. Offsets in it count from the start of the
        // resource section, so the root is at 0.
        auto typeDir = subdirectory(0, type);
        if (!typeDir) return std::nullopt;
        auto nameDir = subdirectory(*typeDir, id);
        if (!nameDir) return std::nullopt;
        // The language level: take its first entry, which must be a data entry.
        uint64_t dir = rsrcOffset_ + *nameDir;
        // Entries with names and with ids are counted together, since any language will do.
        uint32_t count = b_.u16(dir + 12) + b_.u16(dir + 14);
        if (count == 0) return std::nullopt;
        uint32_t value = b_.u32(dir + 16 + 4);
        // A set high bit would mean another directory where the data entry is expected.
        if ((value & 0x80000000u) != 0) return std::nullopt;
        uint64_t entry = rsrcOffset_ + value;
        // Unlike the offsets above, this is an address in the loaded image, so it needs the
        // section table to become a file offset.
        uint32_t dataRva = b_.u32(entry);
        uint32_t size = b_.u32(entry + 4);
        auto offset = fileOffset(dataRva, size);
        if (!b_.ok || !offset) return std::nullopt;
        return std::make_pair(*offset, size);
    }

private:
    void parse() {
        if (b_.u16(0) != 0x5a4d) return fail("no MZ header");
        uint32_t pe = b_.u32(0x3c);
        if (b_.u32(pe) != 0x00004550) return fail("no PE signature");
        if (b_.u16(pe + 4) != 0x14c) return fail("not an i386 image");
        uint32_t sections = b_.u16(pe + 6);
        uint32_t optionalSize = b_.u16(pe + 20);
        // Skips the 4 bytes of the signature and the 20 of the file header.
        uint64_t optional = pe + 24;
        if (b_.u16(optional) != 0x10b) return fail("not a PE32 optional header");
        // Resources are entry 2 of the data directories, so at least three must exist.
        if (b_.u32(optional + 92) < 3) return fail("no resource directory entry");
        uint32_t rsrcRva = b_.u32(optional + 96 + 2 * 8);
        uint32_t rsrcSize = b_.u32(optional + 96 + 2 * 8 + 4);
        // The section table follows the optional header, whose length is read from the file rather
        // than assumed.
        uint64_t table = optional + optionalSize;
        for (uint32_t i = 0; i < sections; ++i) {
            uint64_t s = table + 40ull * i;
            // The header stores the virtual size before the address and the raw size before the
            // offset; the reads are arranged in the order of Section's members.
            sections_.push_back({b_.u32(s + 12), b_.u32(s + 8), b_.u32(s + 20), b_.u32(s + 16)});
        }
        // Checked before the resource values are used, as a short file would have given zeros for
        // them.
        if (!b_.ok) return fail("truncated headers");
        if (rsrcRva == 0 || rsrcSize == 0) return fail("the image has no resources");
        auto at = fileOffset(rsrcRva, rsrcSize);
        if (!at) return fail("resource directory outside every section");
        rsrcOffset_ = *at;
    }

    void fail(const char *why) { error = why; }

    std::optional<uint64_t> fileOffset(uint32_t rva, uint32_t size) const {
        for (const Section &s : sections_) {
            // Only bytes both mapped and stored count: a virtual size of 0x1234 with 0x1400 stored
            // gives 0x1234. A virtual size of 0 falls back to the stored size.
            uint64_t extent = std::min(s.virtualSize ? s.virtualSize : s.rawSize, s.rawSize);
            if (rva >= s.rva && static_cast<uint64_t>(rva) + size <= s.rva + extent) {
                // For example, address 0x5010 in a section at 0x5000 stored at 0x3000 is at 0x3010
                // in the file.
                uint64_t off = static_cast<uint64_t>(s.rawOffset) + (rva - s.rva);
                if (off + size <= b_.data.size()) return off;
            }
        }
        return std::nullopt;
    }

    // The subdirectory an id entry of the directory at dirOffset points to.
    std::optional<uint32_t> subdirectory(uint32_t dirOffset, uint32_t id) {
        uint64_t dir = rsrcOffset_ + dirOffset;
        uint32_t named = b_.u16(dir + 12);
        uint32_t ids = b_.u16(dir + 14);
        // Named entries come first in a directory, so the search starts behind them. It stops at
        // the first read outside the file, which keeps a false count from running on.
        for (uint32_t i = named; i < named + ids && b_.ok; ++i) {
            uint64_t entry = dir + 16 + 8ull * i;
            if (b_.u32(entry) != id) continue;
            uint32_t value = b_.u32(entry + 4);
            if ((value & 0x80000000u) == 0) return std::nullopt;
            // The high bit is only the mark of a directory: 0x80000018 means offset 0x18.
            return value & 0x7fffffffu;
        }
        return std::nullopt;
    }

    Bytes b_;
    std::vector<Section> sections_;
    uint64_t rsrcOffset_ = 0;
};

class CursorResource : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = readFile(gDllPath);
        ASSERT_FALSE(dll_.empty()) << "cannot read " << gDllPath;
        image_.emplace(dll_);
        // A fatal failure here keeps the test body from running, so the tests can use image_
        // without asking again.
        ASSERT_EQ(image_->error, "") << gDllPath;
    }
    // Declared before image_, which refers to it, so it is destroyed after it.
    std::vector<uint8_t> dll_;
    std::optional<PeImage> image_;
};

TEST_F(CursorResource, GroupOneNamesOne32x32MonochromeImage) {
    auto group = image_->resource(kRtGroupCursor, 1);
    ASSERT_TRUE(group) << "no RT_GROUP_CURSOR 1";
    Bytes b{dll_};
    uint64_t g = group->first;
    // The group is a 6-byte header and one 14-byte entry; the reads below need both.
    ASSERT_GE(group->second, 6u + 14u);
    EXPECT_EQ(b.u16(g), 0u);
    EXPECT_EQ(b.u16(g + 2), 2u) << "resource type: 2 is a cursor";
    ASSERT_EQ(b.u16(g + 4), 1u) << "one image";
    uint64_t e = g + 6;
    EXPECT_EQ(b.u16(e), 32u) << "width";
    EXPECT_EQ(b.u16(e + 2), 64u) << "height, counting the AND and XOR masks";
    EXPECT_EQ(b.u16(e + 4), 1u) << "planes";
    EXPECT_EQ(b.u16(e + 6), 1u) << "bits per pixel";
    uint32_t bytes = b.u32(e + 8);
    // The entry names its image by id, and the lookup below follows that link rather than assuming
    // a number.
    uint32_t imageId = b.u16(e + 12);

    auto image = image_->resource(kRtCursor, imageId);
    ASSERT_TRUE(image) << "the group names RT_CURSOR " << imageId << ", which is missing";
    EXPECT_EQ(bytes, image->second) << "the group's size of the image";
    ASSERT_TRUE(b.ok);
}

TEST_F(CursorResource, ImageHasHotSpotAtCentreAndTheBitsOfThePicture) {
    auto group = image_->resource(kRtGroupCursor, 1);
    ASSERT_TRUE(group);
    Bytes b{dll_};
    auto image = image_->resource(kRtCursor, b.u16(group->first + 6 + 12));
    ASSERT_TRUE(image);
    uint64_t c = image->first;
    // 4 bytes of hot spot and 40 of bitmap header must be there before the fields are read.
    ASSERT_GE(image->second, 4u + 40u);
    EXPECT_EQ(b.u16(c), 16u) << "hot spot x";
    EXPECT_EQ(b.u16(c + 2), 16u) << "hot spot y";
    uint64_t bih = c + 4;
    EXPECT_EQ(b.u32(bih), 40u) << "BITMAPINFOHEADER size";
    EXPECT_EQ(b.u32(bih + 4), 32u) << "width";
    EXPECT_EQ(b.u32(bih + 8), 64u) << "height of both masks";
    EXPECT_EQ(b.u16(bih + 12), 1u) << "planes";
    EXPECT_EQ(b.u16(bih + 14), 1u) << "bits per pixel";
    ASSERT_TRUE(b.ok);

    // The resource is the .cur file's image (everything after its 22-byte header)
    // behind the hot spot pair.
    std::vector<uint8_t> cur = readFile(gCursorPath);
    // Also guards the step over 22 bytes below, which a shorter file would not allow.
    ASSERT_GT(cur.size(), 22u) << "cannot read " << gCursorPath;
    std::vector<uint8_t> expected(cur.begin() + 22, cur.end());
    auto first = dll_.begin() + static_cast<std::ptrdiff_t>(c + 4);
    // The hot spot pair is left out at the start, so the size shrinks by 4. The range lies inside
    // the DLL's bytes because fileOffset has checked it.
    std::vector<uint8_t> actual(first, first + static_cast<std::ptrdiff_t>(image->second - 4));
    EXPECT_EQ(actual, expected) << "the linked image differs from " << gCursorPath;
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so just the program name and the
    // two paths should remain.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FFFREADER.DLL HAND.CUR\n", argv[0]);
        return 2;
    }
    gDllPath = argv[1];
    gCursorPath = argv[2];
    return RUN_ALL_TESTS();
}
