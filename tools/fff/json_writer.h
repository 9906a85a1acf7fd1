// A JSON Lines writer of fff's own: one object per line, members in the order they
// are added, strings escaped as JSON requires. The strings it is given are UTF-8
// (TextDecoder's output or ASCII), so bytes from 0x80 pass through; control
// characters, the quote and the backslash are escaped.
//
// fff json writes one line per record, and a general JSON library spent four
// fifths of the command's time building and printing its objects; this writer
// appends straight into one reused buffer.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace fff::cli {

class JsonLine {
public:
    explicit JsonLine(std::string &out) : out_(out) {}

    JsonLine &begin() {
        out_ += '{';
        first_ = true;
        return *this;
    }
    // Ends the object and the line.
    void end() { out_ += "}\n"; }

    JsonLine &str(std::string_view key, std::string_view value) {
        name(key);
        quoted(value);
        return *this;
    }
    // A value that is one of fff's own words (a type or kind name): not escaped.
    JsonLine &word(std::string_view key, std::string_view value) {
        name(key);
        out_ += '"';
        out_ += value;
        out_ += '"';
        return *this;
    }
    JsonLine &num(std::string_view key, int64_t value) {
        name(key);
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, static_cast<size_t>(r.ptr - digits));
        return *this;
    }
    JsonLine &boolean(std::string_view key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
        return *this;
    }
    JsonLine &null(std::string_view key) {
        name(key);
        out_ += "null";
        return *this;
    }
    // A member whose value the caller writes next (an object or an array).
    JsonLine &open(std::string_view key, char bracket) {
        name(key);
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonLine &close(char bracket) {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    // An element of an array: a nested object begins.
    JsonLine &element() {
        if (!first_) out_ += ',';
        out_ += '{';
        first_ = true;
        return *this;
    }

    void quoted(std::string_view s) {
        static const char *hex = "0123456789abcdef";
        out_ += '"';
        size_t run = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 15];
            }
        }
        out_.append(s.data() + run, s.size() - run);
        out_ += '"';
    }

private:
    // Member names are fff's own ASCII words: nothing in them needs escaping.
    void name(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
    }

    std::string &out_;
    bool first_ = true;
};

}  // namespace fff::cli
