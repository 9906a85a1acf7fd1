// CSS values fff's pages are written with: colours, lengths and font families.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fff::cli::html {

// "#rrggbb" of a colour whose red is in bits 0-7, green 8-15, blue 16-23.
std::string cssColour(int32_t colour);
// Twips as CSS pixels (1440 twips = 96 px), e.g. "48px", "9.6px", "-24px".
std::string cssPixels(int64_t twips);
// A ratio as a CSS number with at most three decimals, e.g. "1.4", "0.9", "2".
std::string cssNumber(double value);
// font-family for a face and its family byte (the family in the high nibble):
// the face quoted, with only the characters a face name needs kept, and the
// generic family; empty when neither is known.
std::string fontFamily(std::string_view face, uint8_t family);

}  // namespace fff::cli::html
