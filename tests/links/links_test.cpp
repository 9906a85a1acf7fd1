// Jump links, destinations, the other link kinds, EL, fffGetURL and fffHotspotHit.
#include <algorithm>
#include <map>
#include <random>

#include "links/links.h"
#include "links_fixture.h"
#include "module/module.h"
#include "tags/expand.h"

namespace fff::test {
namespace {

class Links : public LinksTest {
protected:
    // The id the start of a jump link with that argument carries (-1: none written);
    // the link is ended again and the output forgotten.
    int32_t linkTo(std::string_view argument) {
        resetOutput();
        tag("JL", argument);
        bareTag("JL", true);
        const Lines lines = written();
        resetOutput();
        if (lines.empty() || lines[0].rfind("link start id=", 0) != 0) return -1;
        return std::stoi(lines[0].substr(14));
    }
    // The id of the destination a JD with that argument writes (-1: none written).
    int32_t destinationTo(std::string_view argument) {
        resetOutput();
        tag("JD", argument);
        const Lines lines = written();
        resetOutput();
        if (lines.size() != 1 || lines[0].rfind("link dest id=", 0) != 0) return -1;
        return std::stoi(lines[0].substr(13));
    }
};

// ---- JD ---------------------------------------------------------------------------------

TEST_F(Links, DestinationAfterTheFirstFlushIsWrittenAtOnceAndRecorded) {
    prime();
    tag("JD", "Top");
    EXPECT_EQ(written(), (Lines{"link dest id=1"}));
    ASSERT_NE(destinationList(c).block, nullptr);
    EXPECT_EQ(destinationList(c).capacity, 5);
    EXPECT_EQ(listedDestinations(c), 1);
    EXPECT_EQ(url(1), "Top");
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(url(i), std::nullopt) << i;
    // Nothing waits: neither the next flush nor the end of a link writes it again.
    resetOutput();
    tag("BD", "+");
    flushOnce();
    tag("JL", ",Top");
    bareTag("JL", true);
    EXPECT_EQ(written(), (Lines{"attr +bold", "link start id=1 colour=rgb(0,0,153) cursor=yes", "link end"}));
}

TEST_F(Links, DestinationBeforeTheFirstFlushWaitsForIt) {
    tag("JD", "Top");
    EXPECT_TRUE(written().empty());
    flushOnce();
    EXPECT_EQ(written(), join({firstFlush(), {"link dest id=1"}}));
}

struct NameCase {
    const char *argument;
    const char *stored;
};

class DestinationNames : public Links, public ::testing::WithParamInterface<NameCase> {};

// The name as written, in quotes or not, with a trailing comma or a stray quote:
// one destination whose name fffGetURL returns, found again under the same spelling.
TEST_P(DestinationNames, StoredOnceUnderItsName) {
    const NameCase &k = GetParam();
    prime();
    tag("JD", k.argument);
    tag("JD", k.argument);
    EXPECT_EQ(url(2), std::nullopt) << "the second mention made a new destination";
    EXPECT_EQ(url(1), k.stored);
    EXPECT_EQ(written(), (Lines{"link dest id=1", "link dest id=1"}));
}

INSTANTIATE_TEST_SUITE_P(Table, DestinationNames,
                         ::testing::Values(NameCase{"Top", "Top"}, NameCase{"\"Top\"", "Top"},
                                           NameCase{"Top,", "Top"}, NameCase{"\"Top\",", "Top"},
                                           NameCase{"Top\"", "Top"}, NameCase{"\"", ""}, NameCase{"", ""},
                                           NameCase{"Two words", "Two words"},
                                           // The stored name ends at a comma; so does the lookup.
                                           NameCase{"a,b", "a"}, NameCase{"\"a,b\"", "a"}));

// Spellings whose quotes the name rule takes off or keeps: each finds its own
// destination however often it comes, also once the lookups' shortcut holds them.
TEST_F(Links, QuotesAtEitherEndOfANameKeepTheirDestinations) {
    prime();
    const std::vector<std::pair<std::string, int32_t>> spellings = {
        {"Quoted", 1},     {"\"\"\"Quoted\"", 2}, {"\"\"Quoted\"", 1}, {"Quoted\"\"", 3},   {"Quoted\"", 1},
        {"\"Quoted\"", 1}, {"\"\"Quoted\"\"", 1}, {"Quoted,", 1},      {"\"Quoted\"\",", 3}};
    for (int round = 0; round < 4; ++round)
        for (const auto &[spelling, id] : spellings)
            ASSERT_EQ(destinationTo(spelling), id) << spelling << " in round " << round;
    EXPECT_EQ(url(1), "Quoted");
    EXPECT_EQ(url(2), "\"Quoted");
    EXPECT_EQ(url(3), "Quoted\"");
    EXPECT_EQ(url(4), std::nullopt);
}

TEST_F(Links, ANameIsCutAt127BytesAndStillFound) {
    prime();
    const std::string longName(200, 'n');
    tag("JD", longName);
    tag("JD", longName.substr(0, 127) + "tail");
    EXPECT_EQ(written(), (Lines{"link dest id=1", "link dest id=1"}));
    EXPECT_EQ(url(2), std::nullopt);
    EXPECT_EQ(url(1), longName.substr(0, 127));
}

TEST_F(Links, DestinationInsideAJumpLinkFollowsTheLinkEnd) {
    prime();
    tag("JL", ",Top");
    tag("JD", "Top");  // found: Top was created by the JL
    EXPECT_EQ(written(), (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes"}));
    bareTag("JL", true);
    EXPECT_EQ(written(),
              (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes", "link end", "link dest id=1"}));
    // Written once: nothing waits any more.
    tag("BD", "+");
    flushOnce();
    EXPECT_EQ(written().back(), "attr +bold");
    EXPECT_EQ(countLines(written(), "link dest"), 1u);
}

TEST_F(Links, NewDestinationInsideAJumpLinkWaitsToo) {
    prime();
    tag("JL", ",Top");
    tag("JD", "Other");
    EXPECT_EQ(written(), (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes"}));
    bareTag("JL", true);
    EXPECT_EQ(written(),
              (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes", "link end", "link dest id=2"}));
}

TEST_F(Links, JumpLinkFirstThenDestinationFindsItAndRecordsIt) {
    prime();
    tag("JL", ",Later");
    bareTag("JL", true);
    resetOutput();
    tag("JD", "Later");
    EXPECT_EQ(written(), (Lines{"link dest id=1"}));
    EXPECT_EQ(url(1), "Later");
    EXPECT_EQ(url(2), std::nullopt);
    EXPECT_EQ(listedDestinations(c), 1);
}

// Heading 1 and Intro share a chain of the h * 31 hash (bucket 45 of 47).
TEST_F(Links, NamesOfOneBucketKeepTheirOwnIds) {
    prime();
    tag("JD", "Heading 1");
    tag("JD", "Intro");
    EXPECT_EQ(written(), (Lines{"link dest id=1", "link dest id=2"}));
    EXPECT_EQ(url(1), "Heading 1");
    EXPECT_EQ(url(2), "Intro");
    EXPECT_EQ(listedDestinations(c), 2);
}

// Ended before anything was flushed, a link holds no text: no start and no end.
TEST_F(Links, JumpLinkEndedBeforeTheFirstFlushVanishes) {
    tag("JL", ",Top");
    tag("JD", "Inside");
    bareTag("JL", true);
    EXPECT_TRUE(written().empty());
    EXPECT_FALSE(linkOpen(c));
    flushOnce();
    EXPECT_EQ(written(), join({firstFlush(), {"link dest id=2"}}));
}

// 5 entries, then doubling: recording N destinations costs O(N), not O(N^2).
TEST_F(Links, DestinationListDoubles) {
    prime();
    heap.resetCounters();
    for (int i = 1; i <= 11; ++i) tag("JD", "d" + std::to_string(i));
    EXPECT_EQ(destinationList(c).capacity, 20);
    EXPECT_EQ(listedDestinations(c), 11);
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(url(i), "d" + std::to_string(i));
    for (int i = 12; i <= 20; ++i) EXPECT_EQ(url(i), std::nullopt) << i;
    // Two blocks per destination (definition and name), the table's first slots and
    // three list steps (5, 10, 20).
    EXPECT_EQ(heap.allocationCalls(), 11u * 2u + 1u + 3u);
}

// The list keeps its block and capacity when the host refuses to enlarge it; JD
// reports the miss after writing its record, and every destination is still found by id.
TEST_F(Links, RefusedGrowthKeepsTheOldList) {
    prime();
    for (int i = 1; i <= 5; ++i) tag("JD", "d" + std::to_string(i));
    const void *list = destinationList(c).block;
    resetOutput();
    heap.resetCounters();
    heap.failAllocation(3);  // definition, name, then the list
    tag("JD", "d6");
    heap.failAllocation(0);
    EXPECT_TRUE(destinationList(c).missed);
    EXPECT_EQ(written(), (Lines{"link dest id=6"}));
    EXPECT_EQ(destinationList(c).block, list);
    EXPECT_EQ(destinationList(c).capacity, 5);
    EXPECT_EQ(listedDestinations(c), 5);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(url(i), "d" + std::to_string(i));
    // The next destination grows the list again and is recorded in it; the one that
    // missed it is still found by its id.
    tag("JD", "d7");
    EXPECT_EQ(destinationList(c).capacity, 10);
    EXPECT_TRUE(listRecords(c, 7));
    EXPECT_EQ(listedDestinations(c), 6);
    EXPECT_EQ(url(6), "d6");
    EXPECT_EQ(url(7), "d7");
}

TEST_F(Links, DestinationThatCannotBeCreatedWritesNothing) {
    prime();
    heap.resetCounters();
    heap.failAllocation(1);
    tag("JD", "Top");
    heap.failAllocation(0);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(url(1), std::nullopt);
    EXPECT_EQ(destinationList(c).block, nullptr);
    // Nothing waits for a later flush either.
    tag("BD", "+");
    flushOnce();
    EXPECT_EQ(written(), (Lines{"attr +bold"}));
}

TEST_F(Links, DestinationWithoutArgumentDoesNothing) {
    prime();
    bareTag("JD");
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(url(1), std::nullopt);
    EXPECT_EQ(destinationList(c).block, nullptr);
}

// ---- JL ---------------------------------------------------------------------------------

TEST_F(Links, JumpLinkAppliesItsStyleAndWritesStartAndEnd) {
    define("ST", "Emph,IT+");
    tag("JD", "Top");
    prime();
    tag("JL", "Emph,Top");
    EXPECT_TRUE(styleOpen(c));
    // The link start's bytes: kind 1, the id, the link colour, the cursor, the id again.
    ASSERT_EQ(records().size(), 1u);
    ASSERT_EQ(records()[0].size, 22u);
    const uint8_t head[] = {0x11, 0x16, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0x00, 0x00, 0x99, 0x00};
    EXPECT_EQ(std::memcmp(out.data(), head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(out.data() + 18, "\x01\0\0\0", 4), 0);
    uint32_t cursor = 0;
    std::memcpy(&cursor, out.data() + 14, 4);
    EXPECT_EQ(static_cast<int32_t>(cursor), loadHotspotCursor());
    EXPECT_TRUE(sent().attrs & FFF_ATTR_ITALIC);  // the link text's flush
    resetOutput();
    bareTag("JL", true);
    EXPECT_EQ(written(), (Lines{"link end"}));
    EXPECT_FALSE(sent().attrs & FFF_ATTR_ITALIC);
    EXPECT_FALSE(styleOpen(c));
    EXPECT_FALSE(linkOpen(c));
}

// A closing JL while no link is open opens one; being a closing tag, it ends the
// style open around it as a closing CS would, whichever lookup finds its target.
TEST_F(Links, ClosingFormWithATargetEndsTheStyleAroundIt) {
    define("ST", "Emph,IT+");
    tag("JD", "Known");
    prime();
    for (const char *target : {",Known", ",\"Known\"", ",ab"}) {
        for (int round = 0; round < 3; ++round) {
            tag("CS", "Emph");
            ASSERT_TRUE(sent().attrs & FFF_ATTR_ITALIC);
            tag("JL", target, true);
            EXPECT_TRUE(linkOpen(c, kJumpLink)) << target;
            EXPECT_FALSE(styleOpen(c)) << target << " in round " << round;
            EXPECT_FALSE(sent().attrs & FFF_ATTR_ITALIC) << target << " in round " << round;
            bareTag("JL", true);
            EXPECT_FALSE(linkOpen(c, kJumpLink));
        }
    }
}

// Hidden text that a link's style begins ends with the link; hidden text another tag
// began inside the link keeps the link's style open past its end, as with CS.
TEST_F(Links, HiddenTextInsideALink) {
    define("ST", "Secret,HD+,IT+");
    tag("JD", "Known");
    prime();
    for (int round = 0; round < 3; ++round) {
        tag("JL", "Secret,Known");
        EXPECT_TRUE(hidingText(c));
        bareTag("JL", true);
        EXPECT_FALSE(hidingText(c)) << "round " << round;
        EXPECT_FALSE(styleOpen(c));
        EXPECT_FALSE(linkOpen(c, kJumpLink));
        tag("JL", ",Known");
        tag("HD", "+");
        bareTag("JL", true);
        EXPECT_FALSE(linkOpen(c, kJumpLink));
        EXPECT_TRUE(hidingText(c));
        EXPECT_TRUE(styleOpen(c)) << "round " << round;
        tag("HD", "-");
        tag("CS", "", true);
        EXPECT_FALSE(hidingText(c));
        EXPECT_FALSE(styleOpen(c));
    }
}

TEST_F(Links, JumpLinkBeforeTheFirstFlushWaitsForIt) {
    tag("JL", ",Top");
    EXPECT_TRUE(written().empty());
    flushOnce();
    EXPECT_EQ(written(), join({firstFlush(), {"link start id=1 colour=rgb(0,0,153) cursor=yes"}}));
}

// Every destination is found by its id, also one that only a JL named.
TEST_F(Links, DestinationNamedOnlyByAJumpLinkIsFoundByItsId) {
    prime();
    tag("JL", ",Elsewhere");
    ASSERT_NE(destinationList(c).block, nullptr);
    EXPECT_EQ(listedDestinations(c), 1);
    EXPECT_EQ(url(1), "Elsewhere");
    EXPECT_EQ(url(2), std::nullopt);
}

struct SplitCase {
    const char *argument;
    bool bold;         // the style S (BD+) was applied
    const char *dest;  // the destination's stored name
};
// GoogleTest prints each parameter; without a printer it dumps the struct's bytes,
// padding included.
void PrintTo(const SplitCase &k, std::ostream *os) { *os << '"' << k.argument << '"'; }

class JumpLinkSplit : public Links, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(JumpLinkSplit, StyleAndDestinationParts) {
    const SplitCase &k = GetParam();
    define("ST", "S,BD+");
    prime();
    tag("JL", k.argument);
    EXPECT_EQ(written(), (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes"}));
    EXPECT_EQ((sent().attrs & FFF_ATTR_BOLD) != 0, k.bold);
    EXPECT_TRUE(styleOpen(c));
    EXPECT_TRUE(linkOpen(c, kJumpLink));
    EXPECT_EQ(url(1), k.dest);
    EXPECT_EQ(url(2), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, JumpLinkSplit,
                         ::testing::Values(SplitCase{"S,Top", true, "Top"},
                                           SplitCase{"\"S\",\"Top\"", true, "Top"},
                                           SplitCase{"\"S\",Top\"", true, "Top"}, SplitCase{"S", true, ""},
                                           SplitCase{",Top", false, "Top"},
                                           SplitCase{"S,Top,more", true, "Top"},
                                           SplitCase{"X,Top", false, "Top"}, SplitCase{"", false, ""},
                                           SplitCase{"S,\"Two words\"", true, "Two words"}));

// Link targets and destinations against the argument reader's own rules (a quoted
// field or a quoted name, then the name rule of every definition): each argument used
// several times by JL and by JD, in a random order. Every name gets the id of the
// first tag that named it, and that name is what fffGetURL returns.
class LinkTargets : public Links {
protected:
    void checkTargets(const std::vector<std::string> &arguments, std::mt19937 &random) {
        prime();
        std::map<std::string, int32_t> ids;
        for (int i = 0; i < 3000; ++i) {
            const std::string &a = arguments[random() % arguments.size()];
            const bool destination = i % 3 == 0;
            NameSpan written{};
            if (destination) {
                written = quotedName(a.data(), static_cast<int32_t>(a.size()));
                if (written.length > 0 && written.text[written.length - 1] == ',') --written.length;
            } else {
                ArgCursor cur(a.data(), static_cast<int32_t>(a.size()));
                cur.quotedField();
                written = NameSpan{cur.p, 0};
                if (cur.skip(',')) written = cur.quotedField();
            }
            const NameSpan key = definitionNameSpan(written.text, written.length);
            const std::string name(key.text, static_cast<size_t>(key.length));
            const auto [known, added] = ids.emplace(name, static_cast<int32_t>(ids.size()) + 1);
            ASSERT_EQ(destination ? destinationTo(a) : linkTo(a), known->second)
                << (destination ? "JD " : "JL ") << testing::PrintToString(a);
            if (added) {
                ASSERT_EQ(url(known->second), name) << testing::PrintToString(a);
            }
        }
    }
};

// Random arguments of quotes, commas, NULs and the bytes next to a comma and a NUL,
// short, around a word and past 127 bytes.
TEST_F(LinkTargets, TargetsFollowTheArgumentRules) {
    std::mt19937 random(1226);
    const std::string alphabet("ab\",\0-\x01+x", 9);
    std::vector<std::string> arguments;
    for (int i = 0; i < 400; ++i) {
        const size_t length = i % 10 == 0 ? 120 + random() % 200 : random() % 41;
        std::string a;
        for (size_t j = 0; j < length; ++j)
            a += (length > 100 && random() % 8 != 0) ? 'a' : alphabet[random() % alphabet.size()];
        arguments.push_back(a);
    }
    checkTargets(arguments, random);
}

// The usual form, no style and a short name: a few names of 0 to 18 bytes (around
// one and two words), a stray quote, comma or NUL in some, each written with 0 to 3
// quotes before and after it, so that names alike but for their quotes, or for the
// bytes after a comma or a NUL, are named in every order.
TEST_F(LinkTargets, ShortNamesWithoutStyleFollowTheRules) {
    std::mt19937 random(1227);
    const std::string odd("\",\0", 3);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        std::string name;
        for (size_t j = random() % 19; j > 0; --j)
            name += random() % 6 == 0 ? odd[random() % odd.size()] : "ab"[random() % 2];
        names.push_back(name);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < 300; ++i)
        arguments.push_back("," + std::string(random() % 4, '"') + names[random() % names.size()] +
                            std::string(random() % 4, '"'));
    checkTargets(arguments, random);
}

// Names that share their first and last bytes, or their bytes at both ends and
// differ in length, keep their own destinations however often they alternate; among
// them 300 that differ only in the middle, so that some share a place wherever the
// lookups put names.
TEST_F(Links, NamesAlikeAtBothEndsKeepTheirDestinations) {
    prime();
    std::vector<std::string> names = {"headword-1-tailword",
                                      "headword-2-tailword",
                                      "headword--tailword",
                                      "headwordtailword",
                                      "abcdabcd",
                                      "abcdabcdabcd",
                                      "abcdabcdabcdabcd",
                                      "abcd",
                                      "ab",
                                      "ba",
                                      "aba",
                                      "abba",
                                      "a",
                                      "",
                                      "part 12",
                                      "part 21",
                                      "part 120",
                                      "part 102",
                                      std::string(127, 'q'),
                                      std::string(126, 'q') + "r"};
    for (int i = 0; i < 300; ++i) names.push_back("headword" + std::to_string(i) + "tailword");
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            const size_t k = round % 2 ? names.size() - 1 - i : i;
            ASSERT_EQ(linkTo("," + names[k]), static_cast<int32_t>(k) + 1)
                << names[k] << " in round " << round;
        }
    }
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(url(static_cast<int32_t>(k) + 1), names[k]);
}

// Runs of one byte read alike at both ends whatever their length: each length is a
// destination of its own.
TEST_F(Links, RunsOfOneByteKeepTheirLengths) {
    prime();
    const std::string bytes = "az-";
    for (int round = 0; round < 3; ++round)
        for (size_t b = 0; b < bytes.size(); ++b)
            for (int32_t n = 0; n <= 40; ++n)
                ASSERT_EQ(linkTo("," + std::string(static_cast<size_t>(n), bytes[b])),
                          n == 0 ? 1 : static_cast<int32_t>(b) * 40 + n + 1)
                    << n << " times " << bytes[b] << " in round " << round;
}

// More destinations than the lookups' shortcut holds, each named by a destination
// and then by links in a shuffled order.
TEST_F(Links, ManyDestinationsAreFoundByEveryLink) {
    prime();
    const int32_t count = 5000;
    for (int32_t i = 1; i <= count; ++i) tag("JD", "d" + std::to_string(i));
    std::vector<int32_t> order;
    for (int32_t round = 0; round < 2; ++round)
        for (int32_t i = 1; i <= count; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    resetOutput();
    for (int32_t i : order) ASSERT_EQ(linkTo(",\"d" + std::to_string(i) + "\""), i);
    EXPECT_EQ(url(count), "d" + std::to_string(count));
    EXPECT_EQ(url(count + 1), std::nullopt);
}

// A host that refuses the memory of that shortcut, its first block (when a name is
// found again) or a bigger one (at the ninth destination), is not asked again at
// every link or destination, and every link still finds its destination.
TEST_F(Links, RefusedShortcutIsNotAskedForAgain) {
    for (const bool growth : {false, true}) {
        makeContext(0);
        prime();
        const int32_t before = growth ? 8 : 2;
        for (int32_t i = 1; i <= before; ++i) tag("JD", "d" + std::to_string(i));
        heap.resetCounters();
        if (growth) {
            EXPECT_EQ(linkTo(",d1"), 1);
            EXPECT_EQ(heap.allocationCalls(), 1u) << "the first block";
            heap.resetCounters();
            heap.failAllocation(3);  // definition, name, then the bigger block
            tag("JD", "d9");
        } else {
            heap.failAllocation(1);
            EXPECT_EQ(linkTo(",d1"), 1);
        }
        heap.failAllocation(0);
        EXPECT_EQ(heap.failedAllocations(), 1u) << "growth " << growth;
        heap.resetCounters();
        const int32_t count = before + (growth ? 1 : 0);
        for (int round = 0; round < 20; ++round)
            for (int32_t i = 1; i <= count; ++i) ASSERT_EQ(linkTo(",d" + std::to_string(i)), i);
        for (int32_t i = count + 1; i <= 40; ++i) {
            tag("JD", "d" + std::to_string(i));
            EXPECT_EQ(linkTo(",d" + std::to_string(i)), i);
        }
        // Each new destination's definition and name, the list's steps to 10, 20 and
        // 40 (10 was there with nine), the table's slots doubled at 17 and 33.
        EXPECT_EQ(heap.allocationCalls(), 2u * static_cast<uint64_t>(40 - count) + (growth ? 2u : 3u) + 2u)
            << "growth " << growth;
    }
}

TEST_F(Links, ClosingJumpLinkWithNoneOpenOpensOneThatTheParagraphEndCloses) {
    prime();
    bareTag("JL", true);
    EXPECT_TRUE(linkOpen(c, kJumpLink));
    EXPECT_TRUE(written().empty());
    bareTag("PB");
    EXPECT_EQ(written(), (Lines{"link end", "break", "para-end"}));
}

TEST_F(Links, JumpLinkWhoseDestinationCannotBeCreatedCarriesIdZero) {
    prime();
    heap.resetCounters();
    heap.failAllocation(1, true);
    tag("JL", ",Top");
    heap.failAllocation(0);
    EXPECT_EQ(written(), (Lines{"link start id=0 colour=rgb(0,0,153) cursor=yes"}));
    EXPECT_TRUE(linkOpen(c, kJumpLink));
}

TEST_F(Links, JumpLinkBeforeTheFirstFlushWithoutDestinationWritesNoStart) {
    heap.resetCounters();
    heap.failAllocation(1, true);
    tag("JL", ",Top");
    heap.failAllocation(0);
    flushOnce();
    EXPECT_EQ(written(), firstFlush());
}

TEST_F(Links, StyleReferenceModeCarriesNoColourAndNoCursor) {
    makeContext(0x10);
    prime();
    tag("JL", ",Top");
    EXPECT_EQ(written(), (Lines{"link start id=1 colour=rgb(0,0,0) cursor=0"}));
}

TEST_F(Links, LinkStartsDoNotNest) {
    prime();
    tag("JL", ",A");
    tag("JL", ",B");
    bareTag("JL", true);
    EXPECT_EQ(written(), (Lines{"link start id=1 colour=rgb(0,0,153) cursor=yes",
                                "link start id=2 colour=rgb(0,0,153) cursor=yes", "link end"}));
    EXPECT_FALSE(linkOpen(c));
}

// ---- OL, PW, QL, PL, EL, LT ---------------------------------------------------------------

TEST_F(Links, ObjectLinkEndsWithAnyObjectLinkTagButRestoresOnlyWhenClosing) {
    define("ST", "S,BD+");
    prime();
    tag("OL", "S,whatever");
    EXPECT_TRUE(linkOpen(c, kObjectLink));
    EXPECT_TRUE(sent().attrs & FFF_ATTR_BOLD);  // the link text's flush
    resetOutput();
    tag("OL", "T");  // an opening OL ends the link; the style stays
    EXPECT_FALSE(linkOpen(c));
    EXPECT_TRUE(styleOpen(c));
    tag("OL", "S");
    EXPECT_TRUE(linkOpen(c, kObjectLink));
    EXPECT_TRUE(written().empty()) << "object links write no records";
    bareTag("OL", true);
    EXPECT_FALSE(linkOpen(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_FALSE(sent().attrs & FFF_ATTR_BOLD);

    // Looked at right after the opening OL that ended the link: still bold.
    makeContext(0);
    define("ST", "S,BD+");
    prime();
    tag("OL", "S,whatever");
    sent();
    tag("OL", "T");
    EXPECT_TRUE(sent().attrs & FFF_ATTR_BOLD);
}

TEST_F(Links, PopupWithArgumentSkipsUntilLT) {
    prime();
    tag("PW", "Pop,x");
    EXPECT_TRUE(linkOpen(c, kPopupLink));
    EXPECT_TRUE(skippingPopup(c));
    bareTag("LT");
    EXPECT_FALSE(skippingPopup(c));
    EXPECT_TRUE(linkOpen(c, kPopupLink));
    bareTag("PW", true);
    EXPECT_FALSE(linkOpen(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_TRUE(written().empty());
}

TEST_F(Links, PopupWithoutArgumentSkipsNothing) {
    bareTag("PW");
    EXPECT_TRUE(linkOpen(c, kPopupLink));
    EXPECT_FALSE(skippingPopup(c));
    EXPECT_FALSE(styleOpen(c));
}

TEST_F(Links, QueryLinkEndsOnlyWithItsClosingForm) {
    define("ST", "S,UN+");
    prime();
    tag("QL", "S,query text");
    EXPECT_TRUE(linkOpen(c, kQueryLink));
    EXPECT_TRUE(sent().attrs & FFF_ATTR_UNDERLINE);
    resetOutput();
    tag("QL", "S");
    EXPECT_TRUE(linkOpen(c, kQueryLink));
    bareTag("QL", true);
    EXPECT_FALSE(linkOpen(c));
    EXPECT_FALSE(styleOpen(c));
    EXPECT_TRUE(written().empty());
}

TEST_F(Links, ProgramLinkToggles) {
    tag("PL", "prog.exe");
    EXPECT_TRUE(linkOpen(c, kProgramLink));
    EXPECT_FALSE(styleOpen(c));
    bareTag("PL", true);
    EXPECT_FALSE(linkOpen(c));
    bareTag("PL");
    EXPECT_TRUE(linkOpen(c, kProgramLink));
}

TEST_F(Links, EndLinkEndsOneLinkPerTagJumpLinksFirst) {
    prime();
    tag("QL", "S");
    tag("JL", ",Top");
    tag("PL", "x");
    resetOutput();
    bareTag("EL");
    EXPECT_EQ(written(), (Lines{"link end"}));
    EXPECT_FALSE(linkOpen(c, kJumpLink));
    EXPECT_TRUE(linkOpen(c, kProgramLink));
    EXPECT_TRUE(linkOpen(c, kQueryLink));
    bareTag("EL");
    EXPECT_FALSE(linkOpen(c, kProgramLink));
    EXPECT_TRUE(linkOpen(c, kQueryLink));
    bareTag("EL");
    EXPECT_FALSE(linkOpen(c));
    EXPECT_EQ(written(), (Lines{"link end"}));
    bareTag("EL");  // nothing open
}

TEST_F(Links, EndLinkOrderCoversEveryKind) {
    tag("OL", "a");
    tag("PW", "b");
    bareTag("EL");
    EXPECT_FALSE(linkOpen(c, kObjectLink));
    EXPECT_TRUE(linkOpen(c, kPopupLink));
    bareTag("EL");
    EXPECT_FALSE(linkOpen(c));
}

// ---- fffGetURL and fffHotspotHit ------------------------------------------------------------

TEST_F(Links, UrlLeavesTheBufferAloneForUnknownIds) {
    EXPECT_EQ(url(1), std::nullopt) << "no destination list yet";
    prime();
    tag("JD", "Top");
    for (int32_t id : {0, -1, 2, 5, 6, 1000, INT32_MIN, INT32_MAX}) EXPECT_EQ(url(id), std::nullopt) << id;
    EXPECT_EQ(url(1), "Top");
}

TEST_F(Links, UrlAlwaysAnswersZero) {
    char text[128];
    EXPECT_EQ(fffGetURL(c, 3, text, 0), 0);
    EXPECT_EQ(fffGetURL(c, 3, nullptr, 0), 0);
    EXPECT_EQ(fffGetURL(nullptr, 3, text, 0), 0);
}

TEST_F(Links, HotspotGoesBackToTheHostAsItCame) {
    for (int32_t value : {5, 0, -3, INT32_MAX}) {
        notify.clear();
        EXPECT_EQ(fffHotspotHit(c, value, 99), 0);
        ASSERT_EQ(notify.calls().size(), 1u);
        EXPECT_EQ(notify.calls()[0].code, FFF_NOTIFY_HOTSPOT);
        EXPECT_EQ(static_cast<int32_t>(notify.calls()[0].value), value);
    }
}

}  // namespace
}  // namespace fff::test
