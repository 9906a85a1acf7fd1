// Any bytes as the fills of a stream, each checked by checkRecords (the views fff
// json renders from) and decoded by RecordBatch::decodeSome (what every other
// command renders from), in the slices the driver makes. The two must agree
// exactly: the same bytes taken, the same failure with the same error record, and
// view for record the same type, offset, size and fields, each field read where a
// renderer reads it from the view and lying inside the record's own length. Any
// difference aborts.
//
// Each fill is copied into a heap block of exactly its size, so a view or a read
// that reaches past the fill is caught by ASan even where more input follows.
//
// Input layout: byte 0 bits 0-2 how the bytes are cut into fills, bits 3-5 the
// slice limit (kLimits), bits 6-7 how far a fill's end moves off a record's end
// (cuts 4 and 5); byte 1 the cut's parameter P; then the bytes. Cuts:
//   0 one fill              4 P % 8 + 1 records a fill, by their length fields
//   1 fills of P + 1 bytes  5 1 to 8 records a fill, by a generator seeded with P
//   2 fills of 64 (P + 1)   6 two fills, the first P / 256 of the bytes
//   3 fills of 0 to 2 (P + 1) bytes, by a generator seeded with P
//   7 a fill ends after every byte of value P
// Fills are independent, as the reader writes them: a record cut by a fill's end
// is malformed in both fills, and both must say so alike.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fffhost/records.h"

namespace {

using fffhost::Record;
using fffhost::RecordBatch;
using fffhost::WireCheck;
using fffhost::WireRecord;

constexpr size_t kLimits[] = {SIZE_MAX, 65536, 1, 5, 9, 27, 64, 512};

// Where a comparison stands; worded only when it fails, as strings on every record
// would cost most of the time of a run.
struct Place {
    size_t base = 0, size = 0, limit = 0;
    size_t record = SIZE_MAX, pos = 0;  // SIZE_MAX: the slice as a whole
};

[[noreturn]] void disagree(const Place &at, const std::string &what) {
    std::string where = "slice at " + std::to_string(at.base) + " of " + std::to_string(at.size) +
                        " bytes, limit " + std::to_string(at.limit);
    if (at.record != SIZE_MAX)
        where += ", record " + std::to_string(at.record) + " at byte " + std::to_string(at.pos);
    std::fprintf(stderr, "check and decode disagree: %s: %s\n", where.c_str(), what.c_str());
    std::abort();
}

uint32_t u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bytes a record takes by its head alone, as a cut by records counts them: its
// length field, the page number's filler after it; all that is left for a head
// that is short or does not fit.
size_t recordSpan(const uint8_t *p, size_t left) {
    if (left < 5) return left;
    size_t len = u32(p + 1);
    if (p[0] == FFF_REC_HEADER_FOOTER && len == 7 && left > 5 && p[5] == 3) len += 20;
    return len < 5 || len > left ? left : len;
}

// A small generator for the cuts that vary from fill to fill.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    }
};

// Where each fill ends (exclusive), from the input's first two bytes.
std::vector<size_t> cutPoints(uint8_t how, uint8_t param, const uint8_t *data, size_t size) {
    std::vector<size_t> ends;
    const unsigned cut = how & 7;
    const unsigned shift = how >> 6;
    Lcg lcg{param};
    size_t pos = 0;
    bool lastEmpty = false;
    while (pos < size) {
        size_t end = size;
        switch (cut) {
            case 0:
                break;
            case 1:
                end = pos + param + 1u;
                break;
            case 2:
                end = pos + 64 * (param + 1u);
                break;
            case 3:
                end = pos + lcg.next(2 * (param + 1u) + 1);
                break;
            case 4:
            case 5: {
                const uint32_t records = cut == 4 ? param % 8 + 1u : lcg.next(8) + 1;
                end = pos;
                for (uint32_t i = 0; i < records && end < size; ++i)
                    end += recordSpan(data + end, size - end);
                // One byte short, one over, or up to 31 short: the fill's end inside
                // the last record or the next.
                if (shift == 1 && end > pos) end -= 1;
                if (shift == 2) end += 1;
                if (shift == 3) end -= std::min<size_t>(end - pos, param >> 3);
                break;
            }
            case 6:
                end = pos == 0 ? size * param / 256 : size;
                break;
            case 7: {
                const void *at = std::memchr(data + pos, param, size - pos);
                end = at ? static_cast<size_t>(static_cast<const uint8_t *>(at) - data) + 1 : size;
                break;
            }
        }
        end = std::min(end, size);
        // An empty fill (a moved end or a varying size makes them) is checked too, but
        // never two in a row, so that the input ends.
        if (end == pos && lastEmpty) end = pos + 1;
        lastEmpty = end == pos;
        ends.push_back(end);
        pos = end;
    }
    return ends;
}

// Reads of a view, each of which must lie within the record's own length (the
// filler of the page number within its size).
class ViewReader {
public:
    ViewReader(const WireRecord &w, const Place &where) : w_(w), where_(where) {}
    uint8_t byte(size_t at) const {
        within(at, 1, w_.length);
        return w_.bytes[at];
    }
    int32_t i32(size_t at) const {
        within(at, 4, w_.length);
        return w_.i32(at);
    }
    uint8_t filler(size_t at) const {
        within(at, 1, w_.size);
        return w_.bytes[at];
    }
    void within(size_t at, size_t n, size_t bound) const {
        if (at + n > bound)
            disagree(where_, "a field at byte " + std::to_string(at) + " past the record's " +
                                 std::to_string(bound) + " bytes");
    }

private:
    const WireRecord &w_;
    const Place &where_;
};

void expect(bool same, const Place &where, const char *field) {
    if (!same) disagree(where, std::string(field) + " differs");
}

// The decoded record's fields against the view's bytes at the offsets of its form.
void compareFields(const WireRecord &w, const Record &r, const Place &where) {
    const ViewReader v(w, where);
    using namespace fffhost;
    switch (r.body.index()) {
        case kPayloadIndex<RecText>: {
            const auto &t = r.as<RecText>();
            expect(static_cast<size_t>(v.i32(5)) == t.text.size() && w.length == 9 + t.text.size(), where,
                   "text length");
            expect(w.text() == t.text, where, "text");
            break;
        }
        case kPayloadIndex<RecParaIndents>: {
            const auto &t = r.as<RecParaIndents>();
            expect(v.i32(5) == t.indent1 && v.i32(9) == t.indent2 && v.i32(13) == t.indent3, where,
                   "indents");
            expect(v.byte(17) == t.align, where, "align");
            break;
        }
        case kPayloadIndex<RecTabStops>: {
            const auto &t = r.as<RecTabStops>();
            const int32_t n = v.i32(5);
            expect(n >= 0 && static_cast<size_t>(n) == t.stops.size(), where, "tab stop count");
            for (size_t i = 0; i < t.stops.size(); ++i) {
                expect(v.byte(9 + 5 * i) == t.stops[i].kind, where, "tab stop kind");
                expect(v.i32(10 + 5 * i) == t.stops[i].pos, where, "tab stop position");
            }
            break;
        }
        case kPayloadIndex<RecTab>:
            expect(v.byte(5) == r.as<RecTab>().constant, where, "tab");
            break;
        case kPayloadIndex<RecCharAttr>:
            expect(v.i32(5) == r.as<RecCharAttr>().value, where, "attribute");
            break;
        case kPayloadIndex<RecParaSpacing>: {
            const auto &t = r.as<RecParaSpacing>();
            expect(v.i32(5) == t.before && v.i32(9) == t.after, where, "spacing");
            break;
        }
        case kPayloadIndex<RecHeaderFooter>: {
            const auto &t = r.as<RecHeaderFooter>();
            // fff json tells the announcement from the page number by the length.
            expect(w.length == 11, where, "announcement length");
            expect(v.byte(5) == t.which && v.byte(6) == t.constant && v.i32(7) == t.zero, where,
                   "announcement");
            break;
        }
        case kPayloadIndex<RecPageNumber>: {
            const auto &t = r.as<RecPageNumber>();
            expect(w.length == 7 && w.size == 27 && v.byte(5) == 3, where, "page number form");
            expect(v.byte(6) == t.zero, where, "page number byte 6");
            uint32_t mismatches = 0;
            for (size_t i = 7; i < 27; ++i) mismatches += v.filler(i) != 0x0B ? 1u : 0u;
            expect(mismatches == t.fillerMismatches, where, "page number filler");
            break;
        }
        case kPayloadIndex<RecParaEnd>:
        case kPayloadIndex<RecBreak>:
        case kPayloadIndex<RecLinkEnd>:
            expect(w.length == (r.is<RecLinkEnd>() ? 6u : 5u), where, "length");
            if (r.is<RecLinkEnd>()) expect(v.byte(5) == FFF_LINK_END, where, "link kind");
            break;
        case kPayloadIndex<RecFont>: {
            const auto &t = r.as<RecFont>();
            expect(v.i32(5) == t.font && v.i32(9) == t.pointSize, where, "font");
            break;
        }
        case kPayloadIndex<RecPageSetup>: {
            const auto &t = r.as<RecPageSetup>();
            expect(v.byte(5) == t.constant, where, "page setup byte 5");
            const int32_t fields[] = {t.pageWidth,   t.pageHeight,   t.marginLeft,  t.marginTop,
                                      t.marginRight, t.marginBottom, t.headerState, t.footerState};
            for (size_t i = 0; i < 8; ++i) expect(v.i32(6 + 4 * i) == fields[i], where, "page setup");
            break;
        }
        case kPayloadIndex<RecLinkStart>: {
            const auto &t = r.as<RecLinkStart>();
            expect(v.byte(5) == FFF_LINK_START, where, "link kind");
            expect(v.i32(6) == t.id && v.i32(10) == t.colour && v.i32(14) == t.cursor && v.i32(18) == t.id2,
                   where, "link start");
            break;
        }
        case kPayloadIndex<RecLinkDest>:
            expect(v.byte(5) == FFF_LINK_DEST, where, "link kind");
            expect(v.i32(6) == r.as<RecLinkDest>().id, where, "link destination");
            break;
        case kPayloadIndex<RecLineSpacing>:
            expect(v.byte(5) == r.as<RecLineSpacing>().value, where, "line spacing");
            break;
        case kPayloadIndex<RecColour>: {
            const auto &t = r.as<RecColour>();
            expect(v.byte(5) == t.which && v.i32(6) == t.colour, where, "colour");
            break;
        }
        case kPayloadIndex<RecObject>: {
            const auto &t = r.as<RecObject>();
            expect(w.length >= 83 && w.path() == t.path, where, "object path");
            const size_t p = t.path.size();
            expect((v.byte(5 + p) == 0) == t.pathNul, where, "object path end");
            expect(v.i32(6 + p) == t.length1 && v.i32(10 + p) == t.length2, where, "object lengths");
            for (size_t i = 0; i < t.words.size(); ++i)
                expect(v.i32(14 + p + 4 * i) == t.words[i], where, "object words");
            for (size_t i = 0; i < t.tail.size(); ++i)
                expect(v.byte(78 + p + i) == t.tail[i], where, "object tail");
            break;
        }
        case kPayloadIndex<RecShading>: {
            const auto &t = r.as<RecShading>();
            expect(v.byte(5) == t.constant && v.i32(6) == t.id, where, "shading");
            break;
        }
        case kPayloadIndex<RecBorders>: {
            const auto &t = r.as<RecBorders>();
            expect(v.byte(5) == t.constant && v.i32(6) == t.id, where, "borders");
            break;
        }
        case kPayloadIndex<RecStyleRef>: {
            const auto &t = r.as<RecStyleRef>();
            expect(v.byte(5) == t.kind && v.i32(6) == t.id, where, "style reference");
            break;
        }
        default:
            disagree(where, "a view of a record the decode refused");
    }
}

// One slice of a fill: check and decode of the same bytes, compared.
size_t compareSlice(const uint8_t *data, size_t size, size_t base, size_t limit, RecordBatch &batch,
                    std::vector<WireRecord> &views, size_t kept) {
    Place at{base, size, limit};
    // The views are appended after what the vector holds.
    views.assign(kept, WireRecord{});
    const WireCheck c = fffhost::checkRecords(data, size, base, limit, views);
    const size_t decoded = batch.decodeSome(data, size, base, limit);
    if (views.size() < kept) disagree(at, "the views before the check are gone");
    const size_t count = views.size() - kept;
    if (c.bytes != decoded)
        disagree(at, "check takes " + std::to_string(c.bytes) + " bytes, decode " + std::to_string(decoded));
    if (c.failed != (batch.error() != nullptr))
        disagree(at, c.failed ? "check fails, decode does not" : "decode fails, check does not");
    if (count + (c.failed ? 1 : 0) != batch.size())
        disagree(at, std::to_string(count) + " views, " + std::to_string(batch.size()) + " records");
    if (size > 0 && c.bytes == 0) disagree(at, "no bytes taken");
    if (c.bytes > size) disagree(at, "more bytes taken than the slice holds");

    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        const WireRecord &w = views[kept + i];
        const Record &r = batch[i];
        at.record = i;
        at.pos = pos;
        // Views follow each other without a gap, within the slice; each one's head
        // is its own.
        if (w.bytes != data + pos) disagree(at, "the view does not start where the last one ended");
        if (w.size == 0 || w.size > size - pos) disagree(at, "the view reaches past the slice");
        if (w.length < 5 || w.length > w.size || w.length != u32(w.bytes + 1))
            disagree(at, "length " + std::to_string(w.length) + " is not the record's");
        if (w.type != w.bytes[0] || w.type != r.type) disagree(at, "type differs");
        if (r.offset != base + pos || r.size != w.size) disagree(at, "offset or size differs");
        compareFields(w, r, at);
        pos += w.size;
    }
    at.record = SIZE_MAX;
    if (c.failed) {
        const Record &e = batch[batch.size() - 1];
        if (!e.is<fffhost::RecError>() || !c.error.is<fffhost::RecError>())
            disagree(at, "the error is no error");
        if (c.error.as<fffhost::RecError>().message != batch.error()->message)
            disagree(at, "error \"" + c.error.as<fffhost::RecError>().message + "\" against \"" +
                             batch.error()->message + "\"");
        if (c.error.offset != e.offset || c.error.size != e.size || c.error.type != e.type)
            disagree(at, "the error's offset, size or type differs");
        if (e.offset != base + pos || c.bytes != size) disagree(at, "the error is not after the last record");
    } else if (pos != c.bytes) {
        disagree(at,
                 "the views take " + std::to_string(pos) + " bytes, the check " + std::to_string(c.bytes));
    }
    return c.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint8_t how = data[0];
    const uint8_t param = data[1];
    const uint8_t *bytes = data + 2;
    const size_t n = size - 2;
    const size_t limit = kLimits[(how >> 3) & 7];

    // One batch and one vector of views for every fill, as the driver keeps them.
    RecordBatch batch;
    std::vector<WireRecord> views;
    size_t start = 0;
    size_t fillIndex = 0;
    for (const size_t end : cutPoints(how, param, bytes, n)) {
        const size_t length = end - start;
        if (length == 0) {
            // No bytes, with or without a buffer: nothing taken, nothing refused.
            uint8_t none = 0;
            for (const uint8_t *p :
                 {static_cast<const uint8_t *>(nullptr), static_cast<const uint8_t *>(&none)})
                compareSlice(p, 0, start, limit, batch, views, fillIndex % 2);
        } else {
            const std::unique_ptr<uint8_t[]> fill(new uint8_t[length]);
            std::memcpy(fill.get(), bytes + start, length);
            // The slices the driver makes; offsets from the stream's start.
            for (size_t done = 0; done < length;)
                done += compareSlice(fill.get() + done, length - done, start + done, limit, batch, views,
                                     fillIndex % 2);
        }
        start = end;
        ++fillIndex;
    }
    return 0;
}
