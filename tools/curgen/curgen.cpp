// curgen: turns a 32x32 text picture into a monochrome Windows cursor file (.cur).
//
//   curgen PICTURE HOTX HOTY OUTPUT
//
// PICTURE holds 32 lines of 32 characters, top row first:
//   '#' black, '-' white, '.' transparent (the screen shows through).
// Monochrome cursors combine two masks per pixel, AND then XOR:
//   black AND 0 XOR 0, white AND 0 XOR 1, transparent AND 1 XOR 0.
// Both masks are stored bottom row first, leftmost pixel in the high bit, after
// one BITMAPINFOHEADER whose height counts both masks (64) and a two-entry colour
// table (black, white). The file is what windres expects for a CURSOR resource.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kRowBytes = kSize / 8;
constexpr int kMaskBytes = kRowBytes * kSize;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kImageBytes = kInfoHeaderSize + 8 + 2 * kMaskBytes;
constexpr uint32_t kImageOffset = 6 + 16;

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool readPicture(const char *path, std::vector<std::string> &rows) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "curgen: cannot open " << path << "\n";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() && rows.size() == kSize) continue;
        if (line.size() != kSize || line.find_first_not_of("#-.") != std::string::npos) {
            std::cerr << "curgen: " << path << ":" << rows.size() + 1
                      << ": want 32 characters of '#', '-', '.'\n";
            return false;
        }
        rows.push_back(line);
    }
    if (rows.size() != kSize) {
        std::cerr << "curgen: " << path << ": want 32 lines, found " << rows.size() << "\n";
        return false;
    }
    return true;
}

bool parseCoordinate(const char *text, uint32_t &value) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v >= kSize) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    uint32_t hotX = 0, hotY = 0;
    if (argc != 5 || !parseCoordinate(argv[2], hotX) || !parseCoordinate(argv[3], hotY)) {
        std::cerr << "usage: curgen PICTURE HOTX HOTY OUTPUT (hot spot 0..31)\n";
        return 2;
    }
    std::vector<std::string> rows;
    if (!readPicture(argv[1], rows)) return 1;

    std::vector<uint8_t> out;
    // ICONDIR: reserved, type 2 (cursor), one image.
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    // The directory entry; for cursors the planes/bit-count pair holds the hot spot.
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(2);  // colours
    out.push_back(0);
    put16(out, hotX);
    put16(out, hotY);
    put32(out, kImageBytes);
    put32(out, kImageOffset);
    // BITMAPINFOHEADER
    put32(out, kInfoHeaderSize);
    put32(out, kSize);
    put32(out, 2 * kSize);
    put16(out, 1);  // planes
    put16(out, 1);  // bits per pixel
    put32(out, 0);  // BI_RGB
    put32(out, 2 * kMaskBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 2);
    put32(out, 0);
    // Colour table: 0 black, 1 white.
    put32(out, 0x00000000);
    put32(out, 0x00ffffff);

    uint8_t xorMask[kMaskBytes] = {};
    uint8_t andMask[kMaskBytes] = {};
    for (int y = 0; y < kSize; ++y) {
        int stored = kSize - 1 - y;
        for (int x = 0; x < kSize; ++x) {
            uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
            size_t at = static_cast<size_t>(stored) * kRowBytes + static_cast<size_t>(x / 8);
            char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (c == '-') xorMask[at] |= bit;
            if (c == '.') andMask[at] |= bit;
        }
    }
    out.insert(out.end(), xorMask, xorMask + kMaskBytes);
    out.insert(out.end(), andMask, andMask + kMaskBytes);

    std::FILE *f = std::fopen(argv[4], "wb");
    if (!f) {
        std::cerr << "curgen: cannot write " << argv[4] << "\n";
        return 1;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::cerr << "curgen: write error on " << argv[4] << "\n";
        return 1;
    }
    return 0;
}
