// The renderers of fff: each one a DocumentEvents that writes to an Output as the
// records arrive and keeps nothing of the document but the state the form needs.
#pragma once

#include <memory>

#include "encoding.h"
#include "fffhost/events.h"
#include "output.h"

namespace fff::cli {

struct RecordsForm {
    bool mergeText = false;  // adjacent text records as one line
    bool notify = false;     // a line for each notify call, where the reader made it
};

// The form of the golden files: one line per record, each stream between
// "  begin header-stream" and "  end header-stream", its records indented (fed
// through StreamsAtAnnouncements, where its announcement stands).
std::unique_ptr<fffhost::DocumentEvents> makeRecordsRenderer(Output &out, const RecordsForm &form);
struct TextForm {
    bool plainScripts = false;  // --plain-scripts: no ^{...} and _{...} marks
    bool showControls = false;  // control characters as ^[ and the like (a terminal)
};

// Plain text (fffhost/text_form.h): text runs, tabs, line ends, a blank line
// between paragraphs, ^{...} and _{...} for scripts; each header and footer between
// marker lines, the page number as {page} (fed through StreamsAtAnnouncements,
// each stream stands where it was announced).
std::unique_ptr<fffhost::DocumentEvents> makeTextRenderer(Output &out, const TextDecoder &decoder,
                                                          const TextForm &form = {});
// JSON Lines: a "document" line with the summary, a line per record with its type
// name and named fields, lines for notify answers and stream boundaries, an "end" line.
std::unique_ptr<fffhost::DocumentEvents> makeJsonRenderer(Output &out, const TextDecoder &decoder);

struct InfoForm {
    bool json = false;      // info --json: one JSON object
    bool fileLine = false;  // a "file:" line first (several files to one output)
};

// The summary only (fed by fffhost::summarizeDocument): "name: value" lines, or
// one JSON object; the size is the file system's where the summary's 32-bit field
// cannot hold it.
std::unique_ptr<fffhost::DocumentEvents> makeInfoRenderer(Output &out, const TextDecoder &decoder,
                                                          const InfoForm &form);

// The name fff json gives a record type byte; null for a byte that is no record type.
const char *recordTypeName(uint8_t type);

}  // namespace fff::cli
