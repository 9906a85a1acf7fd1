/*
 * Turns the state of a paragraph or run into its opening tag with inline CSS, and lets
 * declarations that recur share a generated class. HostAnswers collects fonts, shadings, borders
 * and style names from the notifications, and paragraphTag and runTags look them up by id, so a
 * notification has to come before the text that uses it. Both hand their declarations to
 * classAndStyle, which writes a class, a style attribute or, while classes are deferred, a hole to
 * be filled later. StyleClasses counts the declarations first; freeze then gives out the names
 * that classOf, rules and fillHole read.
 */
#include "html_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "html_css.h"
#include "html_text.h"

namespace fff::cli::html {

namespace {

// Reads the four bytes lowest first whatever the machine's own order; the shifts are done unsigned
// because the top byte may reach the sign bit. The caller checks that at + 3 is inside the block.
int32_t readI32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                static_cast<uint32_t>(b[at + 2]) << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

// The result tells whether what is known here changed: the same face again for a font, or the same
// name again for a style, gives false.
bool HostAnswers::notify(const fffhost::NotifyCall &call, bool styleNames) {
    switch (call.code) {
        case 1: {
            // Font answers count from 1 and the table from 0: answer 3 is stored at index 2. An
            // answer of 0 or less goes to index 0.
            const int32_t index = call.answer > 0 ? call.answer - 1 : 0;
            FontFace face{call.face, call.family};
            const Face *known = fonts_.find(index);
            bool changed = !(known && known->face == face);
            if (changed) {
                // The CSS list is made before the face is moved into the table, and only for a
                // face that differs from the one stored.
                std::string css = html::fontFamily(face.face, face.family);
                changed = fonts_.store(index, Face{std::move(face), std::move(css)});
            }
            // The reader asks for its default face first, when the context starts.
            if (!defaultFont_) {
                defaultFont_ = index;
                changed = true;
            }
            return changed;
        }
        case 10:
            // The colour is the four bytes at offset 12, hence the minimum of 16 bytes.
            return call.block.size() >= 16 && shadings_.store(call.answer, readI32(call.block, 12));
        case 11: {
            if (call.block.size() < 32) return false;
            // Four pairs of eight bytes, colour then width class, in the order left, top, right,
            // bottom that paragraphTag writes them in: the right side is read at 16 and 20.
            BorderSides sides{};
            for (size_t s = 0; s < 4; ++s)
                sides[s] = {readI32(call.block, 8 * s), readI32(call.block, 8 * s + 4)};
            return borders_.store(call.answer, sides);
        }
        case 12: {
            if (!styleNames || call.answer == 0 || (call.defType != 0 && call.defType != 1)) return false;
            // The type is part of the key, since a paragraph style (0) and a character style (1)
            // may have the same id. A new name under a known id replaces the old one and counts as
            // a change.
            auto [it, inserted] = styles_.try_emplace({call.defType, call.answer}, call.defName);
            if (inserted) return true;
            if (it->second == call.defName) return false;
            it->second = call.defName;
            return true;
        }
        default:
            return false;
    }
}

const std::string &HostAnswers::fontFamily(int32_t font) const {
    // Static, because a reference to it is returned when the font is unknown.
    static const std::string kNone;
    const Face *face = fonts_.find(font);
    return face ? face->css : kNone;
}

const std::string *HostAnswers::styleName(int32_t kind, int32_t id) const {
    auto it = styles_.find({kind, id});
    return it == styles_.end() ? nullptr : &it->second;
}

void StyleClasses::count(const std::string &style) { countAt(slotOf(style)); }

size_t StyleClasses::slotOf(const std::string &style) { return slotFor(style); }

// Finds the slot of a declaration string or adds it with no uses. Slots are positions in entries_,
// given in order of first appearance, so a hole can hold one as a plain number. Once kMax strings
// are known, new ones get kNoSlot while the known ones are still found.
size_t StyleClasses::slotFor(const std::string &style) const {
    if (style.empty()) return kNoSlot;
    auto it = index_.find(style);
    if (it == index_.end()) {
        if (entries_.size() >= kMax) return kNoSlot;
        it = index_.emplace(style, entries_.size()).first;
        entries_.push_back(Entry{style, {}, 0});
    }
    return it->second;
}

// Only declarations used more than once get a class, as a rule for a single use would save
// nothing. Uses of 3, 1 and 2 give f1, no class and f2.
void StyleClasses::freeze() {
    deferred_ = false;
    size_t next = 1;
    for (Entry &e : entries_)
        if (e.uses > 1) e.cls = "f" + std::to_string(next++);
}

const std::string *StyleClasses::classOf(const std::string &style) const {
    auto it = index_.find(style);
    if (it == index_.end() || entries_[it->second].cls.empty()) return nullptr;
    return &entries_[it->second].cls;
}

std::string StyleClasses::rules() const {
    std::string out;
    for (const Entry &e : entries_)
        if (!e.cls.empty()) out += "." + e.cls + "{" + e.style + "}\n";
    return out;
}

std::string makeHole(char kind, uint32_t id) {
    // The slot follows the mark and the kind, lowest byte first: 258 becomes 2, 1, 0, 0. These
    // bytes can be zero, so the string is made with its length given.
    const char bytes[kHoleSize] = {kHoleMark,
                                   kind,
                                   static_cast<char>(id & 0xFF),
                                   static_cast<char>((id >> 8) & 0xFF),
                                   static_cast<char>((id >> 16) & 0xFF),
                                   static_cast<char>(id >> 24)};
    return std::string(bytes, kHoleSize);
}

std::string StyleClasses::hole(const std::string &cls, const std::string &style) const {
    const size_t slot = slotFor(style);
    // Beyond what is counted: no class, ever.
    if (slot == kNoSlot) return classAndStyle(cls, style, nullptr);
    // ` fN"` or `" style="..."` after the names; ` class="fN"` or ` style="..."`.
    longestHole_ = std::max(longestHole_, style.size() + 14);
    if (cls.empty()) return makeHole(kClassHole, static_cast<uint32_t>(slot));
    // The attribute's quote is left open here; both texts fillHole has for a named hole close it.
    // With the class ps-a the result is either class="ps-a f1" or class="ps-a" followed by a style
    // attribute.
    return " class=\"" + cls + makeHole(kNamedHole, static_cast<uint32_t>(slot));
}

std::string StyleClasses::fillHole(char kind, uint32_t slot) const {
    if (slot >= entries_.size()) return {};
    const Entry &e = entries_[slot];
    if (kind == kNamedHole) return e.cls.empty() ? "\" style=\"" + e.style + "\"" : " " + e.cls + "\"";
    return e.cls.empty() ? " style=\"" + e.style + "\"" : " class=\"" + e.cls + "\"";
}

std::string classAndStyle(const std::string &cls, const std::string &style, const StyleClasses *classes) {
    // Whether the declarations get a class is known only once the whole document
    // was counted.
    if (classes && classes->deferred() && !style.empty()) return classes->hole(cls, style);
    // The declarations' class, when they have one, stands after the style's class
    // and takes the place of the style attribute.
    const std::string *c = classes && !style.empty() ? classes->classOf(style) : nullptr;
    std::string out;
    out.reserve(cls.size() + style.size() + 20);
    if (!cls.empty() || c) {
        out += " class=\"";
        out += cls;
        if (c) {
            if (!cls.empty()) out += ' ';
            out += *c;
        }
        out += '"';
    }
    if (!c && !style.empty()) {
        out += " style=\"";
        out += style;
        out += '"';
    }
    return out;
}

// Size 18 in a body of 12 is a ratio of 1.5 in rem; with absolute it is 18pt. A body of 0 or less
// is replaced by kBodySize, which also keeps the division defined.
std::string cssSize(int32_t points, bool absolute, int32_t body) {
    if (absolute) return std::to_string(points) + "pt";
    const int32_t b = body > 0 ? body : kBodySize;
    // A document sets many runs in few sizes, and the ratio is printed with
    // snprintf: the sizes written last are kept, in each thread (a batch renders
    // documents at once).
    struct Kept {
        int32_t points = 0, body = 0;  // body 0: nothing kept
        uint8_t length = 0;
        char text[32] = {};
    };
    thread_local std::array<Kept, 64> kept;
    // Each pair of size and body has one possible place among the 64. Pairs that fall on the same
    // place overwrite each other, so both values are compared before the text is used.
    Kept &k = kept[(static_cast<uint32_t>(points) * 2654435761u ^ static_cast<uint32_t>(b)) % kept.size()];
    if (k.body == b && k.points == points) return std::string(k.text, k.length);
    std::string text = cssNumber(static_cast<double>(points) / b) + "rem";
    // A text too long for the buffer is returned but not kept. The kept bytes have no terminator,
    // so length has to be stored with them.
    if (text.size() <= sizeof k.text) {
        k.points = points;
        k.body = b;
        k.length = static_cast<uint8_t>(text.size());
        std::memcpy(k.text, text.data(), text.size());
    }
    return text;
}

std::string paragraphTag(const ParaState &p, int32_t lineWidth, const HostAnswers &answers,
                         const std::string &extra, const StyleClasses *classes, std::string *styleOut) {
    // The caller's declarations come first and unchanged, so a nonempty extra must end in its own
    // semicolon.
    std::string style = extra;
    auto add = [&](const std::string &decl) {
        style += decl;
        style += ';';
    };
    // A property and its value, without a string made for the pair.
    auto addValue = [&](const char *property, const std::string &value) {
        style += property;
        style += value;
        style += ';';
    };
    if (p.indent1 != kDefaultIndent1) addValue("margin-left:", cssPixels(p.indent1));
    // CSS counts the first line's indent from the margin: indent1 of 40 and indent2 of 10 give
    // -30, a hanging indent. The subtraction is done in 64 bits because two 32-bit values can
    // differ by more than 32 bits hold.
    if (p.indent2 != p.indent1) addValue("text-indent:", cssPixels(int64_t{p.indent2} - p.indent1));
    if (p.indent3 != 0) addValue("margin-right:", cssPixels(p.indent3));
    static const char *const kAlign[] = {"left", "right", "center", "justify"};
    if (p.align != 0 && p.align < 4) {
        style += "text-align:";
        style += kAlign[p.align];
        style += ';';
    }
    if (p.before != 0) addValue("margin-top:", cssPixels(p.before));
    if (p.after != 0) addValue("margin-bottom:", cssPixels(p.after));
    if (p.lineSpacing == 1) style += "line-height:1.8;";
    if (p.lineSpacing == 2) style += "line-height:2.4;";
    std::string tabData;
    if (!p.tabs.empty()) {
        // CSS has one tab interval per element: the first stop's distance from
        // the paragraph's left edge. The stops themselves go into data-tab-stops.
        int64_t first = int64_t{p.tabs[0].pos} - p.indent1;
        // A first stop at or left of the indent has no positive distance, so its own position is
        // used: a stop at 100 gives 60 with an indent of 40, but 100 with an indent of 120.
        if (first <= 0) first = p.tabs[0].pos;
        if (first > 0) addValue("tab-size:", cssPixels(first));
        static const char *const kKinds[] = {"left", "right", "center", "decimal"};
        for (const fffhost::TabStop &t : p.tabs) {
            if (!tabData.empty()) tabData += ' ';
            tabData += cssPixels(t.pos);
            tabData += ':';
            // The low two bits choose the kind and 0x80 marks a leader: 0x82 gives center:leader.
            tabData += kKinds[t.kind & 3];
            if (t.kind & 0x80) tabData += ":leader";
        }
    }
    bool boxed = false;
    if (p.borders != -1) {
        // An id without a stored block draws no border and leaves the paragraph unboxed.
        if (const BorderSides *sides = answers.borders(p.borders)) {
            static const int kWidthPx[] = {0, 1, 2, 3, 4, 6, 8};
            static const char *const kSide[] = {"left", "top", "right", "bottom"};
            for (size_t s = 0; s < 4; ++s) {
                const auto [colour, widthClass] = (*sides)[s];
                if (widthClass <= 0) continue;
                // Classes above 6 are drawn like 6: class 5 is 6 pixels wide, class 9 is 8.
                const int px = kWidthPx[widthClass > 6 ? 6 : widthClass];
                add(std::string("border-") + kSide[s] + ":" + std::to_string(px) + "px solid " +
                    cssColour(colour));
                boxed = true;
            }
        }
    }
    if (p.shading != 0) {
        if (const int32_t *colour = answers.shading(p.shading)) {
            addValue("background-color:", cssColour(*colour));
            // Leaders are covered where text stands over them, on the paragraph's colour.
            if (std::any_of(p.tabs.begin(), p.tabs.end(), [](const auto &t) { return (t.kind & 0x80) != 0; }))
                addValue("--fff-paper:", cssColour(*colour));
            boxed = true;
        }
    }
    // Written once, whether borders, shading or both made the box.
    if (boxed) style += "padding:4px 6px;";
    // The indents are margins outside the box, so they are taken off the line: 600 with indents of
    // 20 and 30 leaves 550. With border-box, padding and borders do not widen it.
    if (lineWidth != kDefaultLineWidth)
        addValue("max-width:none;box-sizing:border-box;width:",
                 cssPixels(int64_t{lineWidth} - p.indent1 - p.indent3));
    std::string tag = "<p", cls;
    if (p.style != -1)
        if (const std::string *name = answers.styleName(0, p.style)) cls = "ps-" + nameToken(*name);
    tag += classAndStyle(cls, style, classes);
    if (!tabData.empty()) {
        tag += " data-tab-stops=\"";
        tag += tabData;
        tag += '"';
    }
    tag += '>';
    // Moved out last, after the tag has been built from it. The caller gets the full declarations
    // even where the tag carries a class or a hole instead.
    if (styleOut) *styleOut = std::move(style);
    return tag;
}

namespace {

// The elements of each combination of the six attributes, opening and closing.
struct AttrTags {
    std::array<std::string, 64> open, close;
    AttrTags() {
        static const struct {
            int32_t bit;
            const char *name;
        } kAttrs[] = {{kBold, "b"},   {kItalic, "i"},  {kUnderline, "u"},
                      {kStrike, "s"}, {kSuper, "sup"}, {kSub, "sub"}};
        for (size_t m = 0; m < 64; ++m)
            for (const auto &a : kAttrs) {
                if (!(static_cast<int32_t>(m) & a.bit)) continue;
                open[m] += std::string("<") + a.name + ">";
                // Each closing tag is put in front of the earlier ones so that the elements nest:
                // bold and italic open as b, i and close as i, b.
                close[m] = std::string("</") + a.name + ">" + close[m];
            }
    }
};
const AttrTags kAttrTags;

}  // namespace

// What matches the page's defaults is left out, so a run in the default face and body size, with
// text colour 0, a white background and no attributes or named style, gets empty tags.
RunTags runTags(const CharState &c, const HostAnswers &answers, bool absoluteSizes,
                const StyleClasses *classes, int32_t body) {
    RunTags t;
    t.state = c;
    std::string &style = t.style;
    // Room for the longest declarations a run usually has, so the string is made once.
    style.reserve(112);
    if (!answers.defaultFace(c.font)) {
        // An unknown font gives an empty family here, and the run then keeps the face it inherits.
        const std::string &family = answers.fontFamily(c.font);
        if (!family.empty()) {
            style += "font-family:";
            style += family;
            style += ';';
        }
    }
    if (c.size != body && c.size > 0) {
        style += "font-size:";
        style += cssSize(c.size, absoluteSizes, body);
        style += ';';
    }
    if (c.text != 0) {
        style += "color:";
        style += cssColour(c.text);
        style += ';';
    }
    if (c.back != kWhite) {
        style += "background-color:";
        style += cssColour(c.back);
        style += ';';
    }
    std::string cls;
    if (c.style != -1)
        if (const std::string *name = answers.styleName(1, c.style)) cls = "cs-" + nameToken(*name);
    // The span carries a style class and the face, size and colours; the
    // attributes are elements of their own inside it.
    const bool span = !cls.empty() || !style.empty();
    if (span) {
        t.open.reserve(style.size() + cls.size() + 48);
        t.open = "<span";
        t.open += classAndStyle(cls, style, classes);
        t.open += '>';
    }
    // Only the six attribute bits make elements.
    const size_t attrs = static_cast<size_t>(c.attrs & 0x3F);
    t.open += kAttrTags.open[attrs];
    t.close = kAttrTags.close[attrs];
    // The span was opened first, so it closes after the attribute elements.
    if (span) t.close += "</span>";
    return t;
}

}  // namespace fff::cli::html
