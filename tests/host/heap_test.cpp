// The kit's heap: it must find itself from the slot address, count, fail on demand
// and catch every misuse the reader could commit.
#include <gtest/gtest.h>

#include <cstring>

#include "fffhost/heap.h"

namespace fffhost::test {
namespace {

// Exercises Heap through the HostServices table it hands out, so every allocation call arrives
// with the address of the table's heap slot and not with a Heap object. Calls wraps the three
// memory operations in that form, and the tests compare what the calls return with the counters,
// leaked sizes and violation texts read from the Heap itself. The later tests go through openFile
// on the same table, where a stream is opened, read, closed and destroyed in that order and a read
// out of turn shows up in report().
struct Calls {
    HostServices *t;
    void *alloc(uint32_t n) { return t->allocate(&t->heap, n); }
    void release(void *p) { t->release(&t->heap, p); }
    void *realloc(void *p, uint32_t n) { return t->reallocate(&t->heap, p, n); }
};

TEST(Heap, TwoHeapsKeepTheirOwnAccounts) {
    Heap a, b;
    Calls ca{a.services()}, cb{b.services()};
    void *p = ca.alloc(10);
    void *q = cb.alloc(20);
    void *r = cb.alloc(30);
    ASSERT_TRUE(p && q && r);
    EXPECT_EQ(a.liveBlocks(), 1u);
    EXPECT_EQ(b.liveBlocks(), 2u);
    EXPECT_EQ(a.liveBytes(), 10u);
    EXPECT_EQ(b.liveBytes(), 50u);
    // A block of another heap is unknown here.
    ca.release(q);
    // The refused release costs a one violation and leaves the block live in b, which is why q can
    // still be released through cb below.
    EXPECT_EQ(a.violations().size(), 1u);
    EXPECT_EQ(b.liveBlocks(), 2u);
    ca.release(p);
    cb.release(q);
    cb.release(r);
    EXPECT_EQ(a.liveBlocks(), 0u);
    EXPECT_EQ(b.liveBlocks(), 0u);
    EXPECT_TRUE(b.violations().empty());
    // The peak outlives the releases: 20 + 30 = 50 bytes were live together, although none are
    // now.
    EXPECT_EQ(b.peakBytes(), 50u);
}

TEST(Heap, LeakedSizesInAllocationOrder) {
    Heap h;
    Calls c{h.services()};
    void *a = c.alloc(100);
    void *b = c.alloc(7);
    void *d = c.alloc(0);
    c.release(a);
    EXPECT_EQ(h.liveBlocks(), 2u);
    // A zero-byte allocation is a live block too, listed with size 0, and it has to be released
    // like the others.
    EXPECT_EQ(h.leakedSizes(), (std::vector<uint32_t>{7, 0}));
    c.release(b);
    c.release(d);
    EXPECT_TRUE(h.leakedSizes().empty());
}

TEST(Heap, ReleaseMisuseIsRecorded) {
    Heap h;
    Calls c{h.services()};
    void *p = c.alloc(8);
    c.release(p);
    c.release(p);        // double release
    c.release(nullptr);  // never allowed
    int local = 0;
    c.release(&local);  // never allocated
    ASSERT_EQ(h.violations().size(), 3u);
    EXPECT_NE(h.violations()[0].find("unknown block"), std::string::npos);
    EXPECT_NE(h.violations()[1].find("null"), std::string::npos);
    EXPECT_NE(h.report().find("heap: release of null"), std::string::npos);
    // Refused releases are counted as well: one good call and three misuses make 4.
    EXPECT_EQ(h.releaseCalls(), 4u);
}

TEST(Heap, ReallocateMovesKeepsContentAndAccounts) {
    Heap h;
    Calls c{h.services()};
    auto *p = static_cast<char *>(c.realloc(nullptr, 4));  // null block allocates
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcd", 4);
    auto *q = static_cast<char *>(c.realloc(p, 8));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p) << "the kit always moves, so a stale pointer shows";
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    EXPECT_EQ(h.liveBlocks(), 1u);
    // Only the new block counts: the old 4 bytes left the account when the 8 came in, so this is 8
    // and not 12.
    EXPECT_EQ(h.liveBytes(), 8u);
    auto *s = static_cast<char *>(c.realloc(q, 2));
    // Shrinking keeps as much as fits, so only the first 2 of the 4 known bytes can be compared.
    EXPECT_EQ(std::memcmp(s, "ab", 2), 0);
    EXPECT_EQ(h.leakedSizes(), (std::vector<uint32_t>{2}));
    int local = 0;
    // An unknown block gives null and one violation, and the live block s is not disturbed.
    EXPECT_EQ(c.realloc(&local, 4), nullptr);
    EXPECT_EQ(h.violations().size(), 1u);
    c.release(s);
    EXPECT_EQ(h.liveBlocks(), 0u);
}

TEST(Heap, FailsTheNthAllocationCountingReallocations) {
    // Each of the four calls below takes its turn as the one that fails, with a new Heap so that
    // counting starts at 1.
    for (uint64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Heap h;
        h.failAllocation(n);
        Calls c{h.services()};
        void *a = c.alloc(1);
        void *b = c.realloc(nullptr, 2);
        void *d = c.alloc(3);
        void *e = c.realloc(d, 30);  // with d null (n == 3) this allocates afresh
        void *got[4] = {a, b, d, e};
        for (uint64_t i = 1; i <= 4; ++i) EXPECT_EQ(got[i - 1] == nullptr, i == n) << "call " << i;
        EXPECT_EQ(h.allocationCalls(), 4u);
        EXPECT_EQ(h.failedAllocations(), 1u);
        // A failed reallocate leaves the old block live; a good one replaced it.
        EXPECT_EQ(h.liveBlocks(), n <= 2 ? 2u : 3u);
        // d is released only if e is null, because a reallocate that worked has already given d up
        // and a second release would be a violation. With n == 4, e is null and d is still live.
        for (void *p : {a, b, e ? e : d})
            if (p) c.release(p);
        EXPECT_EQ(h.liveBlocks(), 0u);
        EXPECT_TRUE(h.violations().empty()) << h.report();
    }
}

TEST(Heap, FailsEveryAllocationFromN) {
    Heap h;
    // With true, the third allocation and all after it fail, until failAllocation is called again.
    h.failAllocation(3, true);
    Calls c{h.services()};
    void *a = c.alloc(1), *b = c.alloc(1);
    EXPECT_TRUE(a && b);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.alloc(1), nullptr);
    EXPECT_EQ(c.realloc(a, 10), nullptr);
    // Five failed allocations and one failed reallocation make 6.
    EXPECT_EQ(h.failedAllocations(), 6u);
    // Zero switches the failing off.
    h.failAllocation(0);
    void *d = c.alloc(1);
    EXPECT_NE(d, nullptr);
    // a is still owned here, since the reallocation that failed left it live.
    c.release(a);
    c.release(b);
    c.release(d);
    EXPECT_EQ(h.liveBlocks(), 0u);
}

TEST(Heap, OpenFileFromTheTableRecordsPathsAndModes) {
    Heap h;
    h.addFile("defs/a.def", "<PA:\"x\">");
    h.setOpenedKind(3);
    h.setOpenedChunk(2);
    HostServices *t = h.services();
    HostStream *s = t->openFile(t, "defs/a.def", "rb");
    ASSERT_NE(s, nullptr);
    // A failed open is recorded like a good one, so both lists below have two entries.
    EXPECT_EQ(t->openFile(t, "missing.def", "rb"), nullptr);
    EXPECT_EQ(h.openedPaths(), (std::vector<std::string>{"defs/a.def", "missing.def"}));
    EXPECT_EQ(h.openModes(), (std::vector<std::string>{"rb", "rb"}));
    EXPECT_EQ(h.failedOpens(), 1u);
    EXPECT_EQ(s->kind, 3);
    EXPECT_STREQ(s->name, "defs/a.def");
    ASSERT_NE(s->open(s), 0);
    char buf[16] = {};
    EXPECT_EQ(s->read(s, buf, 16), 2) << "chunk size applies to opened streams";
    EXPECT_EQ(h.streamsNotDestroyed(), 1u);
    s->close(s);
    s->destroy(s);
    EXPECT_EQ(h.streamsNotDestroyed(), 0u);
    // The read after destroy is deliberate: the stream has to remain readable as an object so that
    // it can answer 0 and the misuse can be reported.
    EXPECT_EQ(s->read(s, buf, 16), 0);
    EXPECT_NE(h.report().find("read after destroy"), std::string::npos) << h.report();
}

TEST(Heap, OpenedStreamMustBeOpenedFirst) {
    Heap h;
    h.addFile("a", "abc");
    HostServices *t = h.services();
    HostStream *s = t->openFile(t, "a", "rb");
    ASSERT_NE(s, nullptr);
    char buf[4];
    s->read(s, buf, 4);
    EXPECT_NE(h.report().find("read before open"), std::string::npos) << h.report();
}

TEST(Heap, FileSystemOnlyWhenAllowed) {
    // The test program itself is a file that surely exists.
    const std::string self = ::testing::internal::GetArgvs()[0];
    const char *path = self.c_str();
    Heap h;
    HostServices *t = h.services();
    // The file exists but is not in the heap's own table, so it stays hidden until file system
    // access is allowed.
    EXPECT_EQ(t->openFile(t, path, "rb"), nullptr);
    h.setFileSystemAccess(true);
    HostStream *s = t->openFile(t, path, "rb");
    ASSERT_NE(s, nullptr);
    s->open(s);
    char buf[2];
    EXPECT_EQ(s->read(s, buf, 2), 2);
    s->close(s);
    s->destroy(s);
    EXPECT_TRUE(h.report().empty()) << h.report();
}

}  // namespace
}  // namespace fffhost::test
