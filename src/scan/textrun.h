// Finding the end of a text run, the hot loop of a text-heavy document: a word
// search of 8 bytes at a time for every processor and, on x86, an SSE2 search of 16;
// only a block holding a candidate byte is looked at byte by byte.
//
// Choices: docs/choices.md, Reading and output.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#  define FFF_TEXT_SEARCH_SSE2 1
#  include <emmintrin.h>
#  if defined(__SSE2__)
#    define FFF_SSE2_FUNCTION
#  else
// Only this function may contain SSE2 instructions; its callers stay i686 code.
#    define FFF_SSE2_FUNCTION __attribute__((target("sse2")))
#  endif
#else
#  define FFF_TEXT_SEARCH_SSE2 0
#endif

namespace fff {

// Byte classes of the scanner.
enum ByteClass : uint8_t { kClassText = 0, kClassTagStart = 1, kClassLineEnd = 2, kClassStray = 3 };

struct ByteClassTable {
    uint8_t cls[256];
    constexpr ByteClassTable() : cls{} {
        for (int b = 0; b < 256; ++b) cls[b] = kClassText;
        for (int b = 0x00; b <= 0x07; ++b) cls[b] = kClassStray;
        cls[0x09] = kClassStray;
        cls[0x0B] = kClassStray;
        cls[0x0C] = kClassStray;
        cls[0x0A] = kClassLineEnd;
        cls[0x0D] = kClassLineEnd;
        cls[0x3C] = kClassTagStart;  // "<"
    }
};
inline constexpr ByteClassTable kByteClass{};

inline uint8_t byteClass(uint8_t b) { return kByteClass.cls[b]; }

// Which search a context uses, chosen when it is created (chooseTextSearch). A test
// sets kTextSearchWords on a context to run the portable search on any processor.
enum TextSearch : uint8_t { kTextSearchWords = 0, kTextSearchSse2 = 1 };

// The search every processor runs: 8 bytes per step in a 64-bit word.
inline const uint8_t *findTextEndWords(const uint8_t *p, const uint8_t *end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w = 0;
        std::memcpy(&w, p, 8);
        uint64_t x = w ^ (kOnes * 0x3C);
        // Either term is non-zero when some byte is below 0x0E or equals "<"; a
        // backspace also trips it, and the byte loop below then passes it as text.
        uint64_t hit = ((w - kOnes * 0x0E) & ~w & kHighs) | ((x - kOnes) & ~x & kHighs);
        if (hit) {
            for (int i = 0; i < 8; ++i)
                if (byteClass(p[i]) != kClassText) return p + i;
        }
        p += 8;
    }
    while (p < end && byteClass(*p) == kClassText) ++p;
    return p;
}

#if FFF_TEXT_SEARCH_SSE2
// The bytes of the 16 at p that may end a run: "<" and every byte up to 0x0D. A
// backspace (0x08) is among them although it is text: the caller passes over it,
// which is cheaper than keeping it out of every block.
FFF_SSE2_FUNCTION inline unsigned candidates(const uint8_t *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // unsigned v <= 0x0D exactly when max(v, 0x0D) is 0x0D: two constants in all, which
    // a caller whose calls clobber the vector registers loads again after each call.
    const __m128i top = _mm_set1_epi8(0x0D);
    const __m128i ctl = _mm_cmpeq_epi8(_mm_max_epu8(v, top), top);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ctl, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')))));
}

// The first candidate in mask (bit i: byte p + i) that is no backspace, or null.
inline const uint8_t *firstStop(const uint8_t *p, unsigned mask) {
    for (; mask; mask &= mask - 1) {
        const uint8_t *at = p + __builtin_ctz(mask);
        if (*at != 0x08) return at;
    }
    return nullptr;
}

// The 16-byte search, two blocks per step. On 32-bit x86 it must only run where
// cpuid reported SSE2.
FFF_SSE2_FUNCTION inline const uint8_t *findTextEndSse2(const uint8_t *p, const uint8_t *end) {
    while (end - p >= 32) {
        const unsigned mask = candidates(p) | candidates(p + 16) << 16;
        if (mask) {
            if (const uint8_t *at = firstStop(p, mask)) return at;
        }
        p += 32;
    }
    if (end - p >= 16) {
        const unsigned mask = candidates(p);
        if (mask) {
            if (const uint8_t *at = firstStop(p, mask)) return at;
        }
        p += 16;
    }
    while (p < end && byteClass(*p) == kClassText) ++p;
    return p;
}
#endif

// The stop byte the window keeps right after its bytes (refill), and how many bytes
// after it a search may read: the window's padding holds them.
inline constexpr uint8_t kWindowStop = 0x00;
inline constexpr uint32_t kStopReach = 32;

#if FFF_TEXT_SEARCH_SSE2
// findTextEndSse2 where the byte at the range's end is kWindowStop and kStopReach
// bytes from it can be read: that byte ends every run, so no step tests the end.
FFF_SSE2_FUNCTION inline const uint8_t *findTextEndStopped(const uint8_t *p) {
    for (;;) {
        const unsigned mask = candidates(p) | candidates(p + 16) << 16;
        if (mask) {
            if (const uint8_t *at = firstStop(p, mask)) return at;
        }
        p += 32;
    }
}
#endif

#if defined(__SSE2__)
// The ">" that ends a tag's argument, 16 bytes at a time; null when [p, end) has none.
// Only where SSE2 is part of the build's instruction set, where it is inlined; the
// i686 build keeps the text search as its one function with SSE2 code and finds ">"
// by the library's memchr, a call either way.
inline const uint8_t *findTagEndSse2(const uint8_t *p, const uint8_t *end) {
    const __m128i gt = _mm_set1_epi8('>');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, gt));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    return static_cast<const uint8_t *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
}
#endif

// The byte the window keeps right after its stop byte (refill): a ">" that ends every
// tag search starting at or before the window's end, so the search needs no end test
// and a ">" it finds past the window's last byte tells that the window cut the tag.
inline constexpr uint8_t kWindowTagStop = '>';

#if FFF_TEXT_SEARCH_SSE2
// findTagEndSse2 over a window whose end is followed by its stop byte and kWindowTagStop,
// with kStopReach bytes readable after them: from p at or before the window's tag stop
// it returns the first ">" at or after p, which lies at most one byte past the end.
// On 32-bit x86 a call, made only where cpuid reported SSE2.
FFF_SSE2_FUNCTION inline const uint8_t *findTagEndStopped(const uint8_t *p) {
    const __m128i gt = _mm_set1_epi8('>');
    for (;;) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, gt));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
}
#endif

// The first ">" of the 4 bytes at p, or null.
inline const uint8_t *tagEndInWord(const uint8_t *p) {
    constexpr uint32_t kOnes = 0x01010101u;
    constexpr uint32_t kHighs = 0x80808080u;
    uint32_t w = 0;
    std::memcpy(&w, p, 4);
    // Non-zero exactly when one of the four bytes is ">".
    const uint32_t x = w ^ (kOnes * kWindowTagStop);
    if (!((x - kOnes) & ~x & kHighs)) return nullptr;
    while (*p != kWindowTagStop) ++p;
    return p;
}

// findTagEndStopped for every processor, 4 bytes per step in a 32-bit word (a tag's
// argument is short: the ">" is mostly in the first word or two, where a call of
// memchr would cost more than the search). Under the same conditions as
// findTagEndStopped; reads at most 3 bytes past the ">" it returns.
inline const uint8_t *findTagEndStoppedWords(const uint8_t *p) {
    for (;;) {
        if (const uint8_t *gt = tagEndInWord(p)) return gt;
        p += 4;
    }
}

#if FFF_TEXT_SEARCH_SSE2
// The quick steps' tag-end search where the processor has SSE2, under the conditions
// of findTagEndStopped. Where SSE2 is no part of the build's instruction set the
// 16-byte search is a call, made only for an argument longer than three bytes: a
// word that holds no ">" lies before the tag stop.
inline const uint8_t *findTagEndStoppedWide(const uint8_t *p) {
#  if defined(__SSE2__)
    return findTagEndStopped(p);
#  else
    if (const uint8_t *gt = tagEndInWord(p)) return gt;
    return findTagEndStopped(p + 4);
#  endif
}
#endif

inline const uint8_t *findTagEnd(const uint8_t *p, const uint8_t *end, TextSearch search) {
#if defined(__SSE2__)
    if (search == kTextSearchSse2) return findTagEndSse2(p, end);
#else
    (void)search;
#endif
    return static_cast<const uint8_t *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
}

// The search this processor can run fastest; the cpuid query is made here, once per
// context, never per run.
TextSearch chooseTextSearch();

inline const uint8_t *findTextEnd(const uint8_t *p, const uint8_t *end, TextSearch search) {
#if FFF_TEXT_SEARCH_SSE2
    if (search == kTextSearchSse2) return findTextEndSse2(p, end);
#else
    (void)search;
#endif
    return findTextEndWords(p, end);
}

}  // namespace fff
