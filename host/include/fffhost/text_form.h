// The plain-text form, the one writer of it (fff text, renderText): the text runs,
// a tab as a tab, a line break as a line end, a blank line between paragraphs;
// superscripts as ^{...} and subscripts as _{...}; each header and footer stream
// between marker lines, its page number as {page}. It keeps nothing of the
// document but the attributes in force.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fffhost/events.h"

namespace fffhost {

struct TextOptions {
    // Superscripts and subscripts as plain text, without ^{ } and _{ }.
    bool plainScripts = false;
    // Control characters other than tab and line end as ^[ , ^M, ^? and the like
    // (for a terminal, which would act on them).
    bool showControls = false;
    // Appends a text run's bytes to out as they should appear (a conversion to
    // UTF-8, say); unset: the bytes as they are.
    std::function<void(std::string &out, std::string_view bytes)> convert;
};

std::unique_ptr<DocumentEvents> makeTextPrinter(std::function<void(std::string_view)> write,
                                                TextOptions options);

}  // namespace fffhost
