// The driver against a scripted stand-in for the reader: each check the driver
// promises (guards, writtenOut, whole records, bounded fills, header streams,
// leaks) must fire when the reader breaks it and stay quiet when it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytes.h"
#include "fffhost/driver.h"
#include "fffhost/printer.h"

namespace fffhost::test {
namespace {

// Replays fills written by the test through a full ReaderInterface, so that runDocument can be
// shown a reader that breaks one rule at a time. A test fills its Script, run() hands kFake to the
// driver, and fakeFill copies out the next step of the main, header or footer list. fakeOpen and
// fakeClose switch between those lists, while the context and its one extra block come from the
// host's heap, where the driver's leak count sees them. The checks look for the driver's own
// wording in report() and printRun(), so a reworded message must be changed here too.
struct ScriptedFill {
    std::string bytes;
    int32_t percent = 100;
    int32_t rc = 0;
    uint32_t overrun = 0;      // bytes written after the buffer's end
    int32_t writtenDelta = 0;  // added to the true count
};

struct Script {
    std::vector<ScriptedFill> main, header, footer;
    bool leakBlock = false;
    std::string url;  // destination text for id 1
};

// The stand-in's state lives in the test; the module rule against global state is
// the module's, not the tests'.
Script *gScript = nullptr;

// Per-context state, placed in host memory by fakeAllocate and destroyed by fakeFree. The main and
// part positions are separate so that the main list resumes where it stopped once a header stream
// has been read.
struct Fake {
    HostServices *host;
    uintptr_t user;
    FffNotifyFn notify;
    HostStream *doc = nullptr;
    void *block = nullptr;
    size_t mainAt = 0, partAt = 0;
    int which = -1;  // stream being read, -1 main
};

Fake *fake(FffContext *c) { return reinterpret_cast<Fake *>(c); }

FffContext *FFF_CALL fakeAllocate(uintptr_t user, FffNotifyFn notify, int32_t *created, HostServices *host,
                                  uint32_t) {
    // The first allocation of a run. When it is refused, the function returns before *created is
    // set, which is why AllocationFailureOfTheContext can expect created to be 0.
    void *mem = host->allocate(&host->heap, sizeof(Fake));
    if (!mem) return nullptr;
    Fake *f = new (mem) Fake{host, user, notify};
    *created = 1;
    return reinterpret_cast<FffContext *>(f);
}
int32_t FFF_CALL fakeFree(FffContext *c) {
    Fake *f = fake(c);
    // Only the extra block is held back for the leak test; the context itself is still released
    // below, so exactly one block leaks.
    if (f->block && !gScript->leakBlock) f->host->release(&f->host->heap, f->block);
    // Copied out first, because f must not be read once its destructor has run.
    HostServices *h = f->host;
    f->~Fake();
    h->release(&h->heap, f);
    return 0;
}
int32_t FFF_CALL fakeInit(FffContext *c, const void *, uint32_t, HostStream *s) {
    Fake *f = fake(c);
    f->doc = s;
    // 33 is the size that LeaksAndUrlsAndHotspots expects to find in leakedSizes.
    f->block = f->host->allocate(&f->host->heap, 33);
    FffFontRecord font{};
    std::strcpy(font.faceName, "Roman");
    font.pitchAndFamily = 0x10;
    // Sent once per run, so it is notification 0 and a hotspot's comes after it.
    f->notify(f->user, FFF_NOTIFY_FONT, &font);
    return 0;
}
int32_t FFF_CALL fakeFill(FffContext *c, void *buffer, int32_t *written, int32_t *percent, uint32_t size) {
    Fake *f = fake(c);
    std::vector<ScriptedFill> &list = f->which < 0    ? gScript->main
                                      : f->which == 0 ? gScript->header
                                                      : gScript->footer;
    size_t &at = f->which < 0 ? f->mainAt : f->partAt;
    // Past the end of its list the fake reports an empty fill at 100 percent. A test of a reader
    // that never finishes therefore needs a list longer than the limit it checks.
    ScriptedFill step = at < list.size() ? list[at] : ScriptedFill{"", 100, 0, 0, 0};
    ++at;
    auto *out = static_cast<uint8_t *>(buffer);
    // There is no check against size, so a script's bytes must fit the buffer the test asks for.
    std::memcpy(out, step.bytes.data(), step.bytes.size());
    // Counted from the end of the buffer and not from the end of the step's bytes, so even a short
    // record reaches the guard.
    for (uint32_t i = 0; i < step.overrun; ++i) out[size + i] = 0;
    *written = static_cast<int32_t>(step.bytes.size()) + step.writtenDelta;
    *percent = step.percent;
    return step.rc;
}
int32_t FFF_CALL fakeHotspot(FffContext *c, int32_t hotspot, int32_t) {
    Fake *f = fake(c);
    // The hotspot's number travels in the pointer argument itself; it is not an address to read
    // from.
    f->notify(f->user, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(hotspot)));
    return 0;
}
int32_t FFF_CALL fakeSummary(FffContext *, SummaryInfo *, int32_t) { return 0; }
int32_t FFF_CALL fakeOpen(FffContext *c, int32_t which, int32_t) {
    Fake *f = fake(c);
    f->which = which;
    // Each opened stream starts again at the first step of its list.
    f->partAt = 0;
    return 0;
}
int32_t FFF_CALL fakeClose(FffContext *c, int32_t) {
    // Sends fakeFill back to the main list, whose position was left untouched.
    fake(c)->which = -1;
    return 0;
}
int32_t FFF_CALL fakeUrl(FffContext *, int32_t id, char *text, int32_t) {
    // Other ids succeed but leave the text as the driver passed it, which the test expects to come
    // back as nullopt.
    if (id == 1) std::strcpy(text, gScript->url.c_str());
    return 0;
}
int32_t FFF_CALL fakeCharSet(FffContext *, int32_t) { return 7; }

// Filled in by position, so the order must follow the fields of ReaderInterface.
const ReaderInterface kFake = {fakeAllocate, fakeFree,  fakeInit, fakeFill,    fakeHotspot, fakeSummary,
                               fakeOpen,     fakeClose, fakeUrl,  fakeCharSet, nullptr};

class DriverTest : public ::testing::Test {
protected:
    // gScript is valid only from here to TearDown, and the fake reads the script during the run,
    // so a test sets it up before calling run().
    void SetUp() override { gScript = &script; }
    void TearDown() override { gScript = nullptr; }
    RunResult run(RunOptions o = {}) { return runDocument(kFake, "document", o); }
    Script script;
};

// Type 0E, then the length as four little-endian bytes. The length counts the five bytes of type
// and length too, so 5 means no payload.
const std::string kBreak = hex("0E 05 00 00 00");
// Length 0B is 11: the five leading bytes and six of payload.
const std::string kAnnounceHeader = hex("0A 0B 00 00 00 00 02 00 00 00 00");

TEST_F(DriverTest, CollectsEveryFillUntilDone) {
    script.main = {{textRec("ab"), 40}, {kBreak, 80}, {textRec("c"), 100}};
    RunResult r = run();
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.fills.size(), 3u);
    EXPECT_EQ(r.fills[1].percent, 80);
    EXPECT_EQ(r.bytes, textRec("ab") + kBreak + textRec("c"));
    ASSERT_EQ(r.records.size(), 3u);
    // The text record before takes 5 + 4 + 2 = 11 bytes and the break 5, so the third record
    // starts at 16.
    EXPECT_EQ(r.records[2].offset, 16u) << "offsets count from the stream's start";
    EXPECT_EQ(r.charSet, 7);
    EXPECT_EQ(r.initRc, 0);
    EXPECT_EQ(r.freeRc, 0);
    ASSERT_EQ(r.notifications.size(), 1u);
    EXPECT_EQ(r.notifications[0].face, "Roman");
    EXPECT_EQ(printRun(r), "text \"ab\"\nbreak\ntext \"c\"\n");
}

struct Breach {
    const char *name;
    ScriptedFill fill;
    const char *problem;
};

// The record for "abc" is 5 + 4 + 3 = 12 bytes long. A delta of 1000 thus claims 1012 bytes, a
// delta of -100 claims -88, and the first 7 bytes alone leave a record whose length field still
// says 12.
TEST_F(DriverTest, EveryBrokenFillContractIsAProblem) {
    std::string text = textRec("abc");
    std::vector<Breach> cases = {
        {"overrun", {text, 100, 0, 1, 0}, "guard byte 0 after the buffer"},
        {"overrun_far", {text, 100, 0, 64, 0}, "after the buffer"},
        {"written_too_big", {text, 100, 0, 0, 1000}, "writtenOut"},
        {"written_negative", {text, 100, 0, 0, -100}, "writtenOut -88"},
        {"half_record", {text.substr(0, 7), 100, 0, 0, 0}, "do not parse whole"},
        {"percent_above_100", {text, 101, 0, 0, 0}, "percent 101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script.main = {c.fill};
        RunOptions o;
        // Large enough for the 12-byte record but well below the 1012 bytes claimed by
        // written_too_big, which a larger buffer could hold.
        o.bufferSize = 100;
        RunResult r = run(o);
        ASSERT_FALSE(r.problems.empty());
        EXPECT_NE(r.report().find(c.problem), std::string::npos) << r.report();
        EXPECT_EQ(r.freeRc, 0) << "the context is freed even after a breach";
        EXPECT_EQ(r.leakedBlocks, 0u);
    }
}

TEST_F(DriverTest, PercentGoingBackIsAProblem) {
    script.main = {{"", 50}, {"", 20}, {"", 100}};
    RunResult r = run();
    EXPECT_NE(r.report().find("went back from 50 to 20"), std::string::npos) << r.report();
}

TEST_F(DriverTest, AReaderThatNeverFinishesCannotHang) {
    script.main.assign(200, ScriptedFill{"", 50});
    RunOptions o;
    o.stallLimit = 10;
    RunResult r = run(o);
    EXPECT_FALSE(r.finished);
    EXPECT_LE(r.fills.size(), 12u);
    EXPECT_NE(r.report().find("without progress"), std::string::npos) << r.report();

    // Now each fill brings a record, which counts as progress although the percentage stands
    // still. The stall limit of 10 stays quiet and maxFills has to end the run.
    script.main.assign(200, ScriptedFill{kBreak, 50});
    o.maxFills = 30;
    r = run(o);
    EXPECT_EQ(r.fills.size(), 30u);
    EXPECT_NE(r.report().find("no 100 percent after 30 fills"), std::string::npos) << r.report();
    EXPECT_NE(printRun(r).find("unfinished"), std::string::npos);
}

TEST_F(DriverTest, FailingFillEndsTheLoopWithoutAProblem) {
    // The third value is the return code. A reader may report failure, so the run stays clean, and
    // the break received earlier is kept.
    script.main = {{kBreak, 10}, {"", 10, 6}};
    RunResult r = run();
    EXPECT_TRUE(r.fillFailed);
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_EQ(printRun(r), "break\nfill failed rc=6\n");
}

TEST_F(DriverTest, ReadsAnnouncedHeaderBetweenFills) {
    script.main = {{textRec("a") + kAnnounceHeader + textRec("b"), 50}, {textRec("c"), 100}};
    script.header = {{textRec("To"), 0}, {textRec("p"), 100}};
    RunResult r = run();
    EXPECT_TRUE(r.clean()) << r.report();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].which, 0);
    // The index of the announcing record in the main stream, where "a" is 0. The printer places
    // the header there, although "b" came in the same fill as the announcement, before the header
    // was read.
    EXPECT_EQ(r.parts[0].announceIndex, 1u);
    EXPECT_TRUE(r.parts[0].finished);
    EXPECT_EQ(r.parts[0].fills.size(), 2u);
    EXPECT_EQ(printRun(r),
              "text \"a\"\n"
              "header announce\n"
              "  begin header-stream\n"
              "    text \"To\"\n"
              "    text \"p\"\n"
              "  end header-stream\n"
              "text \"b\"\n"
              "text \"c\"\n");
    // With merging on, text joins across fills, "To" with "p" and "b" with "c", but "a" stays
    // apart because the announcement lies between.
    EXPECT_EQ(printRun(r, true),
              "text \"a\"\n"
              "header announce\n"
              "  begin header-stream\n"
              "    text \"Top\"\n"
              "  end header-stream\n"
              "text \"bc\"\n");
    // The main stream's records are the main stream's alone.
    EXPECT_EQ(r.bytes, textRec("a") + kAnnounceHeader + textRec("b") + textRec("c"));

    RunOptions o;
    o.readParts = false;
    r = run(o);
    EXPECT_TRUE(r.parts.empty());
}

TEST_F(DriverTest, HeaderStreamThatFailsOrNeverEnds) {
    // The announcement comes in the fill that ends the main text, so the header must still be read
    // after 100 percent.
    script.main = {{kAnnounceHeader, 100}};
    script.header = {{textRec("T"), 0}, {"", 0, 6}};
    RunResult r = run();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_TRUE(r.parts[0].fillFailed);
    EXPECT_EQ(printRun(r),
              "header announce\n  begin header-stream\n    text \"T\"\n    fill failed rc=6\n"
              "  end header-stream\n");

    // The stall limit holds for a header stream as well, and the message names the stream that
    // stalled.
    script.header.assign(100, ScriptedFill{"", 0});
    RunOptions o;
    o.stallLimit = 5;
    r = run(o);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_FALSE(r.parts[0].finished);
    EXPECT_NE(r.report().find("header stream fill 6: 5 fills in a row without progress"), std::string::npos)
        << r.report();
    EXPECT_NE(printRun(r).find("    unfinished\n"), std::string::npos);
}

TEST_F(DriverTest, LeaksAndUrlsAndHotspots) {
    script.main = {{"", 100}};
    script.leakBlock = true;
    script.url = "Chapter 1";
    RunOptions o;
    o.urlIds = {1, 2};
    o.hotspots = {5};
    RunResult r = run(o);
    EXPECT_EQ(r.leakedBlocks, 1u);
    EXPECT_EQ(r.leakedSizes, std::vector<uint32_t>{33});
    EXPECT_FALSE(r.clean());
    EXPECT_NE(r.report().find("1 blocks leaked, sizes 33"), std::string::npos) << r.report();
    EXPECT_EQ(r.urls.at(1), std::optional<std::string>("Chapter 1"));
    EXPECT_EQ(r.urls.at(2), std::nullopt);
    ASSERT_EQ(r.notifications.size(), 2u);
    EXPECT_EQ(r.notifications[1].code, FFF_NOTIFY_HOTSPOT);
    EXPECT_EQ(r.notifications[1].value, 5);
}

TEST_F(DriverTest, AllocationFailureOfTheContext) {
    RunOptions o;
    // Allocation 1 is the context, so the driver has nothing to initialize, fill or free. A
    // refused context is an outcome to print and not a problem.
    o.failAllocation = 1;
    RunResult r = run(o);
    EXPECT_FALSE(r.allocated);
    EXPECT_EQ(r.created, 0);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_EQ(printRun(r), "no context\n");
}

}  // namespace
}  // namespace fffhost::test
