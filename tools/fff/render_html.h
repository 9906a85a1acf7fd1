// fff html: one standalone HTML5 page per document, written as the records arrive.
//
// The renderer keeps only small state: the formatting last announced (the records
// are differences from it), the open paragraph, link and run elements, the answers
// the host gave to the reader's notifications (fonts by number, shading and border
// blocks by id, style names by id), the names of destinations already placed, and
// the HTML of header and footer streams until the page has a place for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/events.h"
#include "html_blocks.h"
#include "html_css.h"
#include "html_text.h"
#include "output.h"
#include "structure.h"

namespace fff::cli {

// The most of a page's body fff html holds for writeHeld. A body is about one to
// two and a half times its document, so a document of up to some 15 MB is written
// from one read, holding memory in proportion to it; a document larger than the
// bound is not held at all (it is read twice), and one whose body outgrows the
// bound is read again, the hold given up.
inline constexpr size_t kHeldPage = size_t{32} << 20;

struct HtmlOptions {
    // The size of the document's body text: 1rem on the page, the unit of every
    // other size.
    int32_t bodySize = kBodySize;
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
    // Semantic elements (headings, tables, lists) recovered from the records; the
    // renderer is then fed through makeStructure.
    bool structured = false;
    StructureOptions structure;
    // The page's language (the html element's lang), empty for none.
    std::string lang;
    // A stylesheet after fff's own: linked by this URL, or its text in the page.
    std::string css;
    std::optional<std::string> cssText;
    // Sizes in points, as the document gives them, rather than relative to the body's.
    bool absoluteSizes = false;
    // A first pass counts the declarations the page uses into collect; the page is
    // then written with classes, each declaration used more than once a class.
    html::StyleClasses *collect = nullptr;
    std::shared_ptr<const html::StyleClasses> classes;
    // Objects as data: URLs read from their files, so that the page is one file.
    bool embedImages = false;
    // The page is written in the run that counts (collect and classes are the same
    // count, deferred): the body is held, its class attributes and ranked heading
    // levels left as holes, until writeHeld. A body that outgrows kHeldPage is given
    // up, and the run goes on as a first pass only.
    bool holdPage = false;
    // The most of a body held.
    size_t heldPage = kHeldPage;
};

class HtmlRenderer : public StructuredEvents {
public:
    // A write to the output failed; the page is incomplete.
    virtual bool failed() const = 0;
    // Record types that reached the renderer and have no rendering (a decode error
    // counts as type 255). Empty for every stream the reader writes.
    virtual const std::vector<uint8_t> &unhandledTypes() const = 0;
    // holdPage, after the run, the count frozen: the page written to the output, the
    // holes filled from the count and the heading levels from sizes (the run's
    // census). False, with nothing written, when the held body was given up.
    virtual bool writeHeld(const SizeCensus &sizes) = 0;
};

// The renderer writes to out from begin() to end(); the caller finishes out.
std::unique_ptr<HtmlRenderer> makeHtmlRenderer(const HtmlOptions &options, Output &out);

}  // namespace fff::cli
