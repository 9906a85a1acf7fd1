// The tag table: its 80 rows, the lookup of each name, and the dispatcher's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/view.h"
#include "format/flush.h"
#include "format/state.h"
#include "reader/context.h"
#include "api/lifecycle.h"
#include "tags/dispatch.h"
#include "scan/modes.h"
#include "tags/handlers.h"
#include "tags_internals.h"

namespace fff::test {
namespace {

class TagTable : public ::testing::Test {
protected:
    void SetUp() override {
        c = createContext(0, nullptr, heap.services(), 0x10);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(buildTagTable(c), 1);
    }
    void TearDown() override {
        destroyContext(c);
        EXPECT_EQ(heap.liveBlocks(), 0u);
    }
    fffhost::Heap heap;
    FffContext *c = nullptr;
};

// What a host sees of the table: every row's name reaches that row's handler. Each
// name is dispatched on one context and its handler called directly on a twin; the
// records, the host calls and the flush after them must be the same, with no
// argument and with one.
TEST(TagLookup, EveryNameReachesItsRowsHandler) {
    struct Side {
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        FffContext *c = nullptr;
        std::vector<uint8_t> out = std::vector<uint8_t>(8192, 0);
        Side() {
            c = createContext(notify.user(), notify.fn(), heap.services(), 0x10);
            EXPECT_NE(c, nullptr);
            EXPECT_EQ(initDocument(c, nullptr, 1, nullptr), FFF_OK);
            attachOutput(c, out.data(), out.size());
            flushFormat(c);
        }
        ~Side() { destroyContext(c); }
        std::string seen() const {
            std::string text = fffhost::printRecords(fffhost::decodeRecords(out.data(), outputUsed(c)));
            for (const fffhost::NotifyCall &call : notify.calls())
                text += "notify " + std::to_string(call.code) + " " + std::to_string(call.value) + "\n";
            return text;
        }
    };
    for (const TagEntry &row : kTagTable) {
        for (const char *argument : {static_cast<const char *>(nullptr), "1,2,3"}) {
            SCOPED_TRACE(std::string(row.name) + (argument ? ":1,2,3" : ""));
            const int32_t length = argument ? 5 : 0;
            Side viaTable, direct;
            for (Side *side : {&viaTable, &direct}) {
                scanTag(side->c, row.name, false);
                side->notify.clear();
            }
            dispatchTag(viaTable.c, row.name, argument, length);
            row.handler(direct.c, argument, length);
            for (Side *side : {&viaTable, &direct}) flushFormat(side->c);
            EXPECT_EQ(viaTable.seen(), direct.seen());
        }
    }
}

TEST_F(TagTable, SharedAndSilentHandlers) {
    auto handlerOf = [&](const char *name) -> TagHandler {
        for (const TagEntry &e : kTagTable)
            if (std::string(e.name) == name) return e.handler;
        return nullptr;
    };
    EXPECT_EQ(handlerOf("PA"), handlerOf("LE"));
    EXPECT_EQ(handlerOf("PD"), handlerOf("ST"));
    EXPECT_EQ(handlerOf("PD"), handlerOf("FE"));
    EXPECT_EQ(handlerOf("HR"), handlerOf("PB"));
    int silent = 0;
    for (const TagEntry &e : kTagTable) silent += e.handler == &handleNone;
    EXPECT_EQ(silent, 23);
}

TEST_F(TagTable, SilentTagsChangeNothing) {
    setFormatPending(c, false);
    for (const char *name : {"BK", "CE", "CL", "DQ", "DT", "FI", "GA", "GD", "GF", "GM", "GQ", "GR",
                             "GT", "IX", "LH", "LN", "MS", "RC", "RO", "TA", "TP", "UG", "UR"}) {
        dispatchTag(c, name, "+,1,2", 5);
        dispatchTag(c, name, nullptr, 0);
    }
    EXPECT_FALSE(formatPending(c));
}

TEST_F(TagTable, UnknownNamesAreIgnored) {
    for (const char *name : {"ZZ", "bd", "B", "BDX", "", "\xff\xfe"}) {
        dispatchTag(c, name, "x", 1);
    }
    EXPECT_FALSE(formatPending(c));
}

TEST_F(TagTable, WhileANoteIsOpenOnlyNTIsDispatched) {
    toggleNote(c);
    setFormatPending(c, false);
    dispatchTag(c, "BD", "+", 1);
    EXPECT_FALSE(formatPending(c)) << "BD was not handled";
    dispatchTag(c, "NT", nullptr, 0);
    dispatchTag(c, "BD", "+", 1);
    EXPECT_TRUE(formatPending(c)) << "the note is closed: BD is handled";
}

// The constant index and the chains name the same handler for every name of two
// bytes and for the longer and shorter ones, so dispatch is the chain walk's.
TEST_F(TagTable, TheIndexAgreesWithTheChainsForEveryName) {
    ASSERT_TRUE(dispatchUsesTheIndex(c));
    int found = 0;
    for (int a = 1; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char name[4] = {static_cast<char>(a), static_cast<char>(b), '\0', '\0'};
            const TagHandler h = tagHandler(c, name);
            ASSERT_EQ(h, chainLookup(c, name)) << a << ' ' << b;
            found += h != nullptr;
        }
    }
    EXPECT_EQ(found, kTagCount);
    for (const char *name : {"", "B", "BDX", "BD ", "NTT"}) {
        EXPECT_EQ(tagHandler(c, name), nullptr) << name;
        EXPECT_EQ(chainLookup(c, name), nullptr) << name;
    }
    EXPECT_EQ(tagHandler(c, "BD"), &handleBD);
    EXPECT_EQ(tagHandler(c, "LE"), &handlePA);
}

// A build that failed half way keeps the tags it made nodes for and ignores the
// rest, as the chain walk does; released chains ignore every name.
TEST(TagTableBuild, AHalfBuiltTableDispatchesOnlyItsNodes) {
    fffhost::Heap heap;
    FffContext *c = createContext(0, nullptr, heap.services(), 0x10);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(tagHandler(c, "AP"), nullptr);  // nothing built yet
    heap.failAllocation(heap.allocationCalls() + 10);
    EXPECT_EQ(buildTagTable(c), 0);
    EXPECT_EQ(tagHandler(c, "AP"), &handleAP);  // rows 1 to 9: AP to CE
    EXPECT_EQ(tagHandler(c, "CE"), &handleNone);
    EXPECT_EQ(tagHandler(c, "CM"), nullptr);  // the 10th failed
    EXPECT_EQ(tagHandler(c, "IT"), nullptr);
    setFormatPending(c, false);
    dispatchTag(c, "IT", "+", 1);
    EXPECT_FALSE(formatPending(c)) << "IT was not handled";
    dispatchTag(c, "BD", "+", 1);
    EXPECT_TRUE(formatPending(c)) << "BD was handled";
    // What the next flush tells the host: bold alone.
    std::vector<uint8_t> out(4096, 0);
    attachOutput(c, out.data(), out.size());
    flushFormat(c);
    fffhost::FormatView view;
    view.apply(fffhost::decodeRecords(out.data(), outputUsed(c)));
    EXPECT_EQ(view.attrs, FFF_ATTR_BOLD);
    freeTagTable(c);
    EXPECT_EQ(tagHandler(c, "BD"), nullptr);
    destroyContext(c);
    EXPECT_EQ(heap.liveBlocks(), 0u);
}

TEST(TagHash, TwoLetterNames) {
    EXPECT_EQ(nameHash("BD"), 2114u);
    EXPECT_EQ(nameHash("ZZ"), 90u * 31u + 90u);
    EXPECT_EQ(nameHash("\xff\xfe"), 255u * 31u + 254u) << "the bytes count unsigned";
    EXPECT_EQ(nameHash(""), 0u);
}

}  // namespace
}  // namespace fff::test
