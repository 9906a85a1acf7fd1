// The document's bytes as UTF-8. Bytes below 0x80 are ASCII in every encoding the
// reader's documents use and pass through; the others are converted from the
// chosen encoding (Windows-1252 unless told otherwise) with the C library's iconv.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace fff::cli {

class TextDecoder {
public:
    // encoding: an iconv name ("WINDOWS-1252", "ISO-8859-15", "CP850", ...); empty
    // means Windows-1252. ok() is false when the C library does not know it or
    // when it is not a one-byte-per-character encoding.
    explicit TextDecoder(const std::string &encoding = "WINDOWS-1252");
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    bool ok() const;
    const std::string &encoding() const { return encoding_; }
    // A byte the encoding has no character for becomes U+FFFD.
    std::string toUtf8(std::string_view bytes) const;
    // The same, appended to out (a buffer a renderer reuses).
    void appendUtf8(std::string &out, std::string_view bytes) const;
    // How many bytes at the start are ASCII (and need no conversion).
    static size_t asciiPrefix(std::string_view bytes);

private:
    std::string encoding_;
    struct Table;
    std::unique_ptr<Table> table_;
};

}  // namespace fff::cli
