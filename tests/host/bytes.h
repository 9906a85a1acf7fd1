// Byte strings for the kit's own tests, written out as the stream carries them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace fffhost::test {

// "0E 05 00 00 00" style hex (spaces optional) as bytes.
inline std::string hex(const char *text) {
    std::string out;
    int nibbles = 0;
    unsigned value = 0;
    for (const char *p = text; *p; ++p) {
        char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            continue;
        value = value * 16 + d;
        if (++nibbles == 2) {
            out += static_cast<char>(value);
            nibbles = 0;
            value = 0;
        }
    }
    return out;
}

inline std::string le32(int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

// A record: type, length computed from the payload.
inline std::string rec(uint8_t type, const std::string &payload) {
    return std::string(1, static_cast<char>(type)) + le32(static_cast<int64_t>(payload.size()) + 5) + payload;
}

inline std::string textRec(const std::string &text) {
    return rec(0, le32(static_cast<int64_t>(text.size())) + text);
}

inline std::string u8s(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

}  // namespace fffhost::test
