// The structured forms' settings (html, ast, convert) and fff convert: the
// document model handed to pandoc, which writes DOCX, ODT, EPUB, Markdown, LaTeX
// or reStructuredText.
#pragma once

#include <string>
#include <vector>

#include "structure.h"

namespace fff::cli {

struct FormsConfig {
    StructureOptions structure;
    bool absoluteSizes = false;
    bool embedImages = false;
    std::string css;
    bool embedCss = false;
    std::string lang;
    std::string to;  // convert -t: pandoc's output format; empty: from -o's extension
};

// pandoc's writer for an output file's extension, empty when fff knows none.
std::string pandocFormatFor(const std::string &path);
// The package that provides pandoc, for the message when it is missing.
inline constexpr const char *kPandocPackage = "pandoc";
// Whether pandoc can be run.
bool pandocAvailable();
// Runs pandoc on the JSON document model in json, writing output as format, with
// resourceDir for images. False with the reason (pandoc's own messages included).
bool runPandoc(const std::string &json, const std::string &format, const std::string &output,
               const std::string &resourceDir, std::string *error);

}  // namespace fff::cli
