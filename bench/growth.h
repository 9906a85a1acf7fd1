// Documents whose cost must grow linearly with N: many definitions, destinations
// and styles, and the amplification cases (a style applying a long style hundreds
// of times, a definition file that includes itself). Each is run once at a given N
// and reports seconds and the host memory the reader held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fffbench {

struct GrowthCase {
    const char *name;
    const char *what;
};

// Every case, in the order the growth table lists them.
const GrowthCase *growthCases(size_t *count);

// Builds and runs the case at n; prints one tab-separated line: case, n, seconds,
// peak host bytes, allocation calls, file opens, and the case's own figure (the
// seconds of fffGetURL alone for the URL cases, else 0). False for an unknown case.
bool runGrowthCase(std::string_view name, uint32_t n, std::string *line);

}  // namespace fffbench
