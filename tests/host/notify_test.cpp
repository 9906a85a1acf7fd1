// The recording notify: what it copies from each argument and what it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fffhost/notify.h"

namespace fffhost::test {
namespace {

// Calls NotifyRecorder the way a reader would, through the function and user pointer it hands out,
// and checks both the answer returned and the NotifyCall recorded for it. font() starts from a
// zeroed record and leaves the last face byte NUL, so any stray byte in a record is one that a
// test put there. The recorder carries state from call to call: fonts are numbered by face and
// family, shadings and borders by counters of their own, and clear() starts numbering again.
// Custom answers replace the numbering, and a listener sees calls even when they are not kept.
FffFontRecord font(const char *face, uint8_t family) {
    FffFontRecord f;
    std::memset(&f, 0, sizeof f);
    f.pitchAndFamily = family;
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    return f;
}

// Returns the recorder's answer; the copy of the argument is left in r.calls() as a side effect,
// unless keeping calls is switched off.
int32_t call(NotifyRecorder &r, int32_t code, void *arg) { return r.fn()(r.user(), code, arg); }

TEST(Notify, FontsNumberedPerDistinctFace) {
    NotifyRecorder r;
    FffFontRecord roman = font("Roman", 0x10), arial = font("Arial", 0x20), arialRoman = font("Arial", 0x10);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &roman), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &arial), 2);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &roman), 1);
    // Face and family together make a font: Arial with 0x20 was number 2, so Arial with 0x10 is
    // new and gets 3.
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &arialRoman), 3);
    ASSERT_EQ(r.calls().size(), 4u);
    EXPECT_EQ(r.calls()[1].face, "Arial");
    EXPECT_EQ(r.calls()[1].family, 0x20);
    EXPECT_TRUE(r.calls()[1].fontOtherBytesZero);
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[0]), "notify font face=\"Roman\" family=0x10 -> 1");
}

TEST(Notify, FontRecordWithStrayBytesIsFlagged) {
    NotifyRecorder r;
    FffFontRecord f = font("Roman", 0x10);
    // The weight is neither face nor family, so any value but zero there clears
    // fontOtherBytesZero.
    f.weight = 700;
    call(r, FFF_NOTIFY_FONT, &f);
    FffFontRecord g = font("Roman", 0x10);
    std::memset(g.faceName, 'A', sizeof g.faceName);  // no NUL inside the record
    call(r, FFF_NOTIFY_FONT, &g);
    FffFontRecord h = font("Roman", 0x10);
    h.faceName[sizeof h.faceName - 1] = 'Z';  // past the face's NUL
    call(r, FFF_NOTIFY_FONT, &h);
    EXPECT_FALSE(r.calls()[0].fontOtherBytesZero);
    EXPECT_FALSE(r.calls()[1].fontOtherBytesZero);
    EXPECT_FALSE(r.calls()[2].fontOtherBytesZero);
    // The face ends at its first NUL; the stray 'Z' behind it shows in the flag only.
    EXPECT_EQ(r.calls()[2].face, "Roman");
    EXPECT_EQ(r.calls()[1].face, std::string(32, 'A')) << "the face never reads past the record";
}

TEST(Notify, FixedAndCustomAnswers) {
    NotifyRecorder r;
    r.setFixedFontAnswer(0);
    FffFontRecord f = font("X", 0);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &f), 0);
    // The callback takes over from the fixed answer of 0 set above.
    r.setFontAnswer([](const NotifyCall &c) { return c.face == "X" ? 9 : 1; });
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &f), 9);
    // The recorded call holds the answer that was returned, so it is filled in after the callback
    // has run.
    EXPECT_EQ(r.calls().back().answer, 9);
}

TEST(Notify, ShadingAndBordersIncrementSeparately) {
    NotifyRecorder r;
    FffShading sh{{0, 0, 0}, 0x00FF00};
    FffBorders br{};
    // One field is set away from zero so that its place in the copied block can be checked: it
    // must turn up at byte 20.
    br.side[2].widthClass = 4;
    EXPECT_EQ(call(r, FFF_NOTIFY_SHADING, &sh), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_BORDERS, &br), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_SHADING, &sh), 2);
    EXPECT_EQ(call(r, FFF_NOTIFY_BORDERS, &br), 2);
    ASSERT_EQ(r.calls()[0].block.size(), 16u);
    ASSERT_EQ(r.calls()[1].block.size(), 32u);
    // The colour follows three zero words, so it starts at byte 12. Stored low byte first,
    // 0x00FF00 becomes 00 FF 00 00, which puts the FF at byte 13.
    EXPECT_EQ(r.calls()[0].block[12], 0x00);
    EXPECT_EQ(r.calls()[0].block[13], 0xFF);
    EXPECT_EQ(r.calls()[1].block[20], 4);
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[0]), "notify shading 00000000000000000000000000ff0000 -> 1");
    r.setBordersAnswer([](const NotifyCall &) { return 77; });
    EXPECT_EQ(call(r, FFF_NOTIFY_BORDERS, &br), 77);
    r.clear();
    EXPECT_TRUE(r.calls().empty());
    EXPECT_EQ(call(r, FFF_NOTIFY_SHADING, &sh), 1) << "clear starts the numbering again";
}

TEST(Notify, DefinitionRegistrationIsCopied) {
    NotifyRecorder r;
    static const char name[] = "Heading 1";
    // The length 9 leaves out the terminating NUL. Pair and block point at the same characters,
    // which is what sameNamePointer reports.
    FffNamePair pair{name, 9};
    FffNameBlock block{name, 9, {}};
    FffStyleRegistration reg{0, &pair, 7, &block, 1, 0, 0};
    EXPECT_EQ(call(r, FFF_NOTIFY_DEFINITION, &reg), 0) << "by default the reader numbers it";
    r.setDefinitionAnswer([](const NotifyCall &c) { return c.defType == 1 ? 40 : 0; });
    EXPECT_EQ(call(r, FFF_NOTIFY_DEFINITION, &reg), 40);
    // This is the call made before the custom answer was set, so its description ends in 0 and not
    // 40. The reference points into the recorder's list and is not used after the next call.
    const NotifyCall &c = r.calls()[0];
    EXPECT_EQ(c.defName, "Heading 1");
    EXPECT_EQ(c.blockName, "Heading 1");
    EXPECT_EQ(c.nameLength, 9);
    EXPECT_EQ(c.blockLength, 9);
    EXPECT_EQ(c.defType, 1);
    EXPECT_TRUE(c.sameNamePointer);
    EXPECT_TRUE(c.registrationConstantsOk);
    EXPECT_EQ(c.registrationRaw.size(), sizeof(FffStyleRegistration));
    EXPECT_EQ(
        NotifyRecorder::describe(c),
        "notify definition type=1 name=\"Heading 1\" length=9 block-name=\"Heading 1\" block-length=9 -> 0");
    // The registration counts as sound with 7 in this field and zeros in the reserved entries;
    // here both are changed before the call.
    reg.seven = 6;
    block.reserved[3] = 1;
    call(r, FFF_NOTIFY_DEFINITION, &reg);
    EXPECT_FALSE(r.calls().back().registrationConstantsOk);
}

TEST(Notify, IntegerArgumentsAndNulls) {
    NotifyRecorder r;
    EXPECT_EQ(call(r, FFF_NOTIFY_DISPLAY_MODE, nullptr), 0);
    // For this code the number travels in the pointer itself, so the recorder must read its value
    // and not what it points to.
    EXPECT_EQ(call(r, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(42))), 0);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, nullptr), 1) << "a null font record still gets an answer";
    EXPECT_EQ(r.calls()[1].value, 42);
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[0]), "notify display-mode 0 -> 0");
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[1]), "notify hotspot 42 -> 0");
    EXPECT_TRUE(r.calls()[2].nullArg);
    EXPECT_NE(NotifyRecorder::describe(r.calls()[2]).find("null-arg!"), std::string::npos);
    EXPECT_EQ(r.callsWith(FFF_NOTIFY_HOTSPOT).size(), 1u);
}

// The faces numbered last are looked at before the whole table: past the few it
// keeps, among faces alike but for a byte, the family or the length, and after
// clear(), every face still gets the number it got first.
TEST(Notify, FontNumbersHoldBeyondTheRecentFaces) {
    NotifyRecorder r;
    // 32 characters leave no room for a NUL, so the end of the field has to end the face.
    const std::string full(32, 'F');  // fills the field: no NUL inside the record
    struct Face {
        std::string name;
        uint8_t family;
    };
    const std::vector<Face> faces = {
        {"Arial", 0x20},   {"Arial", 0x10}, {"Ari", 0x20},   {"Arial Black", 0x20}, {"Roman", 0x10},
        {"Courier", 0x30}, {"Times", 0x10}, {"Garamond", 0}, {"Wingdings", 0x50},   {"Cursive", 0x40},
        {"Arian", 0x20},   {full, 0x10},    {"Fixed", 0x30},
    };
    auto ask = [&](const Face &f) {
        // font() would cut a 32-character name to 31, so the record is made with an empty face and
        // the name copied over it byte for byte.
        FffFontRecord rec = font("", f.family);
        std::memcpy(rec.faceName, f.name.data(), f.name.size());
        return call(r, FFF_NOTIFY_FONT, &rec);
    };
    for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(ask(faces[i]), static_cast<int32_t>(i + 1)) << i;
    // Again in reverse, then every other one: each answer from the recent faces or
    // the table, whichever holds it.
    for (size_t i = faces.size(); i-- > 0;) EXPECT_EQ(ask(faces[i]), static_cast<int32_t>(i + 1)) << i;
    for (size_t i = 0; i < faces.size(); i += 2) EXPECT_EQ(ask(faces[i]), static_cast<int32_t>(i + 1)) << i;
    // With thirteen faces, steps of two end on index 12, which is the last face.
    EXPECT_EQ(r.calls().back().face, faces.back().name);
    r.clear();
    EXPECT_EQ(ask(faces[4]), 1) << "clear forgets the recent faces too";
    // After clear() the order of asking decides afresh: Roman was asked first and is 1, so Arial,
    // once 1, is now 2.
    EXPECT_EQ(ask(faces[0]), 2);
}

// Each call is reported as it was made, with nothing left over from the one before
// (the recorder reuses one call's room while it does not keep them).
TEST(Notify, EachCallStartsFresh) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "listened");
        NotifyRecorder r;
        r.setKeepCalls(keep);
        std::vector<NotifyCall> seen;
        // The listener copies each call at once. A reference would not do, because without keeping
        // the recorder uses the same room for the next call.
        r.setListener([&seen](const NotifyCall &c) { seen.push_back(c); });
        static const char name[] = "Note";
        FffNamePair pair{name, 4};
        FffNameBlock block{name, 4, {}};
        FffStyleRegistration reg{0, &pair, 7, &block, 1, 0, 0};
        // Null name and block pointers, with type 0, must come out as empty names and zero
        // lengths, even after calls that filled those fields.
        FffStyleRegistration bare{0, nullptr, 7, nullptr, 0, 0, 0};
        FffBorders borders{};
        borders.side[0].widthClass = 3;
        FffFontRecord stray = font("Roman", 0x10);
        stray.weight = 700;
        // The order matters: each call follows one that filled other fields, so a value left
        // behind would appear in the checks below.
        call(r, FFF_NOTIFY_DEFINITION, &reg);
        call(r, FFF_NOTIFY_BORDERS, &borders);
        call(r, FFF_NOTIFY_FONT, &stray);
        call(r, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(7)));
        call(r, FFF_NOTIFY_DEFINITION, &bare);
        call(r, FFF_NOTIFY_FONT, nullptr);
        call(r, FFF_NOTIFY_DEFINITION, &reg);
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_EQ(r.calls().size(), keep ? 7u : 0u);
        if (keep) {
            for (size_t i = 0; i < seen.size(); ++i)
                EXPECT_EQ(NotifyRecorder::describe(r.calls()[i]), NotifyRecorder::describe(seen[i]));
        }
        EXPECT_TRUE(seen[1].defName.empty() && seen[1].registrationRaw.empty() && seen[1].defType == 0);
        EXPECT_EQ(seen[1].block.size(), sizeof(FffBorders));
        EXPECT_TRUE(seen[2].block.empty());
        EXPECT_FALSE(seen[2].fontOtherBytesZero);
        EXPECT_EQ(seen[3].value, 7);
        EXPECT_TRUE(seen[3].face.empty());
        // True is the resting value of this flag: the stray font before set it false, and a
        // hotspot, which has no font record, must show it true again.
        EXPECT_TRUE(seen[3].fontOtherBytesZero);
        EXPECT_EQ(seen[3].family, 0);
        for (const NotifyCall *c : {&seen[3], &seen[5]})
            EXPECT_TRUE(std::all_of(c->fontRaw.begin(), c->fontRaw.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(seen[4].defName.empty() && seen[4].blockName.empty());
        EXPECT_EQ(seen[4].nameLength, 0);
        EXPECT_FALSE(seen[4].sameNamePointer);
        // A registration without pair and block does not pass as sound, but the null font after it
        // must be back at the resting value, true.
        EXPECT_FALSE(seen[4].registrationConstantsOk);
        EXPECT_EQ(seen[4].value, 0);
        EXPECT_TRUE(seen[5].nullArg && seen[5].face.empty() && seen[5].registrationConstantsOk);
        EXPECT_FALSE(seen[2].nullArg);
        EXPECT_TRUE(seen[6].registrationConstantsOk && seen[6].sameNamePointer);
    }
}

}  // namespace
}  // namespace fffhost::test
