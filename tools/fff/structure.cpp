#include "structure.h"

#include <algorithm>

namespace fff::cli {

using namespace fffhost;

bool applyChar(CharState &c, const Record &r) {
    if (const auto *a = std::get_if<RecCharAttr>(&r.body)) {
        const int32_t bit = a->value & 0x3F;
        c.attrs = (a->value & 0x8000) ? (c.attrs | bit) : (c.attrs & ~bit);
    } else if (const auto *f = std::get_if<RecFont>(&r.body)) {
        c.font = f->font;
        c.size = f->pointSize;
    } else if (const auto *col = std::get_if<RecColour>(&r.body)) {
        if (col->which == 0) c.text = col->colour;
        if (col->which == 1) c.back = col->colour;
    } else if (const auto *s = std::get_if<RecStyleRef>(&r.body)) {
        if (s->kind != 1) return false;
        c.style = s->id;
    } else {
        return false;
    }
    return true;
}

bool applyChar(CharState &c, const WireRecord &w) {
    switch (w.type) {
        case FFF_REC_CHAR_ATTR: {
            const int32_t value = w.i32(5), bit = value & 0x3F;
            c.attrs = (value & 0x8000) ? (c.attrs | bit) : (c.attrs & ~bit);
            return true;
        }
        case FFF_REC_FONT:
            c.font = w.i32(5);
            c.size = w.i32(9);
            return true;
        case FFF_REC_COLOUR:
            if (w.bytes[5] == 0) c.text = w.i32(6);
            if (w.bytes[5] == 1) c.back = w.i32(6);
            return true;
        case FFF_REC_STYLE_REF:
            if (w.bytes[5] != 1) return false;
            c.style = w.i32(6);
            return true;
        default:
            return false;
    }
}

void StructuredEvents::wireRecord(const WireRecord &w, Where where) {
    const std::vector<Record> decoded = decodeRecords(w.bytes, w.size);
    for (const Record &r : decoded) record(r, where);
}

void SizeCensus::text(int32_t size, uint64_t letters) {
    // Most text is in the size of the text before it, or of the text before that
    // (body text between runs of another size).
    if (last_ < text_.size() && text_[last_].first == size) {
        text_[last_].second += letters;
        letters_ += letters;
        return;
    }
    if (prev_ < text_.size() && text_[prev_].first == size) {
        text_[prev_].second += letters;
        letters_ += letters;
        std::swap(last_, prev_);
        return;
    }
    auto at = std::lower_bound(text_.begin(), text_.end(), size,
                               [](const std::pair<int32_t, uint64_t> &e, int32_t s) { return e.first < s; });
    prev_ = last_;
    if (at == text_.end() || at->first != size) {
        at = text_.insert(at, {size, 0});
        // The entries after it have moved.
        prev_ = SIZE_MAX;
    }
    at->second += letters;
    letters_ += letters;
    last_ = static_cast<size_t>(at - text_.begin());
}

void SizeCensus::headingShaped(int32_t size) {
    auto at = std::lower_bound(shaped_.begin(), shaped_.end(), size);
    if (at == shaped_.end() || *at != size) shaped_.insert(at, size);
}

int32_t SizeCensus::body() const {
    int32_t best = kBodySize;
    uint64_t most = 0;
    for (const auto &[size, letters] : text_)
        if (letters > most) {
            best = size;
            most = letters;
        }
    return best;
}

int SizeCensus::rank(int32_t size) const {
    const int32_t b = body();
    int larger = 0, above = 0;
    for (int32_t s : shaped_) {
        if (s <= b) continue;
        ++larger;
        if (s > size) ++above;
    }
    const bool listed = size > b && std::binary_search(shaped_.begin(), shaped_.end(), size);
    return listed ? above + 1 : larger + 1;
}

}  // namespace fff::cli

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif
#include <optional>
#include <span>
#include <type_traits>

#include "html_tables.h"

namespace fff::cli {

namespace {

using namespace fffhost;

// A paragraph is held whole until its role is known; one of more text than this is
// a paragraph, and the rest of it goes through as it comes.
constexpr size_t kHoldText = 64 << 10;
// Nor one of more records than this (each record held is some hundred bytes).
constexpr size_t kHoldRecords = 16 << 10;
// The letters of text a document without a first pass shows before its body size is
// taken from what it has shown; until then it is the starting size.
constexpr uint64_t kSeenEnough = 400;
// Longer text is no heading.
constexpr size_t kHeadingText = 200;
// What the held slots keep from one paragraph to the next: this many slots, strings
// of text up to this capacity, and this many strings of slots that now hold
// another record.
constexpr size_t kKeptSlots = 512;
constexpr size_t kKeptText = 256;
constexpr size_t kSpareTexts = 64;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The letters of a run as the body size counts them: what is not a space. Eight
// bytes at a time: a byte is one of the four when its xor with it is zero, a test
// exact per byte (no carry crosses into the next byte).
uint64_t letters(std::string_view s) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: each space adds one to its lane's count (a compare
    // gives -1), the lanes summed at the end or before a lane could overflow; the
    // last block copied into one padded with letters.
    const auto spacesIn = [](__m128i v) {
        const __m128i sp =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const __m128i eol =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        return _mm_or_si128(sp, eol);
    };
    const auto sum = [](__m128i lanes) {
        const __m128i both = _mm_sad_epu8(lanes, _mm_setzero_si128());
        return static_cast<uint64_t>(_mm_cvtsi128_si32(both)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(both, both)));
    };
    uint64_t spaces = 0;
    __m128i lanes = _mm_setzero_si128();
    size_t i = 0, blocks = 0;
    for (; i + 16 <= s.size(); i += 16) {
        lanes =
            _mm_sub_epi8(lanes, spacesIn(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + i))));
        if (++blocks == 255) {
            spaces += sum(lanes);
            lanes = _mm_setzero_si128();
            blocks = 0;
        }
    }
    if (i < s.size() && s.size() >= 16) {
        // The last sixteen bytes, the lanes counted already masked off.
        alignas(16) static constexpr char kTail[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                       0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + s.size() - 16));
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kTail + (s.size() - i)));
        lanes = _mm_sub_epi8(lanes, _mm_and_si128(spacesIn(last), fresh));
    } else if (i < s.size()) {
        alignas(16) char block[16];
        std::memset(block, 'a', sizeof block);
        std::memcpy(block, s.data() + i, s.size() - i);
        lanes = _mm_sub_epi8(lanes, spacesIn(_mm_load_si128(reinterpret_cast<const __m128i *>(block))));
    }
    return s.size() - (spaces + sum(lanes));
#else
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow = 0x7F7F7F7F7F7F7F7Full;
    const auto zeroBytes = [](uint64_t x) { return ~(((x & kLow) + kLow) | x | kLow); };
    uint64_t n = 0;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        const uint64_t spaces = zeroBytes(w ^ (kOnes * ' ')) | zeroBytes(w ^ (kOnes * '\t')) |
                                zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'));
        // One high bit per space: their sum, gathered in the top byte.
        n += 8 - (((spaces >> 7) * kOnes) >> 56);
    }
    for (; i < s.size(); ++i) {
        const char c = s[i];
        n += c != ' ' && c != '\t' && c != '\r' && c != '\n';
    }
    return n;
#endif
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A list marker: a bullet, or a number or letter with an optional . or ); the
// number of an ordered one.
std::optional<std::pair<bool, int64_t>> listMarker(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    static const std::string_view kBullets[] = {"\x95", "\xB7", "-", "*", "o", "\xE2\x80\xA2", "\xC2\xB7"};
    for (std::string_view b : kBullets)
        if (text == b) return std::pair<bool, int64_t>{false, 0};
    std::string_view body = text;
    if (body.back() == '.' || body.back() == ')') body.remove_suffix(1);
    if (body.empty() || body.size() > 9) return std::nullopt;
    if (std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::pair<bool, int64_t>{true, std::stoll(std::string(body))};
    if (body.size() == 1 && body != text && std::isalpha(static_cast<unsigned char>(body[0])))
        return std::pair<bool, int64_t>{true, std::tolower(static_cast<unsigned char>(body[0])) - 'a' + 1};
    return std::nullopt;
}

// What the paragraph rules ask of a record, the same of a decoded record and of a
// view of the reader's bytes (checked as the decoder checks them, so each fixed
// field is there).
bool isText(const Record &r) { return r.is<RecText>(); }
bool isText(const WireRecord &w) { return w.type == FFF_REC_TEXT; }
bool isTab(const Record &r) { return r.is<RecTab>(); }
bool isTab(const WireRecord &w) { return w.type == FFF_REC_TAB; }
bool isBreak(const Record &r) { return r.is<RecBreak>(); }
bool isBreak(const WireRecord &w) { return w.type == FFF_REC_BREAK; }
bool isParaEnd(const Record &r) { return r.is<RecParaEnd>(); }
bool isParaEnd(const WireRecord &w) { return w.type == FFF_REC_PARA_END; }
bool isObject(const Record &r) { return r.is<RecObject>(); }
bool isObject(const WireRecord &w) { return w.type == FFF_REC_OBJECT; }
bool isStyleRef(const Record &r) { return r.is<RecStyleRef>(); }
bool isStyleRef(const WireRecord &w) { return w.type == FFF_REC_STYLE_REF; }
bool isPageNumber(const Record &r) { return r.is<RecPageNumber>(); }
// The page number is the header/footer record's form 3.
bool isPageNumber(const WireRecord &w) { return w.type == FFF_REC_HEADER_FOOTER && w.bytes[5] == 3; }
// A text record's text; empty for any other record.
std::string_view textOf(const Record &r) {
    const auto *t = std::get_if<RecText>(&r.body);
    return t ? std::string_view(t->text) : std::string_view();
}
std::string_view textOf(const WireRecord &w) { return isText(w) ? w.text() : std::string_view(); }

// What a paragraph's records before its first content set of its format: the
// indents, the stops and the paragraph style.
void readLead(ParaState &p, const Record &r) {
    if (const auto *in = std::get_if<RecParaIndents>(&r.body)) {
        p.indent1 = in->indent1;
        p.indent2 = in->indent2;
    } else if (const auto *t = std::get_if<RecTabStops>(&r.body)) {
        p.tabs = t->stops;
    } else if (const auto *s = std::get_if<RecStyleRef>(&r.body)) {
        if (s->kind == 2) p.style = s->id;
    }
}
void stopsOf(const WireRecord &w, std::vector<TabStop> &stops) {
    // A count, then five bytes a stop: its kind and its position.
    const auto n = static_cast<size_t>(w.i32(5));
    stops.clear();
    for (size_t i = 0; i < n; ++i) stops.push_back(TabStop{w.bytes[9 + 5 * i], w.i32(10 + 5 * i)});
}
void readLead(ParaState &p, const WireRecord &w) {
    if (w.type == FFF_REC_PARA_INDENTS) {
        p.indent1 = w.i32(5);
        p.indent2 = w.i32(9);
    } else if (w.type == FFF_REC_TAB_STOPS) {
        stopsOf(w, p.tabs);
    } else if (w.type == FFF_REC_STYLE_REF) {
        if (w.bytes[5] == 2) p.style = w.i32(6);
    }
}

// One line of a held paragraph: records [from, to), the break that ends it included.
struct Line {
    size_t from = 0, to = 0;
    bool tab = false;
};

class Structure final : public DocumentEvents {
public:
    Structure(const StructureOptions &options, StructuredEvents &sink)
        : options_(options), sink_(sink), body_(options.sizes ? options.sizes->body() : kBodySize) {}

    void begin(const DocumentInfo &info, DocumentQueries &queries) override { sink_.begin(info, queries); }
    void notify(const NotifyCall &call) override {
        if (call.code == 12 && call.defType == 0 && call.answer != 0)
            styles_.store(call.answer, call.defName);
        sink_.notify(call);
    }
    void record(const Record &r, Where where) override {
        if (where != Where::Main) {
            if (!options_.styleRefs && r.is<RecStyleRef>()) return;
            sink_.record(r, where);
            return;
        }
        if (passing_) {
            pass(r);
            if (r.is<RecParaEnd>()) passing_ = false;
            return;
        }
        holdRecord(r);
        if (const auto *t = std::get_if<RecText>(&r.body)) heldText_ += t->text.size();
        if (r.is<RecParaEnd>()) {
            paragraph(heldRecords());
        } else if (heldText_ > kHoldText || held_ > kHoldRecords) {
            // Too long to be anything but a paragraph: what is held goes out as one,
            // the rest as it comes.
            flushPending();
            closeGroup();
            sink_.blockBegin(BlockStart{});
            for (const Record &h : heldRecords()) pass(h);
            releaseHeld();
            heldText_ = 0;
            passing_ = true;
        }
    }
    void records(const Record *first, size_t count, Where where) override {
        size_t i = 0;
        while (i < count) {
            if (where != Where::Main || passing_ || held_ != 0) {
                record(first[i++], where);
                continue;
            }
            // A paragraph that starts here: when it ends in this batch, within what a
            // held one may be, it is read where it stands instead of held.
            size_t text = 0, k = i;
            bool whole = false;
            for (; k < count; ++k) {
                if (first[k].is<RecParaEnd>()) {
                    whole = true;
                    break;
                }
                if (const auto *t = std::get_if<RecText>(&first[k].body)) text += t->text.size();
                if (text > kHoldText || k - i + 1 > kHoldRecords) break;
            }
            if (whole) {
                paragraph(Records(first + i, k + 1 - i));
                i = k + 1;
                continue;
            }
            // Held as they come, as far as the limit that ends holding.
            const size_t to = std::min(k + 1, count);
            for (; i < to; ++i) record(first[i], where);
        }
    }
    // The reader's bytes go through as they are where the sink takes them: a
    // paragraph that ends within the slice is read where it stands, as records()
    // reads one; the rest of a slice, from a paragraph that goes on past it, is
    // decoded and goes the way of records().
    bool takesWire() const override { return sink_.takesWire(); }
    void wire(const WireRecord *first, size_t count, Where where) override {
        if (where != Where::Main) {
            for (size_t i = 0; i < count; ++i)
                if (options_.styleRefs || !isStyleRef(first[i])) sink_.wireRecord(first[i], where);
            return;
        }
        size_t i = 0;
        while (i < count) {
            if (passing_ || held_ != 0) {
                // A paragraph that began in a slice before goes on decoded, as far
                // as its end.
                size_t k = i;
                while (k < count && !isParaEnd(first[k])) ++k;
                const size_t to = k < count ? k + 1 : count;
                decode(first + i, to - i);
                records(batch_.data(), batch_.size(), where);
                i = to;
                continue;
            }
            size_t text = 0, k = i;
            bool whole = false;
            for (; k < count; ++k) {
                if (isParaEnd(first[k])) {
                    whole = true;
                    break;
                }
                text += textOf(first[k]).size();
                if (text > kHoldText || k - i + 1 > kHoldRecords) break;
            }
            if (!whole) break;
            paragraph(Span<WireRecord>(first + i, k + 1 - i));
            i = k + 1;
        }
        if (i == count) return;
        decode(first + i, count - i);
        records(batch_.data(), batch_.size(), where);
    }
    // Views of a slice, which stand in a row in the reader's bytes, into batch_.
    void decode(const WireRecord *first, size_t count) {
        const WireRecord &last = first[count - 1];
        batch_.decode(first->bytes, static_cast<size_t>(last.bytes + last.size - first->bytes));
    }
    void streamBegin(int32_t which) override { sink_.streamBegin(which); }
    void streamEnd(int32_t which, bool finished) override { sink_.streamEnd(which, finished); }
    void streamDone(const PartResult &outcome) override { sink_.streamDone(outcome); }
    void end(const RunResult &outcome) override {
        // A paragraph the document did not end is shown as it stands.
        if (held_ != 0) {
            flushPending();
            closeGroup();
            sink_.blockBegin(BlockStart{});
            bool content = false;
            for (const Record &h : heldRecords()) {
                pass(h);
                content = content || h.is<RecText>() || h.is<RecTab>() || h.is<RecObject>() ||
                          h.is<RecBreak>() || h.is<RecPageNumber>();
            }
            releaseHeld();
            if (content) sink_.record(paraEnd(), Where::Main);
        }
        flushPending();
        closeGroup();
        sink_.end(outcome);
    }

private:
    using Records = std::span<const Record>;
    template <class R>
    using Span = std::span<const R>;

    // The records of the paragraph being held.
    Records heldRecords() const { return Records(para_.data(), held_); }
    // A record into the next held slot. The slots stay from one paragraph to the
    // next, and a text record's string is reused (a slot that held text before,
    // or a string kept from one that did), so that holding a paragraph allocates
    // next to nothing.
    void holdRecord(const Record &r) {
        if (held_ == para_.size()) para_.emplace_back();
        Record &slot = para_[held_++];
        slot.offset = r.offset;
        slot.size = r.size;
        slot.type = r.type;
        auto *mine = std::get_if<RecText>(&slot.body);
        if (const auto *t = std::get_if<RecText>(&r.body)) {
            if (!mine) {
                std::string text;
                if (!spareText_.empty()) {
                    text = std::move(spareText_.back());
                    spareText_.pop_back();
                }
                mine = &slot.body.emplace<RecText>(RecText{std::move(text)});
            }
            mine->text.assign(t->text);
            longText_ = longText_ || mine->text.capacity() > kKeptText;
            return;
        }
        if (mine && spareText_.size() < kSpareTexts && mine->text.capacity() <= kKeptText)
            spareText_.push_back(std::move(mine->text));
        slot.body = r.body;
    }
    // The held paragraph has gone out. What the slots keep for the next one stays
    // small: a few hundred slots, none with a long run's string.
    void releaseHeld() {
        if (longText_) {
            for (size_t i = 0; i < held_; ++i)
                if (auto *t = std::get_if<RecText>(&para_[i].body); t && t->text.capacity() > kKeptText)
                    std::string().swap(t->text);
            longText_ = false;
        }
        held_ = 0;
        if (para_.size() > kKeptSlots) {
            para_.resize(kKeptSlots);
            para_.shrink_to_fit();
        }
    }

    // A record on to the sink, the state it leaves kept.
    template <class R>
    void pass(const R &r) {
        if (keepState(r)) forward(r);
    }
    // The state a record passed on leaves; whether the sink sees it.
    template <class R>
    bool keepState(const R &r) {
        if (isText(r)) {
            // Letters are counted only where a size is measured: the census's pass,
            // or a run without one. (Text changes no paragraph or character state.)
            if (options_.census || !options_.sizes) {
                const uint64_t n = letters(textOf(r));
                if (options_.census) options_.census->text(chr_.size, n);
                if (!options_.sizes) {
                    seen_.text(chr_.size, n);
                    seenLetters_ += n;
                }
            }
            return true;
        }
        applyParaTo(para_state_, r);
        applyChar(chr_, r);
        return options_.styleRefs || !isStyleRef(r);
    }
    void forward(const Record &r) { sink_.record(r, Where::Main); }
    void forward(const WireRecord &w) { sink_.wireRecord(w, Where::Main); }
    static void applyParaTo(ParaState &p, const WireRecord &w) {
        if (w.type == FFF_REC_PARA_END) {
            p.style = -1;
        } else {
            readLead(p, w);
        }
    }
    static void applyParaTo(ParaState &p, const Record &r) {
        if (const auto *i = std::get_if<RecParaIndents>(&r.body)) {
            p.indent1 = i->indent1;
            p.indent2 = i->indent2;
        } else if (const auto *t = std::get_if<RecTabStops>(&r.body)) {
            p.tabs = t->stops;
        } else if (const auto *s = std::get_if<RecStyleRef>(&r.body)) {
            if (s->kind == 2) p.style = s->id;
        } else if (r.is<RecParaEnd>()) {
            p.style = -1;
        }
    }
    static Record paraEnd() {
        Record r;
        r.type = 13;
        r.body = RecParaEnd{};
        return r;
    }

    void closeGroup() {
        if (group_ == BlockKind::Paragraph) return;
        sink_.groupEnd(group_);
        group_ = BlockKind::Paragraph;
    }
    void openGroup(BlockKind kind, bool ordered, int64_t first, int columns,
                   const std::vector<TabStop> &stops) {
        if (group_ == kind && groupOrdered_ == ordered &&
            (kind != BlockKind::TableRow || groupStops_ == stops))
            return;
        closeGroup();
        group_ = kind;
        groupOrdered_ = ordered;
        groupStops_ = stops;
        rowsInGroup_ = 0;
        sink_.groupBegin(kind, ordered, first, columns);
    }

    // The held single row: emitted as a table row when the next paragraph continues
    // it, as a paragraph otherwise.
    void flushPending() {
        if (pending_.empty()) return;
        std::vector<Record> held;
        held.swap(pending_);
        closeGroup();
        sink_.blockBegin(BlockStart{});
        for (const Record &r : held) pass(r);
    }

    template <class R>
    void emitRow(Span<R> recs, size_t from, size_t to) {
        BlockStart row;
        row.kind = BlockKind::TableRow;
        // The first row of a table, all its text bold, holds the column heads.
        if (rowsInGroup_++ == 0) {
            CharState c = chr_;
            bool any = false, bold = true;
            for (size_t i = from; i < to; ++i) {
                applyChar(c, recs[i]);
                if (!isText(recs[i]) || trim(textOf(recs[i])).empty()) continue;
                if (!any) row.base = c;
                any = true;
                bold = bold && (c.attrs & kBold);
            }
            row.header = any && bold;
        }
        sink_.blockBegin(row);
        for (size_t i = from; i < to; ++i) {
            const R &r = recs[i];
            if (isTab(r)) {
                applyChar(chr_, r);
                sink_.cell();
            } else if (isBreak(r) || isParaEnd(r)) {
                continue;
            } else {
                pass(r);
            }
        }
        sink_.record(paraEnd(), Where::Main);
    }

    template <class R>
    void emitBlock(const BlockStart &b, Span<R> recs, size_t from, size_t to, size_t skipFrom,
                   size_t skipTo) {
        sink_.blockBegin(b);
        bool ended = false;
        if constexpr (std::is_same_v<R, WireRecord>) {
            // The views go on in runs, [run, i): the state they leave is kept here
            // and nothing of it reaches the sink, so the sink sees them in the same
            // order either way.
            size_t run = from;
            for (size_t i = from; i < to; ++i) {
                const bool skipped = i >= skipFrom && i < skipTo && (isText(recs[i]) || isTab(recs[i]));
                if (skipped || !keepState(recs[i])) {
                    if (i > run) sink_.wire(recs.data() + run, i - run, Where::Main);
                    run = i + 1;
                }
                if (!skipped) ended = isParaEnd(recs[i]);
            }
            if (to > run) sink_.wire(recs.data() + run, to - run, Where::Main);
        } else {
            for (size_t i = from; i < to; ++i) {
                if (i >= skipFrom && i < skipTo && (isText(recs[i]) || isTab(recs[i]))) continue;
                pass(recs[i]);
                ended = isParaEnd(recs[i]);
            }
        }
        if (!ended) {
            para_state_.style = -1;
            sink_.record(paraEnd(), Where::Main);
        }
    }

    template <class R>
    int headingLevel(Span<R> recs, const std::vector<Line> &lines, const ParaState &p,
                     const CharState &startChar, CharState &base) const {
        if (options_.headings == StructureOptions::Headings::None || lines.size() != 1 || lines[0].tab)
            return 0;
        // The text's length, what of it is shown (without the spaces and tabs at
        // either end), and the state each visible piece of it is set in.
        CharState c = startChar;
        size_t length = 0, shownFrom = std::string::npos, shownTo = 0;
        char last = 0;
        bool first = true, larger = true, bolder = true, uniform = true;
        // Without a style that could name it a heading, a paragraph of pieces in more
        // than one size or weight is none.
        const bool styled = p.style != -1;
        for (const R &r : recs) {
            applyChar(c, r);
            if (isObject(r) || isPageNumber(r)) return 0;
            if (!isText(r)) continue;
            const std::string_view text = textOf(r);
            const size_t at = length;
            length += text.size();
            const size_t firstShown = text.find_first_not_of(" \t");
            if (firstShown == std::string::npos) continue;
            // What the text shows, [shownFrom, shownTo), only grows: once it is too
            // long for a heading, it stays so.
            if (shownFrom == std::string::npos) shownFrom = at + firstShown;
            const size_t lastShown = text.find_last_not_of(" \t");
            shownTo = at + lastShown + 1;
            last = text[lastShown];
            if (shownTo - shownFrom > kHeadingText) return 0;
            if (first) base = c;
            uniform =
                uniform && (first || (c.size == base.size && (c.attrs & kBold) == (base.attrs & kBold)));
            if (!uniform && !styled) return 0;
            first = false;
            larger = larger && c.size > body_;
            bolder = bolder && (c.attrs & kBold) && c.size >= body_;
        }
        const size_t shown = shownFrom == std::string::npos ? 0 : shownTo - shownFrom;
        if (shown == 0 || shown > kHeadingText) return 0;
        if (p.style != -1) {
            if (const std::string *name = styles_.find(p.style)) {
                const int level = headingLevelOfStyle(*name, options_.headingStyles);
                if (level) return level;
            }
        }
        if (options_.headings != StructureOptions::Headings::Auto || !uniform) return 0;
        if (options_.census) options_.census->headingShaped(base.size);
        if (larger) {
            if (options_.sizes) return ranked(base.size);
            // In whole numbers: 1.8 times the body is exactly that on every build.
            const int64_t tenths = int64_t{base.size} * 10;
            return tenths >= int64_t{body_} * 18 ? 1 : tenths >= int64_t{body_} * 14 ? 2 : 3;
        }
        // Bold at the body size: a heading of the lowest rank, when it reads as one.
        if (bolder && shown <= 80 && last != '.' && last != ':' && last != ',')
            return options_.sizes ? ranked(base.size) : 4;
        return 0;
    }
    // The level of a size's rank among the census's heading sizes; with deferRanks
    // the sink names it (rankedLevel_ says so).
    int ranked(int32_t size) const {
        rankedLevel_ = options_.deferRanks;
        return std::min(options_.sizes->rank(size), 6);
    }

    // A paragraph's records, its RecParaEnd last: the held slots, or records of the
    // batch where the paragraph began and ended.
    template <class R>
    void paragraph(const Span<R> recs) {
        // Without a first pass the body is the size that carried most of the text so
        // far, once there is enough of it to tell.
        if (!options_.sizes && seenLetters_ >= kSeenEnough) body_ = seen_.body();
        // The held slots are read in place; the next paragraph is held from the
        // first slot again once this one has gone out.
        struct Release {
            Structure &s;
            ~Release() { s.releaseHeld(); }
        } release{*this};
        heldText_ = 0;
        // The state at the paragraph's first content, and its lines.
        ParaState p = pending_.empty() ? para_state_ : aheadPara_;
        const CharState startChar = pending_.empty() ? chr_ : aheadChar_;
        const std::vector<Line> &lines = readLines(recs, p);

        CharState base;
        rankedLevel_ = false;
        if (const int level = headingLevel(recs, lines, p, startChar, base)) {
            flushPending();
            closeGroup();
            BlockStart b;
            b.kind = BlockKind::Heading;
            b.level = std::min(level, 6);
            b.base = base;
            b.ranked = rankedLevel_;
            emitBlock(b, recs, 0, recs.size(), 0, 0);
            return;
        }
        if (asFigure(recs, lines) || asListItem(recs, lines, p)) return;
        if (!options_.tables || p.tabs.empty()) {
            flushPending();
            closeGroup();
            emitBlock(BlockStart{}, recs, 0, recs.size(), 0, 0);
            return;
        }
        emitTabbed(recs, lines, p);
    }

    // The paragraph's lines (what a line break ends), and the indents, stops and style
    // that stand before its first content, into p.
    // (The lines go into a member, kept for its capacity; objectSeen_ says whether
    // the paragraph holds an object.)
    template <class R>
    const std::vector<Line> &readLines(Span<R> recs, ParaState &p) {
        bool content = false;
        std::vector<Line> &lines = lines_;
        lines.assign(1, Line{});
        objectSeen_ = false;
        for (size_t i = 0; i < recs.size(); ++i) {
            const R &r = recs[i];
            if (!content) readLead(p, r);
            objectSeen_ = objectSeen_ || isObject(r);
            content = content || isText(r) || isTab(r) || isObject(r);
            if (isTab(r)) lines.back().tab = true;
            if (isBreak(r) || isParaEnd(r)) {
                lines.back().to = i + 1;
                if (isBreak(r) && i + 1 < recs.size() && !isParaEnd(recs[i + 1]))
                    lines.push_back(Line{i + 1, i + 1, false});
            }
        }
        lines.back().to = recs.size();
        return lines;
    }

    template <class R>
    bool asFigure(Span<R> recs, const std::vector<Line> &lines) {
        // A paragraph of nothing but images (and the spaces between them) is a figure.
        if (objectSeen_ && lines.size() == 1 && !lines[0].tab) {
            bool image = false, text = false;
            for (const R &r : recs) {
                image = image || isObject(r);
                if (isText(r)) text = text || !trim(textOf(r)).empty();
            }
            if (image && !text) {
                flushPending();
                closeGroup();
                BlockStart b;
                b.kind = BlockKind::Figure;
                emitBlock(b, recs, 0, recs.size(), 0, 0);
                return true;
            }
        }
        return false;
    }

    template <class R>
    bool asListItem(Span<R> recs, const std::vector<Line> &lines, const ParaState &p) {
        if (options_.lists && p.indent2 < p.indent1 && lines[0].tab) {
            // The marker: the text before the first tab.
            std::string marker;
            size_t tabAt = 0;
            for (size_t i = 0; i < recs.size(); ++i) {
                if (isTab(recs[i])) {
                    tabAt = i;
                    break;
                }
                if (isText(recs[i])) marker += textOf(recs[i]);
                if (isObject(recs[i])) marker += "\x01";
            }
            if (const auto m = listMarker(marker)) {
                flushPending();
                openGroup(BlockKind::ListItem, m->first, m->second, 0, {});
                BlockStart b;
                b.kind = BlockKind::ListItem;
                b.ordered = m->first;
                b.number = m->second;
                emitBlock(b, recs, 0, recs.size(), 0, tabAt + 1);
                return true;
            }
        }
        return false;
    }

    // A paragraph whose lines have tabs: rows of a table, paragraphs, or a row held
    // back until the next paragraph shows whether a table begins.
    template <class R>
    void emitTabbed(Span<R> recs, const std::vector<Line> &lines, const ParaState &p) {
        const int columns = static_cast<int>(p.tabs.size()) + 1;
        // Lines with tabs in a row of at least two (counting a table the last
        // paragraph left open or a row it left waiting) are rows; the rest are
        // paragraphs.
        size_t i = 0;
        const bool continues =
            lines[0].tab && (!pending_.empty() || (group_ == BlockKind::TableRow && groupStops_ == p.tabs));
        if (!pending_.empty()) {
            if (continues && pendingStops_ == p.tabs) {
                std::vector<Record> held;
                held.swap(pending_);
                // The lines the row was held with are a paragraph of their own now.
                if (pendingRow_ > 0) {
                    closeGroup();
                    emitBlock(BlockStart{}, Records(held), 0, pendingRow_, 0, 0);
                }
                openGroup(BlockKind::TableRow, false, 0, columns, p.tabs);
                emitRow(Records(held), pendingRow_, held.size());
            } else {
                flushPending();
            }
        }
        while (i < lines.size()) {
            size_t j = i;
            while (j < lines.size() && lines[j].tab == lines[i].tab) ++j;
            const size_t from = lines[i].from, to = lines[j - 1].to;
            const bool rows =
                lines[i].tab &&
                (j - i >= 2 || (i == 0 && group_ == BlockKind::TableRow && groupStops_ == p.tabs));
            if (rows) {
                openGroup(BlockKind::TableRow, false, 0, columns, p.tabs);
                for (size_t k = i; k < j; ++k) emitRow(recs, lines[k].from, lines[k].to);
            } else if (lines[i].tab && j == lines.size() && j - i == 1) {
                // One row at the paragraph's end: a table only if the next paragraph
                // continues it. (The lines before it went out already.)
                hold(recs, from, from, p.tabs);
                return;
            } else if (!lines[i].tab && j + 1 == lines.size()) {
                // Lines without tabs and then one row that ends the paragraph: if the
                // row is not continued into a table, it stays joined to them by its
                // line break, in one paragraph; so they wait with it.
                hold(recs, from, lines[j].from, p.tabs);
                return;
            } else {
                closeGroup();
                emitBlock(BlockStart{}, recs, from, to, 0, 0);
            }
            i = j;
        }
    }

    // Keeps records [from, end) of a paragraph back until the next paragraph shows
    // whether the row that starts at rowAt begins a table. Their state is applied
    // when they go out; the next paragraph's records are differences from the state
    // after them.
    template <class R>
    void hold(Span<R> recs, size_t from, size_t rowAt, const std::vector<TabStop> &stops) {
        closeGroup();
        keep(pending_, recs.subspan(from));
        pendingRow_ = rowAt - from;
        pendingStops_ = stops;
        aheadPara_ = para_state_;
        aheadChar_ = chr_;
        for (const Record &r : pending_) {
            applyParaTo(aheadPara_, r);
            applyChar(aheadChar_, r);
        }
    }

    // Records held beyond the call that brought them: views are decoded (they stand in
    // a row in the reader's bytes).
    static void keep(std::vector<Record> &into, Records recs) { into.assign(recs.begin(), recs.end()); }
    static void keep(std::vector<Record> &into, Span<WireRecord> recs) {
        if (recs.empty()) {
            into.clear();
            return;
        }
        const WireRecord &last = recs.back();
        into = decodeRecords(recs.front().bytes,
                             static_cast<size_t>(last.bytes + last.size - recs.front().bytes));
    }

    StructureOptions options_;
    StructuredEvents &sink_;
    int32_t body_;
    SizeCensus seen_;
    uint64_t seenLetters_ = 0;
    IdTable<std::string> styles_;
    std::vector<Record> para_;  // the held slots: the first held_ hold the paragraph
    size_t held_ = 0;
    bool longText_ = false;
    mutable bool rankedLevel_ = false;  // the last heading's level is a size's rank
    std::vector<Line> lines_;           // the held paragraph's lines
    bool objectSeen_ = false;  // the held paragraph holds an object  // a heading candidate's text, kept for
                               // its capacity  // a held slot's string is longer than the slots keep
    std::vector<std::string> spareText_;
    size_t heldText_ = 0;
    bool passing_ = false;
    ParaState para_state_;
    CharState chr_;
    BlockKind group_ = BlockKind::Paragraph;
    bool groupOrdered_ = false;
    std::vector<TabStop> groupStops_;
    std::vector<Record> pending_;
    RecordBatch batch_;  // the rest of a slice of views, decoded
    std::vector<TabStop> pendingStops_;
    size_t pendingRow_ = 0;  // where the held row starts among the held records
    size_t rowsInGroup_ = 0;
    ParaState aheadPara_;
    CharState aheadChar_;
};

}  // namespace

int headingLevelOfStyle(std::string_view name, const std::vector<std::pair<std::string, int>> &map) {
    const std::string n = lower(trim(name));
    for (const auto &[style, level] : map)
        if (lower(style) == n) return std::clamp(level, 0, 6);
    if (n.rfind("heading", 0) == 0) {
        std::string_view rest = trim(std::string_view(n).substr(7));
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '6') return rest[0] - '0';
        if (rest.empty()) return 1;
        return 0;
    }
    static const std::pair<const char *, int> kNames[] = {
        {"title", 1},      {"chapter", 1},       {"part", 1},     {"section", 2},
        {"subsection", 3}, {"subsubsection", 4}, {"subtitle", 2}, {"subheading", 3}};
    for (const auto &[s, level] : kNames)
        if (n == s) return level;
    return 0;
}

std::unique_ptr<DocumentEvents> makeStructure(const StructureOptions &options, StructuredEvents &sink) {
    return std::make_unique<Structure>(options, sink);
}

}  // namespace fff::cli
