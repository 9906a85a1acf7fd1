// The interface table, the context's creation, initialisation and teardown, and
// what the operations answer for a null context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "reader/context.h"
#include "reader/lifecycle.h"
#include "tags/dispatch.h"

namespace fff::test {
namespace {

TEST(Interface, TableHoldsTheTenOperationsAndANullSlot) {
    ReaderInterface table;
    std::memset(&table, 0xCD, sizeof table);
    folioGetReaderInterface(&table);
    EXPECT_EQ(table.fffAllocateContext, &fffAllocateContext);
    EXPECT_EQ(table.fffFreeContext, &fffFreeContext);
    EXPECT_EQ(table.fffInitDoc, &fffInitDoc);
    EXPECT_EQ(table.fffFillBuffer, &fffFillBuffer);
    EXPECT_EQ(table.fffHotspotHit, &fffHotspotHit);
    EXPECT_EQ(table.fffGetSummaryInfo, &fffGetSummaryInfo);
    EXPECT_EQ(table.fffOpenStream, &fffOpenStream);
    EXPECT_EQ(table.fffCloseStream, &fffCloseStream);
    EXPECT_EQ(table.fffGetURL, &fffGetURL);
    EXPECT_EQ(table.fffCharSet, &fffCharSet);
    EXPECT_EQ(table.reserved, nullptr);
}

TEST(Interface, NullContext) {
    EXPECT_EQ(fffFreeContext(nullptr), FFF_FAILED);
    EXPECT_EQ(fffInitDoc(nullptr, nullptr, 0, nullptr), FFF_FAILED);
    int32_t w = -1, p = -1;
    uint8_t buf[16];
    EXPECT_EQ(fffFillBuffer(nullptr, buf, &w, &p, sizeof buf), FFF_FAILED);
    EXPECT_EQ(fffOpenStream(nullptr, 0, 0), FFF_FAILED);
    EXPECT_EQ(fffCloseStream(nullptr, 0), FFF_FAILED);
    EXPECT_EQ(fffGetSummaryInfo(nullptr, nullptr, 0), FFF_OK);
    EXPECT_EQ(fffGetURL(nullptr, 1, nullptr, 0), FFF_OK);
    EXPECT_EQ(fffHotspotHit(nullptr, 1, 0), FFF_OK);
}

struct ModeCase {
    uint32_t flags;
    bool styleRefs;
};

TEST(Context, FlagsSelectTheMode) {
    const ModeCase cases[] = {{0x00, false}, {0x01, true},  {0x10, true},        {0x11, true},
                              {0x02, false}, {0x20, false}, {0xFFFFFFEE, false}, {0x81, true}};
    for (const ModeCase &m : cases) {
        SCOPED_TRACE(m.flags);
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        int32_t created = 0;
        FffContext *c = fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), m.flags);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(c->styleRefs, m.styleRefs ? 1 : 0);
        EXPECT_EQ(c->links.linkColour, m.styleRefs ? 0 : 0x990000);
        EXPECT_EQ(c->links.hotspotCursor != 0, !m.styleRefs);
        EXPECT_EQ(notify.callsWith(FFF_NOTIFY_DISPLAY_MODE).size(), m.styleRefs ? 0u : 1u);
        EXPECT_EQ(heap.allocationCalls(), 1u);
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u);
    }
}

TEST(Context, FailedAllocationLeavesCreatedOutAlone) {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    heap.failAllocation(1);
    int32_t created = 42;
    EXPECT_EQ(fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0), nullptr);
    EXPECT_EQ(created, 42);
    EXPECT_TRUE(notify.calls().empty());
}

// Every allocation of creation and initialisation failing in turn.
TEST(Context, EveryAllocationOfCreateAndInitFailingInTurn) {
    for (uint64_t n = 1; n <= 82; ++n) {
        SCOPED_TRACE(n);
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        fffhost::MemoryStream doc("text");
        heap.failAllocation(n);
        int32_t created = 0;
        FffContext *c = fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0);
        if (n == 1) {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        const int32_t rc = fffInitDoc(c, nullptr, 0, doc.host());
        EXPECT_EQ(rc, n <= 81 ? FFF_FAILED : FFF_OK);
        if (n == 11) {
            // Nine nodes made before the tenth node's allocation failed.
            int nodes = 0;
            for (TagNode *head : c->tags.tagBuckets)
                for (TagNode *t = head; t; t = t->next) ++nodes;
            EXPECT_EQ(nodes, 9);
        }
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u) << heap.report();
        EXPECT_TRUE(heap.violations().empty());
    }
}

struct PathCase {
    const char *path;
    const char *dir;
    const char *base;
};

TEST(Context, DocumentPathSplit) {
    const PathCase cases[] = {
        {"C:\\docs\\a.fff", "C:\\docs\\", "a.fff"},
        {"a.fff", "", "a.fff"},
        {"/a", "/", "a"},
        {"dir/", "dir/", ""},
        {"x/y\\z.fff", "x/y\\", "z.fff"},
        {"", "", ""},
    };
    for (const PathCase &p : cases) {
        SCOPED_TRACE(p.path);
        fffhost::Heap heap;
        FffContext *c = createContext(0, nullptr, heap.services(), 0x10);
        ASSERT_NE(c, nullptr);
        splitDocumentPath(c, p.path);
        EXPECT_STREQ(c->docDir, p.dir);
        EXPECT_STREQ(c->docBaseName, p.base);
        destroyContext(c);
    }
}

TEST(Context, OverlongPathsAreCutNotOverrun) {
    fffhost::Heap heap;
    FffContext *c = createContext(0, nullptr, heap.services(), 0x10);
    std::string path = std::string(400, 'd') + "/" + std::string(400, 'b');
    splitDocumentPath(c, path.c_str());
    EXPECT_EQ(std::strlen(c->docDir), sizeof c->docDir - 1);
    EXPECT_EQ(std::strlen(c->docBaseName), sizeof c->docBaseName - 1);
    destroyContext(c);
}

TEST(Context, StreamNameWinsOverTheFileRecord) {
    struct Case {
        const char *streamName;
        const char *recordPath;
        bool minusOne;
        const char *dir;
    };
    const Case cases[] = {
        {"s/doc.fff", "r/doc.fff", false, "s/"},
        {nullptr, "r/doc.fff", false, "r/"},
        {nullptr, nullptr, true, ""},
        {nullptr, nullptr, false, ""},
    };
    for (const Case &k : cases) {
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        fffhost::StreamOptions so;
        if (k.streamName) {
            so.name = k.streamName;
            so.hasName = true;
        }
        fffhost::MemoryStream doc("x", so);
        const char *field =
            k.minusOne ? reinterpret_cast<const char *>(static_cast<intptr_t>(-1)) : k.recordPath;
        const void *record = (k.recordPath || k.minusOne) ? static_cast<const void *>(&field) : nullptr;
        FffContext *c = fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
        ASSERT_EQ(fffInitDoc(c, record, 0, doc.host()), FFF_OK);
        EXPECT_STREQ(c->docDir, k.dir);
        EXPECT_EQ(fffCharSet(c, 0), 7);
        fffFreeContext(c);
    }
}

TEST(Context, InitialisationDefaults) {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    notify.setFixedFontAnswer(5);
    fffhost::MemoryStream doc(std::string(5000, 'a'));
    FffContext *c = fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
    ASSERT_EQ(fffInitDoc(c, nullptr, 0, doc.host()), FFF_OK);
    EXPECT_EQ(c->scan.docSize, 5000u);
    EXPECT_EQ(c->format.defaultChar.font, 4);
    EXPECT_EQ(c->text.styles.paraStyleId, -1);
    EXPECT_EQ(c->text.styles.charStyleId, -1);
    EXPECT_EQ(c->text.styles.sentCharStyleId, -1);
    EXPECT_EQ(c->text.format.formatDirty, 1);
    EXPECT_EQ(c->text.format.page.headerState, -1);
    EXPECT_EQ(heap.allocationCalls(), 81u);
    auto fonts = notify.callsWith(FFF_NOTIFY_FONT);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].face, "Roman");
    EXPECT_EQ(fonts[0].family, 0x10);
    EXPECT_TRUE(fonts[0].fontOtherBytesZero);
    fffFreeContext(c);
    EXPECT_EQ(heap.liveBlocks(), 0u);
}

}  // namespace
}  // namespace fff::test
