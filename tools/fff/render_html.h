// fff html: one standalone HTML5 page per document, written as the records arrive.
//
// The renderer keeps only small state: the formatting last announced (the records
// are differences from it), the open paragraph, link and run elements, the answers
// the host gave to the reader's notifications (fonts by number, shading and border
// blocks by id, style names by id), the names of destinations already placed, and
// the HTML of header and footer streams until the page has a place for them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/events.h"

namespace fff::cli {

struct HtmlOptions {
    // The page's file; empty for standard output. Object paths are written relative
    // to its folder (the working directory for standard output).
    std::string outputPath;
    // The folder that relative object paths in the records start from. The reader
    // puts the folder of the document's path in front of a relative object file, so
    // when it was given the path as the user typed it this stays empty (the working
    // directory). Set it when the reader was told no path (standard input).
    std::string documentDir;
    // The reader runs in style-reference mode and the notify answers of code 12 are
    // ids of their own: paragraph and character styles become classes ps-NAME and
    // cs-NAME on the elements they apply to.
    bool styleRefs = false;
    // The document's text bytes as UTF-8. Empty: bytes from 0x80 are taken as Latin-1.
    // Whatever it returns, the page gets valid UTF-8 (bad sequences become U+FFFD).
    // Only text with a byte from 0x80 goes through it; ASCII stays as it is.
    std::function<std::string(std::string_view)> toUtf8;
};

class HtmlRenderer : public fffhost::DocumentEvents {
public:
    // A write to the output failed (ferror or a short write); the page is incomplete.
    virtual bool failed() const = 0;
    // The errno of the first failed write, 0 when none was given.
    virtual int writeError() const = 0;
    // Record types that reached the renderer and have no rendering (a decode error
    // counts as type 255). Empty for every stream the reader writes.
    virtual const std::vector<uint8_t> &unhandledTypes() const = 0;
};

// The renderer writes to out (not closed here) from begin() to end(); end() flushes.
std::unique_ptr<HtmlRenderer> makeHtmlRenderer(const HtmlOptions &options, std::FILE *out);

// Pieces the renderer is made of, exposed for tests and other renderers.
namespace html {
// Text for element content or attribute values: & < > " ' escaped, invalid UTF-8
// and control characters as U+FFFD.
void appendEscaped(std::string &out, std::string_view utf8);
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
// "#rrggbb" of a colour whose red is in bits 0-7, green 8-15, blue 16-23.
std::string cssColour(int32_t colour);
// Twips as CSS pixels (1440 twips = 96 px), e.g. "48px", "9.6px", "-24px".
std::string cssPixels(int64_t twips);
}  // namespace html

}  // namespace fff::cli
