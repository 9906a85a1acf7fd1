// The waiting areas of the record writer.
#include "out/waiting.h"

#include <cstring>

#include "reader/budget.h"
#include "reader/host.h"
#include "out/records.h"
#include "out/writer.h"

namespace fff {

namespace {

uint8_t *bytesOf(WaitingArea &w) { return w.grown ? w.grown : w.fixed; }
uint32_t capacityOf(const WaitingArea &w) { return w.grown ? w.capacity : kWaitingSize; }

void empty(WaitingArea &w) { w.len = w.head = 0; }

// The page-number form's length field does not count its 20 bytes of 0x0B.
uint32_t recordSize(const uint8_t *p) {
    if (p[0] == FFF_REC_HEADER_FOOTER && p[5] == 3) return rec::kPageNumber;
    return static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24;
}

// Room for length more bytes: the delivered front is dropped first, then the area
// doubles through the host, never past the work bound (or 2 GiB).
bool makeRoom(FffContext *c, WaitingArea &w, uint32_t length) {
    uint8_t *data = bytesOf(w);
    if (w.head > 0) {
        std::memmove(data, data + w.head, w.len - w.head);
        w.len -= w.head;
        w.head = 0;
    }
    const uint64_t need = static_cast<uint64_t>(w.len) + length;
    if (need <= capacityOf(w)) return true;
    uint64_t limit = workAllowed(c->text.budget);
    if (limit > (uint64_t{1} << 31)) limit = uint64_t{1} << 31;
    if (need > limit) return false;
    uint64_t capacity = static_cast<uint64_t>(capacityOf(w)) * 2;
    while (capacity < need) capacity *= 2;
    if (capacity > limit) capacity = limit;
    auto *block = static_cast<uint8_t *>(hostAllocate(c, static_cast<uint32_t>(capacity)));
    if (!block) return false;
    std::memcpy(block, data, w.len);
    hostRelease(c, w.grown);
    w.grown = block;
    w.capacity = static_cast<uint32_t>(capacity);
    return true;
}

}  // namespace

WaitingArea &currentWaiting(FffContext *c) {
    const int32_t owner = outputOwner(c);
    if (owner == 0) return c->out.mainWaiting;
    WaitingArea &w = c->out.streamWaiting;
    if (w.owner != owner) {
        empty(w);
        w.owner = owner;
    }
    return w;
}

uint32_t waitingBytes(const FffContext *c) {
    const int32_t owner = outputOwner(c);
    const WaitingArea &w = owner == 0 ? c->out.mainWaiting : c->out.streamWaiting;
    // A stream's area still holding another stream's records holds none of this one.
    if (owner != 0 && w.owner != owner) return 0;
    return w.len - w.head;
}

void dropStaleWaiting(FffContext *c) { currentWaiting(c); }

uint8_t *waitingReserve(FffContext *c, uint32_t length) {
    WaitingArea &w = currentWaiting(c);
    if (capacityOf(w) - w.len < length && !makeRoom(c, w, length)) {
        c->out.outputLost = true;
        return nullptr;
    }
    uint8_t *p = bytesOf(w) + w.len;
    w.len += length;
    return p;
}

uint32_t deliverWaiting(FffContext *c) {
    WaitingArea &w = currentWaiting(c);
    uint8_t *data = bytesOf(w);
    uint32_t moved = 0;
    while (w.head < w.len) {
        uint8_t *rec = data + w.head;
        const uint32_t size = recordSize(rec);
        const auto room = static_cast<uint32_t>(c->out.outEnd - c->out.outCursor);
        if (room < size) {
            // A text record waits whole (up to a window of text), so it can be longer
            // than a small buffer. Into an empty buffer, which would otherwise take
            // nothing and fail, its front goes as a text record of its own and the
            // rest waits on as a shorter one: any buffer that holds the largest
            // record other than text makes progress. Only an empty buffer is split
            // into, so the records of a buffer that would have taken this one whole
            // in the next fill do not change.
            if (rec[0] == FFF_REC_TEXT && c->out.outCursor == c->out.outStart && room > rec::kTextHead) {
                const uint32_t n = room - rec::kTextHead;
                const uint32_t rest = size - rec::kTextHead - n;
                uint8_t *p = putHead(c->out.outCursor, FFF_REC_TEXT, room);
                p = putI32(p, static_cast<int32_t>(n));
                std::memcpy(p, rec + rec::kTextHead, n);
                c->out.outCursor += room;
                // The rest's head takes the place of the bytes just handed out.
                uint8_t *restHead = rec + n;
                p = putHead(restHead, FFF_REC_TEXT, rec::kTextHead + rest);
                putI32(p, static_cast<int32_t>(rest));
                w.head += n;
                moved += room;
            }
            break;
        }
        std::memcpy(c->out.outCursor, rec, size);
        c->out.outCursor += size;
        w.head += size;
        moved += size;
    }
    if (w.head == w.len) {
        empty(w);
        hostRelease(c, w.grown);
        w.grown = nullptr;
    }
    return moved;
}

void releaseWaiting(FffContext *c) {
    WaitingArea *areas[] = {&c->out.mainWaiting, &c->out.streamWaiting};
    for (WaitingArea *w : areas) {
        hostRelease(c, w->grown);
        w->grown = nullptr;
        empty(*w);
    }
}

}  // namespace fff
