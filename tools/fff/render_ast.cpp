/*
 * Turns the document's events into pandoc's JSON syntax tree and writes it block by block, so the
 * tree is never held whole. Main-text records change the current character or paragraph state or
 * add inlines to a list of pieces; the end of a paragraph nests those pieces into elements and
 * writes one block. Lists and tables are opened by groupBegin(), filled by the blocks that follow
 * and closed by groupEnd(). Header and footer streams are gathered apart from the text, headers
 * waiting for the next place between top-level blocks and footers for the end. begin() opens the
 * JSON that end() closes, so they must enclose the other output.
 */
#include "render_ast.h"

#include <filesystem>
#include <optional>
#include <variant>

#include "encoding.h"
#include "html_tables.h"
#include "html_css.h"
#include "html_text.h"

namespace fff::cli {

namespace {

using namespace fffhost;

// A header or footer is kept until the blocks have room for it; beyond this the
// rest of its text is left out.
constexpr size_t kPartLimit = 1 << 20;

void jsonString(std::string &out, std::string_view utf8) {
    static const char *hex = "0123456789abcdef";
    out += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Pandoc's attribute triple with nothing in it: identifier, classes, key and value pairs.
const std::string kNoAttr = "[\"\",[],[]]";

// An empty id is still written, since the triple needs its three places: ("", "header") gives
// ["",["header"],[]].
std::string attrWithId(std::string_view id, std::string_view cls = {}) {
    std::string a = "[";
    jsonString(a, id);
    a += ",[";
    if (!cls.empty()) jsonString(a, cls);
    return a + "],[]]";
}

// The inlines of one block as they arrive: pieces of text under a character state
// and a link, nested into pandoc's elements when the block ends.
struct Piece {
    CharState chr;
    int32_t link = -1;  // the link's target id, -1 outside links
    std::string json;   // the piece's inlines, comma-separated
    bool bare = false;  // shown as it is, without the state's elements (a destination)
};

class Renderer final : public AstRenderer {
public:
    Renderer(const AstOptions &options, Output &out) : options_(options), out_(out) {}

    const std::vector<uint8_t> &unhandledTypes() const override { return unhandled_; }

    // Leaves the "blocks" array open for the blocks to come. A summary field without a value gets
    // no entry, so the comma depends on what was written before and not on the field's position.
    void begin(const DocumentInfo &info, DocumentQueries &queries) override {
        queries_ = &queries;
        std::string o = "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{";
        bool first = true;
        auto meta = [&](const char *key, const std::optional<std::string> &v) {
            if (!v) return;
            if (!first) o += ',';
            first = false;
            jsonString(o, key);
            o += ":{\"t\":\"MetaInlines\",\"c\":[";
            std::string words;
            appendWords(words, utf8(*v));
            o += words + "]}";
        };
        meta("title", info.title);
        meta("author", info.author);
        meta("subject", info.subject);
        meta("abstract", info.abstract);
        o += "},\"blocks\":[";
        out_.write(o);
    }

    void blockBegin(const BlockStart &block) override {
        block_ = block;
        pieces_.clear();
        chrAtStart_ = chr_;
    }
    void groupBegin(BlockKind kind, bool ordered, int64_t first, int columns) override {
        // Headers still waiting must go out before the group opens: inside it the array takes list
        // items or table rows, and a Div would break the tree.
        flushParts();
        std::string o;
        // Called while group_ is still Paragraph, because the list or table is itself one block of
        // the top level and takes its comma from there.
        separate(o);
        if (kind == BlockKind::TableRow) {
            columns_ = std::max(columns, 1);
            o += "{\"t\":\"Table\",\"c\":[" + kNoAttr + ",[null,[]],[";
            for (int i = 0; i < columns_; ++i)
                o += std::string(i ? "," : "") + "[{\"t\":\"AlignDefault\"},{\"t\":\"ColWidthDefault\"}]";
            // Closes the column list and stops just before the table's head. Whether there is a
            // head row is known only with the first row, so endBlock() writes the head, or
            // groupEnd() when no row came.
            o += "],";
            tableRows_ = 0;
        } else if (ordered) {
            o += "{\"t\":\"OrderedList\",\"c\":[[" + std::to_string(first) +
                 ",{\"t\":\"Decimal\"},{\"t\":\"Period\"}],[";
        } else {
            o += "{\"t\":\"BulletList\",\"c\":[";
        }
        out_.write(o);
        group_ = kind;
        groupOrdered_ = ordered;
        firstInGroup_ = true;
    }
    void groupEnd(BlockKind kind) override {
        if (kind == BlockKind::TableRow) {
            // A table without rows still needs its empty head and an opened body, or the brackets
            // closed below would have no partners.
            if (tableRows_ == 0) out_.write("[" + kNoAttr + ",[]],[[" + kNoAttr + ",0,[],[");
            // Closes the rows, the body and the list of bodies, then adds an empty foot and closes
            // the table.
            out_.write("]]],[" + kNoAttr + ",[]]]}");
        } else if (groupOrdered_) {
            out_.write("]]}");
        } else {
            out_.write("]}");
        }
        // Back to the top level first, since flushParts() writes nothing while a group is open.
        group_ = BlockKind::Paragraph;
        firstBlock_ = false;
        flushParts();
    }
    // Ends a cell by setting its inlines aside. The last cell is not stored here but stays in
    // pieces_ for endBlock(). With three columns the first two calls store a cell; a third adds a
    // space, so surplus text runs on in the last cell and the row never outgrows the table.
    void cell() override {
        ++cellIndex_;
        if (cellIndex_ < columns_) {
            cells_.push_back(inlines());
            pieces_.clear();
        } else {
            add(space());
        }
    }

    void notify(const NotifyCall &call) override {
        if (call.code == 1) {
            // The answer counts from 1 and the table from 0: answer 3 is stored at 2, and an
            // answer of zero or less goes to 0.
            const int32_t index = call.answer > 0 ? call.answer - 1 : 0;
            fonts_.store(index, FontFace{call.face, call.family});
            // The first font announced counts as the document's default, which charStyle() leaves
            // unstyled.
            if (!defaultFont_) defaultFont_ = index;
        } else if (call.code == 10 && call.block.size() >= 16) {
            // The colour is the little-endian 32-bit value in bytes 12 to 15, hence the minimum
            // size of 16. It is stored under the call's answer, where paraStyle() looks up a
            // paragraph's shading id.
            const auto &b = call.block;
            shadings_.store(call.answer, static_cast<int32_t>(static_cast<uint32_t>(b[12]) |
                                                              static_cast<uint32_t>(b[13]) << 8 |
                                                              static_cast<uint32_t>(b[14]) << 16 |
                                                              static_cast<uint32_t>(b[15]) << 24));
        }
    }

    void record(const Record &r, Where where) override {
        if (where != Where::Main) {
            partRecord(r);
            return;
        }
        // A character record only changes chr_ and ends here; text that follows picks the state up
        // in add().
        if (applyChar(chr_, r)) return;
        std::visit([&](const auto &body) { handle(r, body); }, r.body);
    }
    void records(const Record *first, size_t count, Where where) override {
        // The qualified name calls this class's record() directly, without a virtual call for each
        // record of the batch.
        for (size_t i = 0; i < count; ++i) Renderer::record(first[i], where);
    }

    void streamBegin(int32_t which) override {
        partWhich_ = which;
        inPart_ = true;
        partText_.clear();
        partParas_.clear();
        partChr_ = chr_;
    }
    void streamEnd(int32_t, bool) override {
        if (!inPart_) return;
        inPart_ = false;
        // The last paragraph of a stream may lack its end record; its text is kept all the same.
        if (!partText_.empty()) endPartPara();
        if (partParas_.empty()) return;
        std::string div = "{\"t\":\"Div\",\"c\":[" + attrWithId("", partWhich_ == 0 ? "header" : "footer") +
                          ",[" + partParas_ + "]]}";
        if (partWhich_ == 0) {
            // The limit is tested before the Div is added, so the one that crosses it is still
            // kept whole and later ones are dropped.
            if (partBytes_ < kPartLimit) {
                partBytes_ += div.size();
                waitingParts_.push_back(std::move(div));
            }
        } else if (footerBytes_ < kPartLimit) {
            footerBytes_ += div.size();
            footers_.push_back(std::move(div));
        }
        // Outside lists and tables a header goes out at once, ahead of a paragraph whose pieces
        // are still being collected, unless that paragraph is already partly written.
        if (group_ == BlockKind::Paragraph) flushParts();
    }

    void end(const RunResult &) override {
        // A block the document did not end (fed without the structure filter).
        if (!pieces_.empty() || !cells_.empty()) endBlock();
        flushParts();
        // Footers come after the last block; the line below then closes the array and the object
        // begin() opened.
        for (auto &f : footers_) writeBlock(f);
        out_.write("]}\n");
    }

private:
    std::string utf8(std::string_view bytes) const {
        // Pure ASCII needs no conversion, and without a converter the bytes are taken as they are.
        // Either way validUtf8() comes last, because jsonString() copies high bytes unchecked.
        if (TextDecoder::asciiPrefix(bytes) == bytes.size() || !options_.toUtf8)
            return html::validUtf8(bytes);
        return html::validUtf8(options_.toUtf8(bytes));
    }

    static std::string space() { return "{\"t\":\"Space\"}"; }

    // Text as Str and Space inlines, comma-separated.
    static void appendWords(std::string &o, std::string_view text) {
        size_t i = 0;
        // Text already in the buffer means the first new inline needs a comma, so callers can
        // append to a list they have begun.
        bool any = !o.empty();
        while (i < text.size()) {
            // A run of spaces and tabs gives a single Space: "a", two spaces and "b" become Str,
            // Space, Str.
            if (text[i] == ' ' || text[i] == '\t') {
                while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
                if (any) o += ',';
                o += space();
                any = true;
                continue;
            }
            size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
            if (any) o += ',';
            o += "{\"t\":\"Str\",\"c\":";
            jsonString(o, text.substr(i, j - i));
            o += '}';
            any = true;
            i = j;
        }
    }

    // A paragraph of many pieces goes out as it grows: what is complete is written
    // and only the last piece is kept (a link across the cut becomes two links).
    static constexpr size_t kStreamPieces = 4096;
    void streamLongParagraph() {
        // Only top-level paragraphs can be cut. A heading's identifier may still come, and list
        // items and cells are put together whole in endBlock().
        if (pieces_.size() < kStreamPieces || block_.kind != BlockKind::Paragraph ||
            group_ != BlockKind::Paragraph)
            return;
        Piece last = std::move(pieces_.back());
        pieces_.pop_back();
        std::string o;
        if (!streaming_) {
            separate(o);
            // The style is fixed at the first cut, because the Div must open before the text it
            // holds. It is kept in streamCss_ so that endBlock() knows whether there is a Div to
            // close.
            streamCss_ = paraStyle();
            if (!streamCss_.empty()) o += "{\"t\":\"Div\",\"c\":[" + styleAttr(streamCss_) + ",[";
            o += "{\"t\":\"Para\",\"c\":[";
            streaming_ = true;
        }
        const std::string done = inlines();
        if (!done.empty()) {
            // Each cut is a list without outer commas, so the joint between two cuts needs its
            // own. With 4096 pieces, 4095 are written here and one stays.
            if (streamedAny_) o += ',';
            o += done;
            streamedAny_ = true;
        }
        out_.write(o);
        pieces_.clear();
        pieces_.push_back(std::move(last));
    }

    void add(const std::string &inlineJson) {
        if (pendingBreak_) {
            // Cleared before the nested call, which would otherwise find the flag set and recurse
            // without end.
            pendingBreak_ = false;
            add("{\"t\":\"LineBreak\"}");
        }
        // Inlines join the last piece while state and link are unchanged, which gives one Strong
        // around a bold phrase rather than one for each run. A bare piece takes nothing more,
        // since it is shown without the state's elements.
        if (pieces_.empty() || pieces_.back().bare || !(pieces_.back().chr == chr_) ||
            pieces_.back().link != link_) {
            streamLongParagraph();
            pieces_.push_back(Piece{chr_, link_, {}, false});
        }
        std::string &j = pieces_.back().json;
        if (!j.empty()) j += ',';
        j += inlineJson;
    }

    void addText(std::string_view bytes) {
        std::string words;
        appendWords(words, utf8(bytes));
        // Empty text must not reach add(), which would write a pending line break and start an
        // empty piece.
        if (!words.empty()) add(words);
    }

    // The inlines of the pieces so far, nested by attribute and grouped by link.
    std::string inlines() const {
        std::string out;
        size_t i = 0;
        while (i < pieces_.size()) {
            // The outer loop takes runs of pieces with the same link id and puts one Link around
            // each. A destination inside a link has id -1, so it ends the run and the link goes on
            // as a second Link.
            const int32_t link = pieces_[i].link;
            std::string group;
            size_t j = i;
            for (; j < pieces_.size() && pieces_[j].link == link; ++j) {
                std::string w = pieces_[j].json;
                if (pieces_[j].bare) {
                    if (!group.empty()) group += ',';
                    group += w;
                    continue;
                }
                const CharState &c = pieces_[j].chr;
                // What a heading or a header row is set in, its element shows.
                const bool heading = block_.kind == BlockKind::Heading || block_.header;
                static const struct {
                    int32_t bit;
                    const char *name;
                } kWraps[] = {{kSub, "Subscript"},       {kSuper, "Superscript"}, {kStrike, "Strikeout"},
                              {kUnderline, "Underline"}, {kItalic, "Emph"},       {kBold, "Strong"}};
                // The first entry ends up innermost and the last outermost: bold italic text
                // becomes Strong around Emph around the words.
                for (const auto &wrap : kWraps) {
                    if (!(c.attrs & wrap.bit)) continue;
                    // A heading set in bold gets no Strong for its bold text; italic words in it
                    // still get Emph.
                    if (heading && (block_.base.attrs & wrap.bit)) continue;
                    w = std::string("{\"t\":\"") + wrap.name + "\",\"c\":[" + w + "]}";
                }
                const std::string look = charStyle(c);
                if (!look.empty()) w = "{\"t\":\"Span\",\"c\":[" + styleAttr(look) + ",[" + w + "]]}";
                if (!group.empty()) group += ',';
                group += w;
            }
            // The target is made by the same anchor() that names destinations, so both sides agree
            // even when the link comes before its destination.
            if (link >= 0) {
                std::string target = "#" + anchor(link);
                std::string l = "{\"t\":\"Link\",\"c\":[" + kNoAttr + ",[" + group + "],[";
                jsonString(l, target);
                l += ",\"\"]]}";
                group = l;
            }
            if (!out.empty()) out += ',';
            out += group;
            i = j;
        }
        return out;
    }

    static std::string styleAttr(const std::string &css) {
        std::string a = "[\"\",[],[[\"style\",";
        jsonString(a, css);
        return a + "]]]";
    }

    // What pandoc has no element for, as CSS on a Span: the face, the size (in a
    // heading, where it differs from the heading's own) and the colours.
    std::string charStyle(const CharState &c) const {
        std::string css;
        // The default font, a font of -1 and an id that was never announced add no family.
        if (c.font != -1 && !(defaultFont_ && c.font == *defaultFont_)) {
            if (const FontFace *f = fonts_.find(c.font)) {
                const std::string family = html::fontFamily(f->face, f->family);
                if (!family.empty()) css += "font-family:" + family + ";";
            }
        }
        // In a heading the comparison is with the heading's own size, but the value written is
        // relative to the body size in both cases: size 30 with a body size of 20 gives a ratio of
        // 1.5.
        const int32_t size = block_.kind == BlockKind::Heading ? block_.base.size : options_.bodySize;
        if (c.size != size && c.size > 0)
            css += "font-size:" + html::cssNumber(static_cast<double>(c.size) / options_.bodySize) + "rem;";
        if (c.text != 0) css += "color:" + html::cssColour(c.text) + ";";
        if (c.back != kWhite) css += "background-color:" + html::cssColour(c.back) + ";";
        return css;
    }

    // The paragraph's format that pandoc has no element for, as CSS on a Div
    // around it: alignment, indents, spacing, line spacing, borders and shading.
    std::string paraStyle() const {
        const ParaState &p = para_;
        std::string css;
        static const char *const kAlign[] = {"left", "right", "center", "justify"};
        // Alignment 0 is left, the default, and writes nothing; 2, for example, gives center.
        // Values from 4 up have no entry in the table.
        if (p.align != 0 && p.align < 4) css += std::string("text-align:") + kAlign[p.align] + ";";
        if (p.indent1 != kDefaultIndent1) css += "margin-left:" + html::cssPixels(p.indent1) + ";";
        // CSS counts text-indent from the left margin, so the difference is written: indent1 720
        // and indent2 360 give -360, a hanging indent. It is taken in 64 bits because two 32-bit
        // values can differ by more than 32 bits hold.
        if (p.indent2 != p.indent1)
            css += "text-indent:" + html::cssPixels(int64_t{p.indent2} - p.indent1) + ";";
        if (p.indent3 != 0) css += "margin-right:" + html::cssPixels(p.indent3) + ";";
        if (p.before != 0) css += "margin-top:" + html::cssPixels(p.before) + ";";
        if (p.after != 0) css += "margin-bottom:" + html::cssPixels(p.after) + ";";
        if (p.lineSpacing == 1) css += "line-height:1.8;";
        if (p.lineSpacing == 2) css += "line-height:2.4;";
        if (p.borders != -1) css += "border:1px solid;";
        if (p.shading != 0)
            if (const int32_t *colour = shadings_.find(p.shading))
                css += "background-color:" + html::cssColour(*colour) + ";";
        if (lineWidth_ != kDefaultLineWidth) css += "max-width:" + html::cssPixels(lineWidth_) + ";";
        return css;
    }

    // The lookup runs through queries_, which is null until begin(); without it the token is made
    // with no destination name.
    const std::string &anchor(int32_t id) const {
        return anchors_.of(id, [this](int32_t d) {
            return queries_ ? queries_->destinationName(d) : std::optional<std::string>{};
        });
    }

    // Puts the comma before every element but the first, with one flag for the top level and one
    // for the open group. It must be called once for each element, and with group_ telling where
    // that element goes.
    void separate(std::string &o) {
        if (group_ == BlockKind::Paragraph) {
            if (!firstBlock_) o += ',';
            firstBlock_ = false;
        } else {
            if (!firstInGroup_) o += ',';
            firstInGroup_ = false;
        }
    }

    void writeBlock(const std::string &json) {
        std::string o;
        separate(o);
        o += json;
        out_.write(o);
    }

    void flushParts() {
        // Inside a list, a table or a half-written paragraph a Div would land in the wrong array,
        // so the headers wait.
        if (group_ != BlockKind::Paragraph || streaming_) return;
        for (auto &p : waitingParts_) writeBlock(p);
        waitingParts_.clear();
        // Only the waiting headers count towards their limit, so writing them makes room for later
        // ones.
        partBytes_ = 0;
    }

    void endBlock() {
        const std::string content = inlines();
        if (streaming_) {
            // The comma is needed only when an earlier cut wrote something and something is left
            // to add.
            std::string o = streamedAny_ && !content.empty() ? "," + content : content;
            // The first two characters close the Para; the longer form also closes the Div's block
            // list, its contents and the Div.
            o += streamCss_.empty() ? "]}" : "]}]]}";
            out_.write(o);
            streaming_ = streamedAny_ = false;
            pieces_.clear();
            block_ = BlockStart{};
            // Writes headers that arrived while the paragraph was half written; streaming_ has to
            // be off by now.
            if (group_ == BlockKind::Paragraph) flushParts();
            return;
        }
        std::string json;
        switch (block_.kind) {
            case BlockKind::Heading:
                json = "{\"t\":\"Header\",\"c\":[" + std::to_string(block_.level) + "," +
                       attrWithId(headingId_) + ",[" + content + "]]}";
                break;
            case BlockKind::ListItem:
                // A list item is itself a list of blocks, hence the outer brackets.
                json = "[{\"t\":\"Plain\",\"c\":[" + content + "]}]";
                break;
            case BlockKind::TableRow: {
                std::vector<std::string> cells = cells_;
                // cells_ holds the cells that cell() closed, and the open text is the last one. A
                // row of two cells in a three-column table is filled up with one empty cell, so
                // the row matches the column list.
                cells.push_back(content);
                while (static_cast<int>(cells.size()) < columns_) cells.emplace_back();
                json = "[" + kNoAttr + ",[";
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (i) json += ',';
                    // A cell's attributes, alignment, row span, column span and blocks; an empty
                    // cell has an empty block list.
                    json += "[" + kNoAttr + ",{\"t\":\"AlignDefault\"},1,1,[";
                    if (!cells[i].empty()) json += "{\"t\":\"Plain\",\"c\":[" + cells[i] + "]}";
                    json += "]]";
                }
                json += "]]";
                // The head goes before the body: a header row closes the head and
                // opens the body; a first row that is none gets an empty head.
                if (tableRows_++ == 0) {
                    if (block_.header) {
                        json = "[" + kNoAttr + ",[" + json + "]],[[" + kNoAttr + ",0,[],[";
                    } else {
                        json = "[" + kNoAttr + ",[]],[[" + kNoAttr + ",0,[],[" + json;
                    }
                    std::string o = json;
                    out_.write(o);
                    // After a header row the body is still empty and the next row takes no comma;
                    // after an ordinary first row it does. This is why the first row does not go
                    // through writeBlock(), which would clear the flag in both cases.
                    firstInGroup_ = !block_.header ? false : true;
                    pieces_.clear();
                    cells_.clear();
                    cellIndex_ = 0;
                    headingId_.clear();
                    block_ = BlockStart{};
                    return;
                }
                break;
            }
            default:
                // A paragraph without inlines leaves no element, and its spacing or borders leave
                // no Div.
                if (content.empty()) {
                    pieces_.clear();
                    return;
                }
                json = "{\"t\":\"Para\",\"c\":[" + content + "]}";
                if (const std::string css = paraStyle(); !css.empty())
                    json = "{\"t\":\"Div\",\"c\":[" + styleAttr(css) + ",[" + json + "]]}";
        }
        writeBlock(json);
        pieces_.clear();
        cells_.clear();
        cellIndex_ = 0;
        headingId_.clear();
        block_ = BlockStart{};
        if (group_ == BlockKind::Paragraph) flushParts();
    }

    // ---- main-text records ----------------------------------------------------------
    void handle(const Record &, const RecText &t) { addText(t.text); }
    void handle(const Record &, const RecTab &) { add(space()); }
    // Only noted: add() writes the LineBreak once something follows it, and a break just before
    // the paragraph's end is dropped.
    void handle(const Record &, const RecBreak &) { pendingBreak_ = true; }
    void handle(const Record &, const RecParaEnd &) {
        pendingBreak_ = false;
        endBlock();
        // The next paragraph starts from the defaults, as the reader's does.
        para_.style = -1;
    }
    void handle(const Record &, const RecLinkStart &r) { link_ = r.id; }
    void handle(const Record &, const RecLinkEnd &) { link_ = -1; }
    void handle(const Record &, const RecLinkDest &r) {
        const std::string &a = anchor(r.id);
        // An identifier may stand only once in the output, so a destination whose token was placed
        // before is passed over.
        if (!placed_.insert(a).second) return;
        // A heading's destination is the heading's own identifier (an empty span in
        // a heading would reach tables of contents); others are empty spans.
        if (block_.kind == BlockKind::Heading && headingId_.empty()) {
            headingId_ = a;
            return;
        }
        // Destinations count towards the cut as well, so a paragraph made mostly of them does not
        // grow without limit.
        streamLongParagraph();
        pieces_.push_back(Piece{chr_, -1, "{\"t\":\"Span\",\"c\":[" + attrWithId(a) + ",[]]}", true});
    }
    void handle(const Record &, const RecObject &r) {
        const std::string_view name = html::objectFileName(r.path);
        if (name.empty()) return;
        std::string path(r.path);
        // Backslashes become slashes, so the path splits into directories on every platform.
        for (char &c : path)
            if (c == '\\') c = '/';
        if (!options_.objectBase.empty()) {
            std::error_code ec;
            std::filesystem::path p(path);
            // With an object base of /doc, img\a.bmp becomes /doc/img/a.bmp; relative to /doc/out
            // it is then written as ../img/a.bmp. Without an object base the path stays relative
            // as the record gave it.
            if (p.is_relative()) p = std::filesystem::path(options_.objectBase) / p;
            std::filesystem::path absolute = std::filesystem::absolute(p, ec).lexically_normal();
            path = absolute.string();
            if (!options_.relativeTo.empty()) {
                const auto base = std::filesystem::absolute(options_.relativeTo, ec).lexically_normal();
                const auto rel = absolute.lexically_relative(base);
                // An empty result means no relative path exists, as between two drives; the
                // absolute path is then kept.
                if (!ec && !rel.empty()) path = rel.generic_string();
            }
        }
        std::string alt;
        appendWords(alt, utf8(name));
        std::string img = "{\"t\":\"Image\",\"c\":[" + kNoAttr + ",[" + alt + "],[";
        jsonString(img, utf8(path));
        img += ",\"\"]]}";
        add(img);
    }
    void handle(const Record &, const RecPageNumber &) {
        // The tree has no pages to number, so a "#" stands in, with a class by which a filter or a
        // style can find it.
        add("{\"t\":\"Span\",\"c\":[" + attrWithId("", "page-number") + ",[{\"t\":\"Str\",\"c\":\"#\"}]]}");
    }
    void handle(const Record &, const RecError &) { unhandled(255); }
    // The paragraph's format: a Div's style when the paragraph is shown.
    void handle(const Record &, const RecParaIndents &r) {
        para_.indent1 = r.indent1;
        para_.indent2 = r.indent2;
        para_.indent3 = r.indent3;
        para_.align = r.align;
    }
    void handle(const Record &, const RecParaSpacing &r) {
        para_.before = r.before;
        para_.after = r.after;
    }
    void handle(const Record &, const RecLineSpacing &r) { para_.lineSpacing = r.value; }
    void handle(const Record &, const RecShading &r) { para_.shading = r.id; }
    void handle(const Record &, const RecBorders &r) { para_.borders = r.id; }
    void handle(const Record &, const RecPageSetup &r) {
        const int64_t width = int64_t{r.pageWidth} - r.marginLeft - r.marginRight;
        // A page of 12240 with margins of 1800 each leaves 8640. Margins that leave nothing, or a
        // width beyond 32 bits, fall back to the default, for which paraStyle() writes no
        // max-width.
        lineWidth_ = width > 0 && width < INT32_MAX ? static_cast<int32_t>(width) : kDefaultLineWidth;
    }
    // Tab stops decided the tables already; the announcement's header comes as its
    // stream; a paragraph style reference (--style-refs) names the paragraph.
    void handle(const Record &, const RecTabStops &r) { para_.tabs = r.stops; }
    void handle(const Record &, const RecHeaderFooter &) {}
    void handle(const Record &, const RecStyleRef &r) {
        if (r.kind == 2) para_.style = r.id;
    }
    // Character records are applied before the dispatch; anything that reaches
    // here has no rendering.
    template <class T>
    void handle(const Record &r, const T &) {
        // Overload resolution prefers the plain functions above, so only a record type without one
        // arrives here. Giving such a type a rendering takes just another overload.
        unhandled(r.type);
    }

    void unhandled(uint8_t type) {
        // Each type is listed once, in the order of first appearance; a byte has 256 values, so
        // the search stays short.
        for (uint8_t t : unhandled_)
            if (t == type) return;
        unhandled_.push_back(type);
    }

    // ---- header and footer streams: plain paragraphs -------------------------------
    void partRecord(const Record &r) {
        if (!inPart_) return;
        // Applied to the part's own state, so bold set inside a header does not run on into the
        // main text.
        applyChar(partChr_, r);
        if (const auto *t = std::get_if<RecText>(&r.body)) {
            // Past the limit only text is left out; paragraph ends are still handled, so the JSON
            // stays balanced.
            if (partParas_.size() + partText_.size() < kPartLimit) appendWords(partText_, utf8(t->text));
        } else if (r.is<RecTab>()) {
            // A tab at the start of a paragraph is dropped; later ones become spaces.
            if (!partText_.empty()) partText_ += ',' + space();
        } else if (r.is<RecPageNumber>()) {
            if (!partText_.empty()) partText_ += ',';
            partText_ += "{\"t\":\"Span\",\"c\":[" + attrWithId("", "page-number") +
                         ",[{\"t\":\"Str\",\"c\":\"#\"}]]}";
        } else if (r.is<RecParaEnd>()) {
            endPartPara();
        }
    }
    void endPartPara() {
        if (partText_.empty()) return;
        if (!partParas_.empty()) partParas_ += ',';
        partParas_ += "{\"t\":\"Para\",\"c\":[" + partText_ + "]}";
        partText_.clear();
    }

    AstOptions options_;
    // Held by reference: the Output must outlive the renderer.
    Output &out_;
    DocumentQueries *queries_ = nullptr;
    std::vector<uint8_t> unhandled_;
    CharState chr_, chrAtStart_;
    int32_t link_ = -1;
    bool pendingBreak_ = false;
    BlockStart block_;
    std::vector<Piece> pieces_;
    // The closed cells of the current row, without the last one.
    std::vector<std::string> cells_;
    int cellIndex_ = 0, columns_ = 1;
    // Paragraph here means that no list or table is open.
    BlockKind group_ = BlockKind::Paragraph;
    bool firstBlock_ = true, firstInGroup_ = true, groupOrdered_ = false;
    mutable html::AnchorTokens anchors_;
    CompactSet placed_;
    // Carried from one paragraph to the next: apart from the style, a value stays until a record
    // changes it.
    ParaState para_;
    std::string headingId_;
    size_t tableRows_ = 0;
    int32_t lineWidth_ = kDefaultLineWidth;
    IdTable<FontFace> fonts_;
    std::optional<int32_t> defaultFont_;
    IdTable<int32_t> shadings_;
    bool inPart_ = false;
    int32_t partWhich_ = 0;
    CharState partChr_;
    std::string partText_, partParas_;
    std::vector<std::string> waitingParts_, footers_;
    size_t partBytes_ = 0, footerBytes_ = 0;
    bool streaming_ = false, streamedAny_ = false;
    std::string streamCss_;
};

}  // namespace

std::unique_ptr<AstRenderer> makeAstRenderer(const AstOptions &options, Output &out) {
    return std::make_unique<Renderer>(options, out);
}

}  // namespace fff::cli
