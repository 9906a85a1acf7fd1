#include "baselines.h"

#include <emmintrin.h>
#include <expat.h>

#include <cstring>
#include <vector>

namespace fffbench {

namespace {

// The last byte of every buffer handed back lands here, so no copy is optimised away.
volatile uint8_t gSink;

// A host's buffer: filled to nine tenths, then handed back and reused.
class Buffer {
public:
    Buffer() : bytes_(kBufferBytes), limit_(kBufferBytes * 9 / 10) {}
    // Before each step, as the reader tests its output limit.
    void beforeStep(FloorResult &r) {
        if (used_ >= limit_) handBack(r);
    }
    void handBack(FloorResult &r) {
        if (used_ == 0) return;
        r.outBytes += used_;
        ++r.fills;
        gSink = bytes_[used_ - 1];
        used_ = 0;
    }
    uint8_t *at() { return bytes_.data() + used_; }
    void advance(size_t n) { used_ += n; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0, limit_;
};

// Refills a window from the document, moving a carried tail to its start.
class Window {
public:
    explicit Window(std::string_view doc) : doc_(doc) {}
    // false when nothing is left to scan.
    bool refill(size_t carryFrom) {
        size_t carry = end_ - carryFrom;
        if (carry) std::memmove(bytes_, bytes_ + carryFrom, carry);
        size_t n = doc_.size() - read_;
        if (n > kWindowBytes - carry) n = kWindowBytes - carry;
        std::memcpy(bytes_ + carry, doc_.data() + read_, n);
        read_ += n;
        end_ = carry + n;
        return end_ > 0 && (n > 0 || carry == 0);
    }
    const uint8_t *bytes() const { return bytes_; }
    size_t end() const { return end_; }
    bool lastWindow() const { return read_ == doc_.size(); }

private:
    std::string_view doc_;
    size_t read_ = 0, end_ = 0;
    alignas(16) uint8_t bytes_[kWindowBytes];
};

// The next "<", CR or LF at or after from, or end.
__attribute__((target("sse2"))) size_t nextSpecial(const uint8_t *w, size_t from, size_t end) {
    const __m128i lt = _mm_set1_epi8('<'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    size_t at = from;
    for (; at + 16 <= end; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + at));
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return at + static_cast<size_t>(__builtin_ctz(mask));
    }
    for (; at < end; ++at)
        if (w[at] == '<' || w[at] == '\r' || w[at] == '\n') return at;
    return end;
}

void putHead(uint8_t *p, uint8_t type, uint32_t length) {
    p[0] = type;
    std::memcpy(p + 1, &length, 4);  // little-endian on every build this runs on
}

}  // namespace

FloorResult tokenizerFloor(std::string_view document) {
    FloorResult r;
    Buffer out;
    Window win(document);
    size_t carryFrom = 0;
    while (win.refill(carryFrom)) {
        const uint8_t *w = win.bytes();
        const size_t end = win.end();
        size_t at = 0;
        carryFrom = end;
        while (at < end) {
            out.beforeStep(r);
            const uint8_t c = w[at];
            if (c == '<') {
                const void *gt = std::memchr(w + at + 1, '>', end - at - 1);
                if (!gt) {
                    // Cut by the window's end: read again from its "<" with the next
                    // bytes, unless it fills the whole window or the document ends.
                    if (at > 0 && !win.lastWindow()) carryFrom = at;
                    break;
                }
                at = static_cast<size_t>(static_cast<const uint8_t *>(gt) - w) + 1;
            } else if (c == '\r' || c == '\n') {
                ++at;
            } else {
                size_t stop = nextSpecial(w, at + 1, end);
                size_t n = stop - at;
                putHead(out.at(), 0, static_cast<uint32_t>(5 + n));
                std::memcpy(out.at() + 5, w + at, n);
                out.advance(5 + n);
                r.textBytes += n;
                at = stop;
            }
        }
    }
    out.handBack(r);
    return r;
}

FloorResult memcpyFloor(std::string_view document) {
    FloorResult r;
    Buffer out;
    Window win(document);
    while (win.refill(win.end())) {
        out.beforeStep(r);
        std::memcpy(out.at(), win.bytes(), win.end());
        out.advance(win.end());
        r.textBytes += win.end();
    }
    out.handBack(r);
    return r;
}

namespace {

void XMLCALL onStart(void *user, const XML_Char *, const XML_Char **) {
    ++static_cast<ExpatResult *>(user)->elements;
}
void XMLCALL onEnd(void *, const XML_Char *) {}
void XMLCALL onText(void *user, const XML_Char *, int len) {
    static_cast<ExpatResult *>(user)->textBytes += static_cast<uint64_t>(len);
}

}  // namespace

ExpatResult expatParse(std::string_view xml) {
    ExpatResult r;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) return r;
    XML_SetUserData(p, &r);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    r.ok = true;
    for (size_t at = 0; at < xml.size() || at == 0; at += kBufferBytes) {
        size_t n = xml.size() - at < kBufferBytes ? xml.size() - at : kBufferBytes;
        const bool last = at + n >= xml.size();
        if (XML_Parse(p, xml.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
            r.ok = false;
            break;
        }
        if (last) break;
    }
    XML_ParserFree(p);
    return r;
}

}  // namespace fffbench
