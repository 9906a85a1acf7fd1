// The module loader: the linked module, a library loaded at run time, and tables
// that are not sound.
#include <gtest/gtest.h>

#include <cstring>

#include "fffhost/loader.h"

namespace fffhost::test {
namespace {

TEST(Loader, LinkedModuleFillsEverySlot) {
    std::string error;
    auto m = linkedModule(&error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->source(), "linked");
    EXPECT_EQ(m->api().fffAllocateContext, &fffAllocateContext);
    EXPECT_EQ(m->api().fffCharSet, &fffCharSet);
    EXPECT_EQ(m->api().reserved, nullptr);
}

void FFF_CALL entryLeavingSlotNull(ReaderInterface *t) {
    folioGetReaderInterface(t);
    t->fffGetURL = nullptr;
}
void FFF_CALL entryLeavingSlot40(ReaderInterface *t) {
    // Does not clear the table: the loader's pattern in slot 40 stays.
    ReaderInterface real;
    folioGetReaderInterface(&real);
    std::memcpy(t, &real, offsetof(ReaderInterface, reserved));
}

TEST(Loader, UnsoundTablesAreRefused) {
    std::string error;
    EXPECT_EQ(Module::fromEntry(&entryLeavingSlotNull, "fake", &error), nullptr);
    EXPECT_EQ(error, "fake: interface slot 8 is null");
    EXPECT_EQ(Module::fromEntry(&entryLeavingSlot40, "fake", &error), nullptr);
    EXPECT_EQ(error, "fake: interface slot 10 is not null");
    EXPECT_EQ(Module::fromEntry(nullptr, "fake", &error), nullptr);
    EXPECT_NE(error.find("no folioGetReaderInterface"), std::string::npos);
}

TEST(Loader, MissingLibraryIsReportedWithItsPath) {
    std::string error;
    EXPECT_EQ(Module::load("no-such-dir/no-such-reader-library", &error), nullptr);
    EXPECT_NE(error.find("no-such-dir/no-such-reader-library: cannot load"), std::string::npos) << error;
}

#ifdef FFF_MODULE_PATH
// The shared library of this build, loaded as a host loads it, gives the same
// operations' results as the linked module.
TEST(Loader, SharedLibraryOfThisBuild) {
    std::string error;
    auto m = Module::load(FFF_MODULE_PATH, &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_NE(m->api().fffAllocateContext, &fffAllocateContext) << "a second copy, not the linked one";
    EXPECT_EQ(m->api().fffFreeContext(nullptr), FFF_FAILED);
    EXPECT_EQ(m->api().fffInitDoc(nullptr, nullptr, 0, nullptr), FFF_FAILED);
}
#endif

}  // namespace
}  // namespace fffhost::test
