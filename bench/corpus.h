// Generated documents for the benchmarks: deterministic, so runs compare.
#pragma once

#include <cstddef>
#include <string>

namespace fffbench {

// Prose in lines of about 70 bytes with CR LF line ends, a paragraph end every ten
// lines and now and then a formatting tag: what a text-heavy flat file looks like.
std::string textHeavyDocument(size_t bytes);
// Prose with no line ends and no tags at all: the scanner's best case.
std::string plainTextDocument(size_t bytes);

}  // namespace fffbench
