// fff ast: the document as pandoc's JSON document model (the pandoc-types API of
// the pandoc Debian ships, 1.22.2.1), written block by block as the structure
// filter hands the blocks out: headings, paragraphs, lists and tables, character
// formatting as Strong, Emph, Underline, Strikeout, Superscript and Subscript,
// links and their destinations, images, and headers and footers as divisions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output.h"
#include "structure.h"

namespace fff::cli {

inline constexpr int kPandocApi[4] = {1, 22, 2, 1};

struct AstOptions {
    // The document's text bytes as UTF-8 (the page gets valid UTF-8 whatever it returns).
    std::function<std::string(std::string_view)> toUtf8;
    // Object paths are made absolute from here (convert: pandoc runs elsewhere); empty
    // keeps them as the reader gave them.
    std::string objectBase;
    // Then relative to this folder (where the written document will be read from),
    // when it is set.
    std::string relativeTo;
    // The size of the document's body text, the unit of the sizes it shows.
    int32_t bodySize = kBodySize;
};

class AstRenderer : public StructuredEvents {
public:
    virtual const std::vector<uint8_t> &unhandledTypes() const = 0;
};

std::unique_ptr<AstRenderer> makeAstRenderer(const AstOptions &options, Output &out);

}  // namespace fff::cli
