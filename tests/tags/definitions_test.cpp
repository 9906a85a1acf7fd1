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

class DefinitionsTest : public TagsTest {};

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
    EXPECT_GE(c->defs.paraDefs.capacity, 2048u);
    EXPECT_LE(longestChain(c->defs.paraDefs), 12u);
    for (size_t i = 0; i < names.size(); ++i) {
        const Definition *d = findDefinition(c->defs.paraDefs, names[i].c_str());
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(std::string(d->value), "ID" + std::to_string(i));
    }
    EXPECT_EQ(findDefinition(c->defs.paraDefs, "AaAaAaAaAaAaAaAaAaAaAaAa"), nullptr);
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
        ASSERT_EQ(createDefinition(c, c->defs.paraDefs, kDefPara, k.argument.data(),
                                   static_cast<int32_t>(k.argument.size())),
                  1);
        ASSERT_EQ(allDefinitions(c->defs.paraDefs).size(), 1u);
        const Definition *d = allDefinitions(c->defs.paraDefs)[0];
        EXPECT_EQ(std::string(d->name), k.name);
        EXPECT_EQ(d->type, kDefPara);
        EXPECT_EQ(d->next, nullptr);
        EXPECT_EQ(d->registration, nullptr);
        EXPECT_EQ(findDefinition(c->defs.paraDefs, k.name.c_str()), d);
        if (k.value) {
            ASSERT_NE(d->value, nullptr);
            EXPECT_EQ(std::string(d->value, k.value->size() + 1), *k.value + '\0');
        } else {
            EXPECT_EQ(d->value, nullptr);
        }
        EXPECT_EQ(chainLength(c->defs.paraDefs), 1u);
    }
}

TEST_F(DefinitionsTest, HandlersFillTheirTables) {
    struct Case {
        const char *tag;
        int table;  // 0 paraDefs, 1 charDefs, 2 objectDefs
        int32_t type;
    };
    const Case cases[] = {{"PA", 0, kDefPara}, {"LE", 0, kDefPara}, {"PD", 1, kDefChar},
                          {"ST", 1, kDefChar}, {"FE", 1, kDefChar}, {"OD", 2, kDefObject}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tag);
        makeContext(0);
        const NameTable *tables[] = {&c->defs.paraDefs, &c->defs.charDefs, &c->defs.objectDefs};
        // No argument: nothing stored.
        bareTag(k.tag);
        for (const NameTable *t : tables) EXPECT_EQ(chainLength(*t), 0u);
        // The closing form with an argument stores one all the same.
        tag(k.tag, "Mine,BD+", true);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(chainLength(*tables[i]), i == k.table ? 1u : 0u);
        const Definition *d = findDefinition(*tables[k.table], "Mine");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, k.type);
        EXPECT_STREQ(d->value, "BD+");
        EXPECT_EQ(chainLength(c->defs.destDefs), 0u);
    }
}

TEST_F(DefinitionsTest, SummaryModeStoresNothing) {
    makeContext(FFF_FLAG_STYLE_REFS);
    c->info.summaryScan = 1;
    for (const char *t : {"PA", "LE", "PD", "ST", "FE", "OD"}) tag(t, "Name,BD+");
    EXPECT_EQ(chainLength(c->defs.paraDefs) + chainLength(c->defs.charDefs) + chainLength(c->defs.objectDefs),
              0u);
    EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
    EXPECT_EQ(c->defs.nextParaDefId + c->defs.nextCharDefId + c->defs.nextObjectDefId, 0);
}

TEST_F(DefinitionsTest, DisplayModeNumbering) {
    tag("PA", "P1");
    tag("LE", "P2");
    tag("PD", "C1");
    tag("ST", "C2");
    tag("FE", "C3");
    tag("OD", "O1");
    ASSERT_EQ(createDefinition(c, c->defs.destDefs, kDefDest, "D1", 2), 1);
    ASSERT_EQ(createDefinition(c, c->defs.destDefs, kDefDest, "D2", 2), 1);
    struct Case {
        const NameTable &table;
        const char *name;
        int32_t id;
    };
    const Case cases[] = {{c->defs.paraDefs, "P1", 0}, {c->defs.paraDefs, "P2", 1},
                          {c->defs.charDefs, "C1", 0}, {c->defs.charDefs, "C2", 1},
                          {c->defs.charDefs, "C3", 2}, {c->defs.objectDefs, "O1", 0},
                          {c->defs.destDefs, "D1", 1}, {c->defs.destDefs, "D2", 2}};
    for (const Case &k : cases) {
        const Definition *d = findDefinition(k.table, k.name);
        ASSERT_NE(d, nullptr) << k.name;
        EXPECT_EQ(d->id, k.id) << k.name;
        EXPECT_EQ(d->registration, nullptr) << k.name;
    }
    EXPECT_EQ(c->defs.nextParaDefId, 2);
    EXPECT_EQ(c->defs.nextCharDefId, 3);
    EXPECT_EQ(c->defs.nextObjectDefId, 1);
    EXPECT_EQ(c->links.lastDestId, 2);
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
    EXPECT_EQ(findDefinition(c->defs.paraDefs, "A")->id, 0);
    EXPECT_EQ(findDefinition(c->defs.paraDefs, "B")->id, 1);
    EXPECT_EQ(findDefinition(c->defs.paraDefs, "C")->id, 2);
    EXPECT_EQ(c->defs.nextParaDefId, 3);
}

TEST_F(DefinitionsTest, CountersWrapInsteadOfOverflowing) {
    c->defs.nextParaDefId = INT32_MAX;
    c->links.lastDestId = INT32_MAX;
    tag("PA", "Last");
    ASSERT_EQ(createDefinition(c, c->defs.destDefs, kDefDest, "Dest", 4), 1);
    EXPECT_EQ(findDefinition(c->defs.paraDefs, "Last")->id, INT32_MAX);
    EXPECT_EQ(c->defs.nextParaDefId, INT32_MIN);
    EXPECT_EQ(findDefinition(c->defs.destDefs, "Dest")->id, INT32_MIN);
}

TEST_F(DefinitionsTest, HostAnswerBecomesTheId) {
    struct Case {
        int32_t answer;
        int32_t id;
        int32_t counterAfter;
    };
    const Case cases[] = {{57, 57, 0}, {0, 0, 1}, {-3, -3, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        notify.setDefinitionAnswer([&](const fffhost::NotifyCall &) { return k.answer; });
        makeContext(FFF_FLAG_STYLE_REFS);
        tag("PD", "Emph,IT+");
        EXPECT_EQ(findDefinition(c->defs.charDefs, "Emph")->id, k.id);
        EXPECT_EQ(c->defs.nextCharDefId, k.counterAfter);
        tag("PA", "Body");
        EXPECT_EQ(findDefinition(c->defs.paraDefs, "Body")->id, k.id);
        EXPECT_EQ(c->defs.nextParaDefId, k.counterAfter);
        // Objects and destinations are never registered.
        tag("OD", "Pic,a.bmp");
        ASSERT_EQ(createDefinition(c, c->defs.destDefs, kDefDest, "Here", 4), 1);
        EXPECT_EQ(findDefinition(c->defs.objectDefs, "Pic")->id, 0);
        EXPECT_EQ(findDefinition(c->defs.destDefs, "Here")->id, 1);
        EXPECT_EQ(findDefinition(c->defs.objectDefs, "Pic")->registration, nullptr);
        EXPECT_EQ(notify.callsWith(FFF_NOTIFY_DEFINITION).size(), 2u);
    }
    // Flag 0x01 selects style-reference mode as well.
    notify.setDefinitionAnswer([](const fffhost::NotifyCall &) { return 9; });
    makeContext(FFF_FLAG_STYLE_REFS_A);
    tag("ST", "X");
    EXPECT_EQ(findDefinition(c->defs.charDefs, "X")->id, 9);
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

        const NameTable &table = k.type == 0 ? c->defs.paraDefs : c->defs.charDefs;
        const Definition *d = findDefinition(table, k.name.c_str());
        ASSERT_NE(d, nullptr);
        const FffStyleRegistration *reg = d->registration;
        ASSERT_NE(reg, nullptr);
        // The records point at the definition's own name, not at a copy.
        EXPECT_EQ(reg->names->name, d->name);
        EXPECT_EQ(reg->block->name, d->name);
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
    const Definition *d = findDefinition(c->defs.charDefs, "Emph");
    const FffStyleRegistration *reg = d->registration;
    const FffNamePair *pair = reg->names;
    // Later definitions, of the same name too, leave the first record as it was.
    tag("PD", "Emph,BD+");
    tag("PA", "Emph");
    EXPECT_EQ(d->registration, reg);
    EXPECT_EQ(reg->names, pair);
    EXPECT_EQ(pair->name, d->name);
    EXPECT_STREQ(pair->name, "Emph");
    EXPECT_EQ(pair->length, 4);
    EXPECT_EQ(reg->type, 1);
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
        const uint64_t storedOne = c->text.budget.storedBytes;
        const size_t liveOne = heap.liveBlocks();
        tag("PA", "Normal,JU:RG");
        const Definition *d = findDefinition(c->defs.paraDefs, "Normal");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->value, "JU:RG");
        EXPECT_EQ(c->defs.paraDefs.count, 1u);
        if (flags == 0) {
            EXPECT_EQ(d->id, 1);
            EXPECT_EQ(c->defs.paraDefs.shadowed, nullptr);
            EXPECT_EQ(c->text.budget.storedBytes, storedOne);
            EXPECT_EQ(heap.liveBlocks(), liveOne);
        } else {
            ASSERT_NE(c->defs.paraDefs.shadowed, nullptr);
            EXPECT_STREQ(c->defs.paraDefs.shadowed->value, "JU:CT");
            EXPECT_EQ(c->defs.paraDefs.shadowed->next, nullptr);
            EXPECT_EQ(c->text.budget.storedBytes, 2 * storedOne);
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
        EXPECT_STREQ(findDefinition(c->defs.paraDefs, "Heading 1")->value, "BD+");
        EXPECT_STREQ(findDefinition(c->defs.paraDefs, "Intro")->value, "IT+");
        EXPECT_EQ(findDefinition(c->defs.paraDefs, "Heading"), nullptr);
        EXPECT_EQ(findDefinition(c->defs.paraDefs, "intro"), nullptr);
        EXPECT_EQ(findDefinition(c->defs.charDefs, "Intro"), nullptr);
        EXPECT_EQ(chainLength(c->defs.paraDefs), 2u);
    }
}

TEST_F(DefinitionsTest, LookupCutsLikeDefinition) {
    const std::string longName(150, 'L');
    tag("PD", longName + ",IT+");
    EXPECT_NE(findDefinition(c->defs.charDefs, longName.c_str()), nullptr);
    EXPECT_NE(findDefinition(c->defs.charDefs, longName.substr(0, 127).c_str()), nullptr);
    EXPECT_EQ(findDefinition(c->defs.charDefs, longName.substr(0, 126).c_str()), nullptr);
    EXPECT_NE(findDefinitionN(c->defs.charDefs, longName.data(), 150), nullptr);
    EXPECT_EQ(findDefinitionN(c->defs.charDefs, longName.data(), 126), nullptr);
    // A NUL inside a looked-up name ends it as it ends a stored one.
    tag("PD", "Ab\0cd,IT+"s);
    EXPECT_NE(findDefinitionN(c->defs.charDefs, "Ab\0zz", 5), nullptr);
    EXPECT_EQ(findDefinitionN(c->defs.charDefs, "Abc", 3), nullptr);
    EXPECT_EQ(findDefinitionN(c->defs.charDefs, nullptr, 4), nullptr);
    EXPECT_EQ(findDefinition(c->defs.charDefs, nullptr), nullptr);
    EXPECT_EQ(findDefinitionN(c->defs.charDefs, "Emph", -1), nullptr);
}

// Each allocation of one definition failing in turn: no definition, no counter moved,
// no registration sent, every block already obtained given back.
TEST_F(DefinitionsTest, FailedAllocationsLeaveNothing) {
    struct Case {
        const char *label;
        uint32_t flags;
        const char *tagName;
        std::string argument;
    };
    const Case cases[] = {
        {"paragraph with value, display", 0, "PA", "Body,JU:CT"},
        {"character without value, style refs", FFF_FLAG_STYLE_REFS, "ST", "Emph"},
        {"character with value, style refs", FFF_FLAG_STYLE_REFS, "PD", "\"Emph\",IT+"},
        {"object", FFF_FLAG_STYLE_REFS, "OD", "Pic,a.bmp"},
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
            EXPECT_EQ(chainLength(c->defs.paraDefs) + chainLength(c->defs.charDefs) +
                          chainLength(c->defs.objectDefs),
                      0u);
            EXPECT_EQ(c->defs.nextParaDefId + c->defs.nextCharDefId + c->defs.nextObjectDefId, 0);
            EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
            // The next one goes through as usual.
            tag(k.tagName, k.argument);
            EXPECT_EQ(heap.liveBlocks(), live + needed);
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
    ASSERT_EQ(createDefinition(c, c->defs.destDefs, kDefDest, "Here", 4), 1);
    // Paragraph and character ones: definition, name, value (if any), three records;
    // and the slots of each of the four tables.
    EXPECT_EQ(heap.liveBlocks(), before + 6 + 6 + 6 + 5 + 3 + 2 + 4);
    heap.resetCounters();
    destroyContext(c);
    c = nullptr;
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_TRUE(heap.violations().empty()) << heap.report();
}

}  // namespace
}  // namespace fff::test
