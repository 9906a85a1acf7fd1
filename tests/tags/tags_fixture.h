// Shared setup of the definition, expansion and include tests: a real context made by
// the reader's own creation and initialisation on the host kit's heap and recording
// notify, an output buffer, and a recording tag table that can stand in for the real
// one to show exactly which codes and argument bytes reach the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"
#include "reader/context.h"
#include "api/lifecycle.h"
#include "scan/modes.h"
#include "tags/definitions.h"
#include "tags/dispatch.h"
#include "tags/expand.h"
#include "tags/handlers.h"

namespace fff::test {

// ---- the recording tag table ----------------------------------------------------------

// Names a recording handler exists for: the 80 tags and some two-character codes that
// are no tags, so that what the dispatcher is handed shows even when it ignores it.
inline constexpr std::array<const char *, 9> kExtraCodes = {"SN", "DC", ":B", "D+", "SY",
                                                            "SR", "XX", "Zz", "LK"};
inline constexpr size_t kRecordedNames = static_cast<size_t>(kTagCount) + kExtraCodes.size();

inline const char *recordedName(size_t i) {
    return i < static_cast<size_t>(kTagCount) ? kTagTable[i].name
                                              : kExtraCodes[i - static_cast<size_t>(kTagCount)];
}

struct Dispatched {
    std::string code;
    bool hasArgument = false;
    std::string argument;  // the bytes the handler was given
    const char *pointer = nullptr;
    int32_t length = 0;
    int32_t depth = 0;     // expandDepth while it ran
    bool closing = false;  // closingTag while it ran
};

// What a recording handler does after recording: nothing, the real handler of its tag,
// or a handler the test gives.
struct RecordingTable {
    std::vector<Dispatched> log;
    std::array<TagHandler, kRecordedNames> forward{};
    TagLookup saved = nullptr;
    FffContext *context = nullptr;

    void forwardReal(const char *name) {
        for (size_t i = 0; i < static_cast<size_t>(kTagCount); ++i)
            if (std::strcmp(kTagTable[i].name, name) == 0) forward[i] = kTagTable[i].handler;
    }
    void forwardTo(const char *name, TagHandler h) {
        for (size_t i = 0; i < kRecordedNames; ++i)
            if (std::strcmp(recordedName(i), name) == 0) forward[i] = h;
    }
    std::vector<std::string> codes() const {
        std::vector<std::string> out;
        for (const auto &d : log) out.push_back(d.code);
        return out;
    }
    // "BD:+", "IT:" for an empty argument, "BD" for none.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto &d : log) out.push_back(d.hasArgument ? d.code + ":" + d.argument : d.code);
        return out;
    }
    size_t count(std::string_view code) const {
        size_t n = 0;
        for (const auto &d : log) n += d.code == code ? 1 : 0;
        return n;
    }
};

inline RecordingTable *&activeTable() {
    static RecordingTable *table = nullptr;
    return table;
}

template <size_t I>
void recordingHandler(FffContext *c, const char *argument, int32_t length) {
    RecordingTable *t = activeTable();
    Dispatched d;
    d.code = recordedName(I);
    d.hasArgument = argument != nullptr;
    if (argument && length > 0) d.argument.assign(argument, static_cast<size_t>(length));
    d.pointer = argument;
    d.length = length;
    d.depth = c->expand.expandDepth;
    d.closing = c->scan.closingTag != 0;
    t->log.push_back(std::move(d));
    TagHandler next = t->forward[I];
    if (next) next(c, argument, length);
}

template <size_t... I>
constexpr std::array<TagHandler, sizeof...(I)> makeRecordingHandlers(std::index_sequence<I...>) {
    return {&recordingHandler<I>...};
}

inline const std::array<TagHandler, kRecordedNames> &recordingHandlers() {
    static const auto handlers = makeRecordingHandlers(std::make_index_sequence<kRecordedNames>{});
    return handlers;
}

// The dispatcher's lookup while recording: every recorded name, exactly as written.
inline TagHandler recordingLookup(const FffContext *, const char *name) {
    for (size_t i = 0; i < kRecordedNames; ++i)
        if (std::strcmp(recordedName(i), name) == 0) return recordingHandlers()[i];
    return nullptr;
}

// ---- the fixture -------------------------------------------------------------------------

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
    void makeContext(uint32_t flags, HostServices *services = nullptr) {
        dropContext();
        c = createContext(notify.user(), notify.fn(), services ? services : heap.services(), flags);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(initDocument(c, nullptr, 1, nullptr), FFF_OK);
        out.assign(16384, 0);
        c->out.outStart = c->out.outCursor = out.data();
        c->out.outEnd = out.data() + out.size();
        notify.clear();
    }

    void dropContext() {
        if (!c) return;
        if (recording) uninstallRecording();
        destroyContext(c);
        c = nullptr;
    }

    // Every dispatch now reaches a recording handler first; its tag's real handler runs
    // after it only where the test asks for it.
    RecordingTable &installRecording() {
        recording = std::make_unique<RecordingTable>();
        RecordingTable &t = *recording;
        t.context = c;
        t.saved = c->tags.lookup;
        c->tags.lookup = &recordingLookup;
        activeTable() = &t;
        return t;
    }

    void uninstallRecording() {
        c->tags.lookup = recording->saved;
        activeTable() = nullptr;
        recording.reset();
    }

    // Runs a definition string from an exactly sized block, so that a read past its
    // NUL is a read past the block (caught by the sanitizer build), and checks that
    // every argument handed on lies within the string.
    void expand(std::string_view text) {
        auto block = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(block.get(), text.data(), text.size());
        block[text.size()] = '\0';
        const size_t before = recording ? recording->log.size() : 0;
        expandDefinition(c, block.get());
        if (!recording) return;
        for (size_t i = before; i < recording->log.size(); ++i) {
            const Dispatched &d = recording->log[i];
            if (d.depth != 1 || !d.pointer) continue;  // nested ones point into other strings
            EXPECT_GE(d.pointer, block.get()) << d.code;
            EXPECT_LE(d.pointer + d.length, block.get() + text.size()) << d.code;
        }
    }

    // Stores a definition as its tag would (PA, PD, OD ...), argument as written.
    void define(const char *tag, std::string_view argument) {
        dispatchTag(c, tag, argument.data(), static_cast<int32_t>(argument.size()));
    }

    void tag(const char *name, std::string_view argument, bool closing = false) {
        c->scan.closingTag = closing ? 1 : 0;
        c->scan.tagName[0] = name[0];
        c->scan.tagName[1] = name[1];
        c->scan.tagName[2] = '\0';
        dispatchTag(c, name, argument.data(), static_cast<int32_t>(argument.size()));
    }
    void bareTag(const char *name, bool closing = false) {
        c->scan.closingTag = closing ? 1 : 0;
        c->scan.tagName[0] = name[0];
        c->scan.tagName[1] = name[1];
        c->scan.tagName[2] = '\0';
        dispatchTag(c, name, nullptr, 0);
    }

    // Every definition a table holds: the newest of each name and the ones they hide.
    static std::vector<const Definition *> allDefinitions(const NameTable &table) {
        std::vector<const Definition *> all;
        for (uint32_t i = 0; i < table.capacity; ++i)
            for (const Definition *d = table.slots[i]; d; d = d->next) all.push_back(d);
        for (const Definition *d = table.shadowed; d; d = d->next) all.push_back(d);
        return all;
    }
    static size_t chainLength(const NameTable &table) { return allDefinitions(table).size(); }
    // The longest chain a lookup may walk.
    static size_t longestChain(const NameTable &table) {
        size_t longest = 0;
        for (uint32_t i = 0; i < table.capacity; ++i) {
            size_t n = 0;
            for (const Definition *d = table.slots[i]; d; d = d->next) ++n;
            if (n > longest) longest = n;
        }
        return longest;
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    FffContext *c = nullptr;
    std::vector<uint8_t> out;
    std::unique_ptr<RecordingTable> recording;
};

}  // namespace fff::test
