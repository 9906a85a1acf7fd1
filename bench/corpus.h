// Generated documents for the benchmarks: deterministic for a seed, so runs compare,
// and each with an XML twin of the same words and the same number of tags for the
// expat baseline and a Markdown twin of the same words and markup density for md4c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fffbench {

enum class Shape {
    Prose,      // lines of about 70 bytes ending in CR LF, a bold word now and then
    Dense,      // a tag every two to four words: BD, IT, FT, PT, TB, PB
    Styles,     // character and paragraph styles defined once and applied by name
    Links,      // jump links to destinations, a pool of 500 destination names
    LongLines,  // prose with a bold word now and then and no line end at all
    CrLf,       // CR LF after every two or three words
    Mix,        // the whole vocabulary at random: faces, styles, links, hidden parts; a tag every 3-10 words
    MixDense,   // the same mix, a tag every 1-3 words
};

inline constexpr Shape kShapes[] = {Shape::Prose,     Shape::Dense, Shape::Styles, Shape::Links,
                                    Shape::LongLines, Shape::CrLf,  Shape::Mix,    Shape::MixDense};

// True for the shapes a seed changes (the others are the same on every run).
bool seeded(Shape shape);

const char *shapeName(Shape shape);
// false when the name is none of shapeName's.
bool shapeByName(std::string_view name, Shape *out);

// A document of the shape with at least `bytes` bytes; it stops after the first
// word or tag that reaches the size, so no tag is ever cut. The seeded shapes draw
// from `seed`; hiddenText, when given, receives the text bytes the reader drops
// (notes, comments, hidden text, popup texts, header and footer bodies).
std::string document(Shape shape, size_t bytes, uint32_t seed = 1, uint64_t *hiddenText = nullptr);

// The XML twin of a document these generators wrote: every tag becomes one empty
// element (<BD+> is <BD a='+'/>, </CS> is <e.CS/>), text stays as it is with & and
// ' escaped, all inside one root element.
std::string toXml(std::string_view fff);

// The Markdown twin for md4c: the same words, one Markdown construct per tag. BD, IT,
// UN and SO become the delimiters **, *, _ and ~~; a link's opening tag becomes "["
// and its closing tag "](#NAME)"; PB, HR and RD a blank line; CR a hard break; TB the
// entity &#9;; JD an anchor <a id="NAME"></a>; every other tag an inline HTML element,
// <span class="XX"> or, for a closing form, </span>. Line ends stay soft breaks.
std::string toMarkdown(std::string_view fff);

// The hash of definition names (h * 31 + byte, 32 bits) and its 47 buckets, for
// documents that crowd names into one bucket.
uint32_t definitionBucket(std::string_view name);

}  // namespace fffbench
