// Text, names and paths as they may stand in a page: escaping, identifier tokens
// and the URLs of objects. Shared by every page fff writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fff::cli::html {

// Text for element content or attribute values: & < > " ' escaped, invalid UTF-8
// and control characters as U+FFFD.
void appendEscaped(std::string &out, std::string_view utf8);
// The same for text that is ASCII; false, with out as it was, when a byte is not.
bool appendEscapedAscii(std::string &out, std::string_view text);
// A name as an identifier token: ASCII letters and digits kept, every other byte
// as _XX (upper-case hex), so distinct names stay distinct and nothing of a name
// can end an attribute or start a URL scheme.
std::string nameToken(std::string_view name);

// The id a page gives each destination, decided the first time the page names it and
// kept for the whole document. The reader can answer a destination's name only while
// its context lives, and the last paragraphs are written after the document has
// ended: deciding again then would give a link the stand-in fff-dest-N while its
// destination, placed earlier, carries its name. (A stand-in cannot equal a name's
// token: every '-' of a name becomes _2D.) Ids are the reader's, counted from 1: the
// first ones by index, any other in a map; one entry per destination the page names.
class AnchorTokens {
public:
    template <class NameOf>
    const std::string &of(int32_t id, NameOf &&nameOf) {
        std::string *slot = nullptr;
        if (id > 0 && id <= kByIndex) {
            const auto at = static_cast<size_t>(id);
            if (at >= byIndex_.size()) byIndex_.resize(std::max(at + 1, byIndex_.size() * 2));
            slot = &byIndex_[at];
        } else {
            slot = &others_[id];
        }
        if (slot->empty()) {
            const std::optional<std::string> name = nameOf(id);
            *slot = name && !name->empty() ? nameToken(*name) : "fff-dest-" + std::to_string(id);
        }
        return *slot;
    }

private:
    static constexpr int32_t kByIndex = 1 << 20;
    std::vector<std::string> byIndex_;
    std::unordered_map<int32_t, std::string> others_;
};
// The src of an object: a path relative to outputDir where one exists, otherwise a
// file: URL; every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded, so no path can
// become a URL of another scheme. Backslashes count as separators; a drive letter
// path (C:\x or C:/x) becomes file:///C:/x.
std::string objectUrl(std::string_view recordPath, const std::string &documentDir,
                      const std::string &outputDir);
// The file name of an object path (after the last / or \); empty when the path
// names a folder or nothing, so that no folder of the converting machine is shown.
std::string_view objectFileName(std::string_view recordPath);
// The object file's bytes as a data: URL (its type from the file name's
// extension), or empty when the file cannot be read or is larger than 64 MiB.
std::string dataUrl(std::string_view recordPath, const std::string &documentDir);
// The text as valid UTF-8 without control characters but tab: what is not
// becomes U+FFFD.
std::string validUtf8(std::string_view text);
// Percent-encoding as objectUrl does it.
std::string percentEncode(std::string_view path);

}  // namespace fff::cli::html
