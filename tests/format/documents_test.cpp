// The formatting tags through the whole reader, as a host runs a document: the
// process locale must not change a single record.
#include <gtest/gtest.h>

#include <string>

#include "decimal_comma_locale.h"
#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"

namespace fff::test {
namespace {

class FormatDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = fffhost::linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
    }
    std::string run(const std::string &doc) {
        fffhost::RunResult r = fffhost::runDocument(module->api(), doc);
        EXPECT_TRUE(r.clean()) << r.report();
        EXPECT_TRUE(r.finished);
        return fffhost::printRun(r);
    }
    std::unique_ptr<fffhost::Module> module;
};

// Every tag of the formatting set with a number in its argument.
const char kNumbers[] =
    "<IN:1.5,0.25,-0.125><BP:0.1><AP:0.05><LS:1.5><LW:6.25><PT:12.5><FC:10,20,30><BC:1,2,3>"
    "<BR:0.05,0.0625,0.1,0.02,1,2,3,DC,a,b,c,d,4,5,6><TS:1.5,RT,NO,2.25,CN,DT>text<TB>tab<PB>";

TEST_F(FormatDocumentTest, RecordsDoNotDependOnTheProcessLocale) {
    const std::string inC = run(kNumbers);
    // A sanity check of the expectation itself: the lengths were read as decimals.
    EXPECT_NE(inC.find("indents i1=2160 i2=360 i3=-180"), std::string::npos) << inC;
    EXPECT_NE(inC.find("para-spacing before=144 after=72"), std::string::npos) << inC;

    DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    EXPECT_EQ(run(kNumbers), inC);
}

}  // namespace
}  // namespace fff::test
