// The document's bytes as UTF-8: passed through, or converted from a one-byte
// encoding with the C library's iconv.
//
// Choices: docs/choices.md, fff and the host kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fff::cli {

class TextDecoder {
public:
    // encoding: "UTF-8" (any case, with or without the dash) or an iconv name
    // ("WINDOWS-1252", "ISO-8859-15", "CP850", ...). ok() is false when the C
    // library does not know it or when it is neither UTF-8 nor a
    // one-byte-per-character encoding. An empty name is not an encoding.
    explicit TextDecoder(const std::string &encoding = "WINDOWS-1252");
    ~TextDecoder();
    // A copy shares the conversion table and has a replacement count of its own:
    // one per document.
    TextDecoder(const TextDecoder &other);
    TextDecoder &operator=(const TextDecoder &) = delete;

    bool ok() const { return utf8_ || table_ != nullptr; }
    bool utf8() const { return utf8_; }
    const std::string &encoding() const { return encoding_; }
    // A byte the encoding has no character for, and in UTF-8 each invalid
    // sequence, becomes U+FFFD.
    std::string toUtf8(std::string_view bytes) const;
    // The same, appended to out (a buffer a renderer reuses).
    void appendUtf8(std::string &out, std::string_view bytes) const;
    // How many invalid UTF-8 sequences were replaced since this decoder was made.
    uint64_t replaced() const { return replaced_; }
    // Sets the count back to an earlier one: conversions whose text nobody sees (a
    // first pass over the document) replaced nothing the user is told of.
    void resetReplaced(uint64_t count) { replaced_ = count; }
    // How many bytes at the start are ASCII (and need no conversion).
    static size_t asciiPrefix(std::string_view bytes);
    static bool isUtf8Name(const std::string &name);

private:
    std::string encoding_;
    bool utf8_ = false;
    struct Table;
    std::shared_ptr<const Table> table_;
    mutable uint64_t replaced_ = 0;
};

// Whether a document is UTF-8: it starts with the byte order mark, or all its
// bytes 0x80-0xFF form valid UTF-8 sequences. Fed the document in pieces of any
// size; a sequence may straddle two pieces.
class Utf8Check {
public:
    void feed(const unsigned char *bytes, size_t size);
    // At the end of the document.
    bool isUtf8() const { return bom_ || (valid_ && need_ == 0); }
    // Known already, whatever follows: a byte order mark or an invalid sequence.
    bool decided() const { return bom_ || !valid_; }

private:
    bool valid_ = true, bom_ = false;
    uint64_t seen_ = 0;
    unsigned char head_[3] = {};
    int need_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// The length of the valid UTF-8 sequence at bytes[0] (1 for ASCII), or 0 when
// the bytes there are not one: an invalid byte, or a sequence that is cut short
// (prefix then says how many bytes of it are valid, which is also what they are
// when the text simply ends there).
size_t utf8SequenceAt(const unsigned char *bytes, size_t left, size_t *prefix);

// UTF-8 text in double quotes, its characters as they are: only a quote, a
// backslash and the control characters are escaped (\", \\, \n, \t, \x1b).
std::string quoteUtf8(std::string_view text);

}  // namespace fff::cli
