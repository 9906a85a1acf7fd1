#include "html_css.h"

#include <cstdio>

namespace fff::cli {

namespace html {

std::string cssColour(int32_t colour) {
    // Red, green and blue as two lower-case hex digits each (a run per colour
    // state, so no formatted printing).
    static const char *const kHex = "0123456789abcdef";
    const auto v = static_cast<uint32_t>(colour);
    std::string out(7, '#');
    for (unsigned i = 0; i < 3; ++i) {
        const uint32_t c = (v >> (8 * i)) & 0xFFu;
        out[1 + 2 * i] = kHex[c >> 4];
        out[2 + 2 * i] = kHex[c & 15];
    }
    return out;
}

std::string cssPixels(int64_t twips) {
    // 15 twips to the pixel; two decimals at most, without trailing zeros.
    const int64_t hundredths = (twips * 100) / 15;
    const bool negative = hundredths < 0;
    const uint64_t a = static_cast<uint64_t>(negative ? -hundredths : hundredths);
    std::string out = negative && a != 0 ? "-" : "";
    out += std::to_string(a / 100);
    const unsigned frac = static_cast<unsigned>(a % 100);
    if (frac) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10) out += static_cast<char>('0' + frac % 10);
    }
    return out + "px";
}

std::string cssNumber(double value) {
    if (!(value > -1e9 && value < 1e9)) value = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string fontFamily(std::string_view name, uint8_t familyByte) {
    std::string face;
    for (char c : name) {
        const auto u = static_cast<uint8_t>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == ' ' ||
            c == '-' || c == '_')
            face += c;
    }
    static const char *const kGeneric[] = {nullptr, "serif", "sans-serif", "monospace", "cursive", "fantasy"};
    const unsigned family = familyByte >> 4;
    const char *generic = family < 6 ? kGeneric[family] : nullptr;
    std::string out;
    // Symbol faces have no CSS generic of their own; fantasy is the decorative one.
    if (!face.empty()) out = "'" + face + "'";
    if (generic) out += std::string(out.empty() ? "" : ",") + generic;
    return out;
}

}  // namespace html

}  // namespace fff::cli
