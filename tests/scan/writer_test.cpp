// The record writer: the bytes of each record, and the waiting area that takes
// records a buffer cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffreader/fffreader.h"
#include "reader/context.h"
#include "api/lifecycle.h"
#include "links/links.h"
#include "module/module.h"
#include "out/writer.h"
#include "out_internals.h"

namespace fff::test {
namespace {

using Bytes = std::vector<uint8_t>;

class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        c = createContext(0, nullptr, heap.services(), FFF_FLAG_STYLE_REFS);
        ASSERT_NE(c, nullptr);
        aim(sizeof buf);
    }
    void TearDown() override {
        endOutput(c);
        destroyContext(c);
    }
    void aim(size_t size) {
        std::memset(buf, 0xEE, sizeof buf);
        beginOutput(c, buf, static_cast<uint32_t>(size));
    }
    Bytes written() const { return Bytes(buf, buf + bytesWritten(c)); }

    fffhost::Heap heap;
    FffContext *c = nullptr;
    uint8_t buf[512];
};

// A run of every length up to 100 from every source alignment arrives whole, and not a
// byte before or after it is written.
TEST(CopyRun, CopiesExactlyTheRun) {
    std::vector<uint8_t> src(120);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t from = 0; from < 16; ++from) {
        for (uint32_t n = 0; n <= 100; ++n) {
            std::vector<uint8_t> dst(n + 32, 0xEE);
            copyRun(dst.data() + 16, src.data() + from, n);
            for (size_t i = 0; i < dst.size(); ++i) {
                const bool inside = i >= 16 && i < 16 + n;
                ASSERT_EQ(dst[i], inside ? src[from + i - 16] : 0xEE) << "byte " << i << " of a run of " << n;
            }
        }
    }
}

// The padded text record of every length up to 150 from every source alignment: the
// head and the run exactly as the exact copy writes them, the cursor right after the
// run, and nothing written past the head and the larger of the run and the padding.
TEST_F(Writer, PaddedTextRecordIsTheExactRecord) {
    std::vector<uint8_t> src(200);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t from = 0; from < 16; ++from) {
        for (uint32_t n = 1; n <= 150; ++n) {
            SCOPED_TRACE(testing::Message() << "run of " << n << " from " << from);
            uint8_t want[200];
            putTextRecord(want, src.data() + from, n);
            aim(sizeof buf);
            placeTextPadded(c, src.data() + from, n);
            ASSERT_EQ(bytesWritten(c), rec::kTextHead + n);
            ASSERT_EQ(std::memcmp(buf, want, rec::kTextHead + n), 0);
            const size_t reach = rec::kTextHead + (n > kPaddedRun ? n : kPaddedRun);
            for (size_t i = reach; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
            endOutput(c);
        }
    }
}

struct ByteCase {
    const char *what;
    std::function<void(FffContext *)> emit;
    Bytes want;
};

TEST_F(Writer, RecordBytes) {
    const std::vector<ByteCase> cases = {
        {"text abc",
         [](FffContext *x) { writeText(x, reinterpret_cast<const uint8_t *>("abc"), 3); },
         {0x00, 0x0C, 0, 0, 0, 0x03, 0, 0, 0, 0x61, 0x62, 0x63}},
        {"break", [](FffContext *x) { writeBreak(x); }, {0x0E, 0x05, 0, 0, 0}},
        {"paragraph end",
         [](FffContext *x) {
             writeBreak(x);
             writeParaEnd(x);
         },
         {0x0E, 0x05, 0, 0, 0, 0x0D, 0x05, 0, 0, 0}},
        {"tab", [](FffContext *x) { writeTab(x); }, {0x03, 0x06, 0, 0, 0, 0}},
        {"bold on", [](FffContext *x) { writeCharAttr(x, 0x8001); }, {0x04, 0x09, 0, 0, 0, 0x01, 0x80, 0, 0}},
        {"bold off", [](FffContext *x) { writeCharAttr(x, 0x01); }, {0x04, 0x09, 0, 0, 0, 0x01, 0, 0, 0}},
        {"header",
         [](FffContext *x) { writeHeaderFooterAnnouncement(x, 0); },
         {0x0A, 0x0B, 0, 0, 0, 0x00, 0x02, 0, 0, 0, 0}},
        {"footer",
         [](FffContext *x) { writeHeaderFooterAnnouncement(x, 1); },
         {0x0A, 0x0B, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0}},
        {"no tab stops",
         [](FffContext *x) {
             ParaFormat p{};
             writeTabStops(x, p);
         },
         {0x02, 0x09, 0, 0, 0, 0, 0, 0, 0}},
        // Style-reference mode (this context's) gives links no colour and no cursor.
        {"link start 3",
         [](FffContext *x) { writeLinkStart(x, 3); },
         {0x11, 0x16, 0, 0, 0, 0x01, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}},
        {"link start 3 in display mode",
         [](FffContext *x) {
             startLinks(x, true);
             writeLinkStart(x, 3);
         },
         [] {
             const auto cursor = static_cast<uint32_t>(loadHotspotCursor());
             return Bytes{0x11,
                          0x16,
                          0,
                          0,
                          0,
                          0x01,
                          3,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0x99,
                          0,
                          static_cast<uint8_t>(cursor),
                          static_cast<uint8_t>(cursor >> 8),
                          static_cast<uint8_t>(cursor >> 16),
                          static_cast<uint8_t>(cursor >> 24),
                          3,
                          0,
                          0,
                          0};
         }()},
        {"link end", [](FffContext *x) { writeLinkEnd(x); }, {0x11, 0x06, 0, 0, 0, 0x00}},
        {"borders back",
         [](FffContext *x) { writeBorders(x, -1); },
         {0x18, 0x0A, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"shading back", [](FffContext *x) { writeShading(x, 0); }, {0x17, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"style ref", [](FffContext *x) { writeStyleRef(x, 2, 9); }, {0x1C, 0x0A, 0, 0, 0, 2, 9, 0, 0, 0}},
        {"colour",
         [](FffContext *x) { writeColour(x, 1, 0xFFFFFF); },
         {0x13, 0x0A, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0}},
        {"line spacing", [](FffContext *x) { writeLineSpacing(x, 2); }, {0x12, 0x06, 0, 0, 0, 2}},
    };
    for (const ByteCase &k : cases) {
        SCOPED_TRACE(k.what);
        aim(sizeof buf);
        k.emit(c);
        EXPECT_EQ(written(), k.want);
    }
}

TEST_F(Writer, PageNumberTakesTwentySevenBytes) {
    writePageNumber(c);
    writeTab(c);
    Bytes got = written();
    ASSERT_EQ(got.size(), 27u + 6u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), (Bytes{0x0A, 0x07, 0, 0, 0, 0x03, 0x00}));
    for (size_t i = 7; i < 27; ++i) EXPECT_EQ(got[i], 0x0B);
    EXPECT_EQ(got[27], FFF_REC_TAB);  // the next record starts at the 28th byte
}

TEST_F(Writer, ObjectRecord) {
    writeObject(c, "C:\\a.bmp", 8, 2880, 2160);
    Bytes got = written();
    ASSERT_EQ(got.size(), 91u);
    EXPECT_EQ(got[1], 91);
    EXPECT_EQ(std::string(got.begin() + 5, got.begin() + 13), "C:\\a.bmp");
    EXPECT_EQ(got[13], 0);
    EXPECT_EQ(got[78 + 8], 255);
}

TEST_F(Writer, SummaryModeDropsEveryRecord) {
    // Summary mode as fffGetSummaryInfo sets it (with no document to scan here).
    SummaryInfo info;
    fffGetSummaryInfo(c, &info, 0);
    writeBreak(c);
    writeTab(c);
    writeText(c, reinterpret_cast<const uint8_t *>("x"), 1);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(waitingBytes(c), 0u);
}

TEST_F(Writer, RecordsThatDoNotFitWaitInOrderForTheNextBuffer) {
    aim(12);
    writeTab(c);    // fits: 6 of 12
    writeBreak(c);  // fits: 11 of 12
    writeTab(c);    // does not fit: waits
    writeBreak(c);  // would fit, but follows the waiting record
    EXPECT_EQ(written().size(), 11u);
    EXPECT_EQ(buf[11], 0xEE);
    EXPECT_EQ(waitingBytes(c), 11u);
    aim(8);  // the next fill's buffer: only the first waiting record fits
    EXPECT_EQ(deliverWaiting(c), 6u);
    EXPECT_EQ(written(), (Bytes{0x03, 0x06, 0, 0, 0, 0}));
    aim(8);
    EXPECT_EQ(deliverWaiting(c), 5u);
    EXPECT_EQ(waitingBytes(c), 0u);
    // The next record goes straight to the buffer again.
    aim(sizeof buf);
    writeTab(c);
    EXPECT_EQ(written(), (Bytes{0x03, 0x06, 0, 0, 0, 0}));
}

// One step that writes more than the context's waiting bytes: the area grows through
// the host and hands every record out, in order, over the next fills; the grown
// block goes back once emptied. Only a host refusing the memory loses a record,
// and that is reported.
TEST_F(Writer, RecordsBeyondTheWaitingBytesGrowTheAreaThroughTheHost) {
    const uint32_t breaks = 3 * kWaitingSize / 5;
    aim(0);
    for (uint32_t i = 0; i < breaks; ++i) writeTab(c);
    EXPECT_FALSE(outputLost(c));
    EXPECT_EQ(waitingBytes(c), breaks * 6);
    EXPECT_TRUE(waitingAreaGrown(c));
    uint32_t delivered = 0;
    for (int fill = 0; fill < 100 && waitingBytes(c); ++fill) {
        aim(sizeof buf);
        delivered += deliverWaiting(c);
        const Bytes got = written();
        ASSERT_EQ(got.size() % 6, 0u);
        for (size_t i = 0; i < got.size(); i += 6) ASSERT_EQ(got[i], 0x03) << i;
    }
    EXPECT_EQ(delivered, breaks * 6);
    EXPECT_FALSE(waitingAreaGrown(c));

    aim(0);
    heap.failAllocation(1, true);
    for (uint32_t i = 0; i < breaks; ++i) writeTab(c);
    heap.failAllocation(0);
    EXPECT_TRUE(outputLost(c));
    EXPECT_TRUE(written().empty());
}

}  // namespace
}  // namespace fff::test
