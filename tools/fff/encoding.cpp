#include "encoding.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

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

bool TextDecoder::isUtf8Name(const std::string &name) {
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return n == "UTF8";
}

TextDecoder::TextDecoder(const TextDecoder &other)
    : encoding_(other.encoding_), utf8_(other.utf8_), table_(other.table_) {}

TextDecoder::TextDecoder(const std::string &encoding) : encoding_(encoding) {
    if (encoding_.empty()) return;
    if (isUtf8Name(encoding_)) {
        utf8_ = true;
        return;
    }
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

size_t utf8SequenceAt(const unsigned char *p, size_t left, size_t *prefix) {
    *prefix = 0;
    if (left == 0) return 0;
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= left) {
            *prefix = i;
            return 0;
        }
        if (p[i] < lo || p[i] > hi) {
            *prefix = i;
            return 0;
        }
        lo = 0x80, hi = 0xBF;
    }
    return need + 1;
}

std::string quoteUtf8(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void Utf8Check::feed(const unsigned char *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (seen_ < 3) {
            head_[seen_] = b;
            if (seen_ == 2 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) bom_ = true;
        }
        ++seen_;
        if (!valid_) continue;
        if (need_ > 0) {
            if (b < lo_ || b > hi_) {
                valid_ = false;
                continue;
            }
            --need_;
            lo_ = 0x80, hi_ = 0xBF;
            continue;
        }
        if (b < 0x80) {
            // The common case: skip a run of ASCII at once.
            const size_t run = TextDecoder::asciiPrefix(
                std::string_view(reinterpret_cast<const char *>(bytes + i), size - i));
            if (seen_ < 3 || run == 0) continue;
            seen_ += run - 1;
            i += run - 1;
            continue;
        }
        lo_ = 0x80, hi_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            if (b == 0xE0) lo_ = 0xA0;
            if (b == 0xED) hi_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            if (b == 0xF0) lo_ = 0x90;
            if (b == 0xF4) hi_ = 0x8F;
        } else {
            valid_ = false;
        }
    }
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    appendUtf8(out, bytes);
    return out;
}

size_t TextDecoder::asciiPrefix(std::string_view bytes) {
    // 64 bytes at a time with SSE2, else eight machine words, then a word, while
    // none has its top bit set. A document is checked whole before it is read, so
    // this runs over every byte of it.
    using Word = size_t;
    constexpr auto kHigh = static_cast<Word>(0x8080808080808080ull);
    const auto load = [&](size_t at) {
        Word w = 0;
        std::memcpy(&w, bytes.data() + at, sizeof w);
        return w;
    };
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= bytes.size(); i += 64) {
        const auto *at = reinterpret_cast<const __m128i *>(bytes.data() + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                         _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#else
    constexpr size_t w = sizeof(Word);
    for (; i + 8 * w <= bytes.size(); i += 8 * w) {
        const Word any = (load(i) | load(i + w) | load(i + 2 * w) | load(i + 3 * w)) |
                         (load(i + 4 * w) | load(i + 5 * w) | load(i + 6 * w) | load(i + 7 * w));
        if (any & kHigh) break;
    }
#endif
    for (; i + sizeof(Word) <= bytes.size(); i += sizeof(Word))
        if (load(i) & kHigh) break;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

void TextDecoder::appendUtf8(std::string &out, std::string_view bytes) const {
    // ASCII runs are copied whole; only the upper bytes are looked at.
    size_t run = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (size_t i = asciiPrefix(bytes); i < bytes.size();) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (utf8_) {
            size_t prefix = 0;
            const size_t n = utf8SequenceAt(p + i, bytes.size() - i, &prefix);
            if (n) {
                i += n;
                continue;
            }
            // One U+FFFD for the invalid byte, or for the valid start of a
            // sequence cut short, and on after it.
            out.append(bytes.data() + run, i - run);
            appendCodePoint(out, 0xFFFD);
            ++replaced_;
            i += prefix ? prefix : 1;
            run = i;
            continue;
        }
        out.append(bytes.data() + run, i - run);
        run = i + 1;
        if (table_)
            out += table_->upper[b - 0x80];
        else
            appendCodePoint(out, 0xFFFD);
        ++i;
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

}  // namespace fff::cli
