#include "html_text.h"

#include <cstdint>
#include <filesystem>

namespace fff::cli {

namespace html {

namespace {

void appendReplacement(std::string &out) { out += "\xEF\xBF\xBD"; }

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t validSequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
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
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // C1 controls are as unwelcome in a page as C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return n;
}

}  // namespace

namespace {

// Bytes copied as they are: printable ASCII but the five that HTML escapes.
struct PlainBytes {
    bool plain[256] = {};
    PlainBytes() {
        for (int u = 0x20; u < 0x7F; ++u)
            plain[u] = u != '&' && u != '<' && u != '>' && u != '"' && u != '\'';
    }
};
const PlainBytes kPlain;

bool plainByte(uint8_t u) { return kPlain.plain[u]; }

}  // namespace

void appendEscaped(std::string &out, std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Most text needs no escape: copy it a stretch at a time.
        size_t j = i;
        while (j < s.size() && plainByte(static_cast<uint8_t>(s[j]))) ++j;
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
                if (u < 0x20 || u == 0x7F) {
                    appendReplacement(out);
                } else {
                    out += c;
                }
        }
        ++i;
    }
}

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

std::string objectUrl(std::string_view recordPath, const std::string &documentDir,
                      const std::string &outputDir) {
    namespace fs = std::filesystem;
    std::string path(recordPath);
    for (char &c : path)
        if (c == '\\') c = '/';
    if (isDrivePath(path)) return "file:///" + percentEncode(path);
    if (path.empty()) return "./";
    std::error_code ec;
    fs::path p(path);
    if (p.is_relative()) p = fs::path(documentDir.empty() ? "." : documentDir) / p;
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
    return "file://" + percentEncode(absolute.generic_string());
}

}  // namespace html

std::string_view html::objectFileName(std::string_view recordPath) {
    const size_t slash = recordPath.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? recordPath : recordPath.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return name;
}

}  // namespace fff::cli
