// Shared setup of the link, object, document-part and information tests: a real
// context made by the reader's own creation and initialisation on the host kit's
// heap, stream and recording notify; an output buffer the handlers write into; tags
// handed to the real dispatcher as the scanner hands them; and the records written
// so far in the printer's one-line form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"
#include "fffhost/view.h"
#include "format/flush.h"
#include "format/state.h"
#include "api/lifecycle.h"
#include "links_internals.h"
#include "scan/modes.h"
#include "tags/definitions.h"
#include "tags/dispatch.h"
#include "tags/handlers.h"

namespace fff::test {

using Lines = std::vector<std::string>;

inline Lines splitLines(const std::string &text) {
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The page setup, indents, spacing, line spacing and font of a fresh context's
// first flush, as the printer prints them.
inline Lines firstFlush(int32_t header = -1, int32_t footer = -1) {
    return {"page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=" +
                std::to_string(header) + " footer=" + std::to_string(footer),
            "indents i1=720 i2=720 i3=0 align=left", "para-spacing before=0 after=0", "line-spacing single",
            "font index=0 size=10"};
}

inline Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class LinksTest : public ::testing::Test {
protected:
    void SetUp() override { makeContext(0); }

    void TearDown() override {
        dropContext();
        EXPECT_EQ(heap.liveBlocks(), 0u) << "blocks leaked";
        EXPECT_TRUE(heap.violations().empty()) << heap.report();
    }

    // flags 0x10: style-reference mode. document: the stream's bytes (none: no
    // stream at all). path: the stream's name.
    void makeContext(uint32_t flags, std::optional<std::string> document = std::nullopt,
                     std::optional<std::string> path = std::nullopt) {
        dropContext();
        if (document) {
            fffhost::StreamOptions o;
            if (path) {
                o.name = *path;
                o.hasName = true;
            }
            stream = std::make_unique<fffhost::MemoryStream>(*document, o);
        }
        c = createContext(notify.user(), notify.fn(), heap.services(), flags);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(initDocument(c, nullptr, stream ? 0 : 1, stream ? stream->host() : nullptr), FFF_OK);
        if (path && !document) splitDocumentPath(c, path->c_str());
        view = fffhost::FormatView{};
        startOutput();
        notify.clear();
    }

    void dropContext() {
        if (!c) return;
        destroyContext(c);
        c = nullptr;
        stream.reset();
    }

    // Forgets the records written so far; what they told the host stays in view.
    void resetOutput() {
        absorb();
        startOutput();
    }
    void startOutput() {
        absorbed = 0;
        out.assign(65536, 0xA5);
        attachOutput(c, out.data(), out.size());
    }

    // The records written since the last resetOutput, one printed line each.
    Lines written() const {
        return splitLines(fffhost::printRecords(fffhost::decodeRecords(out.data(), outputUsed(c))));
    }
    // The formatting the host knows once the next text comes: the flush that text
    // runs first when formatting is pending, then every record so far.
    const fffhost::FormatView &sent() {
        if (formatPending(c)) flushFormat(c);
        absorb();
        return view;
    }
    void absorb() {
        const size_t n = outputUsed(c);
        if (n > absorbed) view.apply(fffhost::decodeRecords(out.data() + absorbed, n - absorbed));
        absorbed = n;
    }
    std::vector<fffhost::Record> records() const { return fffhost::decodeRecords(out.data(), outputUsed(c)); }

    // A tag as the scanner hands it on: tagName and closingTag set, then dispatched.
    void tag(const char *name, std::string_view argument, bool closing = false) {
        setTag(name, closing);
        // An exactly sized copy: a read past the argument is a read past the block.
        auto block = std::make_unique<char[]>(argument.size() + 1);
        std::memcpy(block.get(), argument.data(), argument.size());
        block[argument.size()] = '>';
        dispatchTag(c, name, block.get(), static_cast<int32_t>(argument.size()));
    }
    // The same argument with nothing after it at all (as from a definition string).
    void tagExact(const char *name, std::string_view argument, bool closing = false) {
        setTag(name, closing);
        auto block = std::make_unique<char[]>(argument.size() ? argument.size() : 1);
        std::memcpy(block.get(), argument.data(), argument.size());
        dispatchTag(c, name, block.get(), static_cast<int32_t>(argument.size()));
    }
    void bareTag(const char *name, bool closing = false) {
        setTag(name, closing);
        dispatchTag(c, name, nullptr, 0);
    }
    // Stores a definition as its tag would (PA, ST, OD ...).
    void define(const char *name, std::string_view argument) { return tag(name, argument); }
    void setTag(const char *name, bool closing) { scanTag(c, name, closing); }

    // The tag name hidden text ends at, as the scanner asks: "HD", "CS" or none.
    std::string hiddenTextEnd() {
        for (const char *name : {"HD", "CS"}) {
            setTag(name, false);
            if (hiddenTextEndsHere(c)) return name;
        }
        return "";
    }

    // Runs the first flush, so that link records are written at once from then on.
    void prime() {
        flushOnce();
        resetOutput();
    }
    void flushOnce() { flushFormat(c); }

    std::optional<std::string> url(int32_t id) {
        char text[200];
        std::memset(text, 0x5A, sizeof text);
        fffGetURL(c, id, text, 0);
        for (size_t i = 128; i < sizeof text; ++i)
            if (static_cast<uint8_t>(text[i]) != 0x5A) ADD_FAILURE() << "fffGetURL wrote past 128 bytes";
        if (static_cast<uint8_t>(text[0]) == 0x5A) return std::nullopt;
        const void *nul = std::memchr(text, 0, 128);
        if (!nul) {
            ADD_FAILURE() << "no NUL within 128 bytes";
            return std::string(text, 128);
        }
        return std::string(text, static_cast<size_t>(static_cast<const char *>(nul) - text));
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    std::unique_ptr<fffhost::MemoryStream> stream;
    FffContext *c = nullptr;
    std::vector<uint8_t> out;
    size_t absorbed = 0;  // bytes of out applied to view
    fffhost::FormatView view;
};

// A document stream whose seeks fail on demand: the nth seek from now (1-based), or
// every seek.
class SeekFailStream final : public fffhost::Stream {
public:
    explicit SeekFailStream(std::string bytes) : Stream(fffhost::StreamOptions{}), bytes_(std::move(bytes)) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    // The nth seek from now fails (0: none).
    void failSeek(uint32_t nth) {
        failAt_ = nth;
        failLater_ = false;
        seen_ = 0;
    }
    // The nth seek from now and every one after it fail.
    void failSeeksFrom(uint32_t nth) {
        failSeek(nth);
        failLater_ = true;
    }

protected:
    int32_t doRead(void *dest, int32_t count) override {
        const int64_t left = size() - pos_;
        if (left <= 0) return 0;
        const int32_t n = left < count ? static_cast<int32_t>(left) : count;
        std::memcpy(dest, bytes_.data() + pos_, static_cast<size_t>(n));
        return n;
    }
    bool doSeek(int64_t target) override {
        ++seen_;
        if (failAt_ != 0 && (seen_ == failAt_ || (failLater_ && seen_ > failAt_))) return false;
        return target <= size();
    }

private:
    std::string bytes_;
    uint32_t failAt_ = 0, seen_ = 0;
    bool failLater_ = false;
};

// A host's session on one document, driven call by call through the exported
// operations: fills of a chosen size, streams opened and closed when the test says.
class Session {
public:
    // size: what fffInitDoc is given (0: the reader measures the stream).
    explicit Session(std::string document, uint32_t flags = 0, std::string path = "", uint32_t size = 0)
        : stream_(std::make_unique<SeekFailStream>(std::move(document))) {
        if (!path.empty()) stream_->setName(path);
        int32_t created = 0;
        c = fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), flags);
        EXPECT_NE(c, nullptr);
        if (c) {
            EXPECT_EQ(fffInitDoc(c, nullptr, size, stream_->host()), FFF_OK);
        }
    }
    ~Session() {
        if (c) {
            EXPECT_EQ(fffFreeContext(c), FFF_OK);
        }
        EXPECT_EQ(heap.liveBlocks(), 0u) << "blocks leaked";
        EXPECT_TRUE(heap.violations().empty()) << heap.report();
        EXPECT_TRUE(stream_->violations().empty());
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    struct Fill {
        int32_t rc = -1, written = -1, percent = -1;
        std::string bytes;
    };
    Fill fillOnce(uint32_t size = 65536) {
        std::vector<uint8_t> buffer(size + 64, 0xA5);
        Fill f;
        f.rc = fffFillBuffer(c, buffer.data(), &f.written, &f.percent, size);
        EXPECT_GE(f.written, 0);
        EXPECT_LE(static_cast<uint32_t>(f.written), size);
        for (uint32_t i = size; i < size + 64; ++i) EXPECT_EQ(buffer[i], 0xA5) << "written past the buffer";
        if (f.written > 0)
            f.bytes.assign(reinterpret_cast<char *>(buffer.data()), static_cast<size_t>(f.written));
        return f;
    }
    // Fills until 100 (bounded); the records of all fills.
    std::string fillToEnd(uint32_t size = 65536) {
        std::string all;
        for (int i = 0; i < 10000; ++i) {
            Fill f = fillOnce(size);
            EXPECT_EQ(f.rc, FFF_OK);
            all += f.bytes;
            if (f.percent >= 100 || f.rc != FFF_OK) return all;
        }
        ADD_FAILURE() << "no end after 10000 fills";
        return all;
    }
    // Text runs as written, or merged where only their split may differ.
    static Lines print(const std::string &bytes, bool merge = false) {
        auto records = fffhost::decodeRecords(bytes);
        return splitLines(fffhost::printRecords(merge ? fffhost::mergeText(records) : records));
    }
    Lines readToEnd(uint32_t size = 65536) { return print(fillToEnd(size)); }
    // Opens the part, reads it to its end and closes it; its records.
    Lines readPart(int32_t which, uint32_t size = 65536) {
        EXPECT_EQ(fffOpenStream(c, which, 0), FFF_OK);
        Lines lines = readToEnd(size);
        EXPECT_EQ(fffCloseStream(c, 0), FFF_OK);
        return lines;
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    std::unique_ptr<SeekFailStream> stream_;
    FffContext *c = nullptr;
};

// The lines that are text records, as their text.
inline std::vector<std::string> texts(const Lines &lines) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.rfind("text ", 0) == 0) out.push_back(l.substr(5));
    return out;
}

inline size_t countLines(const Lines &lines, const std::string &prefix) {
    size_t n = 0;
    for (const auto &l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The reader through its interface table, for runs of whole documents.
inline const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

}  // namespace fff::test
