// The golden documents through fffreader.dll: loaded with LoadLibrary, driven by the
// same host-kit driver, options and printer as the native golden tests, so each
// document must print exactly as its NAME.records says. Also, per document, the
// DLL and the module linked into this program give the same bytes with one-byte
// reads into a small buffer, which sends every fill across the DLL boundary many
// times (the cursor handles differ, as they come from different modules, and are
// compared only as zero or not).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "golden_support.h"

namespace {

using namespace fffhost;
using namespace fffhost::golden;

std::string gDllPath;

std::string withoutCursorHandles(const std::vector<Record> &records) {
    std::vector<Record> copy = records;
    for (Record &r : copy)
        if (auto *start = std::get_if<RecLinkStart>(&r.body)) start->cursor = start->cursor != 0;
    return encodeRecords(copy);
}

class GoldenDll : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string error;
        dll_ = Module::load(gDllPath, &error);
        ASSERT_NE(dll_, nullptr) << error;
        ASSERT_TRUE(loadCase(GetParam(), case_, error)) << error;
        ASSERT_TRUE(caseOptions(case_, options_, error)) << case_.name << ".records, option line: " << error;
    }

    std::unique_ptr<Module> dll_;
    GoldenCase case_;
    CommandOptions options_;
};

TEST_P(GoldenDll, PrintsAsRecorded) {
    ASSERT_TRUE(case_.hasExpected) << case_.name << ".records is missing";
    RunResult r;
    std::string got = printCase(dll_->api(), case_, options_, &r);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_TRUE(r.finished) << "the document did not reach 100 percent";
    EXPECT_TRUE(got == case_.expected)
        << case_.name << ".records does not match what the DLL prints:\n"
        << lineDiff(case_.expected, got, case_.name + ".records", "fffreader.dll");
}

TEST_P(GoldenDll, SameBytesAsTheLinkedModule) {
    std::string error;
    auto linked = linkedModule(&error);
    ASSERT_NE(linked, nullptr) << error;
    RunOptions o = options_.run;
    o.chunk = 1;
    o.bufferSize = 512;
    RunResult viaDll = runDocument(dll_->api(), case_.document, o);
    RunResult viaLinked = runDocument(linked->api(), case_.document, o);
    ASSERT_TRUE(viaDll.clean()) << viaDll.report();
    ASSERT_TRUE(viaLinked.clean()) << viaLinked.report();
    EXPECT_EQ(viaDll.fills.size(), viaLinked.fills.size());
    ASSERT_EQ(viaDll.parts.size(), viaLinked.parts.size());
    if (withoutCursorHandles(viaDll.records) != withoutCursorHandles(viaLinked.records))
        FAIL() << lineDiff(printRun(viaLinked), printRun(viaDll), "linked module", "fffreader.dll");
    for (size_t i = 0; i < viaDll.parts.size(); ++i)
        EXPECT_EQ(withoutCursorHandles(viaDll.parts[i].records),
                  withoutCursorHandles(viaLinked.parts[i].records))
            << "stream " << i;
    EXPECT_EQ(viaDll.urls, viaLinked.urls);
}

std::string testName(const ::testing::TestParamInfo<std::string> &info) {
    std::string s;
    for (char c : info.param) s += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return s;
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenDll, ::testing::ValuesIn(listGoldenNames()), testName);

TEST(GoldenDll, HasDocuments) {
    EXPECT_FALSE(listGoldenNames().empty()) << "no documents in " << goldenDir();
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FFFREADER.DLL\n", argv[0]);
        return 2;
    }
    gDllPath = argv[1];
    return RUN_ALL_TESTS();
}
