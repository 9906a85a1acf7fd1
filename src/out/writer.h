// The record writer: the one place where the bytes of the output stream are made.
// Every record is reserved whole before a byte of it is written; one that does not
// fit goes to the waiting area of its text (out/waiting.h), and every later record
// of the fill follows it. In summary mode every record is dropped whole and the
// output position does not move.
//
// Choices: docs/choices.md, Reading and output; Waiting records.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "reader/context.h"
#include "out/waiting.h"
#include "out/records.h"

namespace fff {

// The host's buffer of the fill starting (null with size 0): nothing is lost yet.
void beginOutput(FffContext *c, uint8_t *buffer, uint32_t size);
// The fill returns: nothing may write into the host's buffer any more.
void endOutput(FffContext *c);

// reserveRecord where the record does not simply go to the buffer: it is dropped
// (null), waits, or follows records that wait.
[[gnu::noinline]] uint8_t *reserveRecordElsewhere(FffContext *c, uint32_t length);

// Where the length bytes of one whole record go, or null when it is dropped. The
// common case, a record that fits the buffer while nothing waits, is taken here.
inline uint8_t *reserveRecord(FffContext *c, uint32_t length) {
    uint8_t *p = c->out.outCursor;
    if (p && nothingWaits(c) && !c->info.summaryScan && static_cast<uint32_t>(c->out.outEnd - p) >= length) {
        c->out.outCursor = p + length;
        c->out.recordBytes += length;
        return p;
    }
    return reserveRecordElsewhere(c, length);
}

// A run of whole records written in a row from the cursor, where each one
// reserveRecord would place lies right after the one before: nothing waits, not a
// summary, and the buffer holds maxLength bytes at the cursor (kRoomKnown: the
// caller has made sure of that). A caller's own reason against the run (refuse not
// 0) is folded into the same test. Where this returns true the caller writes the
// records from outCursor on and endRecordRun takes them as placed.
template <bool kRoomKnown>
inline bool beginRecordRun(const FffContext *c, uint32_t maxLength, uint32_t refuse) {
    const WaitingArea &mainArea = c->out.mainWaiting;
    const WaitingArea &streamArea = c->out.streamWaiting;
    // Without a buffer the cursor and the end are both null: no room, no null test.
    return (refuse | (mainArea.len ^ mainArea.head) | (streamArea.len ^ streamArea.head)) == 0 &&
           !c->info.summaryScan &&
           (kRoomKnown || static_cast<uint32_t>(c->out.outEnd - c->out.outCursor) >= maxLength);
}
inline void endRecordRun(FffContext *c, uint8_t *end) {
    c->out.recordBytes += static_cast<uint32_t>(end - c->out.outCursor);
    c->out.outCursor = end;
}

// Little-endian stores at any alignment.
inline uint8_t *putU8(uint8_t *p, uint32_t v) {
    *p = static_cast<uint8_t>(v);
    return p + 1;
}
// On a little-endian machine the value's own bytes are the record's: one 4-byte store.
inline uint8_t *putI32(uint8_t *p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &u, 4);
    } else {
        p[0] = static_cast<uint8_t>(u);
        p[1] = static_cast<uint8_t>(u >> 8);
        p[2] = static_cast<uint8_t>(u >> 16);
        p[3] = static_cast<uint8_t>(u >> 24);
    }
    return p + 4;
}
// Type byte and length field of a record head; returns the payload position.
inline uint8_t *putHead(uint8_t *p, uint8_t type, uint32_t length) {
    p = putU8(p, type);
    return putI32(p, static_cast<int32_t>(length));
}

// n bytes from src to dst, which do not overlap: blocks of fixed size, the last one
// overlapping its predecessor, so a short run costs a few moves and no call.
inline void copyRun(uint8_t *dst, const uint8_t *src, uint32_t n) {
    if (n >= 16) {
        uint8_t *const dstEnd = dst + n;
        const uint8_t *const srcEnd = src + n;
        while (srcEnd - src > 32) {
            std::memcpy(dst, src, 32);
            dst += 32;
            src += 32;
        }
        if (srcEnd - src > 16) std::memcpy(dst, src, 16);
        std::memcpy(dstEnd - 16, srcEnd - 16, 16);
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else if (n == 1) {
        *dst = *src;
    }
}

// A text record of n bytes at p, which has room for rec::kTextHead + n; returns its
// end. The scanner writes text through this where it has checked the room itself.
inline uint8_t *putTextRecord(uint8_t *p, const uint8_t *text, uint32_t n) {
    p = putHead(p, FFF_REC_TEXT, rec::kTextHead + n);
    p = putI32(p, static_cast<int32_t>(n));
    copyRun(p, text, n);
    return p + n;
}

// A text record at the cursor, for a caller that knows it fits the buffer and that
// nothing waits (the scanner's quick steps): reserveRecord without its tests.
inline void placeText(FffContext *c, const uint8_t *text, uint32_t n) {
    c->out.outCursor = putTextRecord(c->out.outCursor, text, n);
    c->out.recordBytes += rec::kTextHead + n;
}

// The bytes placeTextPadded may read at a run's start and write after its head,
// whatever the run's length below it.
inline constexpr uint32_t kPaddedRun = 64;

// placeText for a caller that also knows the buffer holds rec::kTextHead + kPaddedRun
// bytes at the cursor and that kPaddedRun bytes can be read at text: a run is copied
// in blocks of 32 bytes, the last one padded, so runs of every length up to 32 (and
// up to 64) take the same path, where a copy of the exact length would branch on it
// and a text of varied runs would mispredict. The bytes copied past the run's end
// belong to no record: the next record or the end of the fill's bytes comes first.
inline void placeTextPadded(FffContext *c, const uint8_t *text, uint32_t n) {
    uint8_t *p = putHead(c->out.outCursor, FFF_REC_TEXT, rec::kTextHead + n);
    p = putI32(p, static_cast<int32_t>(n));
    std::memcpy(p, text, 32);
    if (n > 32) {
        std::memcpy(p + 32, text + 32, 32);
        if (n > kPaddedRun) {
            uint32_t i = kPaddedRun;
            for (; i + 16 < n; i += 16) std::memcpy(p + i, text + i, 16);
            std::memcpy(p + n - 16, text + n - 16, 16);
        }
    }
    c->out.outCursor = p + n;
    c->out.recordBytes += rec::kTextHead + n;
}

// One emitter per record type. Each writes one whole record (or drops it, above).
// Those a flush or a text step writes most are defined here, to be inlined.
inline void writeText(FffContext *c, const uint8_t *text, uint32_t n) {
    uint8_t *p = reserveRecord(c, rec::kTextHead + n);
    if (p) putTextRecord(p, text, n);
}
inline void writeEmpty(FffContext *c, uint8_t type) {
    uint8_t *p = reserveRecord(c, rec::kHead);
    if (p) putHead(p, type, rec::kHead);
}
inline void writeParaEnd(FffContext *c) { writeEmpty(c, FFF_REC_PARA_END); }
inline void writeBreak(FffContext *c) { writeEmpty(c, FFF_REC_BREAK); }
inline void writeTab(FffContext *c) {
    uint8_t *p = reserveRecord(c, rec::kTab);
    if (p) putU8(putHead(p, FFF_REC_TAB, rec::kTab), 0);
}
inline void writeCharAttr(FffContext *c, int32_t value) {
    uint8_t *p = reserveRecord(c, rec::kCharAttr);
    if (p) putI32(putHead(p, FFF_REC_CHAR_ATTR, rec::kCharAttr), value);
}
inline void writeFont(FffContext *c, int32_t font, int32_t pointSize) {
    uint8_t *p = reserveRecord(c, rec::kFont);
    if (!p) return;
    p = putHead(p, FFF_REC_FONT, rec::kFont);
    p = putI32(p, font);
    putI32(p, pointSize);
}
void writeParaIndents(FffContext *c, int32_t i1, int32_t i2, int32_t i3, int32_t align);
void writeTabStops(FffContext *c, const ParaFormat &para);
void writeParaSpacing(FffContext *c, int32_t before, int32_t after);
void writeHeaderFooterAnnouncement(FffContext *c, uint8_t which);  // 0 header, 1 footer
void writePageNumber(FffContext *c);
void writePageSetup(FffContext *c, const PageSetup &page);
void writeLinkEnd(FffContext *c);
void writeLinkStart(FffContext *c, int32_t id);  // carries linkColour and hotspotCursor
void writeDestination(FffContext *c, int32_t id);
void writeLineSpacing(FffContext *c, uint8_t spacing);
void writeColour(FffContext *c, uint8_t which, int32_t colour);  // 0 text, 1 background
// path holds p bytes (at most kMaxPath), written with a NUL.
void writeObject(FffContext *c, const char *path, uint32_t p, int32_t length1, int32_t length2);
void writeShading(FffContext *c, int32_t id);
void writeBorders(FffContext *c, int32_t id);
void writeStyleRef(FffContext *c, uint8_t kind, int32_t id);  // 2 paragraph, 1 character

}  // namespace fff
