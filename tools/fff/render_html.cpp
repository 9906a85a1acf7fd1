// fff html's renderer. Records are differences from what the reader announced
// before, so each flow (the main text, a header or footer stream) keeps the
// announced paragraph and character state and opens elements lazily: the paragraph
// at its first content, the link inside it, then a run element when the character
// state differs from plain text. A paragraph format that changes while its
// paragraph is open closes the element; the rest of the paragraph continues in a
// new one with the new format.
#include "render_html.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "encoding.h"
#include "html_blocks.h"
#include "html_css.h"
#include "html_tables.h"
#include "html_text.h"
#include "structure.h"

namespace fff::cli {

namespace {

using namespace fffhost;

constexpr size_t kFlushAt = 1 << 16;
// A header or footer is held until the page has a place for it; beyond this the
// rest of its text is left out.
constexpr size_t kPartLimit = 1 << 20;
// Output held for a header's place: a few fills' worth.
constexpr size_t kHoldLimit = 1 << 22;

// The index of a memo of built tags: entry numbers by a hash of what they were
// built from, at most kEntries of them (a memo that is full starts over), so that
// a probe always ends at a free slot.
class MemoIndex {
public:
    static constexpr size_t kEntries = 4096;
    MemoIndex() { clear(); }
    // The entry whose key the hash is of and `same` accepts, or -1.
    template <class Same>
    int32_t find(uint64_t hash, Same same) const {
        for (size_t i = hash & kMask;; i = (i + 1) & kMask) {
            const int32_t e = slots_[i];
            if (e < 0 || same(static_cast<size_t>(e))) return e;
        }
    }
    void insert(uint64_t hash, size_t entry) {
        size_t i = hash & kMask;
        while (slots_[i] >= 0) i = (i + 1) & kMask;
        slots_[i] = static_cast<int32_t>(entry);
    }
    void clear() { slots_.fill(-1); }

private:
    static constexpr size_t kSlots = 2 * kEntries, kMask = kSlots - 1;
    std::array<int32_t, kSlots> slots_;
};

// The ids the entries of a memo were built from (a face, a style, a shading or
// a border set): a bit for each small id, and whether some other id was seen, so
// that the question an answer asks ("was anything built from this id?") needs no
// scan of the memo in the usual case. Ids from -1 have bits.
class IdSet {
public:
    void add(int32_t id) {
        if (const size_t b = bitOf(id); b < kBits) {
            bits_[b / 64] |= uint64_t{1} << (b % 64);
        } else {
            other_ = true;
        }
    }
    // Whether an entry was built from the id: true or false, or nothing when only
    // a scan can tell (the id has no bit and ids without bits were seen).
    std::optional<bool> has(int32_t id) const {
        if (const size_t b = bitOf(id); b < kBits) return (bits_[b / 64] >> (b % 64) & 1) != 0;
        if (!other_) return false;
        return std::nullopt;
    }
    void clear() {
        bits_.fill(0);
        other_ = false;
    }

private:
    static constexpr size_t kBits = 4096;
    static size_t bitOf(int32_t id) { return static_cast<size_t>(static_cast<int64_t>(id) + 1); }
    std::array<uint64_t, kBits / 64> bits_{};
    bool other_ = false;
};

uint64_t mixIn(uint64_t h, int64_t v) {
    h ^= static_cast<uint64_t>(v);
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}
// A run's state is hashed at every run that opens: the six fields as three words,
// one multiply each, the high half folded into the low bits the index reads.
uint64_t hashOf(const CharState &c) {
    const auto pair = [](int32_t hi, int32_t lo) {
        return uint64_t{static_cast<uint32_t>(hi)} << 32 | static_cast<uint32_t>(lo);
    };
    uint64_t h = pair(c.font, c.size) * 0x9E3779B97F4A7C15ull;
    h = (h ^ pair(c.attrs, c.text)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ pair(c.back, c.style)) * 0x165667B19E3779F9ull;
    return h ^ (h >> 32);
}
uint64_t hashOf(const ParaState &p, int32_t lineWidth) {
    uint64_t h = mixIn(0, lineWidth);
    for (int32_t v : {p.indent1, p.indent2, p.indent3, int32_t{p.align}, p.before, p.after,
                      int32_t{p.lineSpacing}, p.borders, p.shading, p.style})
        h = mixIn(h, v);
    for (const TabStop &t : p.tabs) h = mixIn(h, (int64_t{t.pos} << 8) | t.kind);
    return h;
}

// One flow of content: the main text, or one header or footer stream.
struct Flow {
    std::string *out = nullptr;
    size_t limit = SIZE_MAX;  // content beyond it is dropped (closing tags are not)
    bool truncated = false;
    ParaState para;
    CharState chr;
    int32_t lineWidth = kDefaultLineWidth;
    bool linkActive = false;
    int32_t linkId = 0, linkColour = 0;
    bool pOpen = false, aOpen = false;
    std::optional<CharState> run;  // the open run element's state
    // The open run's closing tags: in the memo of built tags, or in runCloseKept once
    // the memo was cleared under the open run.
    const std::string *runClose = nullptr;
    std::string runCloseKept;
    bool pendingBreak = false;
    std::vector<int32_t> pendingDests;
    BlockStart block;       // what the open or next element is (structured main text)
    std::string elemClose;  // the open element's closing tag
    bool segOpen = false;   // a positioned tab segment is open
    size_t tabIndex = 0;    // tabs so far on the line
    int32_t lineStop = -1;  // the last placed stop on the line, -1 before the first
};

class Renderer final : public HtmlRenderer {
public:
    Renderer(const HtmlOptions &options, Output &out) : options_(options), out_(out) {
        main_.out = &buf_;
        namespace fs = std::filesystem;
        if (!options_.outputPath.empty()) outputDir_ = fs::path(options_.outputPath).parent_path().string();
    }

    bool failed() const override { return out_.failed(); }
    const std::vector<uint8_t> &unhandledTypes() const override { return unhandled_; }

    void blockBegin(const BlockStart &block) override {
        if (idle()) return;
        if (main_.pOpen) closeParagraph(main_);
        main_.block = block;
    }
    void groupBegin(BlockKind kind, bool ordered, int64_t first, int) override {
        if (idle()) return;
        groupOrdered_ = ordered;
        if (kind == BlockKind::TableRow) {
            buf_ += "<table class=\"fff-table\">\n";
        } else if (ordered) {
            buf_ += first == 1 ? std::string("<ol>\n") : "<ol start=\"" + std::to_string(first) + "\">\n";
        } else {
            buf_ += "<ul>\n";
        }
    }
    void groupEnd(BlockKind kind) override {
        if (idle()) return;
        buf_ += kind == BlockKind::TableRow ? "</table>\n" : groupOrdered_ ? "</ol>\n" : "</ul>\n";
        flushIfLarge();
    }
    void cell() override {
        if (idle()) return;
        openParagraph(main_);
        closeLink(main_);
        if (main_.pOpen) put(main_, main_.block.header ? "</th><th>" : "</td><td>", true);
    }

    void begin(const DocumentInfo &info, DocumentQueries &queries) override {
        queries_ = &queries;
        // A held page's head is written last, with the classes the whole body gave.
        std::string &o = options_.holdPage ? head_ : buf_;
        o += "<!DOCTYPE html>\n<html";
        if (!options_.lang.empty()) {
            o += " lang=\"";
            html::appendEscaped(o, options_.lang);
            o += "\"";
        }
        o += ">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"fff html\">\n<title>";
        if (info.title) {
            escapeDoc(o, *info.title);
        } else {
            html::appendEscaped(o, std::filesystem::path(info.path).filename().string());
        }
        o += "</title>\n";
        meta(o, "author", info.author);
        meta(o, "subject", info.subject);
        meta(o, "description", info.abstract);
        meta(o, "fff-remarks", info.remarks);
        meta(o, "fff-revision", info.revision);
        o +=
            "<style>\n"
            "body{margin:0 auto;padding:1in 16px;max-width:" +
            html::cssPixels(kDefaultLineWidth) + ";font-family:serif;font-size:" +
            (options_.absoluteSizes ? std::to_string(options_.bodySize) + "pt" : std::string("1rem")) +
            ";color:#000;background:#fff}\n"
            "p{margin:0 0 0 " +
            html::cssPixels(kDefaultIndent1) +
            ";white-space:pre-wrap;line-height:1.4;tab-size:48px}\n"
            "header.fff-header{border-bottom:1px solid #bbb;margin-bottom:2em;padding-bottom:4px;color:#444}\n"
            "footer.fff-footer{border-top:1px solid #bbb;margin-top:2em;padding-top:4px;color:#444}\n"
            "img.fff-object{vertical-align:bottom}\n"
            "p,li,h1,h2,h3,h4,h5,h6{position:relative}\n"
            "figure{margin:0.5em 0 0.5em " +
            html::cssPixels(kDefaultIndent1) +
            "}\n"
            ".fff-tab{position:absolute;white-space:pre}\n"
            ".fff-tab-char{display:inline-block;width:0;overflow:hidden;vertical-align:top}\n"
            ".fff-tab-right{transform:translateX(-100%)}\n"
            ".fff-tab-centre{transform:translateX(-50%)}\n"
            // Leaders: dots under the line up to the stop, covered by the text before
            // the tab (the tab character's box reaches back over it) and by the
            // segment after it. The paragraph is their stacking context, so that the
            // dots lie above its shading and below its text.
            "p:has(.fff-leader),li:has(.fff-leader),h1:has(.fff-leader),h2:has(.fff-leader),"
            "h3:has(.fff-leader),h4:has(.fff-leader),h5:has(.fff-leader),h6:has(.fff-leader)"
            "{isolation:isolate;overflow-x:clip}\n"
            ".fff-leader-dots{position:absolute;overflow:hidden;white-space:pre;z-index:-1;"
            "pointer-events:none;user-select:none}\n"
            ".fff-leader-dots::before{content:\"" +
            std::string(200, '.') +
            "\";letter-spacing:0.3em}\n"
            ".fff-leader-end{position:relative;overflow:visible}\n"
            ".fff-leader-end::before{content:\"\";position:absolute;top:0;bottom:0;right:0;width:100vw;"
            "z-index:-1;background:var(--fff-paper,#fff)}\n"
            ".fff-leader,:has(>.fff-leader-dots)>.fff-tab{background:var(--fff-paper,#fff)}\n"
            "table.fff-table{border-collapse:collapse;margin-left:" +
            html::cssPixels(kDefaultIndent1) +
            "}\n"
            "table.fff-table td,table.fff-table th{padding:0 1em 0 0;vertical-align:top;white-space:pre-wrap;"
            "text-align:left}\n"
            "h1,h2,h3,h4,h5,h6{margin:0.6em 0 0.2em " +
            html::cssPixels(kDefaultIndent1) +
            ";line-height:1.2}\n"
            // A list item keeps its paragraph's left indent, measured from the page
            // as a paragraph's is; its hanging first line is where the marker goes,
            // so the item's own text starts at the indent and never under the marker.
            "ul,ol{margin:0;padding-left:0}\n"
            "li{margin-left:" +
            html::cssPixels(kDefaultIndent1) +
            "}\n"
            "ol>li,ul>li{text-indent:0!important}\n"
            "</style>\n";
        if (options_.holdPage) {
            rulesAt_ = o.size() - 9;
        } else if (options_.classes) {
            // The declarations the document uses more than once, counted on a first
            // pass; fff's own rules above, a --css stylesheet after both.
            const std::string rules = options_.classes->rules();
            if (!rules.empty()) {
                o.insert(o.size() - 9, rules);
            }
        }
        if (!options_.css.empty()) {
            if (options_.cssText) {
                o += "<style>\n" + *options_.cssText + "\n</style>\n";
            } else {
                o += "<link rel=\"stylesheet\" href=\"";
                html::appendEscaped(o, options_.css);
                o += "\">\n";
            }
        }
        o += "</head>\n<body>\n";
        flushIfLarge();
    }

    // The reader asks for a face on every font change, and a renderer answers each;
    // the kept tags go only when an answer changes what one of them was built from.
    void notify(const NotifyCall &call) override {
        if (idle()) return;
        const bool knewDefault = answers_.knowsDefaultFace();
        if (answers_.notify(call, options_.styleRefs) && tagsRead(call, knewDefault)) {
            clearRunTags();
            clearParaTags();
        }
    }

    void record(const Record &r, Where where) override {
        if (idle()) return;
        Flow *f = where == Where::Main ? &main_ : (part_ ? &*part_ : nullptr);
        if (!f) return;
        if (f->pendingBreak && !r.is<RecParaEnd>()) emitBreak(*f);
        std::visit([&](const auto &body) { handle(*f, body); }, r.body);
        if (f == &main_ && (buf_.size() >= kFlushAt || !held_.empty())) flushIfLarge();
    }

    // The reader's bytes, as record() takes the decoded records: the fixed fields of
    // the frequent records read where they stand, a text's bytes escaped from the
    // fill itself; the rest (stops, objects, page setup, header and footer
    // records) decoded one at a time.
    bool takesWire() const override { return true; }
    // A run of records of one flow: nothing within it stops a first pass or changes
    // the flow.
    void wire(const WireRecord *first, size_t count, Where where) override {
        if (idle()) return;
        Flow *f = where == Where::Main ? &main_ : (part_ ? &*part_ : nullptr);
        if (!f) return;
        for (size_t i = 0; i < count; ++i) {
            take(*f, first[i]);
            if (f == &main_ && (buf_.size() >= kFlushAt || !held_.empty())) flushIfLarge();
        }
    }
    void wireRecord(const WireRecord &w, Where where) override { wire(&w, 1, where); }
    void take(Flow &flow, const WireRecord &w) {
        Flow *const f = &flow;
        if (f->pendingBreak && w.type != FFF_REC_PARA_END) emitBreak(*f);
        switch (w.type) {
            case FFF_REC_TEXT:
                text(*f, w.text());
                break;
            case FFF_REC_PARA_INDENTS:
                handle(*f, RecParaIndents{w.i32(5), w.i32(9), w.i32(13), w.bytes[17]});
                break;
            case FFF_REC_TAB:
                handle(*f, RecTab{w.bytes[5]});
                break;
            case FFF_REC_CHAR_ATTR:
                handle(*f, RecCharAttr{w.i32(5)});
                break;
            case FFF_REC_PARA_SPACING:
                handle(*f, RecParaSpacing{w.i32(5), w.i32(9)});
                break;
            case FFF_REC_PARA_END:
                handle(*f, RecParaEnd{});
                break;
            case FFF_REC_BREAK:
                handle(*f, RecBreak{});
                break;
            case FFF_REC_FONT:
                handle(*f, RecFont{w.i32(5), w.i32(9)});
                break;
            case FFF_REC_LINE_SPACING:
                handle(*f, RecLineSpacing{w.bytes[5]});
                break;
            case FFF_REC_COLOUR:
                handle(*f, RecColour{w.bytes[5], w.i32(6)});
                break;
            case FFF_REC_SHADING:
                handle(*f, RecShading{w.bytes[5], w.i32(6)});
                break;
            case FFF_REC_BORDERS:
                handle(*f, RecBorders{w.bytes[5], w.i32(6)});
                break;
            case FFF_REC_STYLE_REF:
                handle(*f, RecStyleRef{w.bytes[5], w.i32(6)});
                break;
            case FFF_REC_LINK:
                // Byte 5 picks the form; each has the length its fields need.
                if (w.bytes[5] == FFF_LINK_END) {
                    handle(*f, RecLinkEnd{});
                } else if (w.bytes[5] == FFF_LINK_START) {
                    handle(*f, RecLinkStart{w.i32(6), w.i32(10), w.i32(14), w.i32(18)});
                } else if (w.bytes[5] == FFF_LINK_DEST) {
                    handle(*f, RecLinkDest{w.i32(6)});
                } else {
                    takeDecoded(*f, w);
                }
                break;
            default:
                takeDecoded(*f, w);
        }
    }
    void takeDecoded(Flow &f, const WireRecord &w) {
        one_.decode(w.bytes, w.size);
        for (const Record &r : one_) std::visit([&](const auto &body) { handle(f, body); }, r.body);
    }

    void records(const Record *first, size_t count, Where where) override {
        if (idle()) return;
        for (size_t i = 0; i < count; ++i) Renderer::record(first[i], where);
    }

    void streamBegin(int32_t which) override {
        if (idle()) return;
        part_.emplace();
        partWhich_ = which;
        partBuf_.clear();
        part_->out = &partBuf_;
        part_->limit = kPartLimit;
        // The stream's records are differences from the main text's state; links
        // and styles of the main text are set aside for it.
        part_->para = main_.para;
        part_->para.style = -1;
        part_->chr = main_.chr;
        part_->chr.style = -1;
        part_->lineWidth = main_.lineWidth;
    }

    void streamEnd(int32_t which, bool finished) override {
        if (idle()) return;
        (void)which;
        if (!part_) return;
        if (part_->pendingBreak) emitBreak(*part_);
        closeParagraph(*part_);
        // Where the limit was met depends on the bytes the holes become.
        if (!surelyUnder(partBuf_.size(), part_->limit)) giveUpHeld();
        if (part_->truncated || !finished) partBuf_ += "\xE2\x80\xA6";
        std::string wrapped;
        if (partWhich_ == 0) {
            wrapped = "<header class=\"fff-header\">\n" + partBuf_ + "</header>\n";
            // A stream without an announcement of its own goes where it ended.
            if (nextFill_ == announcedSlots_) announceSlot();
            // Headers waiting for one place are mostly the same text (each stream
            // reads the definition in force after the fill): they share one copy.
            if (!filled_.empty() && *filled_.back() == wrapped) {
                filled_.push_back(filled_.back());
            } else {
                filled_.push_back(std::make_shared<const std::string>(std::move(wrapped)));
            }
            ++nextFill_;
        } else if (partWhich_ == 1) {
            wrapped = "<footer class=\"fff-footer\">\n" + partBuf_ + "</footer>\n";
            if (!surelyUnder(footers_.size(), kPartLimit)) giveUpHeld();
            if (footers_.size() < kPartLimit) footers_ += wrapped;
        }
        part_.reset();
        partBuf_.clear();
        drain();
        flushIfLarge();
    }

    void end(const RunResult &outcome) override {
        if (idle()) return;
        if (main_.pendingBreak) emitBreak(main_);
        closeParagraph(main_);
        for (int32_t id : main_.pendingDests) {
            const std::string &a = anchor(id);
            if (placedAnchors_.insert(a).second) buf_ += "<span id=\"" + a + "\"></span>\n";
        }
        main_.pendingDests.clear();
        // Announced headers whose stream never came have nothing to place.
        waiting_ = 0;
        while (!held_.empty()) {
            Piece &p = held_.front();
            if (p.slot < nextFill_) writePiece(p);
            held_.pop_front();
        }
        buf_ += footers_;
        if (!outcome.finished)
            buf_ += "<!-- the document did not end: the reader stopped before its end -->\n";
        buf_ += "</body>\n</html>\n";
        flush();
    }

    bool writeHeld(const SizeCensus &sizes) override {
        const html::StyleClasses *classes = options_.classes.get();
        if (!holding() || !classes || classes->deferred()) return false;
        // Each slot's two holes, filled once.
        std::vector<std::string> filled(2 * html::StyleClasses::kMax);
        for (size_t i = 0; i < html::StyleClasses::kMax; ++i) {
            filled[2 * i] = classes->fillHole(html::kClassHole, static_cast<uint32_t>(i));
            filled[2 * i + 1] = classes->fillHole(html::kNamedHole, static_cast<uint32_t>(i));
        }
        head_.insert(rulesAt_, classes->rules());
        out_.write(head_);
        for (const std::string &chunk : store_) {
            const char *p = chunk.data();
            const char *const end = p + chunk.size();
            // Holes are written whole into the pieces, and pieces whole into chunks.
            while (const void *m = std::memchr(p, html::kHoleMark, static_cast<size_t>(end - p))) {
                const char *h = static_cast<const char *>(m);
                out_.write(std::string_view(p, static_cast<size_t>(h - p)));
                uint32_t id = 0;
                for (size_t i = 0; i < 4; ++i) id |= uint32_t{static_cast<uint8_t>(h[2 + i])} << (8 * i);
                if (h[1] == html::kClassHole || h[1] == html::kNamedHole) {
                    const size_t at = 2 * size_t{id} + (h[1] == html::kNamedHole ? 1 : 0);
                    if (at < filled.size()) out_.write(filled[at]);
                } else {
                    out_.put(static_cast<char>('0' + std::min(sizes.rank(static_cast<int32_t>(id)), 6)));
                }
                p = h + html::kHoleSize;
            }
            out_.write(std::string_view(p, static_cast<size_t>(end - p)));
        }
        std::vector<std::string>().swap(store_);
        return true;
    }

private:
    // Whether a kept tag was built from the answer the call changed: run tags read
    // the default face, the face of their font and their character style's name;
    // paragraph tags their shading, borders and paragraph style's name.
    bool tagsRead(const NotifyCall &call, bool knewDefault) const {
        // The kept entries' ids answer at once; only an id without a bit, once such
        // ids were seen, takes a scan.
        const auto anyRun = [&](const IdSet &ids, int32_t id, int32_t CharState::*field) {
            if (const std::optional<bool> known = ids.has(id)) return *known;
            return std::any_of(runCache_.begin(), runCache_.end(),
                               [&](const RunTags &t) { return t.state.*field == id; });
        };
        const auto anyPara = [&](const IdSet &ids, int32_t id, int32_t ParaState::*field) {
            if (const std::optional<bool> known = ids.has(id)) return *known;
            return std::any_of(paraCache_.begin(), paraCache_.end(),
                               [&](const ParaTag &t) { return t.state.*field == id; });
        };
        switch (call.code) {
            case 1: {
                if (!knewDefault) return true;
                const int32_t index = call.answer > 0 ? call.answer - 1 : 0;
                return anyRun(runFonts_, index, &CharState::font);
            }
            case 10:
                return anyPara(paraShadings_, call.answer, &ParaState::shading);
            case 11:
                return anyPara(paraBorders_, call.answer, &ParaState::borders);
            case 12:
                if (call.defType == 0) return anyPara(paraStyles_, call.answer, &ParaState::style);
                return anyRun(runStyles_, call.answer, &CharState::style);
            default:
                return true;
        }
    }

    // A first pass whose count was given up: nothing it does matters any more.
    bool idle() const { return options_.collect && options_.collect->stopped(); }

    void escapeDoc(std::string &out, std::string_view bytes) {
        // Bytes below 0x80 are ASCII in every encoding fff reads: text without an
        // upper byte needs no conversion.
        if (html::appendEscapedAscii(out, bytes)) return;
        if (options_.toUtf8) {
            html::appendEscaped(out, options_.toUtf8(bytes));
            return;
        }
        // No converter (a renderer made without one): the bytes as Latin-1.
        std::string latin;
        for (char c : bytes) {
            const auto u = static_cast<uint8_t>(c);
            if (u < 0x80) {
                latin += c;
            } else {
                latin += static_cast<char>(0xC0 | (u >> 6));
                latin += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        html::appendEscaped(out, latin);
    }

    void meta(std::string &o, const char *name, const std::optional<std::string> &value) {
        if (!value) return;
        o += "<meta name=\"";
        o += name;
        o += "\" content=\"";
        escapeDoc(o, *value);
        o += "\">\n";
    }

    // ---- output ---------------------------------------------------------------------

    void put(Flow &f, std::string_view s, bool force = false) {
        if (!force && f.out->size() >= f.limit) {
            f.truncated = true;
            return;
        }
        f.out->append(s);
    }

    // While a header waits for its place the output after its place is held, so
    // that the header can go in where it was announced. The held output is a queue
    // of pieces: text, and the place of a header; a place is written once its
    // stream has ended, and headers fill the places in announcement order.
    struct Piece {
        std::string text;
        int64_t slot = -1;  // the header place's number in announcement order, or -1 for text
    };

    void flushIfLarge() {
        if (held_.empty()) {
            if (buf_.size() >= kFlushAt) flush();
            return;
        }
        if (!surelyUnder(heldBytes_ + buf_.size(), kHoldLimit)) giveUpHeld();
        if (heldBytes_ + buf_.size() < kHoldLimit) return;
        // Held too long (a stream that does not come): the held output goes out and
        // the headers still to come go in at the next paragraph boundary.
        while (!held_.empty()) {
            Piece &p = held_.front();
            if (p.slot < nextFill_) {
                writePiece(p);
            } else {
                // Placed again later, with the same number: every place not yet
                // filled is taken back here, the highest numbers.
                ++waiting_;
                --announcedPlaced_;
            }
            held_.pop_front();
        }
        heldBytes_ = 0;
        flush();
    }

    void writePiece(Piece &p) {
        if (p.slot < 0) {
            emit(p.text);
            heldBytes_ -= std::min(heldBytes_, p.text.size());
            return;
        }
        // Places are written in their order, so the header for this one is the
        // oldest filled one.
        emit(*filled_.front());
        filled_.pop_front();
    }

    // Writes what no header place waits in front of.
    void drain() {
        while (!held_.empty()) {
            Piece &p = held_.front();
            if (p.slot >= nextFill_) break;
            writePiece(p);
            held_.pop_front();
        }
        if (held_.empty()) heldBytes_ = 0;
    }

    void flush() {
        if (buf_.empty()) return;
        if (held_.empty()) {
            emit(buf_);
        } else {
            heldBytes_ += buf_.size();
            held_.push_back(Piece{std::move(buf_), -1});
        }
        buf_.clear();
    }

    // The page's bytes: to the output, or held (holdPage) until writeHeld.
    void emit(std::string_view bytes) {
        if (!options_.holdPage) {
            out_.write(bytes);
            return;
        }
        if (!holding()) return;
        if (storeBytes_ + bytes.size() > options_.heldPage) {
            giveUpHeld();
            return;
        }
        if (store_.empty() || store_.back().capacity() - store_.back().size() < bytes.size()) {
            store_.emplace_back();
            store_.back().reserve(std::max(kHeldChunk, bytes.size()));
        }
        store_.back().append(bytes);
        storeBytes_ += bytes.size();
    }

    bool holding() const { return options_.holdPage && !givenUp_; }

    // The held body is dropped; the run goes on as a first pass that counts.
    void giveUpHeld() {
        if (givenUp_ || !options_.holdPage) return;
        givenUp_ = true;
        std::vector<std::string>().swap(store_);
        storeBytes_ = 0;
    }

    // Whether bytes of a held page, however its holes are filled, stay under limit
    // (as the page written with its classes known would): a hole of kHoleSize bytes
    // becomes at most the longest attributes of any hole.
    bool surelyUnder(size_t bytes, size_t limit) const {
        if (!holding()) return true;
        const size_t longest =
            std::max(options_.classes ? options_.classes->longestHole() : 0, html::kHoleSize);
        return bytes < limit / longest * html::kHoleSize;
    }

    // A header place where the main text stands now.
    void placeSlot() {
        flush();
        held_.push_back(Piece{{}, announcedPlaced_++});
    }

    // A header goes where it was announced, or, when a paragraph was open there,
    // right after that paragraph: before the first paragraph for a header announced
    // at the document's start.
    void announceSlot() {
        ++announcedSlots_;
        if (main_.pOpen) {
            ++waiting_;
            return;
        }
        placeWaiting();
        placeSlot();
    }

    void placeWaiting() {
        for (; waiting_ > 0; --waiting_) placeSlot();
    }

    void announced(const Flow &f, const RecHeaderFooter &r) {
        if (&f != &main_ || r.which != 0) return;
        announceSlot();
    }

    // ---- elements -------------------------------------------------------------------

    // The id attribute of a destination: its name as a token, or a name of fff's own
    // for a destination without a name (or whose name the reader did not know yet
    // when the page first named it).
    const std::string &anchor(int32_t id) {
        return anchors_.of(id, [this](int32_t d) {
            return queries_ ? queries_->destinationName(d) : std::optional<std::string>{};
        });
    }

    // Each id once in the page: two destinations of one name (or one placed twice)
    // give one element with the id, where the first stands.
    void placeDest(Flow &f, int32_t id) {
        const std::string &a = anchor(id);
        if (!placedAnchors_.insert(a).second) return;
        put(f, "<span id=\"" + a + "\"></span>");
    }

    std::string cssSize(int32_t points) const {
        return html::cssSize(points, options_.absoluteSizes, options_.bodySize);
    }

    std::string paraOpenTag(const Flow &f, const std::string &extra = {}) const {
        std::string style;
        std::string tag =
            html::paragraphTag(f.para, f.lineWidth, answers_, extra, options_.classes.get(), &style);
        if (options_.collect) options_.collect->count(style);
        return tag;
    }

    // The opening tag of a paragraph, built once for each format a document uses
    // (cleared with the run memo).
    struct ParaTag {
        ParaState state;
        int32_t lineWidth;
        std::string tag, style;
    };

    // The tag, each use counted on a first pass that gives the page its classes.
    const std::string &paraTag(const Flow &f) {
        const ParaTag &t = cachedParaTag(f);
        if (options_.collect) options_.collect->count(t.style);
        return t.tag;
    }
    const ParaTag &cachedParaTag(const Flow &f) {
        const uint64_t hash = hashOf(f.para, f.lineWidth);
        const int32_t found = paraIndex_.find(hash, [&](size_t e) {
            return paraCache_[e].lineWidth == f.lineWidth && paraCache_[e].state == f.para;
        });
        if (found >= 0) return paraCache_[static_cast<size_t>(found)];
        if (paraCache_.size() == MemoIndex::kEntries) clearParaTags();
        ParaTag t{f.para, f.lineWidth, {}, {}};
        t.tag = html::paragraphTag(f.para, f.lineWidth, answers_, {}, options_.classes.get(), &t.style);
        paraIndex_.insert(hash, paraCache_.size());
        paraShadings_.add(f.para.shading);
        paraBorders_.add(f.para.borders);
        paraStyles_.add(f.para.style);
        paraCache_.push_back(std::move(t));
        return paraCache_.back();
    }
    void clearParaTags() {
        paraCache_.clear();
        paraIndex_.clear();
        paraShadings_.clear();
        paraBorders_.clear();
        paraStyles_.clear();
    }

    void openParagraph(Flow &f) {
        if (f.pOpen) return;
        // Past a flow's limit no element opens, so nothing needs closing either: a
        // header of millions of empty paragraphs stays within its limit.
        if (f.out->size() >= f.limit) {
            f.truncated = true;
            return;
        }
        switch (f.block.kind) {
            case BlockKind::TableRow:
                put(f, f.block.header ? "<tr><th>" : "<tr><td>", true);
                f.elemClose = f.block.header ? "</th></tr>\n" : "</td></tr>\n";
                break;
            case BlockKind::Heading: {
                // The element shows what its text is set in; runs inside it show
                // only what differs.
                const CharState &b = f.block.base;
                const std::string n = f.block.ranked && options_.holdPage
                                          ? html::makeHole(html::kLevelHole, static_cast<uint32_t>(b.size))
                                          : std::to_string(f.block.level);
                std::string extra = "font-size:" + cssSize(b.size > 0 ? b.size : options_.bodySize) + ";";
                extra += (b.attrs & kBold) ? "font-weight:bold;" : "font-weight:normal;";
                if (b.attrs & kItalic) extra += "font-style:italic;";
                put(f, "<h" + n + paraOpenTag(f, extra).substr(2), true);
                f.elemClose = "</h" + n + ">\n";
                break;
            }
            case BlockKind::ListItem:
                put(f, "<li" + paraTag(f).substr(2), true);
                f.elemClose = "</li>\n";
                break;
            case BlockKind::Figure:
                put(f, "<figure" + paraTag(f).substr(2), true);
                f.elemClose = "</figure>\n";
                break;
            default:
                put(f, paraTag(f), true);
                f.elemClose = "</p>\n";
        }
        f.pOpen = true;
        f.tabIndex = 0;
        f.lineStop = -1;
        for (int32_t id : f.pendingDests) placeDest(f, id);
        f.pendingDests.clear();
    }

    void closeRun(Flow &f) {
        if (!f.run) return;
        put(f, *f.runClose, true);
        f.run.reset();
    }

    void closeLink(Flow &f) {
        closeRun(f);
        if (f.aOpen) put(f, "</a>", true);
        f.aOpen = false;
    }

    void closeSegment(Flow &f) {
        closeLink(f);
        if (f.segOpen) put(f, "</span>", true);
        f.segOpen = false;
    }

    void closeParagraph(Flow &f) {
        closeSegment(f);
        if (f.pOpen) put(f, f.elemClose, true);
        f.pOpen = false;
        if (&f != &main_ || waiting_ == 0) return;
        placeWaiting();
        drain();
    }

    bool plain(const Flow &f, const CharState &c) const {
        if ((f.block.kind == BlockKind::Heading || f.block.header) && c == f.block.base) return true;
        return answers_.defaultFace(c.font) && c.size == options_.bodySize && c.attrs == 0 && c.text == 0 &&
               c.back == kWhite && c.style == -1;
    }

    void openRun(Flow &f) {
        if (f.run && *f.run == f.chr) return;
        closeRun(f);
        if (plain(f, f.chr)) return;
        const RunTags &tags = runTags(f.chr);
        put(f, tags.open, true);
        if (options_.collect) options_.collect->countAt(runSlot_);
        f.run = f.chr;
        f.runClose = &tags.close;
    }

    // The tags of a run in a character state, built once for each state a document
    // uses (the memo is cleared when a notification may change a face or a style
    // name). A reference stays good until the next call.
    using RunTags = html::RunTags;

    const RunTags &runTags(const CharState &c) {
        const uint64_t hash = hashOf(c);
        const int32_t found = runIndex_.find(hash, [&](size_t e) { return runCache_[e].state == c; });
        if (found >= 0) {
            if (options_.collect) runSlot_ = runSlots_[static_cast<size_t>(found)];
            return runCache_[static_cast<size_t>(found)];
        }
        if (runCache_.size() == MemoIndex::kEntries) clearRunTags();
        runIndex_.insert(hash, runCache_.size());
        runFonts_.add(c.font);
        runStyles_.add(c.style);
        runCache_.push_back(
            html::runTags(c, answers_, options_.absoluteSizes, options_.classes.get(), options_.bodySize));
        // Where a first pass counts the tags' declarations: found once per entry.
        runSlot_ =
            options_.collect ? options_.collect->slotOf(runCache_.back().style) : html::StyleClasses::kNoSlot;
        runSlots_.push_back(runSlot_);
        return runCache_.back();
    }

    // The memo of run tags starts over; an open run keeps its closing tags.
    void clearRunTags() {
        for (Flow *f : {&main_, part_ ? &*part_ : nullptr}) {
            if (!f || !f->run) continue;
            f->runCloseKept = *f->runClose;
            f->runClose = &f->runCloseKept;
        }
        runCache_.clear();
        runSlots_.clear();
        runIndex_.clear();
        runFonts_.clear();
        runStyles_.clear();
    }

    // Opens what content needs: the paragraph, the link, the run.
    void openContent(Flow &f) {
        openParagraph(f);
        if (!f.pOpen) return;
        if (f.linkActive && !f.aOpen) {
            std::string a = "<a href=\"#" + anchor(f.linkId) + "\"";
            if (f.linkColour != 0) a += " style=\"color:" + html::cssColour(f.linkColour) + "\"";
            put(f, a + ">", true);
            f.aOpen = true;
        }
        openRun(f);
    }

    void emitBreak(Flow &f) {
        f.pendingBreak = false;
        openParagraph(f);
        closeSegment(f);
        put(f, "<br>");
        f.tabIndex = 0;
        f.lineStop = -1;
    }

    // A paragraph format changed: the open paragraph element ends, the rest of the
    // paragraph continues in a new one.
    template <class Change>
    void changePara(Flow &f, Change change) {
        ParaState next = f.para;
        change(next);
        if (next == f.para) return;
        // Within a heading, a list item or a table row the element stays.
        if (f.pOpen && f.block.kind == BlockKind::Paragraph) closeParagraph(f);
        f.para = std::move(next);
    }

    // ---- records --------------------------------------------------------------------

    void handle(Flow &f, const RecText &t) { text(f, t.text); }
    void text(Flow &f, std::string_view text) {
        openContent(f);
        // A first pass counts the declarations and its page goes nowhere: the main
        // text's bytes are not written (its flow has no limit they could reach).
        if (options_.collect && &f == &main_ && !holding()) return;
        if (f.out->size() >= f.limit) {
            f.truncated = true;
            return;
        }
        escapeDoc(*f.out, text);
    }
    void handle(Flow &f, const RecParaIndents &r) {
        changePara(f, [&](ParaState &p) {
            p.indent1 = r.indent1;
            p.indent2 = r.indent2;
            p.indent3 = r.indent3;
            p.align = r.align;
        });
    }
    void handle(Flow &f, const RecTabStops &r) {
        changePara(f, [&](ParaState &p) { p.tabs = r.stops; });
    }
    void handle(Flow &f, const RecTab &) {
        // A centre, right or decimal stop has no CSS of its own: the text after
        // such a tab is a segment placed at its stop, right-aligned or centred on it.
        // A stop with a leader is placed too, whatever its kind, so that the dots
        // can run up to it. Other left stops keep the tab character (tab-size places it).
        openParagraph(f);
        const size_t index = f.tabIndex++;
        if (index < f.para.tabs.size() &&
            ((f.para.tabs[index].kind & 3) != 0 || (f.para.tabs[index].kind & 0x80))) {
            if (!f.pOpen) return;
            closeSegment(f);
            const TabStop &stop = f.para.tabs[index];
            const bool leader = (stop.kind & 0x80) != 0;
            // Stops count from the text column's left edge; one past the line's end
            // (R, the page width) stands at the line's end.
            const int64_t at = std::clamp<int64_t>(stop.pos, 0, f.lineWidth);
            if (leader) {
                // The dots lie under the line, from the last stop placed on it (or the
                // line's start) to this stop; the text before the tab and the segment
                // after it are drawn over them on the paper's colour.
                const int64_t from = f.lineStop < 0 ? f.para.indent1 : std::min<int64_t>(f.lineStop, at);
                put(f,
                    "<span class=\"fff-leader-dots\" style=\"left:" + html::cssPixels(from - f.para.indent1) +
                        ";width:" + html::cssPixels(at - from) + "\"></span>");
            }
            f.lineStop = static_cast<int32_t>(at);
            // The tab itself stays, without width: the text keeps it, and a line that
            // holds nothing but placed segments keeps its height.
            put(f, leader ? "<span class=\"fff-tab-char fff-leader-end\">\t</span>"
                          : "<span class=\"fff-tab-char\">\t</span>");
            static const char *const kClass[] = {"fff-tab-left", "fff-tab-right", "fff-tab-centre",
                                                 "fff-tab-right"};
            std::string seg = "<span class=\"fff-tab ";
            seg += kClass[stop.kind & 3];
            if (leader) seg += " fff-leader";
            seg += "\" data-stop=\"" + html::cssPixels(at) +
                   "\" style=\"left:" + html::cssPixels(at - f.para.indent1) + "\">";
            put(f, seg, true);
            f.segOpen = true;
            return;
        }
        openContent(f);
        put(f, "\t");
    }
    void handle(Flow &f, const RecCharAttr &r) {
        const int32_t bit = r.value & 0x3F;
        if (r.value & 0x8000) {
            f.chr.attrs |= bit;
        } else {
            f.chr.attrs &= ~bit;
        }
    }
    void handle(Flow &f, const RecParaSpacing &r) {
        changePara(f, [&](ParaState &p) {
            p.before = r.before;
            p.after = r.after;
        });
    }
    // The announcement marks where its header goes; the stream read for it follows.
    void handle(Flow &f, const RecHeaderFooter &r) { announced(f, r); }
    void handle(Flow &f, const RecPageNumber &) {
        openContent(f);
        put(f, "<span class=\"fff-page-number\">#</span>");
    }
    void handle(Flow &f, const RecParaEnd &) {
        f.pendingBreak = false;
        // A paragraph without content still takes its line, as an empty one. No
        // flush reported its format: the reader started it from the defaults, so it
        // is drawn with them, not with the last paragraph's borders or alignment.
        if (!f.pOpen) {
            const ParaState announced = f.para;
            f.para = ParaState{};
            openParagraph(f);
            put(f, "<br>");
            closeParagraph(f);
            f.para = announced;
        }
        closeParagraph(f);
        f.para.style = -1;
        f.block = BlockStart{};
    }
    void handle(Flow &f, const RecBreak &) { f.pendingBreak = true; }
    void handle(Flow &f, const RecFont &r) {
        f.chr.font = r.font;
        f.chr.size = r.pointSize;
    }
    void handle(Flow &f, const RecPageSetup &r) {
        const int64_t width = int64_t{r.pageWidth} - r.marginLeft - r.marginRight;
        const int32_t lw = width > 0 && width < INT32_MAX ? static_cast<int32_t>(width) : kDefaultLineWidth;
        if (lw != f.lineWidth && f.pOpen) closeParagraph(f);
        f.lineWidth = lw;
    }
    void handle(Flow &f, const RecLinkEnd &) {
        closeLink(f);
        f.linkActive = false;
    }
    void handle(Flow &f, const RecLinkStart &r) {
        closeLink(f);
        f.linkActive = true;
        f.linkId = r.id;
        f.linkColour = r.colour;
    }
    void handle(Flow &f, const RecLinkDest &r) {
        if (f.pOpen) {
            placeDest(f, r.id);
        } else {
            f.pendingDests.push_back(r.id);
        }
    }
    void handle(Flow &f, const RecLineSpacing &r) {
        changePara(f, [&](ParaState &p) { p.lineSpacing = r.value; });
    }
    void handle(Flow &f, const RecColour &r) {
        if (r.which == 0) f.chr.text = r.colour;
        if (r.which == 1) f.chr.back = r.colour;
    }
    void handle(Flow &f, const RecObject &r) {
        openContent(f);
        // A path that names no file (an object defined with an empty path, which the
        // reader gives as the document's folder) has nothing to show: no src, and no
        // folder of this machine in the page.
        const std::string_view name = html::objectFileName(r.path);
        std::string tag = "<img class=\"fff-object\"";
        if (!name.empty()) {
            tag += " src=\"";
            std::string data;
            if (options_.embedImages) data = html::dataUrl(r.path, options_.documentDir);
            if (!data.empty()) {
                tag += data;
            } else {
                html::appendEscaped(tag, html::objectUrl(r.path, options_.documentDir, outputDir_));
            }
            tag += "\"";
        }
        tag += " alt=\"";
        escapeDoc(tag, name);
        tag += "\"";
        std::string style;
        if (r.length1 > 0) style += "width:" + html::cssPixels(r.length1) + ";";
        if (r.length2 > 0) style += "height:" + html::cssPixels(r.length2) + ";";
        if (!style.empty()) tag += " style=\"" + style + "\"";
        put(f, tag + ">");
    }
    void handle(Flow &f, const RecShading &r) {
        changePara(f, [&](ParaState &p) { p.shading = r.id; });
    }
    void handle(Flow &f, const RecBorders &r) {
        changePara(f, [&](ParaState &p) { p.borders = r.id; });
    }
    void handle(Flow &f, const RecStyleRef &r) {
        if (r.kind == 2) {
            changePara(f, [&](ParaState &p) { p.style = r.id; });
        } else if (r.kind == 1) {
            f.chr.style = r.id;
        } else {
            unhandled(28);
        }
    }
    void handle(Flow &, const RecError &) { unhandled(255); }

    void unhandled(uint8_t type) {
        for (uint8_t t : unhandled_)
            if (t == type) return;
        unhandled_.push_back(type);
    }

    // A held page's chunks: a few allocations for a body of megabytes.
    static constexpr size_t kHeldChunk = size_t{1} << 20;

    HtmlOptions options_;
    Output &out_;
    // holdPage: the head without its classes' rules (they go in at rulesAt_), and
    // the body held.
    std::string head_;
    size_t rulesAt_ = 0;
    std::vector<std::string> store_;
    size_t storeBytes_ = 0;
    bool givenUp_ = false;
    std::string outputDir_;
    DocumentQueries *queries_ = nullptr;
    std::string buf_;
    std::vector<uint8_t> unhandled_;
    RecordBatch one_;  // a record of the reader's bytes that is read decoded
    bool groupOrdered_ = false;

    Flow main_;
    std::optional<Flow> part_;
    int32_t partWhich_ = 0;
    std::string partBuf_;
    std::deque<Piece> held_;
    size_t heldBytes_ = 0;
    int64_t announcedSlots_ = 0;   // header announcements (and streams without one)
    int64_t announcedPlaced_ = 0;  // places put in the queue: the next place's number
    int64_t waiting_ = 0;          // places waiting for the open paragraph to end
    int64_t nextFill_ = 0;         // the number of the place the next header stream fills
    std::deque<std::shared_ptr<const std::string>>
        filled_;  // headers whose places are not written yet, in order
    std::string footers_;

    html::HostAnswers answers_;
    std::deque<RunTags> runCache_;  // a deque: an open run's tags stay where they are
    std::vector<size_t> runSlots_;  // the count's slot of each entry's declarations
    size_t runSlot_ = 0;            // the slot of the entry runTags gave last
    MemoIndex runIndex_;
    IdSet runFonts_, runStyles_;  // the ids the run memo's entries were built from
    std::vector<ParaTag> paraCache_;
    MemoIndex paraIndex_;
    IdSet paraShadings_, paraBorders_, paraStyles_;
    html::AnchorTokens anchors_;
    CompactSet placedAnchors_;  // the id of each destination placed, written once
};

}  // namespace

std::unique_ptr<HtmlRenderer> makeHtmlRenderer(const HtmlOptions &options, Output &out) {
    return std::make_unique<Renderer>(options, out);
}

}  // namespace fff::cli
