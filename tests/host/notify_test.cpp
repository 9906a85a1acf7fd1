// The recording notify: what it copies from each argument and what it answers.
#include <gtest/gtest.h>

#include <cstring>

#include "fffhost/notify.h"

namespace fffhost::test {
namespace {

FffFontRecord font(const char *face, uint8_t family) {
    FffFontRecord f;
    std::memset(&f, 0, sizeof f);
    f.pitchAndFamily = family;
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    return f;
}

int32_t call(NotifyRecorder &r, int32_t code, void *arg) { return r.fn()(r.user(), code, arg); }

TEST(Notify, FontsNumberedPerDistinctFace) {
    NotifyRecorder r;
    FffFontRecord roman = font("Roman", 0x10), arial = font("Arial", 0x20), arialRoman = font("Arial", 0x10);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &roman), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &arial), 2);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &roman), 1);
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
    EXPECT_EQ(r.calls()[2].face, "Roman");
    EXPECT_EQ(r.calls()[1].face, std::string(32, 'A')) << "the face never reads past the record";
}

TEST(Notify, FixedAndCustomAnswers) {
    NotifyRecorder r;
    r.setFixedFontAnswer(0);
    FffFontRecord f = font("X", 0);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &f), 0);
    r.setFontAnswer([](const NotifyCall &c) { return c.face == "X" ? 9 : 1; });
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, &f), 9);
    EXPECT_EQ(r.calls().back().answer, 9);
}

TEST(Notify, ShadingAndBordersIncrementSeparately) {
    NotifyRecorder r;
    FffShading sh{{0, 0, 0}, 0x00FF00};
    FffBorders br{};
    br.side[2].widthClass = 4;
    EXPECT_EQ(call(r, FFF_NOTIFY_SHADING, &sh), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_BORDERS, &br), 1);
    EXPECT_EQ(call(r, FFF_NOTIFY_SHADING, &sh), 2);
    EXPECT_EQ(call(r, FFF_NOTIFY_BORDERS, &br), 2);
    ASSERT_EQ(r.calls()[0].block.size(), 16u);
    ASSERT_EQ(r.calls()[1].block.size(), 32u);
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
    FffNamePair pair{name, 9};
    FffNameBlock block{name, 9, {}};
    FffStyleRegistration reg{0, &pair, 7, &block, 1, 0, 0};
    EXPECT_EQ(call(r, FFF_NOTIFY_DEFINITION, &reg), 0) << "by default the reader numbers it";
    r.setDefinitionAnswer([](const NotifyCall &c) { return c.defType == 1 ? 40 : 0; });
    EXPECT_EQ(call(r, FFF_NOTIFY_DEFINITION, &reg), 40);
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
    reg.seven = 6;
    block.reserved[3] = 1;
    call(r, FFF_NOTIFY_DEFINITION, &reg);
    EXPECT_FALSE(r.calls().back().registrationConstantsOk);
}

TEST(Notify, IntegerArgumentsAndNulls) {
    NotifyRecorder r;
    EXPECT_EQ(call(r, FFF_NOTIFY_DISPLAY_MODE, nullptr), 0);
    EXPECT_EQ(call(r, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(42))), 0);
    EXPECT_EQ(call(r, FFF_NOTIFY_FONT, nullptr), 1) << "a null font record still gets an answer";
    EXPECT_EQ(r.calls()[1].value, 42);
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[0]), "notify display-mode 0 -> 0");
    EXPECT_EQ(NotifyRecorder::describe(r.calls()[1]), "notify hotspot 42 -> 0");
    EXPECT_TRUE(r.calls()[2].nullArg);
    EXPECT_NE(NotifyRecorder::describe(r.calls()[2]).find("null-arg!"), std::string::npos);
    EXPECT_EQ(r.callsWith(FFF_NOTIFY_HOTSPOT).size(), 1u);
}

}  // namespace
}  // namespace fffhost::test
