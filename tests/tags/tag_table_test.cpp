// The tag table: its 80 rows, the chains they hash into, and the dispatcher's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "reader/context.h"
#include "reader/lifecycle.h"
#include "tags/dispatch.h"
#include "tags/handlers.h"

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
    std::string chain(int bucket) const {
        std::string out;
        for (const TagNode *n = c->tags.tagBuckets[bucket]; n; n = n->next) {
            if (!out.empty()) out += ' ';
            out += n->name;
        }
        return out;
    }
    fffhost::Heap heap;
    FffContext *c = nullptr;
};

TEST_F(TagTable, ChainsHoldTheRowsInReverseTableOrder) {
    const char *want[kTagBuckets] = {"CE",
                                     "OD LW",
                                     "JL",
                                     "PL",
                                     "BC",
                                     "UG TA PN BD",
                                     "TB HD DQ",
                                     "HE CL",
                                     "CM",
                                     "OL GA DT",
                                     "PS IN",
                                     "PT JU",
                                     "UN SB GD BK",
                                     "CR",
                                     "PW GF CS",
                                     "",
                                     "UR IT",
                                     "GI FC BP",
                                     "FD",
                                     "RC FE BR",
                                     "TP RD LE IX HR",
                                     "RE GM",
                                     "",
                                     "TS NT LH FI AP",
                                     "TT GP",
                                     "SO GQ",
                                     "SP GR AS",
                                     "",
                                     "MS GT AU",
                                     "SS RM PA LN FO",
                                     "ST PB",
                                     "SU RO JD",
                                     "PD EL",
                                     "",
                                     "QL LS FT",
                                     "LT DI",
                                     "OB"};
    for (int b = 0; b < kTagBuckets; ++b) EXPECT_EQ(chain(b), want[b]) << "bucket " << b;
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
    c->text.format.formatDirty = 0;
    for (const char *name : {"BK", "CE", "CL", "DQ", "DT", "FI", "GA", "GD", "GF", "GM", "GQ", "GR",
                             "GT", "IX", "LH", "LN", "MS", "RC", "RO", "TA", "TP", "UG", "UR"}) {
        EXPECT_EQ(dispatchTag(c, name, "+,1,2", 5), 1) << name;
        EXPECT_EQ(dispatchTag(c, name, nullptr, 0), 1) << name;
    }
    EXPECT_EQ(c->text.format.formatDirty, 0);
}

TEST_F(TagTable, UnknownNamesAreIgnored) {
    for (const char *name : {"ZZ", "bd", "B", "BDX", "", "\xff\xfe"}) {
        EXPECT_EQ(dispatchTag(c, name, "x", 1), 1) << name;
    }
    EXPECT_EQ(c->text.format.formatDirty, 0);
}

TEST_F(TagTable, WhileANoteIsOpenOnlyNTIsDispatched) {
    c->text.scan.inNote = 1;
    c->text.format.formatDirty = 0;
    EXPECT_EQ(dispatchTag(c, "BD", "+", 1), 1);
    EXPECT_EQ(c->text.format.curChar.attrs, 0);
    EXPECT_EQ(c->text.format.formatDirty, 0);
    dispatchTag(c, "NT", nullptr, 0);
    EXPECT_EQ(c->text.scan.inNote, 0);
    dispatchTag(c, "BD", "+", 1);
    EXPECT_EQ(c->text.format.curChar.attrs, FFF_ATTR_BOLD);
}

// The constant index and the chains name the same handler for every name of two
// bytes and for the longer and shorter ones, so dispatch is the chain walk's.
TEST_F(TagTable, TheIndexAgreesWithTheChainsForEveryName) {
    ASSERT_EQ(c->tags.lookup, nullptr);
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
    c->text.format.formatDirty = 0;
    EXPECT_EQ(dispatchTag(c, "IT", "+", 1), 1);
    EXPECT_EQ(c->text.format.curChar.attrs, 0);
    EXPECT_EQ(dispatchTag(c, "BD", "+", 1), 1);
    EXPECT_EQ(c->text.format.curChar.attrs, FFF_ATTR_BOLD);
    freeTagTable(c);
    EXPECT_EQ(tagHandler(c, "BD"), nullptr);
    destroyContext(c);
    EXPECT_EQ(heap.liveBlocks(), 0u);
}

TEST(TagHash, BucketsOfTwoLetterNames) {
    EXPECT_EQ(nameHash("BD"), 2114u);
    EXPECT_EQ(nameHash("BD") % kTagBuckets, 5u);
    EXPECT_EQ(nameHash("ZZ") % kTagBuckets, 31u);
    EXPECT_EQ(nameHash(""), 0u);
}

}  // namespace
}  // namespace fff::test
