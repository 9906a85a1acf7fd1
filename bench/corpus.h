// Generated documents for the benchmarks: deterministic, so runs compare, and each
// with an XML twin of the same words and the same number of tags for the expat
// baseline.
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
};

inline constexpr Shape kShapes[] = {Shape::Prose, Shape::Dense,     Shape::Styles,
                                    Shape::Links, Shape::LongLines, Shape::CrLf};

const char *shapeName(Shape shape);
// false when the name is none of shapeName's.
bool shapeByName(std::string_view name, Shape *out);

// A document of the shape with at least `bytes` bytes; it stops after the first
// word or tag that reaches the size, so no tag is ever cut.
std::string document(Shape shape, size_t bytes);

// The XML twin of a document these generators wrote: every tag becomes one empty
// element (<BD+> is <BD a='+'/>, </CS> is <e.CS/>), text stays as it is with & and
// ' escaped, all inside one root element.
std::string toXml(std::string_view fff);

// The hash of definition names (h * 31 + byte, 32 bits) and its 47 buckets, for
// documents that crowd names into one bucket.
uint32_t definitionBucket(std::string_view name);

}  // namespace fffbench
