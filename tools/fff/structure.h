// The formatting a flow of records has announced, as every structured form keeps it:
// the records are differences from what was announced before, so a renderer applies
// each to its copy and reads the state at each piece of content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fffhost/records.h"

namespace fff::cli {

inline constexpr int32_t kDefaultIndent1 = 720, kDefaultIndent2 = 720;
inline constexpr int32_t kDefaultLineWidth = 12240 - 2 * 1440;
inline constexpr int32_t kWhite = 0xFFFFFF;
// The size every paragraph starts from: the body text's.
inline constexpr int32_t kBodySize = 10;

enum Attr : int32_t {
    kBold = 0x01,
    kItalic = 0x02,
    kUnderline = 0x04,
    kStrike = 0x08,
    kSuper = 0x10,
    kSub = 0x20
};

struct CharState {
    int32_t font = -1;  // -1: the document's default face
    int32_t size = kBodySize;
    int32_t attrs = 0;
    int32_t text = 0;
    int32_t back = kWhite;
    int32_t style = -1;
    bool operator==(const CharState &) const = default;
};

struct ParaState {
    int32_t indent1 = kDefaultIndent1, indent2 = kDefaultIndent2, indent3 = 0;
    uint8_t align = 0;
    int32_t before = 0, after = 0;
    uint8_t lineSpacing = 0;
    std::vector<fffhost::TabStop> tabs;
    int32_t borders = -1;
    int32_t shading = 0;
    int32_t style = -1;
    bool operator==(const ParaState &) const = default;
};

struct FontFace {
    std::string face;
    uint8_t family = 0;
    bool operator==(const FontFace &) const = default;
};

// Applies a character-format record (attributes, font and size, colours, the
// character style reference) to the state; false for any other record.
bool applyChar(CharState &c, const fffhost::Record &r);

}  // namespace fff::cli
