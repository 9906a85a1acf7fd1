// The text-run searches: the 8-byte word search every processor runs and the 16-byte
// SSE2 search of x86, with an end or up to the window's stop byte. All must give the
// same run ends, and whole documents the same records, whichever a context takes; the
// processor's choice must be the one its cpuid reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fffhost/driver.h"
#include "scan/textrun.h"
#include "scan_internals.h"
#include "scan_support.h"

namespace fff::test {
namespace {

struct SearchKind {
    const char *name;
    const uint8_t *(*find)(const uint8_t *, const uint8_t *);
};

#if FFF_TEXT_SEARCH_SSE2
// The search that tests no end, as the window runs it: on a copy of the range followed
// by the window's stop byte and then by bytes that would stop a run.
const uint8_t *findTextEndBeforeStop(const uint8_t *p, const uint8_t *end) {
    std::vector<uint8_t> copy(p, end);
    copy.push_back(kWindowStop);
    copy.resize(copy.size() + kStopReach, '<');
    return p + (findTextEndStopped(copy.data()) - copy.data());
}
#endif

std::vector<SearchKind> searches() {
    std::vector<SearchKind> s = {{"words", &findTextEndWords}};
#if FFF_TEXT_SEARCH_SSE2
    if (chooseTextSearch() == kTextSearchSse2) {
        s.push_back({"sse2", &findTextEndSse2});
        s.push_back({"sse2 up to the window's stop", &findTextEndBeforeStop});
    }
#endif
    return s;
}

// Every byte value at every offset of a 40-byte block, from every start alignment
// and with every length up to the block's end: the wide steps, the word steps and
// the byte loop behind them all against the class table.
TEST(TextSearch, EachSearchEndsWhereTheByteTableSays) {
    for (const SearchKind &s : searches()) {
        SCOPED_TRACE(s.name);
        for (int b = 0; b < 256; ++b) {
            for (size_t at = 0; at < 40; ++at) {
                std::vector<uint8_t> buf(56, 'a');
                for (size_t start = 0; start < 16; ++start) {
                    buf[start + at] = static_cast<uint8_t>(b);
                    const uint8_t *p = buf.data() + start;
                    for (size_t len : {at, at + 1, size_t{40}}) {
                        const size_t want =
                            byteClass(static_cast<uint8_t>(b)) == kClassText || at >= len ? len : at;
                        ASSERT_EQ(static_cast<size_t>(s.find(p, p + len) - p), want)
                            << "byte " << b << " at " << at << " from " << start << " of " << len;
                    }
                    buf[start + at] = 'a';
                }
            }
        }
    }
}

// Backspaces are text: a run of them (one, or all up to the stop) before a line end
// or a "<" anywhere in 48 bytes, from every alignment, ends at the stop.
TEST(TextSearch, BackspacesBeforeTheStopArePassedOver) {
    for (const SearchKind &s : searches()) {
        SCOPED_TRACE(s.name);
        for (const uint8_t stop : {uint8_t{'<'}, uint8_t{'\n'}}) {
            for (size_t start = 0; start < 16; ++start) {
                for (size_t at = 0; at < 48; ++at) {
                    for (size_t j = 1; j < 48; ++j) {
                        for (const bool all : {false, true}) {
                            std::vector<uint8_t> buf(72, 'a');
                            uint8_t *p = buf.data() + start;
                            for (size_t k = all ? at : 0; k < j; ++k) p[k] = 0x08;
                            if (!all && at < j) p[at] = 0x08;
                            p[j] = stop;
                            ASSERT_EQ(static_cast<size_t>(s.find(p, p + 48) - p), j)
                                << "backspace at " << at << (all ? " and after" : "") << ", stop at " << j
                                << " from " << start;
                        }
                    }
                }
            }
        }
    }
}

// The tag-end searches that test no end, as the quick steps run them: on a copy of
// the range followed by the window's two stop bytes and bytes that hold no ">"; a
// ">" found past the range's end is none.
template <const uint8_t *(*kFind)(const uint8_t *)>
const uint8_t *findTagEndBeforeStops(const uint8_t *p, const uint8_t *end) {
    std::vector<uint8_t> copy(p, end);
    copy.push_back(kWindowStop);
    copy.push_back(kWindowTagStop);
    copy.resize(copy.size() + kStopReach, '<');
    const uint8_t *gt = kFind(copy.data());
    return gt - copy.data() < end - p ? p + (gt - copy.data()) : nullptr;
}

// The search for a tag's ">": the first one at or after the start, or null when the
// range has none, for every position and range length and with ">" bytes after the
// first.
TEST(TextSearch, TagEndIsTheFirstGreaterThanInTheRange) {
    using Find = const uint8_t *(*)(const uint8_t *, const uint8_t *);
    std::vector<std::pair<const char *, Find>> kinds = {{"memchr", [](const uint8_t *p, const uint8_t *end) {
                                                             return findTagEnd(p, end, kTextSearchWords);
                                                         }}};
#if FFF_TEXT_SEARCH_SSE2
    if (chooseTextSearch() == kTextSearchSse2)
        kinds.push_back({"sse2", [](const uint8_t *p, const uint8_t *end) {
                             return findTagEnd(p, end, kTextSearchSse2);
                         }});
#endif
    kinds.push_back({"words up to the window's stops", &findTagEndBeforeStops<&findTagEndStoppedWords>});
#if FFF_TEXT_SEARCH_SSE2
    if (chooseTextSearch() == kTextSearchSse2)
        kinds.push_back({"sse2 up to the window's stops", &findTagEndBeforeStops<&findTagEndStoppedWide>});
#endif
    for (const auto &[kindName, find] : kinds) {
        SCOPED_TRACE(kindName);
        for (size_t start = 0; start < 16; ++start) {
            for (size_t at = 0; at < 50; ++at) {
                std::vector<uint8_t> buf(80, '<');
                uint8_t *p = buf.data() + start;
                p[at] = '>';
                p[at + 3] = '>';
                for (size_t len = 0; len <= 50; ++len) {
                    const uint8_t *want = at < len ? p + at : nullptr;
                    ASSERT_EQ(find(p, p + len), want) << "at " << at << " of " << len << " from " << start;
                }
            }
        }
    }
}

#if FFF_TEXT_SEARCH_SSE2
TEST(TextSearch, TheWideSearchIsChosenExactlyWhereThisProcessorHasSse2) {
#  if defined(__SSE2__)
    EXPECT_EQ(chooseTextSearch(), kTextSearchSse2) << "SSE2 is part of this build's instruction set";
#  else
    __builtin_cpu_init();
    const bool sse2 = __builtin_cpu_supports("sse2") != 0;
    EXPECT_EQ(chooseTextSearch(), sse2 ? kTextSearchSse2 : kTextSearchWords);
#  endif
}
#endif

// ---- whole documents with the word search switched on --------------------------

// fffAllocateContext of the linked module, then the switch the tests set: the
// context runs the word search whatever the processor has.
FffContext *FFF_CALL allocateWithWordSearch(uintptr_t hostUser, FffNotifyFn notify, int32_t *createdOut,
                                            HostServices *host, uint32_t flags) {
    FffContext *c = api().fffAllocateContext(hostUser, notify, createdOut, host, flags);
    if (c) useWordSearch(c);
    return c;
}

const ReaderInterface &wordSearchApi() {
    static const ReaderInterface table = [] {
        ReaderInterface t = api();
        t.fffAllocateContext = &allocateWithWordSearch;
        return t;
    }();
    return table;
}

// Documents whose text runs end at every kind of byte and at every offset of the
// 8- and 16-byte steps, across window ends: text of all byte values, tags, doubled
// brackets, line ends, a header, a comment and hidden text.
std::vector<std::string> documents() {
    std::vector<std::string> docs;
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    docs.push_back(all + all);
    static const char *const pieces[] = {"<BD+>",
                                         "<<",
                                         "\r\n",
                                         "\t",
                                         "\x01",
                                         "\x08",
                                         "\x7f\x80\xff",
                                         "<PT:14>",
                                         "</BD>",
                                         "<HE>Top</HE>",
                                         "<CM>x</CM>",
                                         "<HD+>y<HD>",
                                         "<FT:\"Arial\",SN>",
                                         "<",
                                         ">",
                                         "\x0b\x0c\x0e\x0d"};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    for (int d = 0; d < 24; ++d) {
        std::string doc;
        const size_t size = 200 + static_cast<size_t>(d) * 700;
        while (doc.size() < size) {
            const uint32_t run = next() % 40;
            for (uint32_t i = 0; i < run; ++i) doc += static_cast<char>('a' + next() % 26);
            if (next() % 4 == 0) doc += static_cast<char>(next() % 256);
            doc += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        }
        docs.push_back(doc);
    }
    return docs;
}

// Where two record streams first differ, for a message that stays short.
std::string firstDifference(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    return "the bytes differ from offset " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size());
}

TEST(TextSearch, BothSearchesGiveTheSameBytesForWholeDocuments) {
    size_t n = 0;
    for (const std::string &doc : documents()) {
        SCOPED_TRACE("document " + std::to_string(n++));
        for (uint32_t chunk : {0u, 7u}) {
            fffhost::RunOptions o;
            o.chunk = chunk;
            const fffhost::RunResult wide = run(doc, o);
            const fffhost::RunResult words = fffhost::runDocument(wordSearchApi(), doc, o);
            ASSERT_TRUE(words.clean()) << words.report();
            ASSERT_TRUE(wide.finished && words.finished);
            EXPECT_EQ(firstDifference(words.bytes, wide.bytes), "");
            ASSERT_EQ(words.parts.size(), wide.parts.size());
            for (size_t i = 0; i < wide.parts.size(); ++i)
                EXPECT_EQ(firstDifference(words.parts[i].bytes, wide.parts[i].bytes), "") << "part " << i;
            EXPECT_EQ(words.fills.size(), wide.fills.size());
        }
    }
}

}  // namespace
}  // namespace fff::test
