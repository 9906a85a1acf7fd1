// The interface table, the context's creation, initialisation and teardown, and
// what the operations answer for a null context.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"

namespace fff::test {
namespace {

const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

// The records of a document of its own run with these options.
std::vector<fffhost::Record> recordsOf(std::string_view document, const fffhost::RunOptions &options = {}) {
    fffhost::RunResult r = fffhost::runDocument(api(), document, options);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_TRUE(r.finished);
    return r.records;
}

template <class T>
std::vector<T> all(const std::vector<fffhost::Record> &records) {
    std::vector<T> out;
    for (const auto &r : records)
        if (r.is<T>()) out.push_back(r.as<T>());
    return out;
}

// The document's directory, as an object record without a file field shows it.
std::string directoryOf(const fffhost::RunOptions &options) {
    const auto objects = all<fffhost::RecObject>(recordsOf("<OD:Pic,X><OB:Pic>", options));
    EXPECT_EQ(objects.size(), 1u);
    return objects.empty() ? std::string("?") : objects[0].path;
}

// The document's file name, as TT without an argument makes it the title.
std::string baseNameOf(const fffhost::RunOptions &options) {
    const fffhost::RunResult s = fffhost::summarize(api(), "<TT>", options);
    EXPECT_TRUE(s.tt.has_value());
    return s.tt.value_or("?");
}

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
    EXPECT_EQ(fffOpenStream(nullptr, FFF_PART_HEADER, 0), FFF_FAILED);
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
        EXPECT_EQ(notify.callsWith(FFF_NOTIFY_DISPLAY_MODE).size(), m.styleRefs ? 0u : 1u);
        EXPECT_EQ(heap.allocationCalls(), 1u);
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u);

        // What the mode changes in the records: link colour and cursor in display
        // mode, style references in style-reference mode.
        fffhost::RunOptions o;
        o.flags = m.flags;
        const auto records = recordsOf("<PA:Body,JU:FL><PS:Body><JL:,D>a</JL><JD:D>", o);
        const auto links = all<fffhost::RecLinkStart>(records);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].colour, m.styleRefs ? 0 : 0x990000);
        EXPECT_EQ(links[0].cursor != 0, !m.styleRefs);
        EXPECT_EQ(all<fffhost::RecStyleRef>(records).empty(), !m.styleRefs);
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

// A service table with a hole in a memory slot is refused like a missing table:
// no context, createdOut untouched, nothing allocated and nothing told, so no later
// call reaches address 0. Only openFile may be null (no definition file is found).
TEST(Context, ServiceTableWithAHoleInAMemorySlotIsRefused) {
    struct Hole {
        const char *name;
        void (*punch)(HostServices &);
        bool accepted;
    };
    const Hole holes[] = {
        {"allocate", [](HostServices &t) { t.allocate = nullptr; }, false},
        {"release", [](HostServices &t) { t.release = nullptr; }, false},
        {"reallocate", [](HostServices &t) { t.reallocate = nullptr; }, false},
        {"openFile", [](HostServices &t) { t.openFile = nullptr; }, true},
    };
    for (const Hole &h : holes) {
        SCOPED_TRACE(h.name);
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        HostServices table = *heap.services();
        h.punch(table);
        int32_t created = 42;
        FffContext *c = fffAllocateContext(notify.user(), notify.fn(), &created, &table, 0);
        if (!h.accepted) {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(created, 42);
            EXPECT_EQ(heap.allocationCalls(), 0u);
            EXPECT_TRUE(notify.calls().empty());
            continue;
        }
        ASSERT_NE(c, nullptr);
        fffhost::StreamOptions so;
        so.kind = FFF_STREAM_KIND_FILE;
        so.name = "dir/doc.fff";
        so.hasName = true;
        fffhost::MemoryStream doc("<DI:\"styles.def\"><JL:,D>a</JL><JD:D>", so);
        ASSERT_EQ(fffInitDoc(c, nullptr, 0, doc.host()), FFF_OK);
        std::vector<uint8_t> buf(4096);
        int32_t written = 0, percent = 0;
        EXPECT_EQ(fffFillBuffer(c, buf.data(), &written, &percent, static_cast<uint32_t>(buf.size())),
                  FFF_OK);
        EXPECT_EQ(percent, 100);
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u);
    }
    fffhost::NotifyRecorder notify;
    int32_t created = 42;
    EXPECT_EQ(fffAllocateContext(notify.user(), notify.fn(), &created, nullptr, 0), nullptr);
    EXPECT_EQ(created, 42);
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
        // The context and the tag entries made before the failed one stay until the
        // free: at n = 11, nine entries.
        if (n <= 81) {
            EXPECT_EQ(heap.liveBlocks(), n - 1);
        }
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u) << heap.report();
        EXPECT_TRUE(heap.violations().empty());
    }
}

// A stream that seeks to its end but not back to its start: measured, nothing of it
// could be read, so fffInitDoc fails instead of giving an empty document reported
// complete. A stream that cannot seek at all stays where it is and is read to its end.
class NoWayBack final : public fffhost::Stream {
public:
    explicit NoWayBack(std::string bytes) : Stream(fffhost::StreamOptions{}), bytes_(std::move(bytes)) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }

protected:
    int32_t doRead(void *dest, int32_t count) override {
        const int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
        const int32_t n = left <= 0 ? 0 : left < count ? static_cast<int32_t>(left) : count;
        if (n > 0) std::memcpy(dest, bytes_.data() + pos_, static_cast<size_t>(n));
        return n;
    }
    bool doSeek(int64_t target) override { return target != 0; }

private:
    std::string bytes_;
};

TEST(Context, MeasuredStreamThatCannotSeekBackFailsTheInit) {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    int32_t created = 0;
    FffContext *c = fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0);
    ASSERT_NE(c, nullptr);
    NoWayBack doc("some text");
    EXPECT_EQ(fffInitDoc(c, nullptr, 0, doc.host()), FFF_FAILED);
    EXPECT_EQ(fffFreeContext(c), FFF_OK);
    EXPECT_EQ(heap.liveBlocks(), 0u);

    fffhost::StreamOptions noSeek;
    noSeek.failSeek = true;
    fffhost::MemoryStream still("some text", noSeek);
    const fffhost::RunResult r = fffhost::runStream(api(), still);
    EXPECT_EQ(r.initRc, FFF_OK);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(fffhost::countOf<fffhost::RecText>(r.records), 1u);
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
        fffhost::RunOptions o;
        o.streamName = p.path;
        EXPECT_EQ(directoryOf(o), p.dir);
        EXPECT_EQ(baseNameOf(o), p.base);
    }
}

TEST(Context, OverlongPathsAreCutNotOverrun) {
    fffhost::RunOptions o;
    o.streamName = std::string(400, 'd') + "/" + std::string(400, 'b');
    EXPECT_EQ(directoryOf(o), std::string(259, 'd'));
    EXPECT_EQ(baseNameOf(o), std::string(255, 'b'));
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
        EXPECT_EQ(fffCharSet(c, 0), 7);
        fffFreeContext(c);

        fffhost::RunOptions o;
        if (k.streamName) o.streamName = k.streamName;
        if (k.recordPath) o.fileRecordPath = k.recordPath;
        o.fileRecordMinusOne = k.minusOne;
        EXPECT_EQ(directoryOf(o), k.dir);
    }
}

TEST(Context, InitialisationDefaults) {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    notify.setFixedFontAnswer(5);
    fffhost::MemoryStream doc(std::string(5000, 'a'));
    FffContext *c = fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
    ASSERT_EQ(fffInitDoc(c, nullptr, 0, doc.host()), FFF_OK);
    EXPECT_EQ(heap.allocationCalls(), 81u);
    auto fonts = notify.callsWith(FFF_NOTIFY_FONT);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].face, "Roman");
    EXPECT_EQ(fonts[0].family, 0x10);
    EXPECT_TRUE(fonts[0].fontOtherBytesZero);

    // The first fill: the measured size, then the full flush before the first text
    // with the page defaults (no header, no footer) and the answered font, and no
    // style reference, also in style-reference mode.
    std::vector<uint8_t> buf(1000);
    int32_t written = 0, percent = 0;
    ASSERT_EQ(fffFillBuffer(c, buf.data(), &written, &percent, static_cast<int32_t>(buf.size())), FFF_OK);
    const auto first = fffhost::decodeRecords(buf.data(), static_cast<size_t>(written));
    ASSERT_GE(first.size(), 6u);
    ASSERT_TRUE(first[0].is<fffhost::RecPageSetup>());
    EXPECT_EQ(first[0].as<fffhost::RecPageSetup>().headerState, FFF_PART_STATE_NONE);
    EXPECT_EQ(first[0].as<fffhost::RecPageSetup>().footerState, FFF_PART_STATE_NONE);
    ASSERT_TRUE(first[4].is<fffhost::RecFont>());
    EXPECT_EQ(first[4].as<fffhost::RecFont>().font, 4);
    EXPECT_TRUE(first[5].is<fffhost::RecText>());
    size_t textBytes = 0;
    for (const auto &t : all<fffhost::RecText>(first)) textBytes += t.text.size();
    EXPECT_EQ(percent, static_cast<int32_t>(textBytes * 100 / 5000));
    fffFreeContext(c);
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_EQ(fffhost::summarize(api(), std::string(5000, 'a')).docSize, 5000u);

    fffhost::RunOptions refs;
    refs.flags = FFF_FLAG_STYLE_REFS;
    EXPECT_TRUE(all<fffhost::RecStyleRef>(recordsOf("a<PB>b", refs)).empty());
}

// A stream handing out 8 bytes a read, calling back into the host's code at each.
class CallingStream final : public fffhost::Stream {
public:
    CallingStream(std::string bytes, std::function<void()> onRead)
        : Stream(fffhost::StreamOptions{}), bytes_(std::move(bytes)), onRead_(std::move(onRead)) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }

protected:
    int32_t doRead(void *dest, int32_t count) override {
        onRead_();
        const int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
        int32_t n = left <= 0 ? 0 : left < count ? static_cast<int32_t>(left) : count;
        if (n > 8) n = 8;
        if (n > 0) std::memcpy(dest, bytes_.data() + pos_, static_cast<size_t>(n));
        return n;
    }
    bool doSeek(int64_t target) override { return target >= 0; }

private:
    std::string bytes_;
    std::function<void()> onRead_;
};

// A host that calls back into the reader while one of its operations is running
// (from a notification or a stream read) would free or replace what that operation
// still walks. Such calls are refused with 6 and change nothing: the running call
// finishes with the bytes it gives without them, and the questions that only read
// (destinations, character set, hotspots) are still answered.
TEST(Context, CallsBackIntoTheReaderFromTheHostAreRefused) {
    const std::string document = "<JD:Dest><FT:\"Arial\",SN>one<PA><HE>head</HE>two<JL:,Dest>x</JL>";
    struct Reentry {
        const char *name;
        int32_t (*call)(FffContext *);
        int32_t expected;
    };
    static uint8_t inner[256];
    const Reentry calls[] = {
        {"free", [](FffContext *c) { return fffFreeContext(c); }, FFF_FAILED},
        {"fill",
         [](FffContext *c) {
             int32_t w = 0, p = 0;
             return fffFillBuffer(c, inner, &w, &p, sizeof inner);
         },
         FFF_FAILED},
        {"init", [](FffContext *c) { return fffInitDoc(c, nullptr, 0, nullptr); }, FFF_FAILED},
        {"open", [](FffContext *c) { return fffOpenStream(c, FFF_PART_HEADER, 0); }, FFF_FAILED},
        {"close", [](FffContext *c) { return fffCloseStream(c, 0); }, FFF_FAILED},
        {"url",
         [](FffContext *c) {
             char url[128] = "?";
             fffGetURL(c, 1, url, 0);
             // Before the reader has met the destination the slot stays as it was.
             return std::string_view(url) == "Dest" ? 0 : std::string_view(url) == "?" ? 2 : 1;
         },
         0},
        // The summary scan reads the document stream and puts the context in
        // summary mode: within a running operation it is not made, and the host's
        // record is left as it was.
        {"summary",
         [](FffContext *c) {
             SummaryInfo s;
             std::memset(&s, 0xAB, sizeof s);
             SummaryInfo before = s;
             const int32_t rc = fffGetSummaryInfo(c, &s, 0);
             return rc == FFF_OK && std::memcmp(&s, &before, sizeof s) == 0 ? 0 : 1;
         },
         0},
        {"charset", [](FffContext *c) { return fffCharSet(c, 0); }, 7},
        {"hotspot", [](FffContext *c) { return fffHotspotHit(c, 3, 0); }, 0},
    };

    // The records of one whole read, the reentrant call made at every font
    // notification and every stream read after fffInitDoc returned.
    struct Run {
        std::vector<uint8_t> bytes;
        std::vector<int32_t> answers;
    };
    auto read = [&](const Reentry *r) {
        Run run;
        fffhost::Heap heap;
        fffhost::NotifyRecorder notify;
        FffContext *c = nullptr;
        bool armed = false;
        auto callBack = [&] {
            if (armed && r) run.answers.push_back(r->call(c));
        };
        notify.setFontAnswer([&](const fffhost::NotifyCall &) {
            callBack();
            return 2;
        });
        CallingStream doc(document, callBack);
        c = fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
        EXPECT_NE(c, nullptr);
        if (!c) return run;
        EXPECT_EQ(fffInitDoc(c, nullptr, 0, doc.host()), FFF_OK);
        armed = true;
        std::vector<uint8_t> buf(1024);
        for (int32_t percent = 0, guard = 0; percent < 100 && guard < 1000; ++guard) {
            int32_t written = 0;
            EXPECT_EQ(fffFillBuffer(c, buf.data(), &written, &percent, static_cast<uint32_t>(buf.size())),
                      FFF_OK);
            run.bytes.insert(run.bytes.end(), buf.begin(), buf.begin() + written);
        }
        EXPECT_EQ(fffOpenStream(c, FFF_PART_HEADER, 0), FFF_OK);
        int32_t written = 0, percent = 0;
        EXPECT_EQ(fffFillBuffer(c, buf.data(), &written, &percent, static_cast<uint32_t>(buf.size())),
                  FFF_OK);
        run.bytes.insert(run.bytes.end(), buf.begin(), buf.begin() + written);
        EXPECT_EQ(fffCloseStream(c, 0), FFF_OK);
        armed = false;
        EXPECT_EQ(fffFreeContext(c), FFF_OK);
        EXPECT_EQ(heap.liveBlocks(), 0u) << heap.report();
        EXPECT_TRUE(heap.violations().empty());
        return run;
    };
    const Run plain = read(nullptr);
    ASSERT_FALSE(plain.bytes.empty());
    for (const Reentry &r : calls) {
        SCOPED_TRACE(r.name);
        const Run run = read(&r);
        EXPECT_EQ(run.bytes, plain.bytes);
        ASSERT_FALSE(run.answers.empty());
        EXPECT_EQ(run.answers.back(), r.expected);
        for (int32_t a : run.answers) {
            if (a != 2) {
                EXPECT_EQ(a, r.expected);
            }
        }
    }
}

}  // namespace
}  // namespace fff::test
