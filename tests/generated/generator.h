// Random documents from the whole tag vocabulary, the same for a seed on every
// build: nested styles, definition files, headers and footers, links and
// destinations, objects, information tags, tags cut by the 4096-byte window,
// unknown tags, control bytes and odd arguments.
//
// Only integer arithmetic of fixed width is used (no <random> distributions, no
// floating point), so the x86_64, i386 and Windows builds make the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace fffgen {

struct Document {
    std::string text;                          // the document, named kDocumentPath
    std::map<std::string, std::string> files;  // definition files by the path the reader asks for
};

// The document's name slot; DI names are looked up beside it.
inline constexpr const char *kDocumentPath = "gen/doc.fff";

Document generate(uint64_t seed);

}  // namespace fffgen
