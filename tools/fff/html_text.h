// Text, names and paths as they may stand in a page: escaping, identifier tokens
// and the URLs of objects. Shared by every page fff writes.
#pragma once

#include <string>
#include <string_view>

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
