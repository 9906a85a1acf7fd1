// A JSON Lines writer of fff's own: one object per line, members in the order they
// are added, strings escaped as JSON requires. The strings it is given are UTF-8
// (TextDecoder's output or ASCII), so bytes from 0x80 pass through; control
// characters, the quote and the backslash are escaped.
//
// fff json writes one line per record, and a general JSON library spent four
// fifths of the command's time building and printing its objects; this writer
// builds each line in a buffer of its own, a member at a time with one space check,
// and appends the finished line to the caller's string at end(), or keeps the
// finished lines for the caller to take in batches.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// SSE2 is in the x86_64 instruction set; the i386 build targets processors before
// it, so there the block loop of text lines is a function of its own compiled for
// SSE2 and taken only where cpuid reports it (a JsonLine asks once).
#if defined(__SSE2__)
#  define FFF_JSON_SSE2 1
#  define FFF_JSON_SSE2_FUNCTION
#  include <emmintrin.h>
#elif defined(__GNUC__) && defined(__i386__)
#  define FFF_JSON_SSE2 1
#  define FFF_JSON_SSE2_FUNCTION __attribute__((target("sse2")))
#  include <cpuid.h>
#  include <emmintrin.h>
#else
#  define FFF_JSON_SSE2 0
#endif

namespace fff::cli {

class JsonLine {
public:
    // The lines go to out, each when it ends.
    explicit JsonLine(std::string &out) : out_(&out) {}
    // The lines stay here until taken (lines(), then clearLines()).
    JsonLine() = default;

    // Whether this processor runs the SSE2 loop of textLines.
    static bool sse2Available() {
#if !FFF_JSON_SSE2
        return false;
#elif defined(__SSE2__)
        return true;
#else
        // Without cpuid (a 486 may lack it) or without the SSE2 bit (leaf 1, EDX
        // bit 26): the word loop. Asked once: cpuid is slow, and a trap under some
        // hypervisors, and lines are made by the million.
        static const bool has = [] {
            unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
            return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
        }();
        return has;
#endif
    }
    // The word loop of textLines even where SSE2 runs (off), or the SSE2 loop again
    // where the processor has it (on); the output is the same. Where SSE2 is in the
    // instruction set (x86_64) there is no word loop, and this changes nothing.
    void useSse2(bool on) { sse2_ = on && sse2Available(); }
    JsonLine(const JsonLine &) = delete;
    JsonLine &operator=(const JsonLine &) = delete;

    JsonLine &begin() {
        used_ = lineEnd_;
        *reserve(1) = '{';
        ++used_;
        first_ = true;
        return *this;
    }
    // An object whose first members are written already: members is their JSON
    // ("\"type\":\"text\"" and the like), the comma after each but the last.
    JsonLine &begin(std::string_view members) {
        used_ = lineEnd_;
        char *p = reserve(members.size() + 1);
        *p++ = '{';
        std::memcpy(p, members.data(), members.size());
        used_ += members.size() + 1;
        first_ = members.empty();
        return *this;
    }
    // begin(members) for members kept in a block of kHeadRoom bytes (the rest of the
    // block is copied too but not counted): a copy of a size known here, not a call.
    static constexpr size_t kHeadRoom = 64;
    JsonLine &begin(const char (&block)[kHeadRoom], size_t length) {
        used_ = lineEnd_;
        char *p = reserve(kHeadRoom + 1);
        *p++ = '{';
        std::memcpy(p, block, kHeadRoom);
        used_ += length + 1;
        first_ = length == 0;
        return *this;
    }
    // Ends the object and the line; the line goes to out.
    void end() {
        char *p = reserve(2);
        p[0] = '}';
        p[1] = '\n';
        used_ += 2;
        finishLine();
    }
    // A whole line made before (its newline included), added as it stands: a
    // line that comes again and again is built once.
    void line(std::string_view whole) {
        used_ = lineEnd_;
        std::memcpy(reserve(whole.size()), whole.data(), whole.size());
        used_ += whole.size();
        finishLine();
    }
    // A text record's whole line: a prefix kept in a block of kTextRoom bytes (the
    // rest of the block is copied too but not counted; length at least 16): '{', the
    // members before the text, the text's key, its colon and opening quote; then the
    // record's text escaped, the closing quote, '}' and the newline, in one
    // reservation. record is the record's bytes (length of them, the text from byte
    // 9). False, with nothing written, at a byte from 0x80 (text to decode first).
    // Most lines of a document are of this form and most of their text is a few
    // words long, so the fixed cost of a line is its cost: a text of 7 to 16 bytes
    // is tested in one block, the 16 bytes that end it, which start within the
    // record's own head.
    static constexpr size_t kTextRoom = 48;
    bool textLine(const char (&prefix)[kTextRoom], size_t length, const unsigned char *record,
                  size_t recordLength) {
        const unsigned char *const q = record + 9, *const e = record + recordLength;
        const auto n = static_cast<size_t>(e - q);
        used_ = lineEnd_;
        // The block, the text as it is, the closing quote, '}' and the newline.
        char *const start = reserve(kTextRoom + n + 3);
        std::memcpy(start, prefix, kTextRoom);
        char *p = start + length;
#if defined(__SSE2__)
        if (n >= 7 && n <= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e - 16));
            // The bytes of the block before the text are the record's head.
            if ((blockMask<true>(v) >> (16 - n)) == 0) {
                // Stored where it ends with the text, over the end of the prefix,
                // whose last 16 bytes are put back after it.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 16), v);
                std::memcpy(p - 16, prefix + length - 16, 16);
                p += n;
                return endTextLine(p);
            }
        }
#endif
        for (const unsigned char *at = q;;) {
            const size_t plain = plainRun<true>(p, at, e);
            p += plain;
            at += plain;
            if (at == e) break;
            if (*at >= 0x80) {
                used_ = lineEnd_;
                return false;
            }
            used_ = static_cast<size_t>(p - buf_.get());
            // The escape's six bytes, the rest and what closes the line.
            const unsigned char c = *at++;
            p = escape(reserve(6 + static_cast<size_t>(e - at) + 3), c);
        }
        return endTextLine(p);
    }
    // The lines of text records one after another from first (each record with the
    // type, bytes and length of a view of the reader's bytes), each as textLine()
    // writes it, while the lines are kept: stops before a record of another type
    // than textType and before one textLine() refuses, and after the line that
    // brings the kept lines to `batch` bytes. Returns how many were written. The
    // line's place and the room stay in registers from one record to the next,
    // which stores through char pointers would otherwise force back to memory at
    // every line.
    template <class Record>
    size_t textLines(const char (&prefix)[kTextRoom], size_t length, const Record *first, size_t count,
                     uint8_t textType, size_t batch) {
        size_t i = 0;
        if (!out_ && kRunsInBlocks) return textLinesKept(prefix, length, first, count, textType, batch);
        while (i < count && first[i].type == textType) {
            if (!textLine(prefix, length, first[i].bytes, first[i].length)) break;
            ++i;
            if (!out_ && lineEnd_ >= batch) break;
        }
        return i;
    }

private:
    // The quick loop of textLines tests 16 bytes at a time with SSE2, else a word at
    // a time where the first byte of a word is its lowest.
#if defined(__SSE2__)
    static constexpr bool kRunsInBlocks = true;
#else
    static constexpr bool kRunsInBlocks = std::endian::native == std::endian::little;
#endif
    template <class Record>
    size_t textLinesKept(const char (&prefix)[kTextRoom], size_t length, const Record *first, size_t count,
                         uint8_t textType, size_t batch) {
#if defined(__SSE2__)
        static_cast<void>(sse2_);
        return textLinesSse2(prefix, length, first, count, textType, batch);
#else
#  if FFF_JSON_SSE2
        if (sse2_) return textLinesSse2(prefix, length, first, count, textType, batch);
#  endif
        return textLinesWords(prefix, length, first, count, textType, batch);
#endif
    }
    // The two loops are the same but for how a text is tested and copied: each is
    // whole so that the prefix's copy and the line's bookkeeping are compiled for
    // the instructions of its own loop.
#if FFF_JSON_SSE2
    template <class Record>
    FFF_JSON_SSE2_FUNCTION size_t textLinesSse2(const char (&prefix)[kTextRoom], size_t length,
                                                const Record *first, size_t count, uint8_t textType,
                                                size_t batch) {
        size_t i = 0;
        char *buf = buf_.get();
        size_t end = lineEnd_, cap = cap_;
        while (i < count && first[i].type == textType) {
            const unsigned char *const record = first[i].bytes;
            const size_t n = first[i].length - 9;
            bool done = false;
            // The block, the text, the closing quote, '}', the newline and a byte of
            // the four-byte store that writes them.
            if (cap - end < kTextRoom + n + 4) {
                used_ = end;
                grow(kTextRoom + n + 4);
                buf = buf_.get();
                cap = cap_;
            }
            char *const p = buf + end + length;
            std::memcpy(buf + end, prefix, kTextRoom);
            if (n <= 16) {
                // The 8 or 16 bytes that end the text (they start within the
                // record, its head before the text), stored where they end with
                // it, over the end of the prefix, whose last 16 bytes are put back.
                if (n > 8) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(record + n - 7));
                    done = (blockMask<true>(v) >> (16 - n)) == 0;
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 16), v);
                } else {
                    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(record + n + 1));
                    done = ((blockMask<true>(v) & 0xFF) >> (8 - n)) == 0;
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + n - 8), v);
                }
                std::memcpy(p - 16, prefix + length - 16, 16);
            } else {
                // Blocks from the text's start, the last the one that ends it.
                const unsigned char *const q = record + 9;
                unsigned mask = 0;
                size_t at = 0;
                for (; n - at >= 16 && mask == 0; at += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + at));
                    mask = blockMask<true>(v);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at), v);
                }
                if (mask == 0 && at < n) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + n - 16));
                    mask = blockMask<true>(v);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 16), v);
                }
                done = mask == 0;
            }
            if (done) {
                std::memcpy(p + n, "\"}\n", 4);
                end += length + n + 3;
            }
            if (!done) {
                used_ = lineEnd_ = end;
                if (!textLine(prefix, length, record, first[i].length)) break;
                buf = buf_.get();
                end = lineEnd_;
                cap = cap_;
            }
            ++i;
            if (end >= batch) break;
        }
        used_ = lineEnd_ = end;
        return i;
    }
#endif
#if !defined(__SSE2__)
    template <class Record>
    size_t textLinesWords(const char (&prefix)[kTextRoom], size_t length, const Record *first, size_t count,
                          uint8_t textType, size_t batch) {
        size_t i = 0;
        char *buf = buf_.get();
        size_t end = lineEnd_, cap = cap_;
        while (i < count && first[i].type == textType) {
            const unsigned char *const record = first[i].bytes;
            const size_t n = first[i].length - 9;
            bool done = false;
            // The block, the text, the closing quote, '}', the newline and a byte of
            // the four-byte store that writes them.
            if (cap - end < kTextRoom + n + 4) {
                used_ = end;
                grow(kTextRoom + n + 4);
                buf = buf_.get();
                cap = cap_;
            }
            char *const p = buf + end + length;
            std::memcpy(buf + end, prefix, kTextRoom);
            done = wordText(p, record, n, prefix + length);
            if (done) {
                std::memcpy(p + n, "\"}\n", 4);
                end += length + n + 3;
            }
            if (!done) {
                used_ = lineEnd_ = end;
                if (!textLine(prefix, length, record, first[i].length)) break;
                buf = buf_.get();
                end = lineEnd_;
                cap = cap_;
            }
            ++i;
            if (end >= batch) break;
        }
        used_ = lineEnd_ = end;
        return i;
    }
#endif
#if !defined(__SSE2__)
    // The n bytes of text of the record at p, a word at a time, when none needs an
    // escape or is from 0x80: true. prefixEnd is the end of the prefix before p (a
    // short text's word starts within the record's head, is stored over the end of
    // the prefix, and the prefix's last word is put back). Flags of the head's
    // bytes can spill into the bytes above them; a text so flagged by mistake goes
    // the exact way.
    static bool wordText(char *p, const unsigned char *record, size_t n, const char *prefixEnd) {
        using Word = size_t;
        constexpr size_t w = sizeof(Word);
        const unsigned char *const q = record + 9, *const e = q + n;
        if (n <= w) {
            const auto word = load<Word>(e - w);
            const bool plain = n == 0 || (escapeBits<true>(word) >> (8 * (w - n))) == 0;
            store(p + n - w, word);
            std::memcpy(p - w, prefixEnd - w, w);
            return plain;
        }
        Word bits = 0;
        size_t at = 0;
        for (; n - at >= w && bits == 0; at += w) {
            const auto word = load<Word>(q + at);
            bits = escapeBits<true>(word);
            store(p + at, word);
        }
        if (bits == 0 && at < n) {
            const auto word = load<Word>(e - w);
            bits = escapeBits<true>(word);
            store(p + n - w, word);
        }
        return bits == 0;
    }
#endif

public:
    // The finished lines kept (without a string to go to), and forgetting them.
    std::string_view lines() const { return {buf_.get(), lineEnd_}; }
    void clearLines() { used_ = lineEnd_ = 0; }

    // Keys are fff's own words: a string literal (its length known here, so the
    // name is written by a copy of fixed size) or a string_view.
    template <class Key>
    JsonLine &str(const Key &key, std::string_view value) {
        name(key, value.size() + 2);
        quoted<false>(value);
        return *this;
    }
    // str() for a value that is ASCII, in the scan that escapes it: false, with
    // nothing written, when a byte from 0x80 shows (text to decode first). Text is
    // nearly all ASCII, and this saves a second pass over it.
    template <class Key>
    bool strIfAscii(const Key &key, std::string_view value) {
        const size_t used = used_;
        const bool first = first_;
        name(key, value.size() + 2);
        if (quoted<true>(value)) return true;
        used_ = used;
        first_ = first;
        return false;
    }
    // A value that is one of fff's own words (a type or kind name): not escaped.
    template <class Key>
    JsonLine &word(const Key &key, std::string_view value) {
        char *p = name(key, value.size() + 2);
        *p++ = '"';
        std::memcpy(p, value.data(), value.size());
        p[value.size()] = '"';
        used_ += value.size() + 2;
        return *this;
    }
    template <class Key>
    JsonLine &num(const Key &key, int64_t value) {
        char *p = name(key, 24);
        const auto r = std::to_chars(p, p + 24, value);
        used_ += static_cast<size_t>(r.ptr - p);
        return *this;
    }
    template <class Key>
    JsonLine &boolean(const Key &key, bool value) {
        const std::string_view v = value ? std::string_view("true") : std::string_view("false");
        char *p = name(key, v.size());
        std::memcpy(p, v.data(), v.size());
        used_ += v.size();
        return *this;
    }
    template <class Key>
    JsonLine &null(const Key &key) {
        std::memcpy(name(key, 4), "null", 4);
        used_ += 4;
        return *this;
    }
    // A member whose value the caller writes next (an object or an array).
    template <class Key>
    JsonLine &open(const Key &key, char bracket) {
        *name(key, 1) = bracket;
        ++used_;
        first_ = true;
        return *this;
    }
    JsonLine &close(char bracket) {
        *reserve(1) = bracket;
        ++used_;
        first_ = false;
        return *this;
    }
    // An element of an array: a nested object begins.
    JsonLine &element() {
        char *p = reserve(2);
        if (!first_) *p++ = ',';
        *p++ = '{';
        used_ = static_cast<size_t>(p - buf_.get());
        first_ = true;
        return *this;
    }

private:
    // Room for n more bytes after the used ones: where they go.
    char *reserve(size_t n) {
        if (cap_ - used_ < n) grow(n);
        return buf_.get() + used_;
    }
    void grow(size_t n) {
        size_t cap = cap_ ? cap_ : 256;
        while (cap - used_ < n) cap *= 2;
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (used_) std::memcpy(bigger.get(), buf_.get(), used_);
        buf_ = std::move(bigger);
        cap_ = cap;
    }

    // Member names are fff's own ASCII words: nothing in them needs escaping. The
    // name and its colon are written and room for `value` more bytes is made; the
    // return is where the value goes (used_ counts the name already).
    template <class Key>
    char *name(const Key &key, size_t value) {
        constexpr bool literal = std::is_array_v<Key>;
        const size_t length = literal ? std::extent_v<Key> - 1 : std::string_view(key).size();
        char *p = reserve(length + 4 + value);
        if (!first_) *p++ = ',';
        first_ = false;
        *p++ = '"';
        if constexpr (literal)
            std::memcpy(p, key, std::extent_v<Key> - 1);
        else
            std::memcpy(p, std::string_view(key).data(), length);
        p += length;
        *p++ = '"';
        *p++ = ':';
        used_ = static_cast<size_t>(p - buf_.get());
        return p;
    }

    // The top bit of each byte of w that needs an escape: below 0x20, '"' or '\\'
    // (with asciiOnly, also of each from 0x80). A byte that needs one can mark the
    // bytes above it too (the borrow of its subtraction), but none is marked while
    // none needs one: a test of "any byte" is exact.
    template <bool asciiOnly, class Word>
    static Word escapeBits(Word w) {
        constexpr Word kOnes = static_cast<Word>(0x0101010101010101ull);
        constexpr Word kHigh = static_cast<Word>(0x8080808080808080ull);
        const Word below = (w - kOnes * 0x20) & ~w;
        const Word q = w ^ (kOnes * '"'), b = w ^ (kOnes * '\\');
        const Word quote = (q - kOnes) & ~q, slash = (b - kOnes) & ~b;
        return (below | quote | slash | (asciiOnly ? w : 0)) & kHigh;
    }
    // True when one of the eight bytes needs an escape (with asciiOnly, also when
    // one of them is from 0x80).
    template <bool asciiOnly>
    static bool anyEscape(uint64_t w) {
        return escapeBits<asciiOnly>(w) != 0;
    }

    template <class Word>
    static Word load(const unsigned char *q) {
        Word w = 0;
        std::memcpy(&w, q, sizeof w);
        return w;
    }
    template <class Word>
    static void store(char *p, Word w) {
        std::memcpy(p, &w, sizeof w);
    }

#if FFF_JSON_SSE2
    // A bit for each byte of v that needs an escape (with asciiOnly, also for each
    // from 0x80).
    template <bool asciiOnly>
    FFF_JSON_SSE2_FUNCTION static unsigned blockMask(__m128i v) {
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        // As signed bytes, those from 0x80 are below 0x20 too: one test for both.
        const __m128i low = asciiOnly
                                ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))
                                : _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, special)));
    }
#endif

    // The closing quote, '}' and the newline at p (room made): the line is done.
    bool endTextLine(char *p) {
        p[0] = '"';
        p[1] = '}';
        p[2] = '\n';
        used_ = static_cast<size_t>(p + 3 - buf_.get());
        finishLine();
        return true;
    }

    // Copies the bytes of [q, e) up to the first that needs an escape (with
    // asciiOnly, also up to one from 0x80) to p, and returns how many. p has room
    // for e - q bytes, and bytes past the returned count may be written there too:
    // the string is copied in blocks, each stored as it is tested, and the last
    // block of a string is the one that ends with it (it overlaps the one before),
    // so a string of a few bytes takes a test or two and no call.
    template <bool asciiOnly>
    static size_t plainRun(char *p, const unsigned char *q, const unsigned char *e) {
        const auto n = static_cast<size_t>(e - q);
        size_t i = 0;
#if defined(__SSE2__)
        if (n >= 16) {
            const auto test = [&](size_t at) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + at));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at), v);
                return blockMask<asciiOnly>(v);
            };
            for (; n - i >= 16; i += 16)
                if (const unsigned mask = test(i)) return i + static_cast<size_t>(__builtin_ctz(mask));
            if (i == n) return n;
            // The block that ends the string: its bytes before i passed already, so
            // the first marked byte is at i or after.
            if (const unsigned mask = test(n - 16)) return n - 16 + static_cast<size_t>(__builtin_ctz(mask));
            return n;
        }
#endif
        if (n >= 8) {
            for (; n - i >= 8; i += 8) {
                const auto w = load<uint64_t>(q + i);
                if (anyEscape<asciiOnly>(w)) break;
                store(p + i, w);
            }
            if (n - i < 8 && i < n) {
                const auto w = load<uint64_t>(q + n - 8);
                if (!anyEscape<asciiOnly>(w)) {
                    store(p + n - 8, w);
                    return n;
                }
            }
        } else if (n >= 4) {
            const auto first = load<uint32_t>(q), last = load<uint32_t>(q + n - 4);
            if (!anyEscape<asciiOnly>(first | static_cast<uint64_t>(last) << 32)) {
                store(p, first);
                store(p + n - 4, last);
                return n;
            }
        }
        while (i < n && q[i] >= 0x20 && q[i] != '"' && q[i] != '\\' && (!asciiOnly || q[i] < 0x80)) {
            p[i] = static_cast<char>(q[i]);
            ++i;
        }
        return i;
    }

    // The escape of c (a byte below 0x20, '"' or '\\') at p, which has room for
    // six bytes: where it ends.
    static char *escape(char *p, unsigned char c) {
        static const char *hex = "0123456789abcdef";
        *p++ = '\\';
        switch (c) {
            case '"':
                *p++ = '"';
                break;
            case '\\':
                *p++ = '\\';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[c >> 4];
                *p++ = hex[c & 15];
        }
        return p;
    }

    // The string in quotes, escaped; with asciiOnly, false at the first byte from
    // 0x80 (what is written by then is left past used_ for the caller to drop).
    template <bool asciiOnly>
    bool quoted(std::string_view s) {
        // Room for the string as it is and its quotes; an escape makes more.
        char *p = reserve(s.size() + 2);
        *p++ = '"';
        const auto *q = reinterpret_cast<const unsigned char *>(s.data());
        const unsigned char *const e = q + s.size();
        for (;;) {
            const size_t plain = plainRun<asciiOnly>(p, q, e);
            p += plain;
            q += plain;
            if (q == e) break;
            if (asciiOnly && *q >= 0x80) return false;
            // Six bytes for the escape, and the rest and the closing quote still fit.
            used_ = static_cast<size_t>(p - buf_.get());
            const unsigned char c = *q++;
            p = escape(reserve(6 + static_cast<size_t>(e - q) + 1), c);
        }
        *p++ = '"';
        used_ = static_cast<size_t>(p - buf_.get());
        return true;
    }

    // The line just ended goes to out, or is kept.
    void finishLine() {
        if (out_) {
            out_->append(buf_.get(), used_);
            used_ = 0;
        }
        lineEnd_ = used_;
    }

    std::string *out_ = nullptr;
    std::unique_ptr<char[]> buf_;
    size_t used_ = 0, cap_ = 0;
    size_t lineEnd_ = 0;  // the end of the last finished line kept
    bool first_ = true;
    bool sse2_ = sse2Available();
};

}  // namespace fff::cli
