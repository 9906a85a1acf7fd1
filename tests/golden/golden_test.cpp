// The golden documents: each NAME.fff must print as NAME.records says, and must
// print the same (but for how text runs are split) whatever the stream delivers per
// read, wherever the 4096-byte window ends, and whatever the host buffer's size.
// Every run also holds the host's contracts: guard bytes, whole records, no leak.
//
// FFF_UPDATE_GOLDEN=1 writes NAME.records from what the reader prints now and
// fails the test, so the new file is looked at before it is committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fffhost/printer.h"
#include "golden_support.h"

namespace fffhost::golden {
namespace {

constexpr uint32_t kWindow = 4096;

bool updateMode() {
    const char *v = std::getenv("FFF_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// The records of a rerun in the form that must not change: text merged, and the
// header and footer streams only when both runs read them with the main text
// already finished (otherwise their flush starts from a different sent state).
bool partsAtEnd(const RunResult &r) {
    return std::all_of(r.parts.begin(), r.parts.end(),
                       [&](const PartResult &p) { return p.announceFill == r.fills.size(); });
}

class Golden : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string error;
        module_ = linkedModule(&error);
        ASSERT_NE(module_, nullptr) << error;
        ASSERT_TRUE(loadCase(GetParam(), case_, error)) << error;
        ASSERT_TRUE(caseOptions(case_, options_, error)) << case_.name << ".records, option line: " << error;
    }

    RunResult run(const RunOptions &o, const std::string &document) const {
        return runDocument(module_->api(), document, o);
    }
    RunResult run(const RunOptions &o) const { return run(o, case_.document); }

    // Runs the document with these options and checks the run against the reference
    // in rerun form.
    void expectSameAsReference(const RunResult &reference, const RunOptions &o, const std::string &document,
                               const std::string &what, bool exact = false) {
        RunResult r = run(o, document);
        ASSERT_TRUE(r.clean()) << what << ":\n" << r.report();
        ASSERT_TRUE(r.finished) << what << ": " << printRun(r).substr(0, 2000);
        if (partsAtEnd(reference) && partsAtEnd(r)) {
            expectSame(reference, r, true, exact, what);
            return;
        }
        // A header or footer stream read between two fills shares state with the main
        // text (style references, pending links), so reading it at another point may
        // change what the main text writes after it. Compare the main text alone,
        // from runs that read no stream.
        RunOptions mainOnly = o;
        mainOnly.readParts = false;
        RunOptions referenceMainOnly = options_.run;
        referenceMainOnly.readParts = false;
        RunResult a = run(referenceMainOnly), b = run(mainOnly, document);
        ASSERT_TRUE(b.clean()) << what << ", no streams read:\n" << b.report();
        expectSame(a, b, false, exact, what + ", no streams read");
    }

    void expectSame(const RunResult &reference, const RunResult &r, bool withParts, bool exact,
                    const std::string &what) {
        // Compared as bytes, which is quick; printed only to show a difference.
        if (comparable(reference, withParts, exact) == comparable(r, withParts, exact)) return;
        auto view = [&](const RunResult &x) {
            RunResult copy = x;
            if (!withParts) copy.parts.clear();
            return printRun(copy, !exact);
        };
        std::string want = view(reference), got = view(r);
        FAIL() << what << "\n" << lineDiff(want, got, "reference run", what);
    }

    static std::string comparable(const RunResult &r, bool withParts, bool exact) {
        auto bytes = [&](const std::vector<Record> &records) {
            return encodeRecords(exact ? records : mergeText(records));
        };
        std::string key = bytes(r.records);
        if (!withParts) return key;
        for (const PartResult &p : r.parts) {
            key += "\n--part " + std::to_string(p.which) + " " + std::to_string(p.openRc) + " " +
                   std::to_string(p.closeRc) + " " + std::to_string(p.finished) + "\n";
            key += bytes(p.records);
        }
        return key;
    }

    RunResult reference() const {
        RunResult r = run(options_.run);
        return r;
    }

    std::unique_ptr<Module> module_;
    GoldenCase case_;
    CommandOptions options_;
};

TEST_P(Golden, PrintsAsRecorded) {
    RunResult r;
    std::string got = printCase(module_->api(), case_, options_, &r);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_TRUE(r.finished) << "the document did not reach 100 percent";
    if (updateMode() && (!case_.hasExpected || got != case_.expected)) {
        std::string error;
        ASSERT_TRUE(writeExpected(case_, got, error)) << error;
        FAIL() << "wrote " << case_.dir << case_.name << ".records: check every line against the format "
               << "before committing it"
               << (case_.hasExpected ? "\n" + lineDiff(case_.expected, got, "old", "new") : std::string());
    }
    ASSERT_TRUE(case_.hasExpected) << case_.name << ".records is missing (FFF_UPDATE_GOLDEN=1 writes one)";
    EXPECT_TRUE(got == case_.expected)
        << case_.name << ".records does not match what the reader prints:\n"
        << lineDiff(case_.expected, got, case_.name + ".records", "reader", case_.header.size() + 1);
}

// fff runs on the production host: the same driver without its checks prints the same.
TEST_P(Golden, PrintsAsRecordedOnTheProductionHost) {
    ASSERT_TRUE(case_.hasExpected);
    CommandOptions o = options_;
    o.run.checks = Checks::Off;
    RunResult r;
    const std::string got = printCase(module_->api(), case_, o, &r);
    EXPECT_TRUE(r.ok()) << r.problem();
    EXPECT_TRUE(got == case_.expected)
        << lineDiff(case_.expected, got, case_.name + ".records", "production host");
}

TEST_P(Golden, SameForEveryReadSize) {
    RunResult ref = reference();
    ASSERT_TRUE(ref.clean()) << ref.report();
    for (uint32_t chunk : {1u, 2u, 3u, 4u, 5u, 7u, 4095u}) {
        RunOptions o = options_.run;
        o.chunk = chunk;
        expectSameAsReference(ref, o, case_.document, "reads of at most " + std::to_string(chunk) + " bytes");
        if (HasFatalFailure()) return;
    }
}

// Line ends make no records, so k of them in front move every tag k bytes toward
// the end of the first window without changing the output.
TEST_P(Golden, SameWhereverTheWindowEnds) {
    RunResult ref = reference();
    ASSERT_TRUE(ref.clean()) << ref.report();
    const std::string &doc = case_.document;
    std::set<uint32_t> shifts;
    // A cut after c document bytes: the first window holds k + (4096 - k) bytes.
    auto cutAt = [&](size_t c) {
        if (c > 0) shifts.insert(static_cast<uint32_t>((kWindow - c % kWindow) % kWindow));
    };
    // Every cut for a short document (or with FFF_GOLDEN_ALL_CUTS=1); otherwise every
    // cut inside a tag and next to one, and a sample of the text between.
    const char *all = std::getenv("FFF_GOLDEN_ALL_CUTS");
    if (doc.size() <= 1024 || (all && *all && std::string(all) != "0")) {
        for (size_t c = 1; c < doc.size() && c < kWindow; ++c) cutAt(c);
    } else {
        // Past the first window the carries move the boundaries, so for later tags
        // these cuts are near the tag rather than in it.
        for (size_t s = doc.find('<'); s != std::string::npos; s = doc.find('<', s + 1)) {
            if (s + 1 < doc.size() && doc[s + 1] == '<') {
                for (size_t c = s; c <= s + 2; ++c) cutAt(c);
                ++s;
                continue;
            }
            size_t e = doc.find('>', s);
            if (e == std::string::npos) e = doc.size() - 1;
            for (size_t c = s; c <= e + 1 && c < s + 300; ++c) cutAt(c);
        }
        for (size_t c = 1; c < kWindow && c < doc.size(); c += 31) cutAt(c);
    }
    shifts.erase(0);
    for (uint32_t k : shifts) {
        RunOptions o = options_.run;
        if (o.size != 0) o.size += k;  // a size given covers the line ends in front too
        expectSameAsReference(ref, o, std::string(k, '\n') + doc,
                              std::to_string(k) + " line ends in front (window ends after document byte " +
                                  std::to_string(kWindow - k) + ")");
        if (HasFatalFailure()) return;
    }
}

TEST_P(Golden, SameForEveryBufferSize) {
    RunResult ref = reference();
    ASSERT_TRUE(ref.clean()) << ref.report();
    // From 45800 bytes on, the buffer's last tenth holds the largest step and the
    // records are exactly the same; below that text runs may be split.
    for (uint32_t size : {45800u, 65536u * 4, 16384u}) {
        RunOptions o = options_.run;
        o.bufferSize = size;
        expectSameAsReference(ref, o, case_.document, "buffer of " + std::to_string(size) + " bytes",
                              size >= 45800u);
        if (HasFatalFailure()) return;
    }
    for (uint32_t size : {8192u, 4700u, 1024u, 512u}) {
        RunOptions o = options_.run;
        o.bufferSize = size;
        expectSameAsReference(ref, o, case_.document, "buffer of " + std::to_string(size) + " bytes");
        if (HasFatalFailure()) return;
    }
}

// Every allocation failing in turn, and every one from N on: the reader may give up
// but must not crash, leak, misuse the heap or the streams, or fill for ever.
TEST_P(Golden, SurvivesEveryAllocationFailure) {
    RunResult ref = reference();
    ASSERT_TRUE(ref.clean()) << ref.report();
    ASSERT_GT(ref.allocationCalls, 0u);
    for (bool after : {false, true}) {
        for (uint64_t n = 1; n <= ref.allocationCalls; ++n) {
            RunOptions o = options_.run;
            o.failAllocation = n;
            o.failAllocationsAfter = after;
            o.maxFills = 100000;
            RunResult r = run(o);
            ASSERT_TRUE(r.clean()) << "allocation " << n << (after ? " and after" : "") << " failing:\n"
                                   << r.report();
            EXPECT_EQ(r.failedAllocations > 0, true) << "allocation " << n << " was never made";
        }
    }
}

std::vector<std::string> names() {
    std::vector<std::string> n = listGoldenNames();
    return n;
}

std::string testName(const ::testing::TestParamInfo<std::string> &info) {
    std::string s;
    for (char c : info.param) s += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return s;
}

INSTANTIATE_TEST_SUITE_P(Documents, Golden, ::testing::ValuesIn(names()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace fffhost::golden
