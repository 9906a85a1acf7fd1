// The fill loop: progress, how fills end, buffers of every size, the waiting area of
// records that outgrow the buffer, and what a fill allocates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "scan/scanner.h"
#include "scan/window.h"
#include "scan_support.h"

namespace fff::test {
namespace {

using fffhost::RunOptions;

TEST(Progress, ExactFloorOnBothBranches) {
    struct Case {
        uint32_t pos, size;
        int32_t want;
    };
    const Case cases[] = {
        {1, 3, 33},
        {21474836, 42949672, 50},  // first size of the double branch
        {42949670, 42949671, 99},  // last size of the integer branch
        {0, 0, 100},
        {5, 5, 100},
        {6, 5, 100},
        {4294967294u, 4294967295u, 99},  // would wrap in 32 bits
        {0, 4294967295u, 0},
        {2147483648u, 4294967295u, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + "/" + std::to_string(c.size));
        EXPECT_EQ(progressPercent(c.pos, c.size), c.want);
    }
}

// A context on a memory stream, filled by hand.
class Fill : public ::testing::Test {
protected:
    void open(std::string doc, uint32_t size = 0, fffhost::StreamOptions so = {}) {
        stream = std::make_unique<fffhost::MemoryStream>(std::move(doc), so);
        int32_t created = 0;
        ctx = api().fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(api().fffInitDoc(ctx, nullptr, size, stream->host()), FFF_OK);
    }
    void TearDown() override {
        if (ctx) {
            EXPECT_EQ(api().fffFreeContext(ctx), FFF_OK);
        }
        EXPECT_EQ(heap.liveBlocks(), 0u);
        EXPECT_TRUE(heap.violations().empty());
    }
    // One fill into a buffer of size bytes with guard bytes after it.
    int32_t fill(uint32_t size) {
        std::vector<uint8_t> buf(size + 64, 0xA5);
        rc = api().fffFillBuffer(ctx, buf.data(), &written, &percent, size);
        for (uint32_t i = size; i < size + 64; ++i) EXPECT_EQ(buf[i], 0xA5) << "guard byte " << i - size;
        EXPECT_GE(written, 0);
        EXPECT_LE(static_cast<uint32_t>(written), size);
        out.append(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(written));
        return rc;
    }
    std::string merged() const {
        std::string text;
        for (const fffhost::Record &r : fffhost::decodeRecords(out)) {
            if (r.is<fffhost::RecText>())
                text += r.as<fffhost::RecText>().text;
            else if (!r.is<fffhost::RecError>())
                text += "[" + fffhost::printRecord(r) + "]";
            else {
                ADD_FAILURE() << r.as<fffhost::RecError>().message;
            }
        }
        return text;
    }

    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    std::unique_ptr<fffhost::MemoryStream> stream;
    FffContext *ctx = nullptr;
    int32_t rc = 0, written = 0, percent = 0;
    std::string out;
};

TEST_F(Fill, LettersOverThreeWindowsInOneFill) {
    open(std::string(10000, 'x'));
    stream->resetCounters();
    fill(65536);
    EXPECT_EQ(rc, FFF_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(stream->counters().reads, 3u);
    EXPECT_EQ(stream->counters().bytesRead, 10000u);
    const std::string m = merged();
    EXPECT_EQ(m.substr(m.size() - 10000), std::string(10000, 'x'));
}

TEST_F(Fill, AfterTheEndAFillWritesNothingAndReportsDone) {
    open("abc");
    fill(4096);
    EXPECT_EQ(percent, 100);
    out.clear();
    fill(4096);
    EXPECT_EQ(rc, FFF_OK);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(percent, 100);
}

TEST_F(Fill, MeasuresTheStreamOnlyWhenNoSizeIsGiven) {
    open(std::string(5000, 'a'));
    EXPECT_EQ(stream->counters().seeks, 2u);
    EXPECT_EQ(stream->counters().tells, 1u);
    EXPECT_EQ(stream->position(), 0);
    api().fffFreeContext(ctx);
    ctx = nullptr;
    open(std::string(5000, 'a'), 5000);
    EXPECT_EQ(stream->counters().seeks, 0u);
    EXPECT_EQ(stream->counters().tells, 0u);
}

// A stream that cannot seek, given size 0, is read to its end (not cut after its
// first window); the progress stays 0 until that end, then 100.
TEST_F(Fill, UnmeasurableStreamIsReadToItsEnd) {
    std::string doc;
    for (int i = 0; i < 1200; ++i) doc += "line " + std::to_string(i) + "<CR>";
    ASSERT_GT(doc.size(), 3u * 4096u);
    fffhost::StreamOptions so;
    so.failSeek = true;
    open(doc, 0, so);
    std::vector<int32_t> progress;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(fill(4096), FFF_OK);
        progress.push_back(percent);
        if (percent >= 100) break;
    }
    ASSERT_EQ(progress.back(), 100);
    for (size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i], 0) << i;
    EXPECT_EQ(stream->counters().bytesRead, doc.size());
    const std::string m = merged();
    EXPECT_NE(m.find("line 0[break]"), std::string::npos);
    EXPECT_NE(m.find("[break]line 1199[break]"), std::string::npos) << m.substr(m.size() - 100);
}

// A size below the stream's is the document's end: nothing past it is read, the
// records end at that byte (here inside a word, and inside a tag) whatever each read
// delivers and whatever the buffers hold, and after 100 a fill writes nothing. A
// stream shorter than the size still ends the document at its own end.
TEST_F(Fill, GivenSizeIsTheDocumentsEnd) {
    std::string doc;
    for (int i = 0; i < 1000; ++i) doc += "line " + std::to_string(i) + "<CR>";
    const uint32_t inWord = static_cast<uint32_t>(doc.find("line 600") + 7);
    const uint32_t inTag = static_cast<uint32_t>(doc.find("line 700") + 9);
    struct Case {
        uint32_t size;
        std::string tail;  // where the text ends
    };
    for (const Case &k : {Case{inWord, "[break]line 60"}, Case{inTag, "[break]line 700"},
                          Case{static_cast<uint32_t>(doc.size()) + 5000, "[break]line 999[break]"}}) {
        std::string first;
        for (uint32_t chunk : {0u, 3u, 4095u}) {
            for (uint32_t buffer : {65536u, 100u}) {
                SCOPED_TRACE("size " + std::to_string(k.size) + ", chunk " + std::to_string(chunk) +
                             ", buffer " + std::to_string(buffer));
                if (ctx) {
                    EXPECT_EQ(api().fffFreeContext(ctx), FFF_OK);
                }
                ctx = nullptr;
                out.clear();
                fffhost::StreamOptions so;
                so.chunk = chunk;
                open(doc, k.size, so);
                for (int i = 0; i < 10000 && percent < 100; ++i) ASSERT_EQ(fill(buffer), FFF_OK);
                ASSERT_EQ(percent, 100);
                EXPECT_LE(stream->counters().bytesRead, std::min<uint64_t>(k.size, doc.size()));
                const std::string m = merged();
                EXPECT_EQ(m.substr(m.size() - k.tail.size()), k.tail);
                if (first.empty()) first = m;
                EXPECT_EQ(m, first);
                fill(buffer);
                EXPECT_EQ(written, 0);
                EXPECT_EQ(percent, 100);
                percent = 0;
            }
        }
    }
}

TEST_F(Fill, StopsAtTheLimitAndGoesOnInTheSameWindow) {
    // 100 bytes: limit 90. The first flush (88) and the first run fill it.
    open("aaaa<BD+>bbbb<BD->cccc");
    stream->resetCounters();
    fill(120);
    EXPECT_EQ(percent, 18);  // "aaaa" consumed of 22 bytes
    EXPECT_EQ(stream->counters().reads, 1u);
    fill(120);
    EXPECT_EQ(stream->counters().reads, 1u);  // the rest of the window, no refill
    while (percent < 100 && rc == FFF_OK) fill(120);
    EXPECT_EQ(merged().substr(merged().size() - 36), "aaaa[attr +bold]bbbb[attr -bold]cccc");
}

struct EndCase {
    const char *name;
    std::string doc;
    uint32_t size;
    const char *tail;  // end of the merged output
};

TEST_F(Fill, EveryFillEnds) {
    const EndCase cases[] = {
        {"ends inside a tag", "abc<BD:+", 0, "abc"},
        {"ends on a bracket", "abc<", 0, "abc"},
        {"ends inside a comment", "abc<CM>never closed", 0, "abc"},
        {"size larger than the stream", "short", 100000, "short"},
        {"tag longer than the window", "a<XX:" + std::string(9000, 'q') + ">tail", 0, "atail"},
        {"tag of exactly one window", "a<XX:" + std::string(4090, 'q') + ">tail", 0, "atail"},
    };
    for (const EndCase &e : cases) {
        SCOPED_TRACE(e.name);
        open(e.doc, e.size);
        int fills = 0;
        do {
            fill(65536);
        } while (percent < 100 && rc == FFF_OK && ++fills < 10);
        EXPECT_EQ(rc, FFF_OK);
        EXPECT_EQ(percent, 100);
        std::string m = merged();
        EXPECT_EQ(m.substr(m.size() - std::strlen(e.tail)), e.tail);
        api().fffFreeContext(ctx);
        ctx = nullptr;
        out.clear();
    }
}

TEST_F(Fill, LongTagSkippingCountsTheDocument) {
    std::string doc = "x<XX:" + std::string(10000, 'q') + ">y";
    open(doc);
    fill(65536);
    EXPECT_EQ(percent, 100);
    std::string text;
    for (const fffhost::Record &t : fffhost::decodeRecords(out))
        if (t.is<fffhost::RecText>()) text += t.as<fffhost::RecText>().text;
    EXPECT_EQ(text, "xy");
    // The skipped bytes are counted: a header defined after the tag is read from
    // where it stands.
    fffhost::RunResult r = fffhost::runDocument(api(), doc + "<HE>Top</HE><BD+>z");
    ASSERT_TRUE(r.clean()) << r.report();
    ASSERT_EQ(r.parts.size(), 1u);
    std::string top;
    for (const fffhost::Record &t : r.parts[0].records)
        if (t.is<fffhost::RecText>()) top += t.as<fffhost::RecText>().text;
    EXPECT_EQ(top, "Top");
}

// Every buffer size from 0 up: no byte past the buffer (guards), whole records, and
// the same records as with a large buffer but for text split where even an empty
// buffer cannot hold a run. A size too small for the next step fails without
// changing anything, so a larger buffer picks up exactly there.
TEST_F(Fill, EveryBufferSizeGivesTheSameRecords) {
    const std::string doc = "Intro text<BD+>bold<TB>tab<CR>line<PB><FT:Arial,SN><PT:14>bigger " +
                            std::string(300, 'w') + "<FC:255,0,0>red<PB>end";
    open(doc);
    while (percent < 100) ASSERT_EQ(fill(65536), FFF_OK);
    const std::string want = merged();
    api().fffFreeContext(ctx);
    ctx = nullptr;

    for (uint32_t size = 0; size <= 420; ++size) {
        SCOPED_TRACE(size);
        out.clear();
        open(doc);
        int guard = 0;
        percent = 0;
        while (percent < 100 && ++guard < 5000) {
            if (fill(size) != FFF_OK) {
                ASSERT_EQ(written, 0);
                ASSERT_EQ(fill(65536), FFF_OK);  // a host with a larger buffer goes on
            }
        }
        ASSERT_LT(guard, 5000);
        EXPECT_EQ(merged(), want);
        api().fffFreeContext(ctx);
        ctx = nullptr;
        EXPECT_EQ(heap.liveBlocks(), 0u);
    }
}

// Buffers large enough for the scan's unchecked steps, over 30 windows of a text
// whose every record is known: a fill stops right after the step that reaches nine
// tenths of the buffer, or before a tag with less than 1024 bytes of room (a step
// here writes at most 22 bytes: a flush of one attribute and "word"; the steps
// between two tags 33). So each fill
// but the last ends with a text record, and its progress is the document offset
// where that text ends, line ends counted. Around the limit below which steps go
// unchecked (4580 bytes short of the buffer's end, from 45800 bytes on the limit
// itself) the fill ends fall at every place in the window.
TEST_F(Fill, LargeBuffersStopRightAfterTheStepThatReachesTheirLimit) {
    // Texts that end at offsets 4, 10 and 19, the last two apart by line ends only.
    const std::string unit = "word<BD+>x<BD->\r\nab\r\n";
    std::string doc;
    while (doc.size() < 30 * 4096) doc += unit;
    open(doc);
    while (percent < 100) ASSERT_EQ(fill(65536), FFF_OK);
    const std::string want = merged();
    api().fffFreeContext(ctx);
    ctx = nullptr;

    for (uint32_t size : {4600u, 4681u, 4700u, 5000u, 6000u, 9000u, 20000u, 45800u, 50001u, 65536u, 80000u}) {
        SCOPED_TRACE(size);
        out.clear();
        open(doc);
        percent = 0;
        size_t textBytes = 0;  // so far; a window's end may split a run
        int guard = 0;
        while (percent < 100 && ++guard < 1000) {
            const size_t before = out.size();
            ASSERT_EQ(fill(size), FFF_OK);
            const auto records = fffhost::decodeRecords(std::string_view(out).substr(before));
            for (const fffhost::Record &r : records)
                if (r.is<fffhost::RecText>()) textBytes += r.as<fffhost::RecText>().text.size();
            if (percent == 100) break;
            const uint32_t limit = size * 9 / 10, w = static_cast<uint32_t>(written);
            EXPECT_TRUE(w >= limit || size - w < 1024) << w;
            EXPECT_LT(w, limit + 22);
            EXPECT_LE(w, size - 1024 + 33);  // "ab" and "word" after the last tag
            ASSERT_FALSE(records.empty());
            ASSERT_TRUE(records.back().is<fffhost::RecText>());
            // The offset after each of a unit's 7 text bytes.
            constexpr size_t kAfter[] = {1, 2, 3, 4, 10, 18, 19};
            const size_t end = (textBytes - 1) / 7 * unit.size() + kAfter[(textBytes - 1) % 7];
            EXPECT_EQ(percent, static_cast<int32_t>(end * 100 / doc.size()));
        }
        ASSERT_LT(guard, 1000);
        EXPECT_EQ(merged(), want);
        api().fffFreeContext(ctx);
        ctx = nullptr;
    }
}

TEST_F(Fill, RefusedFillChangesNothing) {
    open("text");
    EXPECT_EQ(fill(50), FFF_FAILED);  // the first flush and a text head need 98
    EXPECT_EQ(written, 0);
    EXPECT_EQ(fill(50), FFF_FAILED);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(fill(101), FFF_OK);  // exactly the flush and the whole run
    EXPECT_EQ(written, 101);
    EXPECT_EQ(percent, 100);
    // The refused fills read no text away: the records are a fresh context's.
    EXPECT_EQ(out, fffhost::runDocument(api(), "text").bytes);
}

// A fill without a buffer (null, or size 0) holds no record: it fails with nothing
// read or scanned, also where the next steps would write nothing (a comment, tags
// that only change the format), so the progress stays and no record is lost once a
// buffer comes. A null buffer counts as size 0 whatever size comes with it.
TEST_F(Fill, FillWithoutABufferIsRefusedBeforeAnythingIsRead) {
    const std::string doc = "Start text<PB><CM>" + std::string(6000, 'c') + "</CM>" + std::string(2000, 'x') +
                            "<BD+><BD-><PT:12>" + "<CM>" + std::string(5000, 'd') + "</CM>end";
    open(doc);
    while (percent < 100) ASSERT_EQ(fill(300), FFF_OK);
    const std::string want = out;
    api().fffFreeContext(ctx);
    ctx = nullptr;
    struct Empty {
        const char *name;
        bool null;
        uint32_t size;
    };
    const Empty empties[] = {
        {"null, size 0", true, 0}, {"null, size 4096", true, 4096}, {"size 0", false, 0}};
    for (const Empty &e : empties) {
        SCOPED_TRACE(e.name);
        out.clear();
        percent = 0;
        open(doc);
        int32_t last = 0;
        int guard = 0;
        while (percent < 100 && ++guard < 1000) {
            uint8_t byte = 0xA5;
            int32_t w = -1, p = -1;
            EXPECT_EQ(api().fffFillBuffer(ctx, e.null ? nullptr : &byte, &w, &p, e.size), FFF_FAILED);
            EXPECT_EQ(w, 0);
            EXPECT_EQ(p, last) << "the progress moved without a buffer";
            EXPECT_EQ(byte, 0xA5);
            ASSERT_EQ(fill(300), FFF_OK);
            last = percent;
        }
        EXPECT_EQ(out, want);
        int32_t w = -1, p = -1;
        EXPECT_EQ(api().fffFillBuffer(ctx, nullptr, &w, &p, 0), FFF_OK) << "after the end: nothing to write";
        EXPECT_EQ(p, 100);
        api().fffFreeContext(ctx);
        ctx = nullptr;
    }
}

TEST_F(Fill, TextTooLongForAnEmptyBufferIsSplit) {
    open(std::string(500, 'z'));
    fill(200);  // the first flush (88) and a record of 103 text bytes
    std::vector<fffhost::Record> recs = fffhost::decodeRecords(out);
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[5].as<fffhost::RecText>().text.size(), 103u);
    while (percent < 100) ASSERT_EQ(fill(200), FFF_OK);
    EXPECT_EQ(merged().find(std::string(500, 'z')) != std::string::npos, true);
}

TEST_F(Fill, AFillAllocatesNothing) {
    open("Some <BD+>text<CR> and more<PB><IN:1,1,1>text " + std::string(9000, 'k'));
    const uint64_t before = heap.allocationCalls();
    EXPECT_EQ(before, 81u);  // the context and the 80 tag nodes
    do fill(1000);
    while (percent < 100 && rc == FFF_OK);
    EXPECT_EQ(heap.allocationCalls(), before);
}

TEST_F(Fill, SummaryContextNeverHangsAFill) {
    open("<TT:Title>text");
    SummaryInfo info{};
    EXPECT_EQ(api().fffGetSummaryInfo(ctx, &info, 0), FFF_OK);
    std::vector<uint8_t> buf(256, 0x5A);
    EXPECT_EQ(api().fffFillBuffer(ctx, buf.data(), &written, &percent, 200), FFF_OK);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(percent, 100);
    for (uint8_t b : buf) EXPECT_EQ(b, 0x5A);
}

// Records of the main text that wait for the next buffer stay the main text's when
// the host reads a header in between; and a header read to its end gives nothing
// more until it is closed.
TEST_F(Fill, MainTextRecordsWaitingDuringAHeaderStreamStayInTheMainText) {
    open("<HE>head</HE><BD+><IT+><FT:Arial,SN><PT:20><TB>rest");
    fill(60);  // the flush before the tab outgrows the buffer: part of it waits
    ASSERT_EQ(rc, FFF_OK);
    ASSERT_LT(percent, 100);
    const std::string mainFirst = out;
    out.clear();

    ASSERT_EQ(api().fffOpenStream(ctx, FFF_PART_HEADER, 0), FFF_OK);
    fill(4096);
    EXPECT_EQ(percent, 100);
    std::string stream = merged();
    EXPECT_NE(stream.find("head"), std::string::npos);
    EXPECT_EQ(stream.find("[tab]"), std::string::npos);
    EXPECT_EQ(stream.find("rest"), std::string::npos);
    out.clear();
    fill(4096);  // after the stream's 100, before the close: nothing
    EXPECT_EQ(written, 0);
    EXPECT_EQ(percent, 100);
    ASSERT_EQ(api().fffCloseStream(ctx, 0), FFF_OK);

    out = mainFirst;
    do fill(4096);
    while (percent < 100 && rc == FFF_OK);
    std::string m = merged();
    EXPECT_NE(m.find("[attr +bold][attr +italic][tab]rest"), std::string::npos) << m;
}

size_t countOf(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

std::string repeated(const std::string &unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// One tag whose style writes 102,000 breaks (255 applications of a style of 400):
// far more than the buffer and the context's waiting bytes hold. Every record
// arrives, in order, for a buffer of 64 KiB and for one of 600 bytes, and no fill
// fails.
TEST_F(Fill, AStepThatOutgrowsBufferAndWaitingAreaGoesOnInTheNextFills) {
    const std::string doc =
        "<ST:1," + repeated("CR,", 400) + "><ST:2," + repeated("PN:1,", 255) + ">a<CS:2>b</CS>c";
    for (uint32_t size : {65536u, 600u}) {
        SCOPED_TRACE(size);
        out.clear();
        open(doc);
        int fills = 0;
        do {
            ASSERT_EQ(fill(size), FFF_OK) << "fill " << fills;
        } while (percent < 100 && ++fills < 100000);
        const std::string m = merged();
        EXPECT_EQ(countOf(m, "[break]"), 255u * 400u);
        EXPECT_NE(m.find("a[break]"), std::string::npos);
        EXPECT_EQ(m.substr(m.size() - 2), "bc");
        EXPECT_EQ(api().fffFreeContext(ctx), FFF_OK);
        ctx = nullptr;
    }
}

// While the main text's records wait (a step of 2000 breaks into a 4700-byte
// buffer), the header stream's own step of 1000 breaks does not compete with them:
// the stream delivers all of its records, and the main text all of its own after it.
TEST_F(Fill, AHeaderStreamHasItsOwnWaitingArea) {
    open("<ST:3," + repeated("CR,", 500) + "><ST:1,PN:3,PN:3><ST:2," + repeated("PN:3,", 4) +
         "><HE><CS:1>h</CS>e</HE>a<CS:2>m</CS>z");
    ASSERT_EQ(fill(4700), FFF_OK);
    ASSERT_LT(percent, 100);
    const std::string mainFirst = out;
    out.clear();

    ASSERT_EQ(api().fffOpenStream(ctx, FFF_PART_HEADER, 0), FFF_OK);
    int fills = 0;
    do {
        ASSERT_EQ(fill(4700), FFF_OK) << "stream fill " << fills;
    } while (percent < 100 && ++fills < 1000);
    const std::string header = merged();
    EXPECT_EQ(countOf(header, "[break]"), 1000u);
    EXPECT_EQ(header.substr(header.size() - 2), "he");
    ASSERT_EQ(api().fffCloseStream(ctx, 0), FFF_OK);

    out = mainFirst;
    fills = 0;
    do {
        ASSERT_EQ(fill(4700), FFF_OK) << "main fill " << fills;
    } while (percent < 100 && ++fills < 1000);
    const std::string m = merged();
    EXPECT_EQ(countOf(m, "[break]"), 2000u);
    EXPECT_EQ(m.substr(m.size() - 2), "mz");
}

}  // namespace
}  // namespace fff::test
