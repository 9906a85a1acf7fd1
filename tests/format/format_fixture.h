// Shared setup of the formatting tests: a real context made by the reader's own
// creation and initialisation on the host kit, an output buffer the flush writes
// into, tag scripts played through the reader's dispatch, the formatting the host
// has been told (the kit's FormatView over every flush), and builders for the
// expected record bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/records.h"
#include "fffhost/view.h"
#include "fffreader/fffreader.h"
#include "format/flush.h"
#include "format/state.h"
#include "format_internals.h"
#include "reader/context.h"
#include "api/lifecycle.h"
#include "scan/out_internals.h"
#include "scan/scan_internals.h"

namespace fff {
// Character formats compare and print field by field.
inline bool operator==(const CharFormat &a, const CharFormat &b) {
    return a.font == b.font && a.pointSize == b.pointSize && a.attrs == b.attrs &&
           a.textColour == b.textColour && a.backColour == b.backColour;
}
inline std::ostream &operator<<(std::ostream &os, const CharFormat &f) {
    return os << "{font " << f.font << ", size " << f.pointSize << ", attrs 0x" << std::hex << f.attrs
              << ", text 0x" << f.textColour << ", back 0x" << f.backColour << std::dec << "}";
}
}  // namespace fff

namespace fff::test {

using Bytes = std::vector<uint8_t>;

// ---- expected records -------------------------------------------------------------

// Expected records are built with the host kit's encoder, the inverse of the decoder
// every other test reads the output with.
inline Bytes bytesOf(const fffhost::Payload &record) {
    const std::string s = fffhost::encodeRecord(record);
    return Bytes(s.begin(), s.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes announce(int which) {
    return bytesOf(fffhost::RecHeaderFooter{static_cast<uint8_t>(which), 2, 0});
}
inline Bytes pageSetup(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b, int32_t hs,
                       int32_t fs) {
    return bytesOf(fffhost::RecPageSetup{2, w, h, l, t, r, b, hs, fs});
}
inline Bytes defaultPageSetup(int32_t hs = -1, int32_t fs = -1) {
    return pageSetup(12240, 15840, 1440, 1440, 1440, 1440, hs, fs);
}
inline Bytes indents(int32_t a, int32_t b, int32_t c, int32_t align) {
    return bytesOf(fffhost::RecParaIndents{a, b, c, static_cast<uint8_t>(align)});
}
inline Bytes spacing(int32_t before, int32_t after) {
    return bytesOf(fffhost::RecParaSpacing{before, after});
}
inline Bytes lineSpacing(int v) { return bytesOf(fffhost::RecLineSpacing{static_cast<uint8_t>(v)}); }
inline Bytes borders(int32_t id) { return bytesOf(fffhost::RecBorders{0, id}); }
inline Bytes shading(int32_t id) { return bytesOf(fffhost::RecShading{0, id}); }
inline Bytes font(int32_t f, int32_t size) { return bytesOf(fffhost::RecFont{f, size}); }
inline Bytes colour(int which, int32_t v) {
    return bytesOf(fffhost::RecColour{static_cast<uint8_t>(which), v});
}
inline Bytes attr(int32_t v) { return bytesOf(fffhost::RecCharAttr{v}); }
inline Bytes styleRef(int kind, int32_t id) {
    return bytesOf(fffhost::RecStyleRef{static_cast<uint8_t>(kind), id});
}
inline Bytes linkStart(int32_t id, int32_t colour, int32_t cursor) {
    return bytesOf(fffhost::RecLinkStart{id, colour, cursor, id});
}
inline Bytes destination(int32_t id) { return bytesOf(fffhost::RecLinkDest{id}); }
inline Bytes tabStops(std::initializer_list<std::pair<int, int32_t>> stops) {
    fffhost::RecTabStops r;
    for (auto [kind, pos] : stops) r.stops.push_back({static_cast<uint8_t>(kind), pos});
    return bytesOf(r);
}

// The record types of a stream, decoded by the host kit; a decode error fails.
inline std::vector<uint8_t> recordTypes(const Bytes &s) {
    std::vector<uint8_t> out;
    const auto records = fffhost::decodeRecords(s);
    EXPECT_EQ(fffhost::decodeError(records), nullptr) << "stream does not decode into whole records";
    for (const auto &r : records) out.push_back(r.type);
    return out;
}

// The context's bytes, padding included, for "nothing changed" checks.
inline Bytes snapshot(const FffContext *x) {
    const auto *p = reinterpret_cast<const uint8_t *>(x);
    return Bytes(p, p + sizeof *x);
}

// ---- tag scripts ----------------------------------------------------------------

// One tag of a script: "<BD+>" is BD with the argument "+", "<FT:x>" FT with "x",
// "<PB>" PB with none, "</CS>" a closing CS.
struct ScriptTag {
    std::string name;
    bool closing = false;
    std::optional<std::string> argument;
};

// The tags of a script made of tags only; anything else fails the test.
inline std::vector<ScriptTag> parseTags(std::string_view script) {
    std::vector<ScriptTag> tags;
    size_t i = 0;
    while (i < script.size()) {
        const size_t close = script.find('>', i);
        if (script[i] != '<' || close == std::string_view::npos || close < i + 3) {
            ADD_FAILURE() << "not a tag at " << i << " of " << script;
            break;
        }
        ScriptTag t;
        size_t p = i + 1;
        if (script[p] == '/') {
            t.closing = true;
            ++p;
        }
        t.name = std::string(script.substr(p, 2));
        p += 2;
        if (p < close) {
            if (script[p] == ':') ++p;
            t.argument = std::string(script.substr(p, close - p));
        }
        tags.push_back(std::move(t));
        i = close + 1;
    }
    return tags;
}

// Dispatches the tags of a script as the scanner meets them; the argument is handed
// over with its closing ">" behind it, as it stands in the scanner's window.
inline void playTags(FffContext *c, std::string_view script) {
    for (const ScriptTag &t : parseTags(script)) {
        if (!t.argument) {
            dispatchAsScanned(c, t.name, t.closing, nullptr, 0);
            continue;
        }
        const std::string text = *t.argument + ">";
        dispatchAsScanned(c, t.name, t.closing, text.data(), static_cast<int32_t>(t.argument->size()));
    }
}

// The tags that give the character attributes `attrs` from the ones the host shows
// (BD IT UN SO set or clear, SS takes back the script shown, SP and SB set it).
inline std::string attrScript(int32_t attrs) {
    std::string s;
    const std::pair<int32_t, const char *> toggles[] = {
        {FFF_ATTR_BOLD, "BD"}, {FFF_ATTR_ITALIC, "IT"}, {FFF_ATTR_UNDERLINE, "UN"}, {FFF_ATTR_STRIKE, "SO"}};
    for (auto [bit, name] : toggles) s += std::string("<") + name + ((attrs & bit) ? "+>" : "->");
    s += "<SS>";
    if (attrs & FFF_ATTR_SUPER) s += "<SP>";
    if (attrs & FFF_ATTR_SUB) s += "<SB>";
    return s;
}

// A colour tag's argument: red, green, blue of a 0xBBGGRR value.
inline std::string rgb(int32_t v) {
    return std::to_string(v & 0xFF) + "," + std::to_string((v >> 8) & 0xFF) + "," +
           std::to_string((v >> 16) & 0xFF);
}

// The tags that make the character format f from any other: the font through FT with
// the host answering f.font + 1 (set on the recorder first, see FormatTest::charTags),
// a size PT can give (above 0), the attributes and both colours.
inline std::string charScript(const CharFormat &f) {
    return "<FT:Arial><PT:" + std::to_string(f.pointSize) + ">" + attrScript(f.attrs) +
           "<FC:" + rgb(f.textColour) + "><BC:" + rgb(f.backColour) + ">";
}

// The character format a FormatView shows, as the reader's block.
inline CharFormat charOf(const fffhost::FormatView &v) {
    return CharFormat{v.font, v.pointSize, v.attrs, v.textColour, v.backColour};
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

    // The context reads `stream` when one is given (header and footer streams are
    // opened on it).
    void SetUpContext(uint32_t flags, int32_t fontAnswer = 1, HostStream *stream = nullptr) {
        if (c) destroyContext(c);
        c = nullptr;
        recorder.clear();
        recorder.setFixedFontAnswer(fontAnswer);
        c = createContext(reinterpret_cast<uintptr_t>(this), forwardNotify, heap.services(), flags);
        ASSERT_NE(c, nullptr);
        // A size is given, so no stream is needed to measure the document.
        ASSERT_EQ(initDocument(c, nullptr, 1, stream), FFF_OK);
        clearCalls();
        view = fffhost::FormatView{};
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
        beginOutput(c, out.data(), static_cast<uint32_t>(out.size()));
    }

    // Plays a script of tags (see playTags).
    void tags(std::string_view script) { playTags(c, script); }
    // Makes the current character format f through tags (see charScript).
    void charTags(const CharFormat &f) {
        recorder.setFixedFontAnswer(f.font + 1);
        tags(charScript(f));
    }

    // Runs one flush and returns what it wrote; checks the size measure against it
    // and applies the records to view.
    Bytes flush() {
        const uint32_t predicted = flushSize(c);
        const size_t from = bytesWritten(c);
        flushFormat(c);
        Bytes written(out.data() + from, out.data() + bytesWritten(c));
        EXPECT_EQ(predicted, written.size()) << "flushSize disagrees with the flush";
        EXPECT_FALSE(formatPending(c));
        EXPECT_TRUE(flushHasRun(c));
        view.apply(fffhost::decodeRecords(written));
        return written;
    }
    // The character format the host has been told.
    CharFormat sentChar() const { return charOf(view); }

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
    fffhost::FormatView view;  // every flush's records applied
};

}  // namespace fff::test
