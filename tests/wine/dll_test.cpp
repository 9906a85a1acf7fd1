// fffreader.dll as a Windows host meets it: loaded with LoadLibrary, its operations
// found by name and by ordinal, its table, and the hotspot cursor it loads from its
// own resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffreader/fffreader.h"

namespace {

// Set once by main before the tests run; the Dll fixture loads from it again for each test.
std::string gDllPath;

struct Export {
    const char *name;
    WORD ordinal;
    size_t slot;  // byte offset in ReaderInterface; folioGetReaderInterface has none
};

// The largest size_t value, which cannot be a byte offset inside ReaderInterface, so it never
// collides with a real slot, not even one at offset 0.
constexpr size_t kNoSlot = ~size_t{0};

// The ordinals run without a gap from 26 to 36. ExportsNothingElse probes 25 and 37 as the
// neighbours, so a row added at either end must move those probes too.
constexpr std::array<Export, 11> kExports{{
    {"folioGetReaderInterface", 26, kNoSlot},
    {"fffAllocateContext", 27, offsetof(ReaderInterface, fffAllocateContext)},
    {"fffCharSet", 28, offsetof(ReaderInterface, fffCharSet)},
    {"fffCloseStream", 29, offsetof(ReaderInterface, fffCloseStream)},
    {"fffFillBuffer", 30, offsetof(ReaderInterface, fffFillBuffer)},
    {"fffFreeContext", 31, offsetof(ReaderInterface, fffFreeContext)},
    {"fffGetSummaryInfo", 32, offsetof(ReaderInterface, fffGetSummaryInfo)},
    {"fffGetURL", 33, offsetof(ReaderInterface, fffGetURL)},
    {"fffHotspotHit", 34, offsetof(ReaderInterface, fffHotspotHit)},
    {"fffInitDoc", 35, offsetof(ReaderInterface, fffInitDoc)},
    {"fffOpenStream", 36, offsetof(ReaderInterface, fffOpenStream)},
}};

// Both overloads return a plain pointer, so that a result can be compared with null, with the
// other lookup and with the raw bytes of a table slot.
void *procAddress(HMODULE module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

// MAKEINTRESOURCEA puts the ordinal in the low word of a pointer whose upper bits are zero, which
// is how GetProcAddress tells an ordinal from a name.
void *procAddress(HMODULE module, WORD ordinal) {
    return reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

// Loads the DLL for each test and gives that reference back afterwards. When the load fails, the
// ASSERT keeps the test body from running, but GoogleTest still calls TearDown, hence its null
// check.
class Dll : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(gDllPath.c_str());
        ASSERT_NE(module_, nullptr) << "LoadLibrary(" << gDllPath << ") failed, error " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // Returns the table by value after the DLL has filled it. If the entry point is not found, the
    // caller gets the 0x5a pattern in every slot and must not call through it.
    ReaderInterface table() {
        ReaderInterface t;
        std::memset(&t, 0x5a, sizeof t);  // every slot must be written, slot 40 cleared
        // GetProcAddress gives no type, so the cast has to restate the signature and the FFF_CALL
        // convention exactly; a mismatch would make the call undefined.
        auto entry = reinterpret_cast<void(FFF_CALL *)(ReaderInterface *)>(
            procAddress(module_, "folioGetReaderInterface"));
        if (entry) entry(&t);
        return t;
    }

    HMODULE module_ = nullptr;
};

TEST_F(Dll, EveryOperationHasItsNameAndOrdinal) {
    for (const Export &e : kExports) {
        void *byName = procAddress(module_, e.name);
        void *byOrdinal = procAddress(module_, e.ordinal);
        // Checked apart from the comparison below, which would also hold if both lookups returned
        // null.
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, byName) << e.name << " at ordinal " << e.ordinal;
    }
}

TEST_F(Dll, ExportsNothingElse) {
    // Neighbouring ordinals and the stdcall-decorated spellings stay unknown.
    EXPECT_EQ(procAddress(module_, WORD{25}), nullptr);
    EXPECT_EQ(procAddress(module_, WORD{37}), nullptr);
    // In stdcall decoration the number after the @ is the byte size of the arguments: 16 for four
    // of 4 bytes, 4 for a single pointer.
    EXPECT_EQ(procAddress(module_, "fffInitDoc@16"), nullptr);
    EXPECT_EQ(procAddress(module_, "_fffInitDoc@16"), nullptr);
    EXPECT_EQ(procAddress(module_, "_folioGetReaderInterface@4"), nullptr);
    EXPECT_EQ(procAddress(module_, "DllMain"), nullptr);
}

TEST_F(Dll, InterfaceTableHoldsTheExportedOperations) {
    // Stops here if the entry point is absent, since table() would then return only its fill
    // pattern.
    ASSERT_NE(procAddress(module_, "folioGetReaderInterface"), nullptr);
    ReaderInterface t = table();
    const auto *bytes = reinterpret_cast<const unsigned char *>(&t);
    for (const Export &e : kExports) {
        if (e.slot == kNoSlot) continue;
        void *slot = nullptr;
        // The slot is found by byte offset, so its pointer is copied out as bytes instead of being
        // read through a member of a particular function type.
        std::memcpy(&slot, bytes + e.slot, sizeof slot);
        EXPECT_EQ(slot, procAddress(module_, e.name)) << e.name << " in slot " << e.slot;
    }
    // The table was prefilled with 0x5a, so null here shows that the DLL wrote this slot and did
    // not just leave it alone.
    EXPECT_EQ(t.reserved, nullptr);
}

TEST_F(Dll, HotspotCursorIsResourceOneWithItsHotSpotAtTheCentre) {
    // LoadCursorA returns a shared cursor, which must not be destroyed here. The bitmaps
    // GetIconInfo hands out below are copies the caller owns, hence the DeleteObject calls.
    HCURSOR cursor = LoadCursorA(module_, MAKEINTRESOURCEA(1));
    ASSERT_NE(cursor, nullptr) << "error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 16u);
    EXPECT_EQ(info.yHotspot, 16u);
    // Monochrome: no colour bitmap, one mask bitmap holding AND over XOR.
    EXPECT_EQ(info.hbmColor, nullptr);
    BITMAP mask{};
    ASSERT_NE(info.hbmMask, nullptr);
    ASSERT_NE(GetObjectA(info.hbmMask, sizeof mask, &mask), 0);
    EXPECT_EQ(mask.bmWidth, 32);
    // Twice the width: 32 rows of AND mask followed by 32 rows of XOR mask.
    EXPECT_EQ(mask.bmHeight, 64);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
}

// The module loads the cursor itself, with the instance handle its entry routine
// recorded, and link starts carry the handle: in display mode it is the one Windows
// gives for resource 1 of the DLL; in style-reference mode nothing is loaded.
TEST_F(Dll, LinkStartsCarryTheModulesCursorInDisplayModeOnly) {
    ReaderInterface api = table();
    const std::string document = "Before <JD:Top>the top. Then <JL:,Top>a jump</JL> back.";
    // Runs the document under the given flags and returns the cursor field of each link start in
    // record order. The document has a single JL link, so both modes should yield one entry.
    auto linkCursors = [&](uint32_t flags) {
        fffhost::RunOptions options;
        options.flags = flags;
        fffhost::RunResult run = fffhost::runDocument(api, document, options);
        EXPECT_TRUE(run.clean()) << run.report();
        std::vector<int32_t> cursors;
        for (const fffhost::Record &r : run.records)
            if (r.is<fffhost::RecLinkStart>()) cursors.push_back(r.as<fffhost::RecLinkStart>().cursor);
        return cursors;
    };
    // Loading the same resource from the same module again gives the existing shared handle, so
    // this value can be compared with the one the DLL obtained.
    HCURSOR expected = LoadCursorA(module_, MAKEINTRESOURCEA(1));
    ASSERT_NE(expected, nullptr);
    auto display = linkCursors(0);
    ASSERT_EQ(display.size(), 1u) << "one link start in display mode";
    // The record keeps the handle in 32 bits. The cast goes through intptr_t because a pointer
    // cannot be cast straight to a narrower integer.
    EXPECT_EQ(display[0], static_cast<int32_t>(reinterpret_cast<intptr_t>(expected)));
    auto styleRefs = linkCursors(FFF_FLAG_STYLE_REFS);
    ASSERT_EQ(styleRefs.size(), 1u) << "one link start in style-reference mode";
    EXPECT_EQ(styleRefs[0], 0);
}

// Linked statically, the module's objects live in the program, which carries the
// cursor resource in their place.
TEST(StaticModule, LinkStartsCarryTheProgramsCursor) {
    std::string error;
    auto module = fffhost::linkedModule(&error);
    ASSERT_TRUE(module) << error;
    fffhost::RunResult run = fffhost::runDocument(module->api(), "<JD:Top>Top <JL:,Top>back</JL>.");
    EXPECT_TRUE(run.clean()) << run.report();
    // A null module name stands for the running program, where the static build has its resources.
    HCURSOR expected = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    ASSERT_NE(expected, nullptr) << "the program carries no cursor resource 1";
    size_t starts = 0;
    for (const fffhost::Record &r : run.records) {
        if (!r.is<fffhost::RecLinkStart>()) continue;
        ++starts;
        EXPECT_EQ(r.as<fffhost::RecLinkStart>().cursor,
                  static_cast<int32_t>(reinterpret_cast<intptr_t>(expected)));
    }
    // Without this count, a run with no link start would skip the comparison in the loop and pass.
    EXPECT_EQ(starts, 1u);
}

// The side answers through the DLL: the summary, destination names, hotspot hits and
// a header and footer read as streams, each equal to what the linked module gives.
TEST_F(Dll, SideAnswersMatchTheLinkedModule) {
    ReaderInterface dll = table();
    std::string error;
    auto linked = fffhost::linkedModule(&error);
    ASSERT_TRUE(linked) << error;
    const std::string document =
        "<TT:\"Annual report\"><AU:Smith><SU:Sums><AS:Short><RM:None><RE:3>"
        "<HE>Head <GI>, page <GP></HE><FO>Foot <GP></FO>"
        "<JD:Top>Top <JL:,Later>on</JL> and <JL:,Outside>away</JL>.<PB><JD:\"Heading 1\">end";

    fffhost::RunResult a = fffhost::summarize(dll, document);
    fffhost::RunResult b = fffhost::summarize(linked->api(), document);
    EXPECT_TRUE(a.problems.empty() && a.leakedBlocks == 0);
    // Fixed text pins this field; the comparisons with the linked module alone would also pass if
    // both sides were wrong in the same way.
    EXPECT_EQ(a.tt, std::optional<std::string>("Annual report"));
    EXPECT_EQ(a.tt, b.tt);
    EXPECT_EQ(a.au, b.au);
    EXPECT_EQ(a.su, b.su);
    EXPECT_EQ(a.as, b.as);
    EXPECT_EQ(a.rm, b.rm);
    EXPECT_EQ(a.re, b.re);
    EXPECT_EQ(a.docSize, document.size());
    EXPECT_EQ(a.charSet, 7);
    EXPECT_TRUE(a.otherBytesKept);
    EXPECT_TRUE(a.laterFillSilent);

    fffhost::RunOptions options;
    // Ids 2 and 3 are checked by name below, and 99 lies beyond the document's destinations, so it
    // must yield no name.
    options.urlIds = {0, 1, 2, 3, 4, 99};
    options.hotspots = {5, -7};
    fffhost::RunResult x = fffhost::runDocument(dll, document, options);
    fffhost::RunResult y = fffhost::runDocument(linked->api(), document, options);
    ASSERT_TRUE(x.clean()) << x.report();
    ASSERT_EQ(x.parts.size(), 2u);  // the header and the footer, read as streams
    EXPECT_EQ(fffhost::printRun(x), fffhost::printRun(y));
    EXPECT_EQ(x.urls, y.urls);
    EXPECT_EQ(x.urls[2], std::optional<std::string>("Later"));
    EXPECT_EQ(x.urls[3], std::optional<std::string>("Outside"));
    EXPECT_EQ(x.urls[99], std::nullopt);
    std::vector<intptr_t> hits;
    for (const fffhost::NotifyCall &n : x.notifications)
        if (n.code == FFF_NOTIFY_HOTSPOT) hits.push_back(n.value);
    // The hits must come back in the order they were requested, with the negative id keeping its
    // sign.
    EXPECT_EQ(hits, (std::vector<intptr_t>{5, -7}));
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Counted after InitGoogleTest, which removes the flags it recognises from argv, so options
    // such as a test filter do not upset the check.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FFFREADER.DLL\n", argv[0]);
        return 2;
    }
    gDllPath = argv[1];
    return RUN_ALL_TESTS();
}
