// The opening tags of fff html's paragraphs and runs, built from the formatting the
// records announced and the answers the host gave to the reader's notifications.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "fffhost/notify.h"
#include "html_tables.h"
#include "structure.h"

namespace fff::cli::html {

// Each border side: its colour and its width class.
using BorderSides = std::array<std::pair<int32_t, int32_t>, 4>;

// What the host answered: faces by font index, shading colours and border sides by
// the ids it gave the blocks, style names by kind and id (style-reference mode).
class HostAnswers {
public:
    // Takes a notification in; whether it changed an answer tags were built from.
    bool notify(const fffhost::NotifyCall &call, bool styleNames);
    // The document's default face (the first the reader asks for), or no face at all.
    bool defaultFace(int32_t font) const { return font == -1 || (defaultFont_ && font == *defaultFont_); }
    // Whether the default face is known yet (the first font answer gives it).
    bool knowsDefaultFace() const { return defaultFont_.has_value(); }
    // font-family of a font index, empty when unknown.
    const std::string &fontFamily(int32_t font) const;
    const int32_t *shading(int32_t id) const { return shadings_.find(id); }
    const BorderSides *borders(int32_t id) const { return borders_.find(id); }
    // The style's name for kind 0 (paragraph) or 1 (character), or null.
    const std::string *styleName(int32_t kind, int32_t id) const;

private:
    // A face with its font-family, made when the answer comes: the tags of runs in
    // many distinct states ask for it again and again.
    struct Face {
        FontFace face;
        std::string css;
        bool operator==(const Face &o) const { return face == o.face; }
    };
    IdTable<Face> fonts_;
    std::optional<int32_t> defaultFont_;
    IdTable<int32_t> shadings_;
    IdTable<BorderSides> borders_;
    std::map<std::pair<int32_t, int32_t>, std::string> styles_;
};

// Classes for the declarations a page uses again and again: counted on a first
// pass over the document, then each declaration used more than once has a class in
// the page's one style block, and one used once stays inline. At most kMax
// distinct declarations are counted.
class StyleClasses {
public:
    static constexpr size_t kMax = 1024;
    void count(const std::string &style);
    // The same in two steps, for a declaration counted again and again: its slot
    // (kNoSlot for none: empty, or beyond kMax), then a use of the slot.
    static constexpr size_t kNoSlot = SIZE_MAX;
    size_t slotOf(const std::string &style);
    void countAt(size_t slot) {
        if (slot != kNoSlot) ++entries_[slot].uses;
    }
    // Gives the classes (f1, f2, ... in first-use order); counting ends.
    void freeze();
    // The count is given up (it will not be used): counting and the page that
    // counts stop.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    // The class of a declaration, or null when it stays inline.
    const std::string *classOf(const std::string &style) const;
    // The rules for the style block, one a line.
    std::string rules() const;

    // A page written while the count is still being taken (the body held until the
    // document ends): each element's class and style attributes are left as a hole
    // naming its declarations' slot, filled in by fillHole once the count is frozen.
    // freeze() ends the deferral.
    void deferClasses() { deferred_ = true; }
    bool deferred() const { return deferred_; }
    // The attributes of an element (the class names cls, the declarations style)
    // with a hole for what only the whole count decides (see kHoleMark).
    std::string hole(const std::string &cls, const std::string &style) const;
    // What a hole of the frozen count is: kNamedHole ends the element's class
    // attribute, kClassHole is all its attributes.
    std::string fillHole(char kind, uint32_t slot) const;
    // The most bytes any hole may become: what a held page's bytes may grow by, at
    // most this over kHoleSize for every hole in them.
    size_t longestHole() const { return longestHole_; }

    // The document's sizes, measured on the same first pass before the classes were
    // counted (the size declarations depend on the body size).
    std::shared_ptr<const SizeCensus> sizes;

private:
    struct Entry {
        std::string style, cls;
        uint64_t uses = 0;
    };
    // Mutable for the holes: a deferred page's tags are built from the count as
    // const, and a hole takes its declarations' slot, which the count of the tag's
    // use, right after, would have made.
    mutable std::vector<Entry> entries_;
    mutable std::unordered_map<std::string, size_t> index_;  // by declarations: entries_ keeps the order
    bool stopped_ = false;
    bool deferred_ = false;
    mutable size_t longestHole_ = 0;
    size_t slotFor(const std::string &style) const;
};

// In a held page, the byte that starts a hole: 0xFF never stands in the page's
// body (text is valid UTF-8, names are tokens, paths percent-encoded), so it marks
// one unambiguously. A hole is the mark, its kind and a 32-bit id, low byte first.
inline constexpr char kHoleMark = '\xFF';
inline constexpr size_t kHoleSize = 6;
inline constexpr char kClassHole = 'c', kNamedHole = 'n', kLevelHole = 'h';
std::string makeHole(char kind, uint32_t id);

// class="..." and style="..." for an element: the declarations as a class where
// classes give them one (a hole while they are deferred).
std::string classAndStyle(const std::string &cls, const std::string &style, const StyleClasses *classes);

// A size in points: relative to the body's size (body text is 1rem), or in points
// as the document gives it.
std::string cssSize(int32_t points, bool absolute, int32_t body = kBodySize);

// "<p class=... style=... data-tab-stops=...>" for the paragraph format; extra
// declarations go first.
// With classes, a declaration that has a class is written as the class; style
// receives the declarations either way (for counting).
std::string paragraphTag(const ParaState &p, int32_t lineWidth, const HostAnswers &answers,
                         const std::string &extra, const StyleClasses *classes = nullptr,
                         std::string *style = nullptr);

// The tags around a run in a character state: a span with the style class and the
// face, size and colours, and inside it an element per attribute.
struct RunTags {
    CharState state;
    std::string open, close;
    std::string style;  // the span's declarations
};
RunTags runTags(const CharState &c, const HostAnswers &answers, bool absoluteSizes,
                const StyleClasses *classes = nullptr, int32_t body = kBodySize);

}  // namespace fff::cli::html
