// Helpers of the formatting-tag tests: a context made by the reader's own creation
// and initialisation on the host kit's heap and recording notify, arguments in
// heap blocks of exactly their length, the handlers by name, and a small script
// runner that plays a line of markup through the reader's tag dispatch with a text
// run (flush first, then the text record) wherever text stands, so toggle and
// no-argument cases read as the document would. Records are compared as the kit
// prints them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/view.h"
#include "fffreader/fffreader.h"
#include "format/flush.h"
#include "args/numbers.h"
#include "format/state.h"
#include "format/char_tags.h"
#include "format/para_tags.h"
#include "format_internals.h"
#include "reader/context.h"
#include "api/lifecycle.h"
#include "scan/modes.h"
#include "scan/out_internals.h"
#include "scan/scan_internals.h"
#include "out/writer.h"
#include "tags/handlers.h"

namespace fff::test {

using Bytes = std::vector<uint8_t>;

// The context's bytes, padding included, for "nothing changed" checks.
inline Bytes snapshot(const FffContext *x) {
    const auto *p = reinterpret_cast<const uint8_t *>(x);
    return Bytes(p, p + sizeof *x);
}

// An argument as a handler receives it: none (null), empty (a non-null pointer and
// length 0) or bytes. The bytes sit in a block of exactly their size, so ASan
// catches any read past the argument; an empty argument points at a block of size
// 0, which no read may touch at all.
class Arg {
public:
    Arg() = default;  // no argument
    Arg(const char *text) : Arg(std::string(text)) {}
    // Not inlined: with a constant empty text GCC warns about the (never taken)
    // copy loop into the block of size 0.
    [[gnu::noinline]] Arg(std::string text)
        : present_(true), size_(text.size()), block_(new char[text.size()]) {
        for (size_t i = 0; i < text.size(); ++i) block_[i] = text[i];
    }
    static Arg none() { return Arg(); }

    const char *data() const { return present_ ? block_.get() : nullptr; }
    int32_t length() const { return static_cast<int32_t>(size_); }

private:
    bool present_ = false;
    size_t size_ = 0;
    std::unique_ptr<char[]> block_;
};

struct HandlerName {
    const char *name;
    TagHandler handler;
};

// Every handler of the formatting tags; HR and PB share one.
inline constexpr HandlerName kFormatHandlers[] = {
    {"BD", handleBD}, {"IT", handleIT}, {"UN", handleUN}, {"SO", handleSO}, {"SP", handleSP},
    {"SB", handleSB}, {"SS", handleSS}, {"FT", handleFT}, {"PT", handlePT}, {"FC", handleFC},
    {"BC", handleBC}, {"AP", handleAP}, {"BP", handleBP}, {"IN", handleIN}, {"JU", handleJU},
    {"LS", handleLS}, {"LW", handleLW}, {"BR", handleBR}, {"TS", handleTS}, {"HR", handleHR},
    {"PB", handleHR}, {"CR", handleCR}, {"TB", handleTB},
};

inline TagHandler handlerFor(std::string_view name) {
    for (const HandlerName &h : kFormatHandlers)
        if (name == h.name) return h.handler;
    ADD_FAILURE() << "no formatting handler for " << name;
    return nullptr;
}

inline void call(FffContext *c, TagHandler handler, const Arg &arg) { handler(c, arg.data(), arg.length()); }

// The character formatting the host had been told at one text run.
struct ShownChar {
    int32_t font, pointSize, attrs, textColour, backColour;
};
struct Shown {
    ShownChar ch;
    std::string text;
};

class TagTest : public ::testing::Test {
protected:
    void SetUp() override { makeContext(0); }
    void TearDown() override {
        if (c) destroyContext(c);
        c = nullptr;
        EXPECT_EQ(heap.liveBlocks(), 0u) << heap.report();
    }

    void makeContext(uint32_t flags) {
        if (c) destroyContext(c);
        recorder.clear();
        recorder.setFixedFontAnswer(1);
        c = createContext(recorder.user(), recorder.fn(), heap.services(), flags);
        ASSERT_NE(c, nullptr);
        // A size is given, so no stream is needed to measure the document.
        ASSERT_EQ(initDocument(c, nullptr, 1, nullptr), FFF_OK);
        clearCalls();
        view = fffhost::FormatView{};
        startOutput();
        shown.clear();
    }

    // Forgets the records written so far; what they told the host stays in view.
    void resetOutput() {
        absorb();
        startOutput();
    }
    void startOutput() {
        absorbed = 0;
        EXPECT_EQ(waitingBytes(c), 0u) << "records wait that no test step has read";
        out.assign(8192, 0xEE);
        beginOutput(c, out.data(), static_cast<uint32_t>(out.size()));
    }

    // The first flush of a fresh context, whose records the tests take as given.
    void prime() {
        flushFormat(c);
        clearCalls();
        resetOutput();
    }

    void clearCalls() { callsSeen = recorder.calls().size(); }
    // Notify calls since clearCalls.
    std::vector<fffhost::NotifyCall> calls() const {
        return std::vector<fffhost::NotifyCall>(
            recorder.calls().begin() + static_cast<std::ptrdiff_t>(callsSeen), recorder.calls().end());
    }

    // The records written since resetOutput, one printed line each.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const fffhost::Record &r : fffhost::decodeRecords(out.data(), written()))
            result.push_back(fffhost::printRecord(r));
        return result;
    }
    size_t written() const { return bytesWritten(c); }

    // Applies the records written since the last call to view.
    void absorb() {
        const size_t n = written();
        if (n > absorbed) view.apply(fffhost::decodeRecords(out.data() + absorbed, n - absorbed));
        absorbed = n;
    }
    // The formatting the host knows once the next text comes: the flush that text
    // runs first when formatting is pending, then every record so far.
    const fffhost::FormatView &sent() {
        if (formatPending(c)) flushFormat(c);
        absorb();
        return view;
    }

    // The borders and shading the host has: the block of its latest notify for them,
    // or the default when the latest record took them back.
    FffBorders sentBorders() {
        sent();
        FffBorders b{};
        if (view.bordersId != -1) latestBlock(FFF_NOTIFY_BORDERS, &b, sizeof b);
        return b;
    }
    FffShading sentShading() {
        sent();
        FffShading s{};
        s.shadeColour = kWhite;
        if (view.shadingId != 0) latestBlock(FFF_NOTIFY_SHADING, &s, sizeof s);
        return s;
    }
    void latestBlock(int32_t code, void *dest, size_t size) const {
        for (auto it = recorder.calls().rbegin(); it != recorder.calls().rend(); ++it) {
            if (it->code != code) continue;
            ASSERT_EQ(it->block.size(), size);
            std::memcpy(dest, it->block.data(), size);
            return;
        }
        ADD_FAILURE() << "no notify " << code;
    }
    // The tab stops the host has, as (position, kind) pairs.
    std::vector<std::pair<int32_t, int32_t>> stopsSent() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const fffhost::TabStop &t : sent().tabs) out.emplace_back(t.pos, t.kind);
        return out;
    }
    // The tag name hidden text ends at, as the scanner asks: "HD", "CS" or none.
    std::string hiddenTextEnd() {
        for (const char *name : {"HD", "CS"})
            if (hiddenTextWouldEndAt(c, name)) return name;
        return "";
    }

    // A text run as the scanner writes it.
    void text(std::string_view run) {
        const fffhost::FormatView &v = sent();
        shown.push_back({{v.font, v.pointSize, v.attrs, v.textColour, v.backColour}, std::string(run)});
        writeText(c, reinterpret_cast<const uint8_t *>(run.data()), static_cast<uint32_t>(run.size()));
        absorb();
    }

    // Plays a line of markup: "<BD+>a</BD>b". A tag is "<", an optional "/", two
    // letters, then ">" (no argument), ":" and the argument up to ">", or the
    // argument itself up to ">" (as in "BD+"). Everything else is text.
    void play(std::string_view line) {
        size_t i = 0;
        while (i < line.size()) {
            if (line[i] != '<') {
                size_t end = line.find('<', i);
                if (end == std::string_view::npos) end = line.size();
                text(line.substr(i, end - i));
                i = end;
                continue;
            }
            size_t close = line.find('>', i);
            ASSERT_NE(close, std::string_view::npos) << "unclosed tag in script";
            size_t p = i + 1;
            const bool closing = line[p] == '/';
            if (closing) ++p;
            std::string_view name = line.substr(p, 2);
            p += 2;
            if (p == close) {
                dispatchAsScanned(c, name, closing, nullptr, 0);
            } else {
                if (line[p] == ':') ++p;
                const Arg arg(std::string(line.substr(p, close - p)));
                dispatchAsScanned(c, name, closing, arg.data(), arg.length());
            }
            i = close + 1;
        }
    }

    // Attributes shown at each text run.
    std::vector<int32_t> attrsShown() const {
        std::vector<int32_t> out;
        for (const Shown &s : shown) out.push_back(s.ch.attrs);
        return out;
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder recorder;
    size_t callsSeen = 0;
    FffContext *c = nullptr;
    std::vector<uint8_t> out;
    size_t absorbed = 0;  // bytes of out applied to view
    fffhost::FormatView view;
    std::vector<Shown> shown;
};

}  // namespace fff::test
