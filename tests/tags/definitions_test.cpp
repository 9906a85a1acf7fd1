// Named definitions: the hash, name and value parsing, the four tables and their
// handlers, numbering, registration with the host, allocation failure and teardown.
#include <climits>
#include <optional>

#include "format/char_tags.h"
#include "format/para_tags.h"
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

class DefinitionsTest : public TagsTest {
protected:
    // The id the name's newest definition has; -99 when the name finds none.
    int32_t idOf(int32_t type, std::string_view name) const {
        const auto d = lookup(c, type, name);
        return d ? d->id : -99;
    }
    // fffGetURL's answer for a destination id ("" when it leaves the buffer alone).
    std::string url(int32_t id) {
        char text[128] = {};
        fffGetURL(c, id, text, 0);
        return text;
    }
};

// Names chosen to collide under h * 31 (every block "Aa" or "BB" hashes alike, so
// 2^k names of k blocks share one 32-bit value) still spread over the table: the
// keyed hash keeps each lookup's walk short, and each name finds its own definition.
TEST_F(DefinitionsTest, NamesThatCollideUnderTheMultiplicativeHashSpread) {
    std::vector<std::string> names;
    for (uint32_t bits = 0; bits < 2048; ++bits) {
        std::string name;
        for (int b = 0; b < 11; ++b) name += (bits >> b) & 1 ? "BB" : "Aa";
        names.push_back(name);
    }
    uint32_t h0 = 0, h1 = 0;
    for (unsigned char b : names[0]) h0 = h0 * 31u + b;
    for (unsigned char b : names[2047]) h1 = h1 * 31u + b;
    ASSERT_EQ(h0, h1);
    for (size_t i = 0; i < names.size(); ++i) tag("PA", names[i] + ",ID" + std::to_string(i));
    EXPECT_GE(lookupSlots(c, kDefPara), 2048u);
    EXPECT_LE(longestLookupChain(c, kDefPara), 12u);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto d = lookup(c, kDefPara, names[i]);
        ASSERT_TRUE(d) << i;
        EXPECT_EQ(d->value, "ID" + std::to_string(i));
    }
    EXPECT_FALSE(lookup(c, kDefPara, "AaAaAaAaAaAaAaAaAaAaAaAa"));
}

struct NameValueCase {
    const char *label;
    std::string argument;
    std::string name;
    std::optional<std::string> value;  // the stored bytes, before the added NUL
};

TEST_F(DefinitionsTest, NameAndValueParsing) {
    const std::string x127(127, 'x');
    const NameValueCase cases[] = {
        {"quoted name with value", "\"Body Text\",BD+,FT:\"Arial\",SN", "Body Text", "BD+,FT:\"Arial\",SN"},
        {"name only", "Emph", "Emph", std::nullopt},
        {"closing quote without opening", "Name\",BD+", "Name", "BD+"},
        {"comma inside quotes ends the name", "\"A,B\",BD+", "A", "B\",BD+"},
        {"empty argument", "", "", std::nullopt},
        {"comma at the end", "Emph,", "Emph", std::nullopt},
        {"lone quote", "\"", "", std::nullopt},
        {"two quotes", "\"\"", "", std::nullopt},
        {"empty name with value", ",BD+", "", "BD+"},
        {"value keeps a leading comma", "A,,B", "A", ",B"},
        {"value kept as it stands", "N,\"q\", x ,", "N", "\"q\", x ,"},
        {"name cut to 127, value after the whole name", std::string(130, 'x') + ",IT+", x127, "IT+"},
        {"quoted name of 127 and its quote", "\"" + x127 + "\",IT+", x127, "IT+"},
        {"quote beyond the cut stays", "\"" + std::string(126, 'x') + "q\",IT+", std::string(126, 'x') + "q",
         "IT+"},
        {"NUL inside the name", "Ab\0cd,IT+"s, "Ab", "IT+"},
        {"NUL inside the value", "N,B\0X"s, "N", "B\0X"s},
    };
    for (const NameValueCase &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(0);
        tag("PA", k.argument);
        ASSERT_EQ(storedStyles(c), 1u);
        ASSERT_EQ(storedCount(c, kDefPara), 1u);
        // The value's bytes and the NUL added after them.
        const auto d = lookup(c, kDefPara, k.name, k.value ? k.value->size() + 1 : 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->name, k.name);
        EXPECT_EQ(d->registration, nullptr);
        if (k.value) {
            ASSERT_TRUE(d->value);
            EXPECT_EQ(*d->value, *k.value + '\0');
        } else {
            EXPECT_FALSE(d->value);
        }
    }
}

TEST_F(DefinitionsTest, HandlersFillTheirTables) {
    const std::pair<const char *, int32_t> cases[] = {{"PA", kDefPara}, {"LE", kDefPara}, {"PD", kDefChar},
                                                      {"ST", kDefChar}, {"FE", kDefChar}, {"OD", kDefObject}};
    for (const auto &[name, type] : cases) {
        SCOPED_TRACE(name);
        makeContext(0);
        // No argument: nothing stored.
        bareTag(name);
        EXPECT_EQ(storedStyles(c) + storedCount(c, kDefDest), 0u);
        // The closing form with an argument stores one all the same.
        tag(name, "Mine,BD+", true);
        for (int32_t t : {kDefPara, kDefChar, kDefObject, kDefDest})
            EXPECT_EQ(storedCount(c, t), t == type ? 1u : 0u) << t;
        const auto d = lookup(c, type, "Mine");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->value, "BD+");
    }
}

TEST_F(DefinitionsTest, SummaryModeStoresNothing) {
    makeContext(FFF_FLAG_STYLE_REFS);
    enterSummaryScan(c, true);
    for (const char *t : {"PA", "LE", "PD", "ST", "FE", "OD"}) tag(t, "Name,BD+");
    EXPECT_EQ(storedStyles(c), 0u);
    EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
    // No number was given out: the first definitions after it get the first ids.
    enterSummaryScan(c, false);
    tag("PA", "P");
    tag("PD", "C");
    tag("OD", "O");
    EXPECT_EQ(idOf(kDefPara, "P"), 0);
    EXPECT_EQ(idOf(kDefChar, "C"), 0);
    EXPECT_EQ(idOf(kDefObject, "O"), 0);
}

TEST_F(DefinitionsTest, DisplayModeNumbering) {
    tag("PA", "P1");
    tag("LE", "P2");
    tag("PD", "C1");
    tag("ST", "C2");
    tag("FE", "C3");
    tag("OD", "O1");
    tag("JD", "D1");
    tag("JD", "D2");
    struct Case {
        int32_t type;
        const char *name;
        int32_t id;
    };
    // The next of each type follows on: the counters stand where the last left them.
    tag("PA", "P3");
    tag("PD", "C4");
    tag("OD", "O2");
    tag("JD", "D3");
    const Case cases[] = {{kDefPara, "P1", 0}, {kDefPara, "P2", 1},   {kDefPara, "P3", 2},
                          {kDefChar, "C1", 0}, {kDefChar, "C2", 1},   {kDefChar, "C3", 2},
                          {kDefChar, "C4", 3}, {kDefObject, "O1", 0}, {kDefObject, "O2", 1},
                          {kDefDest, "D1", 1}, {kDefDest, "D2", 2},   {kDefDest, "D3", 3}};
    for (const Case &k : cases) {
        const auto d = lookup(c, k.type, k.name);
        ASSERT_TRUE(d) << k.name;
        EXPECT_EQ(d->id, k.id) << k.name;
        EXPECT_EQ(d->registration, nullptr) << k.name;
    }
    // Destinations are numbered as the host finds them.
    EXPECT_EQ(url(1), "D1");
    EXPECT_EQ(url(2), "D2");
    EXPECT_EQ(url(3), "D3");
    // Display mode never asks the host.
    EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
}

// The paragraph end leaves the counter alone: ids the reader gives paragraph
// definitions never repeat and are never -1, which for paraStyleId means none.
TEST_F(DefinitionsTest, ParagraphIdsStayUniqueAcrossParagraphEnds) {
    tag("PA", "A");
    endParagraph(c);
    tag("LE", "B");
    endParagraph(c);
    endParagraph(c);
    tag("PA", "C");
    tag("PA", "D");
    EXPECT_EQ(idOf(kDefPara, "A"), 0);
    EXPECT_EQ(idOf(kDefPara, "B"), 1);
    EXPECT_EQ(idOf(kDefPara, "C"), 2);
    EXPECT_EQ(idOf(kDefPara, "D"), 3);
}

TEST_F(DefinitionsTest, CountersWrapInsteadOfOverflowing) {
    startParagraphIdsAt(c, INT32_MAX);
    setLastDestinationId(c, INT32_MAX);
    tag("PA", "Last");
    tag("PA", "Next");
    tag("JD", "Dest");
    EXPECT_EQ(idOf(kDefPara, "Last"), INT32_MAX);
    EXPECT_EQ(idOf(kDefPara, "Next"), INT32_MIN);
    EXPECT_EQ(idOf(kDefDest, "Dest"), INT32_MIN);
}

TEST_F(DefinitionsTest, HostAnswerBecomesTheId) {
    struct Case {
        int32_t answer;
        int32_t id;
        int32_t counterAfter;  // the id the reader gives next
    };
    const Case cases[] = {{57, 57, 0}, {0, 0, 1}, {-3, -3, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        int32_t answer = k.answer;
        notify.setDefinitionAnswer([&](const fffhost::NotifyCall &) { return answer; });
        makeContext(FFF_FLAG_STYLE_REFS);
        tag("PD", "Emph,IT+");
        tag("PA", "Body");
        EXPECT_EQ(idOf(kDefChar, "Emph"), k.id);
        EXPECT_EQ(idOf(kDefPara, "Body"), k.id);
        // What the host answered is what the records refer to.
        flushFormat(c);
        resetOutput();
        tag("CS", "Emph");
        tag("PS", "Body");
        sent();
        EXPECT_EQ(styleRefs(), (Lines{"para " + std::to_string(k.id), "char " + std::to_string(k.id)}));
        // Objects and destinations are never registered.
        tag("OD", "Pic,a.bmp");
        tag("JD", "Here");
        EXPECT_EQ(idOf(kDefObject, "Pic"), 0);
        EXPECT_EQ(idOf(kDefDest, "Here"), 1);
        EXPECT_EQ(lookup(c, kDefObject, "Pic")->registration, nullptr);
        EXPECT_EQ(notify.callsWith(FFF_NOTIFY_DEFINITION).size(), 2u);
        // An answer of 0 leaves the numbering to the reader: where its counters stand.
        answer = 0;
        tag("PD", "Later");
        tag("PA", "Later");
        EXPECT_EQ(idOf(kDefChar, "Later"), k.counterAfter);
        EXPECT_EQ(idOf(kDefPara, "Later"), k.counterAfter);
    }
    // Flag 0x01 selects style-reference mode as well.
    notify.setDefinitionAnswer([](const fffhost::NotifyCall &) { return 9; });
    makeContext(FFF_FLAG_STYLE_REFS_A);
    tag("ST", "X");
    EXPECT_EQ(idOf(kDefChar, "X"), 9);
    EXPECT_EQ(notify.callsWith(FFF_NOTIFY_DEFINITION).size(), 1u);
}

struct RegistrationCase {
    const char *label;
    const char *tagName;
    std::string argument;
    std::string name;
    int32_t pairLength;
    int32_t blockLength;
    int32_t type;
};

TEST_F(DefinitionsTest, RegistrationRecords) {
    const RegistrationCase cases[] = {
        {"plain", "ST", "Emph,IT+", "Emph", 4, 4, 1},
        {"quoted", "ST", "\"Emph\",IT+", "Emph", 4, 4, 1},
        {"paragraph", "PA", "Body Text,JU:CT", "Body Text", 9, 9, 0},
        {"trailing quote dropped", "LE", "Name\",BD+", "Name", 4, 4, 0},
        {"NUL inside the name", "PD", "Ab\0cd,IT+"s, "Ab", 5, 2, 1},
        {"long name", "FE", std::string(200, 'n') + ",IT+", std::string(127, 'n'), 127, 127, 1},
        {"empty name", "PD", "", "", 0, 0, 1},
    };
    for (const RegistrationCase &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(FFF_FLAG_STYLE_REFS);
        tag(k.tagName, k.argument);
        const auto calls = notify.callsWith(FFF_NOTIFY_DEFINITION);
        ASSERT_EQ(calls.size(), 1u);
        const fffhost::NotifyCall &call = calls[0];
        EXPECT_EQ(call.defName, k.name);
        EXPECT_EQ(call.blockName, k.name);
        EXPECT_EQ(call.nameLength, k.pairLength);
        EXPECT_EQ(call.blockLength, k.blockLength);
        EXPECT_EQ(call.defType, k.type);
        EXPECT_TRUE(call.sameNamePointer);
        EXPECT_TRUE(call.registrationConstantsOk);

        const auto d = lookup(c, k.type == 0 ? kDefPara : kDefChar, k.name);
        ASSERT_TRUE(d);
        const FffStyleRegistration *reg = d->registration;
        ASSERT_NE(reg, nullptr);
        // The records point at the definition's own name, not at a copy.
        EXPECT_EQ(reg->names->name, d->namePointer);
        EXPECT_EQ(reg->block->name, d->namePointer);
        EXPECT_EQ(reg->reserved0, 0);
        EXPECT_EQ(reg->seven, 7);
        EXPECT_EQ(reg->type, k.type);
        EXPECT_EQ(reg->reserved20, 0);
        EXPECT_EQ(reg->reserved24, 0);
        for (uint8_t b : reg->block->reserved) EXPECT_EQ(b, 0);
#if FFF_ABI32
        // The wire form: 0, pointer, 7, pointer, type, 0, 0.
        ASSERT_EQ(call.registrationRaw.size(), 28u);
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v |= static_cast<uint32_t>(call.registrationRaw[at + i]) << (8 * i);
            return v;
        };
        EXPECT_EQ(word(0), 0u);
        EXPECT_EQ(word(4), reinterpret_cast<uintptr_t>(reg->names));
        EXPECT_EQ(word(8), 7u);
        EXPECT_EQ(word(12), reinterpret_cast<uintptr_t>(reg->block));
        EXPECT_EQ(word(16), static_cast<uint32_t>(k.type));
        EXPECT_EQ(word(20), 0u);
        EXPECT_EQ(word(24), 0u);
#else
        // Wider slots on 64-bit builds; every byte that is not a named field is 0.
        std::vector<uint8_t> expected(sizeof(FffStyleRegistration), 0);
        auto put = [&](size_t at, const void *src, size_t n) { std::memcpy(expected.data() + at, src, n); };
        put(offsetof(FffStyleRegistration, names), &reg->names, sizeof reg->names);
        put(offsetof(FffStyleRegistration, seven), &reg->seven, sizeof reg->seven);
        put(offsetof(FffStyleRegistration, block), &reg->block, sizeof reg->block);
        put(offsetof(FffStyleRegistration, type), &reg->type, sizeof reg->type);
        EXPECT_EQ(call.registrationRaw, expected);
#endif
    }
}

TEST_F(DefinitionsTest, RegistrationStaysUntilTeardown) {
    makeContext(FFF_FLAG_STYLE_REFS);
    tag("PD", "Emph,IT+");
    const auto first = lookup(c, kDefChar, "Emph");
    ASSERT_TRUE(first);
    const FffStyleRegistration *reg = first->registration;
    const FffNamePair *pair = reg->names;
    // Later definitions, of the same name too, leave the first record as it was.
    tag("PD", "Emph,BD+");
    tag("PA", "Emph");
    const auto hidden = hiddenBehind(c, kDefChar);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->registration, reg);
    EXPECT_EQ(reg->names, pair);
    EXPECT_EQ(pair->name, first->namePointer);
    EXPECT_STREQ(pair->name, "Emph");
    EXPECT_EQ(pair->length, 4);
    EXPECT_EQ(reg->type, 1);
    EXPECT_NE(lookup(c, kDefChar, "Emph")->registration, reg);
}

// The older one leaves the lookup's chain. With style references the host holds its
// registration, so it is kept for the teardown; in display mode nothing of it can
// reach the host any more and it is released at once, with its bytes of the store
// bound (a document that defines one name over and over holds one definition).
TEST_F(DefinitionsTest, NewestOfEqualNamesIsFound) {
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        makeContext(flags);
        tag("PA", "Normal,JU:CT");
        const uint64_t storedOne = storeBytes(c);
        const size_t liveOne = heap.liveBlocks();
        tag("PA", "Normal,JU:RG");
        const auto d = lookup(c, kDefPara, "Normal");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->value, "JU:RG");
        EXPECT_EQ(namesFound(c, kDefPara), 1u);
        // The host applies the newest.
        flushFormat(c);
        tag("PS", "Normal");
        EXPECT_EQ(sent().indents.align, 1);
        bool more = true;
        const auto hidden = hiddenBehind(c, kDefPara, &more);
        if (flags == 0) {
            EXPECT_EQ(d->id, 1);
            EXPECT_FALSE(hidden);
            EXPECT_EQ(storeBytes(c), storedOne);
            EXPECT_EQ(heap.liveBlocks(), liveOne);
        } else {
            ASSERT_TRUE(hidden);
            EXPECT_EQ(hidden->value, "JU:CT");
            EXPECT_FALSE(more);
            EXPECT_EQ(storeBytes(c), 2 * storedOne);
        }
    }
}

TEST_F(DefinitionsTest, SharedBucketFindsEachByName) {
    for (bool headingFirst : {true, false}) {
        makeContext(0);
        if (headingFirst) {
            tag("PA", "Heading 1,BD+");
            tag("PA", "Intro,IT+");
        } else {
            tag("PA", "Intro,IT+");
            tag("PA", "Heading 1,BD+");
        }
        EXPECT_EQ(lookup(c, kDefPara, "Heading 1")->value, "BD+");
        EXPECT_EQ(lookup(c, kDefPara, "Intro")->value, "IT+");
        EXPECT_FALSE(lookup(c, kDefPara, "Heading"));
        EXPECT_FALSE(lookup(c, kDefPara, "intro"));
        EXPECT_FALSE(lookup(c, kDefChar, "Intro"));
        EXPECT_EQ(storedCount(c, kDefPara), 2u);
    }
}

TEST_F(DefinitionsTest, LookupCutsLikeDefinition) {
    const std::string longName(150, 'L');
    tag("PD", longName + ",IT+");
    const NameTable &chars = definitionTable(c, kDefChar);
    EXPECT_NE(findDefinition(chars, longName.c_str()), nullptr);
    EXPECT_NE(findDefinition(chars, longName.substr(0, 127).c_str()), nullptr);
    EXPECT_EQ(findDefinition(chars, longName.substr(0, 126).c_str()), nullptr);
    EXPECT_TRUE(lookup(c, kDefChar, longName));
    EXPECT_FALSE(lookup(c, kDefChar, longName.substr(0, 126)));
    // A NUL inside a looked-up name ends it as it ends a stored one.
    tag("PD", "Ab\0cd,IT+"s);
    EXPECT_TRUE(lookup(c, kDefChar, "Ab\0zz"s));
    EXPECT_FALSE(lookup(c, kDefChar, "Abc"));
    EXPECT_EQ(findDefinitionN(chars, nullptr, 4), nullptr);
    EXPECT_EQ(findDefinition(chars, nullptr), nullptr);
    EXPECT_EQ(findDefinitionN(chars, "Emph", -1), nullptr);
    // A style tag finds the long name by its first 127 bytes, as the host sees.
    flushFormat(c);
    tag("CS", longName.substr(0, 127) + "tail");
    EXPECT_EQ(sent().attrs, FFF_ATTR_ITALIC);
}

// Each allocation of one definition failing in turn: no definition, no counter moved,
// no registration sent, every block already obtained given back.
TEST_F(DefinitionsTest, FailedAllocationsLeaveNothing) {
    struct Case {
        const char *label;
        uint32_t flags;
        const char *tagName;
        int32_t type;
        std::string argument;
        const char *name;
    };
    const Case cases[] = {
        {"paragraph with value, display", 0, "PA", kDefPara, "Body,JU:CT", "Body"},
        {"character without value, style refs", FFF_FLAG_STYLE_REFS, "ST", kDefChar, "Emph", "Emph"},
        {"character with value, style refs", FFF_FLAG_STYLE_REFS, "PD", kDefChar, "\"Emph\",IT+", "Emph"},
        {"object", FFF_FLAG_STYLE_REFS, "OD", kDefObject, "Pic,a.bmp", "Pic"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        makeContext(k.flags);
        // How many allocations one definition takes.
        heap.resetCounters();
        tag(k.tagName, k.argument);
        const uint64_t needed = heap.allocationCalls();
        ASSERT_GE(needed, 2u);
        for (uint64_t n = 1; n <= needed; ++n) {
            SCOPED_TRACE(n);
            makeContext(k.flags);
            const size_t live = heap.liveBlocks();
            heap.resetCounters();
            heap.failAllocation(n);
            tag(k.tagName, k.argument);
            heap.failAllocation(0);
            EXPECT_EQ(heap.liveBlocks(), live);
            EXPECT_EQ(storedStyles(c), 0u);
            EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
            // The next one goes through as usual, with the first id: no counter moved.
            tag(k.tagName, k.argument);
            EXPECT_EQ(heap.liveBlocks(), live + needed);
            EXPECT_EQ(idOf(k.type, k.name), 0);
        }
    }
}

TEST_F(DefinitionsTest, TeardownReleasesEveryBlock) {
    makeContext(FFF_FLAG_STYLE_REFS);
    const size_t before = heap.liveBlocks();
    tag("PA", "Body,JU:CT");
    tag("PA", "Body,JU:RG");
    tag("PD", "Emph,IT+");
    tag("ST", "Bare");
    tag("OD", "Pic,a.bmp");
    tag("JD", "Here");
    // Paragraph and character ones: definition, name, value (if any), three records;
    // the slots of each of the four tables; and the destination list JD records in.
    EXPECT_EQ(heap.liveBlocks(), before + 6 + 6 + 6 + 5 + 3 + 2 + 4 + 1);
    EXPECT_EQ(blocksOfDefinitions(c), 6u + 6 + 6 + 5 + 3 + 2 + 4);
    heap.resetCounters();
    destroyContext(c);
    c = nullptr;
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_TRUE(heap.violations().empty()) << heap.report();
}

}  // namespace
}  // namespace fff::test
