/*
 * Lays out output records as bytes: a five-byte head with type and total length, then the payload.
 * A fill starts with beginOutput, which points the shared cursor at the host's buffer, and
 * finishes with endOutput, which clears it. In between, each writer reserves the exact size given
 * in out/records.h and then fills it field by field. The space comes from the host's buffer or,
 * once that is short or earlier records of the same text are waiting, from the waiting area. A
 * writer that gets no space returns without writing.
 */
#include "out/writer.h"

#include <cstring>

namespace fff {

// The buffer stays the host's; only pointers into it are kept, until endOutput drops them.
void beginOutput(FffContext *c, uint8_t *buffer, uint32_t size) {
    c->out.outStart = c->out.outCursor = buffer;
    c->out.outEnd = buffer + size;
    // Nine tenths, computed without the 32-bit wrap that would shrink huge buffers.
    c->out.outLimit = static_cast<uint32_t>(static_cast<uint64_t>(size) * 9u / 10u);
    // waitingReserve sets this flag when a record finds no room, so it has to start clear for each
    // fill.
    c->out.outputLost = false;
    dropStaleWaiting(c);
}

// With a null cursor, reserveRecordElsewhere sends records to the waiting area rather than into a
// buffer the host has taken back.
void endOutput(FffContext *c) { c->out.outStart = c->out.outCursor = c->out.outEnd = nullptr; }

// Places a record whole, never split between buffer and waiting area. With 30 bytes left, a
// 38-byte page setup waits; a 6-byte link end after it would fit, but waits too, or it would
// overtake the page setup.
uint8_t *reserveRecordElsewhere(FffContext *c, uint32_t length) {
    // This null leaves outputLost alone, so records dropped during a summary scan do not count as
    // a failure.
    if (c->info.summaryScan) return nullptr;
    uint8_t *p = nullptr;
    // Once one record of the text waits, the rest of the fill follows it.
    if ((nothingWaits(c) || waitingBytes(c) == 0) && c->out.outCursor &&
        static_cast<uint32_t>(c->out.outEnd - c->out.outCursor) >= length) {
        p = c->out.outCursor;
        c->out.outCursor += length;
    } else {
        p = waitingReserve(c, length);
        if (!p) return nullptr;
    }
    // Waiting records are counted here, when reserved; deliverWaiting does not count them again.
    c->out.recordBytes += length;
    return p;
}

void writeParaIndents(FffContext *c, int32_t i1, int32_t i2, int32_t i3, int32_t align) {
    uint8_t *p = reserveRecord(c, rec::kParaIndents);
    if (!p) return;
    p = putHead(p, FFF_REC_PARA_INDENTS, rec::kParaIndents);
    p = putI32(p, i1);
    p = putI32(p, i2);
    p = putI32(p, i3);
    putU8(p, static_cast<uint32_t>(align));
}

// The count is clamped before the size is computed, so length and loop agree: 3 stops take 9 + 3 *
// 5 = 24 bytes, and a negative count gives a 9-byte record without stops.
void writeTabStops(FffContext *c, const ParaFormat &para) {
    int32_t n = para.tabCount;
    if (n < 0) n = 0;
    if (n > kMaxTabStops) n = kMaxTabStops;
    uint32_t length = rec::tabStops(static_cast<uint32_t>(n));
    uint8_t *p = reserveRecord(c, length);
    if (!p) return;
    p = putHead(p, FFF_REC_TAB_STOPS, length);
    p = putI32(p, n);
    for (int32_t i = 0; i < n; ++i) {
        p = putU8(p, static_cast<uint32_t>(para.tabKind[i]));
        p = putI32(p, para.tabPos[i]);
    }
}

void writeParaSpacing(FffContext *c, int32_t before, int32_t after) {
    uint8_t *p = reserveRecord(c, rec::kParaSpacing);
    if (!p) return;
    p = putHead(p, FFF_REC_PARA_SPACING, rec::kParaSpacing);
    p = putI32(p, before);
    putI32(p, after);
}

// The value of which lands in byte 5 and must not be 3: recordSize would take the waiting record
// for a 27-byte page number.
void writeHeaderFooterAnnouncement(FffContext *c, uint8_t which) {
    uint8_t *p = reserveRecord(c, rec::kAnnouncement);
    if (!p) return;
    p = putHead(p, FFF_REC_HEADER_FOOTER, rec::kAnnouncement);
    p = putU8(p, which);
    p = putU8(p, 2);
    putI32(p, 0);
}

void writePageNumber(FffContext *c) {
    uint8_t *p = reserveRecord(c, rec::kPageNumber);
    if (!p) return;
    // The head says 7 while 27 bytes are reserved and filled; recordSize recognises the 3 in the
    // next byte and moves on by the full 27.
    p = putHead(p, FFF_REC_HEADER_FOOTER, rec::kPageNumberField);
    p = putU8(p, 3);
    p = putU8(p, 0);
    std::memset(p, 0x0B, rec::kPageNumber - rec::kPageNumberField);
}

void writePageSetup(FffContext *c, const PageSetup &page) {
    uint8_t *p = reserveRecord(c, rec::kPageSetup);
    if (!p) return;
    p = putHead(p, FFF_REC_PAGE_SETUP, rec::kPageSetup);
    p = putU8(p, 2);
    p = putI32(p, page.pageWidth);
    p = putI32(p, page.pageHeight);
    p = putI32(p, page.marginLeft);
    p = putI32(p, page.marginTop);
    p = putI32(p, page.marginRight);
    p = putI32(p, page.marginBottom);
    p = putI32(p, page.headerState);
    putI32(p, page.footerState);
}

// The link records come one or two per link: where they go straight to the buffer
// they are written without a call, so that nothing is saved around one; the rest
// take reserveRecord's other ways.
namespace {

void putLinkEnd(uint8_t *p) { putU8(putHead(p, FFF_REC_LINK, rec::kLinkEnd), FFF_LINK_END); }

// Returns the position after the record, which writeLinkStart passes on as the new end, so the
// fields must add up to kLinkStart: 5 + 1 + 4 * 4 = 22.
uint8_t *putLinkStart(uint8_t *p, const FffContext *c, int32_t id) {
    p = putHead(p, FFF_REC_LINK, rec::kLinkStart);
    p = putU8(p, FFF_LINK_START);
    p = putI32(p, id);
    p = putI32(p, c->links.linkColour);
    p = putI32(p, c->links.hotspotCursor);
    return putI32(p, id);
}

[[gnu::noinline]] void writeLinkEndElsewhere(FffContext *c) {
    if (uint8_t *p = reserveRecordElsewhere(c, rec::kLinkEnd)) putLinkEnd(p);
}

[[gnu::noinline]] void writeLinkStartElsewhere(FffContext *c, int32_t id) {
    if (uint8_t *p = reserveRecordElsewhere(c, rec::kLinkStart)) putLinkStart(p, c, id);
}

}  // namespace

void writeLinkEnd(FffContext *c) {
    if (!beginRecordRun<false>(c, rec::kLinkEnd, 0)) return writeLinkEndElsewhere(c);
    putLinkEnd(c->out.outCursor);
    endRecordRun(c, c->out.outCursor + rec::kLinkEnd);
}

void writeLinkStart(FffContext *c, int32_t id) {
    if (!beginRecordRun<false>(c, rec::kLinkStart, 0)) return writeLinkStartElsewhere(c, id);
    endRecordRun(c, putLinkStart(c->out.outCursor, c, id));
}

// Shares its record type with link starts and ends; the byte after the head tells the three apart.
void writeDestination(FffContext *c, int32_t id) {
    uint8_t *p = reserveRecord(c, rec::kDestination);
    if (!p) return;
    p = putHead(p, FFF_REC_LINK, rec::kDestination);
    p = putU8(p, FFF_LINK_DEST);
    putI32(p, id);
}

void writeLineSpacing(FffContext *c, uint8_t spacing) {
    uint8_t *p = reserveRecord(c, rec::kLineSpacing);
    if (!p) return;
    putU8(putHead(p, FFF_REC_LINE_SPACING, rec::kLineSpacing), spacing);
}

void writeColour(FffContext *c, uint8_t which, int32_t colour) {
    uint8_t *p = reserveRecord(c, rec::kColour);
    if (!p) return;
    p = putHead(p, FFF_REC_COLOUR, rec::kColour);
    p = putU8(p, which);
    putI32(p, colour);
}

// n counts the path without a terminator; the zero byte is added here. A 10-byte path gives 83 +
// 10 = 93 bytes.
void writeObject(FffContext *c, const char *path, uint32_t n, int32_t length1, int32_t length2) {
    // A longer path is cut, which keeps the record within kMaxRecord.
    if (n > static_cast<uint32_t>(kMaxPath)) n = kMaxPath;
    uint32_t length = rec::kObjectFixed + n;
    uint8_t *p = reserveRecord(c, length);
    if (!p) return;
    p = putHead(p, FFF_REC_OBJECT, length);
    // The test allows a null path when n is 0, since memcpy must not be given a null pointer.
    if (n) std::memcpy(p, path, n);
    p += n;
    p = putU8(p, 0);
    p = putI32(p, length1);
    p = putI32(p, length2);
    // kObjectFixed counts sixteen values here, so adding or removing one means changing it as
    // well.
    static constexpr int32_t kTail[] = {0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0};
    for (int32_t v : kTail) p = putI32(p, v);
    p = putU8(p, 255);
    std::memset(p, 0, 4);
}

void writeShading(FffContext *c, int32_t id) {
    uint8_t *p = reserveRecord(c, rec::kShading);
    if (!p) return;
    p = putHead(p, FFF_REC_SHADING, rec::kShading);
    p = putU8(p, 0);
    putI32(p, id);
}

void writeBorders(FffContext *c, int32_t id) {
    uint8_t *p = reserveRecord(c, rec::kBorders);
    if (!p) return;
    p = putHead(p, FFF_REC_BORDERS, rec::kBorders);
    p = putU8(p, 0);
    putI32(p, id);
}

// kMaxFlush allows for three of these records per flush; writing more in one flush means raising
// it.
void writeStyleRef(FffContext *c, uint8_t kind, int32_t id) {
    uint8_t *p = reserveRecord(c, rec::kStyleRef);
    if (!p) return;
    p = putHead(p, FFF_REC_STYLE_REF, rec::kStyleRef);
    p = putU8(p, kind);
    putI32(p, id);
}

}  // namespace fff
