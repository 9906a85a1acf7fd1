// The one reader of tag arguments: a bounded cursor over the bytes the dispatcher
// hands a handler, the quoted-name rule, the comma fields and the character classes.
//
// An argument comes from the document (a ">" follows it), from a definition string
// or from a definition file, where nothing guarantees what follows; every read here
// stays within the argument's length and never looks for a NUL.
#pragma once

#include <cstdint>
#include <cstring>

#include "args/chars.h"
#include "args/numbers.h"

namespace fff {

// Whether NUL-terminated text begins with word; never reads past text's NUL.
inline bool startsWith(const char *text, const char *word) {
    for (; *word; ++text, ++word)
        if (*text != *word) return false;
    return true;
}

// Bytes of an argument: a pointer and a length, never NUL-terminated.
struct NameSpan {
    const char *text;
    int32_t length;
};

// Less one closing double quote, whether or not one opened the span.
inline NameSpan withoutClosingQuote(NameSpan s) {
    if (s.length > 0 && s.text[s.length - 1] == '"') --s.length;
    return s;
}

// A position in an argument and the bytes left after it. A null argument or a
// length of 0 or below reads as empty.
struct ArgCursor {
    const char *p;
    int32_t left;

    ArgCursor(const char *argument, int32_t length)
        : p(argument), left(argument && length > 0 ? length : 0) {}

    bool atEnd() const { return left <= 0; }
    // The next byte, or '\0' at the end.
    char peek() const { return left > 0 ? *p : '\0'; }
    void advance(int32_t n) {
        if (n > left) n = left;
        if (n <= 0) return;
        p += n;
        left -= n;
    }
    // Moves past ch when it is the next byte.
    bool skip(char ch) {
        if (left <= 0 || *p != ch) return false;
        advance(1);
        return true;
    }
    // Moves past the next ch. Without one the cursor ends at the end of the
    // argument and the result is false.
    bool skipPast(char ch) {
        // Fields are mostly read up to their separator, which then stands next.
        if (left > 0 && *p == ch) {
            ++p;
            --left;
            return true;
        }
        const void *hit = left > 0 ? std::memchr(p, ch, static_cast<size_t>(left)) : nullptr;
        if (!hit) {
            advance(left);
            return false;
        }
        advance(static_cast<int32_t>(static_cast<const char *>(hit) - p) + 1);
        return true;
    }
    bool skipPastCommas(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (!skipPast(',')) return false;
        }
        return true;
    }
    // The bytes up to the next stop (or the end); the cursor stands at the stop.
    NameSpan upTo(char stop) {
        const char *start = p;
        const void *hit = left > 0 ? std::memchr(p, stop, static_cast<size_t>(left)) : nullptr;
        advance(hit ? static_cast<int32_t>(static_cast<const char *>(hit) - p) : left);
        return {start, static_cast<int32_t>(p - start)};
    }
    // One comma field: the bytes up to the next comma, which the cursor stands at.
    NameSpan field() { return upTo(','); }
    // A quoted field as names are written in links, objects and definitions: past an
    // opening double quote, up to the next comma (even inside the quotes), less a
    // closing double quote. The cursor stands at the comma.
    NameSpan quotedField() {
        skip('"');
        return withoutClosingQuote(field());
    }
    bool startsWith(const char *s, int32_t n) const {
        return left >= n && std::memcmp(p, s, static_cast<size_t>(n)) == 0;
    }
    bool contains(char ch) const {
        return left > 0 && std::memchr(p, ch, static_cast<size_t>(left)) != nullptr;
    }
    NameSpan rest() const { return {p, left}; }
    // The bytes left less the first and the last (none when fewer than two are left).
    NameSpan inner() const { return left < 2 ? NameSpan{p, 0} : NameSpan{p + 1, left - 2}; }

    int32_t integer() const { return parseInteger(p, left); }
    int32_t twips() const { return parseTwips(p, left); }
    // twips(), the cursor moved past the bytes the number took where they are known:
    // never past a comma, so a skipPast(',') after it ends where it would without.
    int32_t takeTwips() {
        int32_t used = 0;
        const int32_t value = parseTwips(p, left, used);
        advance(used);
        return value;
    }
};

// A name as style tags and jump destinations take it from an argument: inside
// double quotes, the bytes between the opening quote and the last byte; otherwise
// the whole argument, commas included.
inline NameSpan quotedName(const char *argument, int32_t length) {
    const ArgCursor cur(argument, length);
    return cur.peek() == '"' ? cur.inner() : cur.rest();
}

}  // namespace fff
