// The production host (Checks::Off): what fff and the bindings run on. It gives
// the records the checking host gives, and a stream the reader destroys is closed
// and freed at once, so a document that names many definition files holds at
// most one of them open.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/streaming.h"

namespace fffhost::test {
namespace {

namespace fs = std::filesystem;

class ProductionHost : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = linkedModule(&error);
        ASSERT_NE(module, nullptr) << error;
        dir = fs::temp_directory_path() /
              (std::string("fffhost-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        std::ofstream(dir / "styles.def") << "<PD:Body,BD+><TT:From the definitions>";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The document on a file stream named by its path, as fff runs it.
    RunOptions options(Checks checks) const {
        RunOptions o;
        o.checks = checks;
        o.streamKind = 3;
        o.streamName = (dir / "doc.fff").string();
        o.fileSystem = true;
        return o;
    }
    std::string print(const std::string &document, const RunOptions &o, RunResult *result) {
        std::string out;
        std::unique_ptr<DocumentEvents> printer =
            makeRecordsPrinter([&out](std::string_view s) { out.append(s); }, PrintOptions{});
        StreamsAtAnnouncements placed(*printer, o.readParts);
        auto source = DocumentSource::memory(document, (dir / "doc.fff").string());
        *result = streamDocument(module->api(), *source, o, placed);
        return out;
    }

    std::unique_ptr<Module> module;
    fs::path dir;
};

#if !defined(_WIN32)
// Limits the process's descriptors to those open now and a few more, for the
// life of the object.
class FewDescriptors {
public:
    explicit FewDescriptors(rlim_t spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlim_t open = 0;
        for (const auto &entry : fs::directory_iterator("/proc/self/fd")) (void)entry, ++open;
        rlimit tight = saved_;
        tight.rlim_cur = open + spare;
        ok_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

TEST_F(ProductionHost, ManyDefinitionFilesHoldNoDescriptorOpen) {
    std::string document;
    for (int i = 0; i < 300; ++i) document += "<DI:\"styles.def\">Paragraph " + std::to_string(i) + "<PB>";
    RunResult r;
    {
        FewDescriptors limit(16);
        ASSERT_TRUE(limit.ok());
        print(document, options(Checks::Off), &r);
    }
    EXPECT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(r.requestedFiles.size(), 1u);
    EXPECT_TRUE(r.missingFiles.empty()) << "openFile found nothing once the descriptors ran out";
}
#endif

// Both hosts of the kit, one driver: the same bytes, whatever the buffer size.
TEST_F(ProductionHost, PrintsWhatTheCheckingHostPrints) {
    const std::string document =
        "<DI:\"styles.def\"><HE>Top <GP></HE><JD:a>x<BR:0.05,0,0,0,255,0,0>bordered<PB>"
        "<JL:,a>link</JL><FT:\"Arial\",SN>arial<SP>2<SS><PB>" +
        std::string(20000, 'y') + "<PB>";
    for (uint32_t size : {512u, 65536u, 64u << 20}) {
        SCOPED_TRACE(size);
        RunOptions checked = options(Checks::On), plain = options(Checks::Off);
        checked.bufferSize = plain.bufferSize = size;
        RunResult a, b;
        const std::string want = print(document, checked, &a), got = print(document, plain, &b);
        ASSERT_TRUE(a.ok()) << a.report();
        ASSERT_TRUE(b.ok()) << b.report();
        EXPECT_EQ(got, want);
        EXPECT_EQ(b.recordBytes, a.recordBytes);
        // Nothing is tracked per call without checks.
        EXPECT_EQ(b.allocationCalls, 0u);
        EXPECT_TRUE(b.openedPaths.empty());
        EXPECT_GT(a.allocationCalls, 0u);
    }
}

#if !defined(_WIN32)
// Resident memory of the process in KiB, or -1 where /proc does not tell.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = -1;
    if (!(statm >> size >> resident)) return -1;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

bool instrumented() {
#  if defined(__SANITIZE_ADDRESS__)
    return true;
#  elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
    return true;
#    endif
#  endif
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::string(preload).find("vgpreload") != std::string::npos;
}

// A fill costs the bytes it writes: the pages of a 64 MiB buffer the reader does
// not write into are never touched.
TEST_F(ProductionHost, ALargeBufferCostsOnlyTheBytesWritten) {
    if (instrumented() || residentKiB() < 0) GTEST_SKIP() << "resident memory is the instrumentation's";
    RunOptions o = options(Checks::Off);
    o.bufferSize = 64u << 20;
    const long before = residentKiB();
    long during = before;
    o.progress = [&](int32_t) { during = std::max(during, residentKiB()); };
    RunResult r;
    print("<HE>Top</HE>A short document.<PB>Two paragraphs.", o, &r);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_LT(during - before, 16 * 1024) << "KiB resident while the buffer was in use";
}
#endif

}  // namespace
}  // namespace fffhost::test
