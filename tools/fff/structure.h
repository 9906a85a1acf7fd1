// The formatting a flow of records has announced, as every structured form keeps it:
// the records are differences from what was announced before, so a renderer applies
// each to its copy and reads the state at each piece of content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fffhost/events.h"
#include "fffhost/records.h"

namespace fff::cli {

inline constexpr int32_t kDefaultIndent1 = 720, kDefaultIndent2 = 720;
inline constexpr int32_t kDefaultLineWidth = 12240 - 2 * 1440;
inline constexpr int32_t kWhite = 0xFFFFFF;
// The size every paragraph starts from: the body text's.
inline constexpr int32_t kBodySize = 10;

enum Attr : int32_t {
    kBold = 0x01,
    kItalic = 0x02,
    kUnderline = 0x04,
    kStrike = 0x08,
    kSuper = 0x10,
    kSub = 0x20
};

struct CharState {
    int32_t font = -1;  // -1: the document's default face
    int32_t size = kBodySize;
    int32_t attrs = 0;
    int32_t text = 0;
    int32_t back = kWhite;
    int32_t style = -1;
    bool operator==(const CharState &) const = default;
};

struct ParaState {
    int32_t indent1 = kDefaultIndent1, indent2 = kDefaultIndent2, indent3 = 0;
    uint8_t align = 0;
    int32_t before = 0, after = 0;
    uint8_t lineSpacing = 0;
    std::vector<fffhost::TabStop> tabs;
    int32_t borders = -1;
    int32_t shading = 0;
    int32_t style = -1;
    bool operator==(const ParaState &) const = default;
};

struct FontFace {
    std::string face;
    uint8_t family = 0;
    bool operator==(const FontFace &) const = default;
};

// Applies a character-format record (attributes, font and size, colours, the
// character style reference) to the state; false for any other record.
bool applyChar(CharState &c, const fffhost::Record &r);

}  // namespace fff::cli

namespace fff::cli {

// What the structured forms recover from a flat record stream: headings, tables,
// lists. The reader reports a paragraph's formatting, not its role; these rules
// take the role from the style name the reader reports in style-reference mode, or
// from how the paragraph is set.
struct StructureOptions {
    enum class Headings { Auto, Named, None };
    Headings headings = Headings::Auto;
    // Style names taken as headings of a level, before the built-in names
    // (Heading 1..6, Title, Chapter, Section, Subsection, ...); compared without case.
    std::vector<std::pair<std::string, int>> headingStyles;
    bool tables = true;
    bool lists = true;
    // Pass the style-reference records on (the sink shows style names).
    bool styleRefs = false;
};

enum class BlockKind { Paragraph, Heading, ListItem, TableRow, Figure };

struct BlockStart {
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;         // headings: 1 to 6
    bool ordered = false;  // list items: a number rather than a bullet
    int64_t number = 0;    // an ordered item's number
    CharState base;        // headings, header rows: the state their text is set in, shown by the element
    bool header = false;   // table rows: the table's first row, set wholly in bold: its column heads
};

// A renderer of the structured forms. Main-text records arrive in blocks: blockBegin,
// the block's records, and a RecParaEnd that ends it. Table rows come between
// groupBegin and groupEnd of a table, their cells apart by cell() where the tabs
// stood; list items between those of a list, without their bullet or number and its
// tab. Header and footer streams arrive unchanged.
class StructuredEvents : public fffhost::DocumentEvents {
public:
    virtual void blockBegin(const BlockStart &block) = 0;
    // A table (kind TableRow, columns: the most cells a row may have) or a list
    // (kind ListItem; ordered, and the first number).
    virtual void groupBegin(BlockKind kind, bool ordered, int64_t first, int columns) = 0;
    virtual void groupEnd(BlockKind kind) = 0;
    virtual void cell() = 0;
};

// The filter between the driver and a structured renderer.
std::unique_ptr<fffhost::DocumentEvents> makeStructure(const StructureOptions &options,
                                                       StructuredEvents &sink);

// The heading level a paragraph style name stands for, 0 for none.
int headingLevelOfStyle(std::string_view name, const std::vector<std::pair<std::string, int>> &map);

}  // namespace fff::cli
