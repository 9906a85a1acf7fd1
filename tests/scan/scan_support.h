// Shared helpers of the scanner and fill tests: run a document through the linked
// module and look at what came out as printed records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"

namespace fff::test {

inline const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

// The printed records of the main stream, one per element.
inline std::vector<std::string> lines(const fffhost::RunResult &r) {
    std::vector<std::string> out;
    for (const fffhost::Record &rec : r.records) out.push_back(fffhost::printRecord(rec));
    return out;
}

// The printed records after the first flush, which every document with content
// starts with (page setup, indents, spacing, line spacing, font).
inline std::vector<std::string> body(const fffhost::RunResult &r) {
    std::vector<std::string> all = lines(r);
    size_t skip = 0;
    while (skip < all.size() && skip < 5 && all[skip].rfind("text", 0) != 0) ++skip;
    return {all.begin() + static_cast<std::ptrdiff_t>(skip), all.end()};
}

// Text of every text record, joined with "|" between records.
inline std::string runs(const fffhost::RunResult &r) {
    std::string out;
    for (const fffhost::Record &rec : r.records) {
        if (!rec.is<fffhost::RecText>()) continue;
        if (!out.empty()) out += '|';
        out += rec.as<fffhost::RecText>().text;
    }
    return out;
}

inline fffhost::RunResult run(std::string_view doc, fffhost::RunOptions o = {}) {
    fffhost::RunResult r = fffhost::runDocument(api(), doc, o);
    EXPECT_TRUE(r.clean()) << r.report();
    return r;
}

}  // namespace fff::test
