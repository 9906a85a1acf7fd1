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
#include "format/flush.h"
#include "reader/context.h"
#include "reader/lifecycle.h"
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
        resetOutput();
        notify.clear();
    }

    void dropContext() {
        if (!c) return;
        destroyContext(c);
        c = nullptr;
        stream.reset();
    }

    void resetOutput() {
        out.assign(65536, 0xA5);
        c->outStart = c->outCursor = out.data();
        c->outEnd = out.data() + out.size();
    }

    // The records written since the last resetOutput, one printed line each.
    Lines written() const {
        const auto n = static_cast<size_t>(c->outCursor - out.data());
        return splitLines(fffhost::printRecords(fffhost::decodeRecords(out.data(), n)));
    }
    std::vector<fffhost::Record> records() const {
        return fffhost::decodeRecords(out.data(), static_cast<size_t>(c->outCursor - out.data()));
    }

    // A tag as the scanner hands it on: tagName and closingTag set, then dispatched.
    int32_t tag(const char *name, std::string_view argument, bool closing = false) {
        setTag(name, closing);
        // An exactly sized copy: a read past the argument is a read past the block.
        auto block = std::make_unique<char[]>(argument.size() + 1);
        std::memcpy(block.get(), argument.data(), argument.size());
        block[argument.size()] = '>';
        return dispatchTag(c, name, block.get(), static_cast<int32_t>(argument.size()));
    }
    // The same argument with nothing after it at all (as from a definition string).
    int32_t tagExact(const char *name, std::string_view argument, bool closing = false) {
        setTag(name, closing);
        auto block = std::make_unique<char[]>(argument.size() ? argument.size() : 1);
        std::memcpy(block.get(), argument.data(), argument.size());
        return dispatchTag(c, name, block.get(), static_cast<int32_t>(argument.size()));
    }
    int32_t bareTag(const char *name, bool closing = false) {
        setTag(name, closing);
        return dispatchTag(c, name, nullptr, 0);
    }
    // Stores a definition as its tag would (PA, ST, OD ...).
    int32_t define(const char *name, std::string_view argument) { return tag(name, argument); }
    void setTag(const char *name, bool closing) {
        c->closingTag = closing ? 1 : 0;
        c->tagName[0] = name[0];
        c->tagName[1] = name[1];
        c->tagName[2] = '\0';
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
};

// The reader through its interface table, for runs of whole documents.
inline const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

}  // namespace fff::test
