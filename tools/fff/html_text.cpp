/*
 * Turns document text and paths into bytes a page can hold: escaped text, name tokens, URLs and
 * inline base64 data. The two escaping functions share one scheme: plainRun finds the next stretch
 * that can be copied whole, appendSpecial deals with the ASCII byte that stopped it, and in
 * appendEscaped validSequence decides how many bytes from 0x80 up belong together. Bytes that fail
 * the check become U+FFFD, so escaped text is valid UTF-8, which the hole mark 0xFF of held pages
 * relies on. The URL builders run their paths through percentEncode, while dataUrl reads the file
 * itself. No mutable state is kept between calls.
 */
#include "html_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <filesystem>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace fff::cli {

namespace html {

namespace {

void appendReplacement(std::string &out) { out += "\xEF\xBF\xBD"; }

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t validSequence(std::string_view s, size_t i) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the range tests below.
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so leaving them out here spares
    // two-byte sequences an overlong test further down.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, since b does no bounds check and a sequence cut off by the end of
    // the text would be read past it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    // Well-formed bits can still be a forbidden value: E0 80 AF decodes to 0x2F, an overlong
    // slash, and ED A0 80 to the surrogate 0xD800.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // C1 controls are as unwelcome in a page as C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return n;
}

}  // namespace

namespace {

#if !defined(__SSE2__)
// Bytes copied as they are: printable ASCII but the five that HTML escapes.
struct PlainBytes {
    bool plain[256] = {};
    PlainBytes() {
        for (int u = 0x20; u < 0x7F; ++u)
            plain[u] = u != '&' && u != '<' && u != '>' && u != '"' && u != '\'';
    }
};
// The same set of bytes has to be plain here and in specialBits, or the output would depend on
// which branch was built.
const PlainBytes kPlain;

bool plainByte(uint8_t u) { return kPlain.plain[u]; }
#endif

#if defined(__SSE2__)
// The bytes of a 16-byte block that are not plain, one bit each: below 0x20 or
// from 0x80 (one signed compare), DEL, and the five HTML escapes.
inline unsigned specialBits(__m128i v) {
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
    const __m128i quot = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i amp = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
    const __m128i apos = _mm_cmpeq_epi8(v, _mm_set1_epi8('\''));
    const __m128i lt = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    const __m128i gt = _mm_cmpeq_epi8(v, _mm_set1_epi8('>'));
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(low, del), _mm_or_si128(quot, amp)),
                                     _mm_or_si128(apos, _mm_or_si128(lt, gt)));
    // Bit k stands for byte k of the block, so the lowest set bit is the first byte that is not
    // plain.
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// The end of the plain bytes from s[i] on: the first byte that is not plain, or n.
size_t plainRun(const char *s, size_t i, size_t n) {
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const unsigned bits = specialBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
        // __builtin_ctz is undefined for 0, hence the test before each use.
        if (bits) return i + static_cast<size_t>(__builtin_ctz(bits));
    }
    if (i == n) return n;
    // The last block: the final 16 bytes, overlapping what was looked at, or for a
    // shorter text a copy padded with plain bytes.
    if (n >= 16) {
        // The shift drops the bytes before i, so bit 0 is byte i again. With n = 20 and i = 16 the
        // load covers bytes 4 to 19, and shifting by 12 leaves the bits of 16 to 19.
        const unsigned bits =
            specialBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16))) >> (16 - (n - i));
        return bits ? i + static_cast<size_t>(__builtin_ctz(bits)) : n;
    }
    // With fewer than 16 bytes in the whole text, a direct load would read outside it. The padding
    // is plain and so sets no bit of its own.
    alignas(16) char block[16];
    std::memset(block, 'a', sizeof block);
    std::memcpy(block, s + i, n - i);
    const unsigned bits = specialBits(_mm_load_si128(reinterpret_cast<const __m128i *>(block)));
    return bits ? i + static_cast<size_t>(__builtin_ctz(bits)) : n;
#else
    while (i < n && plainByte(static_cast<uint8_t>(s[i]))) ++i;
    return i;
#endif
}

// Appends the escape of an ASCII byte that is not plain.
void appendSpecial(std::string &out, char c) {
    // Tab is the one control character that passes; the others, line feed and carriage return
    // included, come out as U+FFFD.
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\t':
            out += '\t';
            break;
        default:
            if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
                appendReplacement(out);
            } else {
                out += c;
            }
    }
}

}  // namespace

// All or nothing: at the first byte from 0x80 up, out is cut back to its length on entry and false
// returned, so the caller can give the same text to appendEscaped without doubling anything.
bool appendEscapedAscii(std::string &out, std::string_view s) {
    const size_t start = out.size();
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const size_t j = plainRun(s.data(), i, n);
        out.append(s.data() + i, j - i);
        // Has to precede the read of s[j], which would lie past the end when the rest was plain.
        if (j == n) break;
        if (static_cast<uint8_t>(s[j]) >= 0x80) {
            out.resize(start);
            return false;
        }
        appendSpecial(out, s[j]);
        i = j + 1;
    }
    return true;
}

// Takes any bytes. A broken sequence costs one U+FFFD for its first byte and scanning resumes at
// the next, so E2 followed by 'A' gives U+FFFD and then 'A', not a swallowed letter.
void appendEscaped(std::string &out, std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Most text needs no escape: copy it a stretch at a time.
        const size_t j = plainRun(s.data(), i, s.size());
        if (j > i) {
            out.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        const char c = s[i];
        const auto u = static_cast<uint8_t>(c);
        if (u >= 0x80) {
            const size_t n = validSequence(s, i);
            if (n == 0) {
                appendReplacement(out);
                ++i;
            } else {
                out.append(s.data() + i, n);
                i += n;
            }
            continue;
        }
        appendSpecial(out, c);
        ++i;
    }
}

// The underscore is escaped too, which keeps distinct names distinct: "a b" becomes "a_20b" and
// "a_b" becomes "a_5Fb".
std::string nameToken(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<uint8_t>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += c;
        } else {
            out += '_';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Works byte by byte, so a two-byte character gives two escapes. A percent sign is encoded as
// well: a path that already holds "%20" comes out with "%2520".
std::string percentEncode(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto u = static_cast<uint8_t>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

namespace {

bool isDrivePath(std::string_view p) {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           (p[2] == '/' || p[2] == '\\');
}

}  // namespace

// Resolves the path against the document's directory, then expresses it relative to the output's.
// With "/d/in" and "/d/out", "img/a.png" becomes "./../in/img/a.png".
std::string objectUrl(std::string_view recordPath, const std::string &documentDir,
                      const std::string &outputDir) {
    namespace fs = std::filesystem;
    std::string path(recordPath);
    for (char &c : path)
        if (c == '\\') c = '/';
    // Tested before std::filesystem sees the path, because on a POSIX system "C:/a" counts as
    // relative and would be joined to documentDir.
    if (isDrivePath(path)) return "file:///" + percentEncode(path);
    if (path.empty()) return "./";
    std::error_code ec;
    fs::path p(path);
    if (p.is_relative()) p = fs::path(documentDir.empty() ? "." : documentDir) / p;
    // Normalising is purely textual: the file need not exist and symbolic links are not followed.
    fs::path absolute = fs::absolute(p, ec).lexically_normal();
    if (ec) return "./" + percentEncode(path);
    fs::path base =
        fs::absolute(outputDir.empty() ? fs::path(".") : fs::path(outputDir), ec).lexically_normal();
    if (!ec) {
        fs::path rel = absolute.lexically_relative(base);
        if (!rel.empty()) {
            std::string r = rel.generic_string();
            // "./" keeps a first segment with a colon from reading as a scheme and
            // a leading "//" from reading as a host.
            return "./" + percentEncode(r);
        }
    }
    // Reached when no relative form exists. A POSIX path brings its own leading slash, so two are
    // enough here where a drive path needs three.
    return "file://" + percentEncode(absolute.generic_string());
}

}  // namespace html

// Returns a view into recordPath, valid only as long as those bytes are. The result is empty for
// "." and "..", and also for a path ending in a separator.
std::string_view html::objectFileName(std::string_view recordPath) {
    const size_t slash = recordPath.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? recordPath : recordPath.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return name;
}

// Replaces the same bytes as appendEscaped but leaves '&', '<' and quotes as they are, so the
// result still needs escaping before it goes into markup.
std::string html::validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto u = static_cast<uint8_t>(s[i]);
        if (u < 0x80) {
            if ((u < 0x20 && u != '\t') || u == 0x7F) {
                out += "\xEF\xBF\xBD";
            } else {
                out += s[i];
            }
            ++i;
            continue;
        }
        const size_t n = validSequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}

// An empty result means the file could not be embedded: no size, more than 64 MiB, not opened, or
// read short. An empty file still gives a URL, with nothing after the comma.
std::string html::dataUrl(std::string_view recordPath, const std::string &documentDir) {
    namespace fs = std::filesystem;
    std::string path(recordPath);
    for (char &ch : path)
        if (ch == '\\') ch = '/';
    fs::path p(path);
    if (p.is_relative() && !documentDir.empty()) p = fs::path(documentDir) / p;
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec || size > (64u << 20)) return {};
    std::FILE *f = std::fopen(p.string().c_str(), "rb");
    if (!f) return {};
    std::string bytes(size, '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The size was taken before opening, so a file that shrank in between is given up here instead
    // of being padded with zero bytes.
    if (got != bytes.size()) return {};
    std::string ext = p.extension().string();
    for (char &ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const std::pair<const char *, const char *> kTypes[] = {
        {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},     {".bmp", "image/bmp"}, {".webp", "image/webp"}};
    const char *type = "application/octet-stream";
    for (const auto &[e, t] : kTypes)
        if (ext == e) type = t;
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = std::string("data:") + type + ";base64,";
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for files under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One or two bytes are left over; the absent ones count as zero bits and '=' fills the group
    // up to four: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace fff::cli
