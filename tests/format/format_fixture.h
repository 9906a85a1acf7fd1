// Shared setup of the formatting tests: a real context made by the reader's own
// creation and initialisation on the host kit, an output buffer the flush writes
// into, and builders for the expected record bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffreader/fffreader.h"
#include "format/flush.h"
#include "format/state.h"
#include "reader/context.h"
#include "reader/lifecycle.h"

namespace fff::test {

using Bytes = std::vector<uint8_t>;

// ---- expected records -------------------------------------------------------------

struct Field {
    enum Kind { kU8, kI32 } kind;
    int64_t value;
};
inline Field u8(int64_t v) { return {Field::kU8, v}; }
inline Field i32(int64_t v) { return {Field::kI32, v}; }

inline void appendI32(Bytes &out, int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(u >> s));
}

// One record: type, the length field (head included), the payload fields.
inline Bytes rec(uint8_t type, std::initializer_list<Field> fields) {
    Bytes payload;
    for (const Field &f : fields) {
        if (f.kind == Field::kU8)
            payload.push_back(static_cast<uint8_t>(f.value));
        else
            appendI32(payload, f.value);
    }
    Bytes out{type};
    appendI32(out, static_cast<int64_t>(payload.size()) + 5);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes announce(int which) { return rec(FFF_REC_HEADER_FOOTER, {u8(which), u8(2), i32(0)}); }
inline Bytes pageSetup(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b, int32_t hs,
                       int32_t fs) {
    return rec(FFF_REC_PAGE_SETUP, {u8(2), i32(w), i32(h), i32(l), i32(t), i32(r), i32(b), i32(hs), i32(fs)});
}
inline Bytes defaultPageSetup(int32_t hs = -1, int32_t fs = -1) {
    return pageSetup(12240, 15840, 1440, 1440, 1440, 1440, hs, fs);
}
inline Bytes indents(int32_t a, int32_t b, int32_t c, int32_t align) {
    return rec(FFF_REC_PARA_INDENTS, {i32(a), i32(b), i32(c), u8(align)});
}
inline Bytes spacing(int32_t before, int32_t after) {
    return rec(FFF_REC_PARA_SPACING, {i32(before), i32(after)});
}
inline Bytes lineSpacing(int v) { return rec(FFF_REC_LINE_SPACING, {u8(v)}); }
inline Bytes borders(int32_t id) { return rec(FFF_REC_BORDERS, {u8(0), i32(id)}); }
inline Bytes shading(int32_t id) { return rec(FFF_REC_SHADING, {u8(0), i32(id)}); }
inline Bytes font(int32_t f, int32_t size) { return rec(FFF_REC_FONT, {i32(f), i32(size)}); }
inline Bytes colour(int which, int32_t v) { return rec(FFF_REC_COLOUR, {u8(which), i32(v)}); }
inline Bytes attr(int32_t v) { return rec(FFF_REC_CHAR_ATTR, {i32(v)}); }
inline Bytes styleRef(int kind, int32_t id) { return rec(FFF_REC_STYLE_REF, {u8(kind), i32(id)}); }
inline Bytes linkStart(int32_t id, int32_t colour, int32_t cursor) {
    return rec(FFF_REC_LINK, {u8(FFF_LINK_START), i32(id), i32(colour), i32(cursor), i32(id)});
}
inline Bytes destination(int32_t id) { return rec(FFF_REC_LINK, {u8(FFF_LINK_DEST), i32(id)}); }
inline Bytes tabStops(std::initializer_list<std::pair<int, int32_t>> stops) {
    Bytes out{FFF_REC_TAB_STOPS};
    appendI32(out, 9 + 5 * static_cast<int64_t>(stops.size()));
    appendI32(out, static_cast<int64_t>(stops.size()));
    for (auto [kind, pos] : stops) {
        out.push_back(static_cast<uint8_t>(kind));
        appendI32(out, pos);
    }
    return out;
}

// Splits a stream into records by their length fields (no page-number form here).
struct Record {
    uint8_t type;
    Bytes bytes;
};
inline std::vector<Record> splitRecords(const Bytes &s) {
    std::vector<Record> out;
    size_t i = 0;
    while (i + 5 <= s.size()) {
        uint32_t len = static_cast<uint32_t>(s[i + 1]) | static_cast<uint32_t>(s[i + 2]) << 8 |
                       static_cast<uint32_t>(s[i + 3]) << 16 | static_cast<uint32_t>(s[i + 4]) << 24;
        if (len < 5 || i + len > s.size()) break;
        out.push_back({s[i], Bytes(s.begin() + static_cast<std::ptrdiff_t>(i),
                                   s.begin() + static_cast<std::ptrdiff_t>(i + len))});
        i += len;
    }
    EXPECT_EQ(i, s.size()) << "stream does not split into whole records";
    return out;
}

// The context's bytes, padding included, for "nothing changed" checks.
inline Bytes snapshot(const FffContext *x) {
    const auto *p = reinterpret_cast<const uint8_t *>(x);
    return Bytes(p, p + sizeof *x);
}

// ---- the host side ----------------------------------------------------------------

// A context as fffAllocateContext and fffInitDoc leave it, on the host kit's heap
// and recording notify, with the flush writing into `out`.
class FormatTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpContext(0); }
    void TearDown() override {
        if (c) destroyContext(c);
        c = nullptr;
        EXPECT_EQ(heap.liveBlocks(), 0u) << heap.report();
        EXPECT_TRUE(heap.violations().empty()) << heap.report();
    }

    void SetUpContext(uint32_t flags, int32_t fontAnswer = 1) {
        if (c) destroyContext(c);
        c = nullptr;
        recorder.clear();
        recorder.setFixedFontAnswer(fontAnswer);
        c = createContext(reinterpret_cast<uintptr_t>(this), forwardNotify, heap.services(), flags);
        ASSERT_NE(c, nullptr);
        // A size is given, so no stream is needed to measure the document.
        ASSERT_EQ(initDocument(c, nullptr, 1, nullptr), FFF_OK);
        clearCalls();
        resetOutput();
    }

    // Forgets the calls seen so far; the ids the host hands out keep counting.
    void clearCalls() {
        callsSeen = recorder.calls().size();
        notifyArgs.clear();
    }
    std::vector<fffhost::NotifyCall> calls(int32_t code = 0) const {
        std::vector<fffhost::NotifyCall> out;
        for (size_t i = callsSeen; i < recorder.calls().size(); ++i)
            if (code == 0 || recorder.calls()[i].code == code) out.push_back(recorder.calls()[i]);
        return out;
    }

    void resetOutput() {
        out.assign(4096, 0xEE);
        c->out.outStart = c->out.outCursor = out.data();
        c->out.outEnd = out.data() + out.size();
    }

    // Runs one flush and returns what it wrote; checks the size measure against it.
    Bytes flush() {
        uint32_t predicted = flushSize(c);
        uint8_t *from = c->out.outCursor;
        flushFormat(c);
        Bytes written(from, c->out.outCursor);
        EXPECT_EQ(predicted, written.size()) << "flushSize disagrees with the flush";
        EXPECT_EQ(c->text.format.formatDirty, 0);
        EXPECT_EQ(c->text.format.formatPrimed, 1);
        return written;
    }

    // The first flush of a fresh context, whose records every test but the first
    // one takes as given.
    void prime() {
        flush();
        clearCalls();
        resetOutput();
    }

    // The kit's recorder keeps copies of what the reader handed over; the flush
    // must hand over the address of curPara's own group, so the addresses are
    // noted here on the way through.
    static int32_t FFF_CALL forwardNotify(uintptr_t user, int32_t code, void *arg) {
        auto *self = reinterpret_cast<FormatTest *>(user);
        self->notifyArgs.push_back(arg);
        return fffhost::NotifyRecorder::notify(self->recorder.user(), code, arg);
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder recorder;
    size_t callsSeen = 0;
    std::vector<void *> notifyArgs;  // since clearCalls
    FffContext *c = nullptr;
    Bytes out;
};

}  // namespace fff::test
