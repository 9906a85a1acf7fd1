// Shared setup of the definition, expansion and include tests: a real context made by
// the reader's own creation and initialisation on the host kit's heap and recording
// notify, tags handed to the real dispatcher as the scanner hands them, and what the
// host has been given so far: the records, read one line each or as formatting
// (FormatView), and the notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/lifecycle.h"
#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/stream.h"
#include "fffhost/view.h"
#include "fffreader/fffreader.h"
#include "format/flush.h"
#include "format/state.h"
#include "scan/modes.h"
#include "tags/definitions.h"
#include "tags/dispatch.h"
#include "tags/expand.h"
#include "tags/handlers.h"
#include "tags_internals.h"

namespace fff::test {

using Lines = std::vector<std::string>;

inline Lines splitRecordLines(const std::string &text) {
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class TagsTest : public ::testing::Test {
protected:
    void SetUp() override { makeContext(0); }

    void TearDown() override {
        dropContext();
        EXPECT_EQ(heap.liveBlocks(), 0u) << "blocks leaked";
        EXPECT_TRUE(heap.violations().empty()) << heap.report();
        EXPECT_EQ(heap.streamsNotDestroyed(), 0u);
    }

    // flags 0x10: style-reference mode. services: the heap's own table unless given.
    // stream: the document stream fffInitDoc is given (none: no stream).
    void makeContext(uint32_t flags, HostServices *services = nullptr, HostStream *stream = nullptr) {
        dropContext();
        // The recorder forgets the fonts it numbered, so that every context's default
        // font gets the same answer.
        notify.clear();
        c = createContext(notify.user(), notify.fn(), services ? services : heap.services(), flags);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(initDocument(c, nullptr, stream ? 0 : 1, stream), FFF_OK);
        view = fffhost::FormatView{};
        startOutput();
        notify.clear();
    }

    void dropContext() {
        if (!c) return;
        destroyContext(c);
        c = nullptr;
    }

    // ---- the tag script --------------------------------------------------------------

    // A tag as the scanner hands it on. The argument comes from an exactly sized
    // block, so that a read past it is a read past the block (the sanitizer build).
    void tag(const char *name, std::string_view argument, bool closing = false) {
        scanTag(c, name, closing);
        auto block = std::make_unique<char[]>(argument.size() ? argument.size() : 1);
        std::memcpy(block.get(), argument.data(), argument.size());
        dispatchTag(c, name, block.get(), static_cast<int32_t>(argument.size()));
    }
    void bareTag(const char *name, bool closing = false) {
        scanTag(c, name, closing);
        dispatchTag(c, name, nullptr, 0);
    }
    // Stores a definition as its tag would (PA, PD, OD ...), argument as written.
    void define(const char *name, std::string_view argument) { tag(name, argument); }

    // Walks a definition string held in an exactly sized block, so that a read past
    // its NUL is a read past the block (caught by the sanitizer build).
    void expand(std::string_view text) {
        auto block = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(block.get(), text.data(), text.size());
        block[text.size()] = '\0';
        expandDefinition(c, block.get());
    }

    // ---- what the host has been given -------------------------------------------------

    void startOutput() {
        absorbed = 0;
        out.assign(65536, 0xA5);
        attachOutput(c, out.data(), out.size());
    }
    // Forgets the records written so far; what they told the host stays in view.
    void resetOutput() {
        absorb();
        startOutput();
    }
    std::vector<fffhost::Record> records() const { return fffhost::decodeRecords(out.data(), outputUsed(c)); }
    // The records written since the last resetOutput, one printed line each.
    Lines written() const { return splitRecordLines(fffhost::printRecords(records())); }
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
    // The style references written since the last resetOutput: "para 9", "char 4",
    // "char -1" (a reference's end).
    Lines styleRefs() const {
        Lines refs;
        for (const fffhost::Record &r : records())
            if (r.is<fffhost::RecStyleRef>())
                refs.push_back(std::string(r.as<fffhost::RecStyleRef>().kind == 2 ? "para " : "char ") +
                               std::to_string(r.as<fffhost::RecStyleRef>().id));
        return refs;
    }
    // What the host was told: the records after a flush and every notification, one
    // line each, stable across platforms.
    std::string seen() {
        sent();
        std::string text = fffhost::printRecords(records());
        for (const fffhost::NotifyCall &call : notify.calls())
            text += "notify " + fffhost::NotifyRecorder::describe(call) + "\n";
        return text;
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    FffContext *c = nullptr;
    std::vector<uint8_t> out;
    size_t absorbed = 0;  // bytes of out applied to view
    fffhost::FormatView view;
};

}  // namespace fff::test
