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
bool applyChar(CharState &c, const fffhost::WireRecord &w);

}  // namespace fff::cli

namespace fff::cli {

// The sizes a document sets its main text in, taken on a first pass: how much text
// each size carries, and the sizes of the paragraphs shaped like headings (one short
// line, no tab, every piece in one size and weight).
class SizeCensus {
public:
    void text(int32_t size, uint64_t letters);
    void headingShaped(int32_t size);
    // The size carrying most text (the smaller on a tie); the starting size for a
    // document without text.
    int32_t body() const;
    // The letters measured so far, at every size.
    uint64_t letters() const { return letters_; }
    // The rank, from 1, of a size among the heading-shaped sizes larger than the
    // body's, largest first; how many there are plus one for the body size and any
    // size not among them.
    int rank(int32_t size) const;

private:
    std::vector<std::pair<int32_t, uint64_t>> text_;  // size, letters; in size order
    size_t last_ = SIZE_MAX;                          // the entry text() added to last
    size_t prev_ = SIZE_MAX;                          // the one it added to before, SIZE_MAX when unknown
    std::vector<int32_t> shaped_;                     // in size order, each once
    uint64_t letters_ = 0;
};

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
    // The document's sizes from a first pass: automatic headings are the paragraphs
    // set larger than its body text, levelled by their size's rank. Without one, the
    // body is the starting size and levels go by the size's ratio to it.
    std::shared_ptr<const SizeCensus> sizes;
    // The first pass itself: the census is taken here.
    SizeCensus *census = nullptr;
    // Levels that go by a size's rank are left to the sink (BlockStart::ranked),
    // which names them once the census is whole: a page written in the census's
    // own run.
    bool deferRanks = false;
};

enum class BlockKind { Paragraph, Heading, ListItem, TableRow, Figure };

struct BlockStart {
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;         // headings: 1 to 6
    bool ordered = false;  // list items: a number rather than a bullet
    int64_t number = 0;    // an ordered item's number
    CharState base;        // headings, header rows: the state their text is set in, shown by the element
    bool header = false;   // table rows: the table's first row, set wholly in bold: its column heads
    bool ranked = false;   // headings (deferRanks): the level is base.size's rank in the whole census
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
    // A record as the reader wrote it, for a sink that takes the reader's bytes
    // (takesWire); the view lives during the call. By default it is decoded and goes
    // to record().
    virtual void wireRecord(const fffhost::WireRecord &w, fffhost::Where where);
};

// The filter between the driver and a structured renderer.
std::unique_ptr<fffhost::DocumentEvents> makeStructure(const StructureOptions &options,
                                                       StructuredEvents &sink);

// The heading level a paragraph style name stands for, 0 for none.
int headingLevelOfStyle(std::string_view name, const std::vector<std::pair<std::string, int>> &map);

}  // namespace fff::cli
