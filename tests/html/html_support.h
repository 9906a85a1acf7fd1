// Rendering documents to HTML through the streaming driver, for the tests and for
// the browser test's page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/streaming.h"
#include "render_html.h"

namespace fff::html_test {

struct HtmlRun {
    std::string html;
    std::vector<uint8_t> unhandled;
    bool failed = false;
    fffhost::RunResult result;
};

// A page file under the temporary folder, removed with the object.
class TempPage {
public:
    TempPage();
    ~TempPage();
    TempPage(const TempPage &) = delete;
    TempPage &operator=(const TempPage &) = delete;
    std::string path() const;
    std::string read() const;

private:
    std::string path_;
};

// Answers code 12 with ids 1, 2, 3, ... so that every style has an id of its own,
// as fff html does with --style-refs.
void answerStyleIds(fffhost::RunOptions &run);

// Renders the source with the reader linked into the program. decoded: the renderer
// is handed decoded records only, never the reader's bytes.
HtmlRun renderHtml(fffhost::DocumentSource &source, const fffhost::RunOptions &run,
                   const cli::HtmlOptions &options, bool decoded = false);
// The same for a document in memory named path (the reader's document path).
HtmlRun renderHtml(std::string_view document, const fffhost::RunOptions &run = {},
                   const cli::HtmlOptions &options = {}, const std::string &path = "doc.fff");

// The run options a host uses for a document named path: the path as the stream's
// name, definition files loaded from the file system.
fffhost::RunOptions hostOptions(const std::string &path);

}  // namespace fff::html_test
