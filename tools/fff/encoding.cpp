#include "encoding.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

namespace fff::cli {

// Every encoding a document can name maps one byte to one character, so the 128
// upper bytes are converted once, here, and each text run is a table lookup.
struct TextDecoder::Table {
    std::array<std::string, 128> upper;
};

namespace {

void appendCodePoint(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

TextDecoder::TextDecoder(const std::string &encoding)
    : encoding_(encoding.empty() ? "WINDOWS-1252" : encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding_.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    auto table = std::make_unique<Table>();
    bool singleByte = true;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char *inPtr = in;
        char *outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // An incomplete sequence: the encoding spends several bytes on a character.
        if (rc == static_cast<size_t>(-1) && errno == EINVAL) singleByte = false;
        std::string &slot = table->upper[b - 0x80];
        // A byte without a character (0x81 in Windows-1252, say) or one that
        // converts to several characters only at the end of input gets U+FFFD.
        if (rc == static_cast<size_t>(-1) || inLeft != 0)
            appendCodePoint(slot, 0xFFFD);
        else
            slot.assign(out, sizeof out - outLeft);
    }
    iconv_close(cd);
    if (singleByte) table_ = std::move(table);
}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::ok() const { return table_ != nullptr; }

std::string TextDecoder::toUtf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    appendUtf8(out, bytes);
    return out;
}

size_t TextDecoder::asciiPrefix(std::string_view bytes) {
    // 32 bytes at a time, then eight, while none has its top bit set.
    size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        uint64_t w[4];
        std::memcpy(w, bytes.data() + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

void TextDecoder::appendUtf8(std::string &out, std::string_view bytes) const {
    // ASCII runs are copied whole; only the upper bytes are looked up.
    size_t run = 0;
    for (size_t i = asciiPrefix(bytes); i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) continue;
        out.append(bytes.data() + run, i - run);
        run = i + 1;
        if (table_)
            out += table_->upper[b - 0x80];
        else
            appendCodePoint(out, 0xFFFD);
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

}  // namespace fff::cli
