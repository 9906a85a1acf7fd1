// The kit's streams: what a read delivers at every chunk size, seeking, counters,
// and the record of every call that breaks the stream contract.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fffhost/stream.h"

namespace fffhost::test {
namespace {

// Collects what is left of the stream by asking for the same count until a read returns 0. The
// count must not exceed the 4096 bytes of the local buffer. The guard ends the loop if a stream
// never reports its end.
std::string readAll(HostStream *s, int32_t ask) {
    std::string out;
    char buf[4096];
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t n = s->read(s, buf, ask);
        if (n == 0) break;
        EXPECT_GT(n, 0);
        EXPECT_LE(n, ask);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(Stream, ChunkSizeBoundsEveryRead) {
    std::string data;
    // Since 7 and 256 share no factor, the values run through all 256 bytes, zero and those above
    // 127 included.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
    // 0 sets no bound; 999 and 1000 lie just below and at the data size, 4095 beyond it.
    for (uint32_t chunk : {0u, 1u, 2u, 3u, 4u, 5u, 999u, 1000u, 4095u}) {
        SCOPED_TRACE(chunk);
        StreamOptions o;
        o.chunk = chunk;
        MemoryStream m(data, o);
        HostStream *s = m.host();
        char buf[64];
        int32_t first = s->read(s, buf, 64);
        EXPECT_EQ(first, chunk == 0 ? 64 : static_cast<int32_t>(std::min(64u, chunk)));
        std::string rest = readAll(s, 4096);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(first)) + rest, data);
        EXPECT_EQ(s->read(s, buf, 64), 0) << "0 at the end, and again";
        // One first read, the rest rounded up to whole chunks, and the read that returns 0. With
        // chunk 3 the first read takes 3 bytes, the other 997 need 333 reads, so 335 in all.
        // Unbounded, it is 64 bytes, 936 bytes, then 0.
        uint64_t expectReads =
            chunk == 0 ? 3 : 1 + (data.size() - static_cast<size_t>(first) + chunk - 1) / chunk + 1;
        // The extra one is the repeated read at the end, which counts although it delivers
        // nothing.
        EXPECT_EQ(m.counters().reads, expectReads + 1);
        EXPECT_EQ(m.counters().bytesRead, data.size());
    }
}

TEST(Stream, SeekOriginsTellAndMeasuring) {
    MemoryStream m(std::string(5000, 'x'));
    HostStream *s = m.host();
    // The reader measures a document this way: end, tell, start.
    EXPECT_NE(s->seek(s, 0, 2), 0);
    EXPECT_EQ(s->tell(s), 5000);
    EXPECT_NE(s->seek(s, 0, 0), 0);
    EXPECT_EQ(s->tell(s), 0);
    EXPECT_NE(s->seek(s, 4990, 0), 0);
    char buf[32];
    // Only 10 of the 5000 bytes lie past 4990, so the read comes back short instead of failing.
    EXPECT_EQ(s->read(s, buf, 32), 10);
    EXPECT_EQ(s->tell(s), 5000);
    EXPECT_NE(s->seek(s, -100, 2), 0);
    EXPECT_EQ(s->tell(s), 4900);
    EXPECT_EQ(s->seek(s, -1, 0), 0) << "before the start";
    EXPECT_EQ(s->tell(s), 4900) << "a failed seek does not move";
    EXPECT_EQ(s->seek(s, 0, 7), 0);
    // The seek before the start failed too but left no record here: a bad offset is an ordinary
    // failure, an unknown origin breaks the contract. Both count as failed seeks below.
    EXPECT_EQ(m.violations().size(), 1u) << "origin 7 is no origin";
    EXPECT_EQ(m.counters().seeks, 6u);
    EXPECT_EQ(m.counters().tells, 5u);
    EXPECT_EQ(m.counters().failedSeeks, 2u);
}

TEST(Stream, FailSeekSwitch) {
    StreamOptions o;
    o.failSeek = true;
    MemoryStream m(std::string("abcdef"), o);
    HostStream *s = m.host();
    char buf[2];
    // Moves off 0, so that a refused seek to the start can be told from one that worked.
    s->read(s, buf, 2);
    EXPECT_EQ(s->seek(s, 0, 0), 0);
    EXPECT_EQ(s->tell(s), 2);
    m.setFailSeek(false);
    EXPECT_NE(s->seek(s, 0, 0), 0);
    EXPECT_EQ(s->tell(s), 0);
}

TEST(Stream, NameKindAndFromHost) {
    MemoryStream m(std::string("a"));
    HostStream *s = m.host();
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->kind, 0);
    m.setName("C:\\docs\\a.fff");
    m.setKind(3);
    // The pointer was taken before the setters ran, so changes must show through a host structure
    // already handed out.
    EXPECT_STREQ(s->name, "C:\\docs\\a.fff");
    EXPECT_EQ(s->kind, 3);
    EXPECT_EQ(Stream::fromHost(s), &m);
    EXPECT_EQ(Stream::fromHost(nullptr), nullptr);
}

TEST(Stream, CallsAfterDestroyAreCaught) {
    MemoryStream m(std::string("abc"));
    HostStream *s = m.host();
    EXPECT_NE(s->open(s), 0);
    s->close(s);
    s->destroy(s);
    char buf[4];
    EXPECT_EQ(s->read(s, buf, 4), 0);
    EXPECT_EQ(s->seek(s, 0, 0), 0);
    // The result is left unchecked; only the record of the call matters.
    s->tell(s);
    s->destroy(s);
    ASSERT_EQ(m.violations().size(), 4u);
    EXPECT_EQ(m.violations()[0], "read after destroy");
    EXPECT_EQ(m.violations()[3], "destroy after destroy");
    EXPECT_EQ(m.counters().opens, 1u);
    EXPECT_EQ(m.counters().closes, 1u);
    // The second destroy is counted as well as recorded. The counters stay readable because the
    // MemoryStream belongs to the test and outlives the destroy call.
    EXPECT_EQ(m.counters().destroys, 2u);
}

TEST(Stream, ContractOfStreamsThatMustBeOpened) {
    StreamOptions o;
    o.requireOpen = true;
    MemoryStream m(std::string("abc"), o);
    HostStream *s = m.host();
    char buf[4];
    s->read(s, buf, 1);  // before open
    s->open(s);
    s->open(s);  // twice
    // Made while the stream is open, so the bad argument is the only thing to record.
    EXPECT_EQ(s->read(s, buf, -1), 0);
    EXPECT_EQ(s->read(s, nullptr, 1), 0);
    // One close is enough after two opens: the next read is already recorded as after close.
    s->close(s);
    s->read(s, buf, 1);  // after close
    std::vector<std::string> want = {"read before open", "open of an open stream",
                                     "read with negative count -1", "read into null", "read after close"};
    EXPECT_EQ(m.violations(), want);
}

TEST(Stream, FileStreamReadsAndSeeksLikeMemory) {
    std::string path = ::testing::TempDir() + "fffhost_stream_test.bin";
    std::string data;
    for (int i = 0; i < 10000; ++i) data += static_cast<char>(i % 251);
    {
        // Binary mode matters because the data holds bytes 10 and 13, which a text mode may
        // translate, changing the size.
        std::ofstream f(path, std::ios::binary);
        f << data;
    }
    std::string error;
    StreamOptions o;
    // 10000 bytes in threes take 3334 reads and an empty one, well within the guard of readAll.
    o.chunk = 3;
    auto fs = FileStream::openPath(path, &error, o);
    ASSERT_NE(fs, nullptr) << error;
    HostStream *s = fs->host();
    EXPECT_EQ(fs->size(), 10000);
    EXPECT_NE(s->seek(s, 0, 2), 0);
    EXPECT_EQ(s->tell(s), 10000);
    EXPECT_NE(s->seek(s, 0, 0), 0);
    EXPECT_EQ(readAll(s, 4096), data);
    EXPECT_NE(s->seek(s, 9998, 0), 0);
    EXPECT_EQ(readAll(s, 4096), data.substr(9998));
    // The stream goes first, as some platforms refuse to remove a file that is still open. The
    // path is then missing for the failing open below.
    fs.reset();
    std::remove(path.c_str());
    EXPECT_EQ(FileStream::openPath(path, &error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos);
}

TEST(Stream, ReadFileReportsMissingFiles) {
    std::string out, error;
    EXPECT_FALSE(readFile(::testing::TempDir() + "no/such/file.fff", &out, &error));
    EXPECT_NE(error.find("file.fff"), std::string::npos);
}

}  // namespace
}  // namespace fffhost::test
