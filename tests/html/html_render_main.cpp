// Renders one document to an HTML file, as fff html does, for the browser test:
//   fff_html_render DOCUMENT OUT.html [--style-refs]
#include <cstdio>
#include <cstring>
#include <string>

#include "html_support.h"

// Renders the named document to a temporary page through the test support code, then copies the
// finished bytes to the output path. Nothing is opened at that path until the run, the renderer
// and the list of unhandled records have all been checked, so a failed rendering leaves an
// existing file untouched. Wrong usage returns 2, other failures 1.
int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DOCUMENT OUT.html [--style-refs]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    fff::cli::HtmlOptions options;
    options.outputPath = argv[2];
    fffhost::RunOptions run = fff::html_test::hostOptions(path);
    if (argc > 3 && std::strcmp(argv[3], "--style-refs") == 0) {
        options.styleRefs = true;
        run.flags = FFF_FLAG_STYLE_REFS;
        fff::html_test::answerStyleIds(run);
    }
    std::string error;
    auto source = fffhost::DocumentSource::file(path, &error);
    if (!source) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fff::html_test::HtmlRun r = fff::html_test::renderHtml(*source, run, options);
    if (!r.result.ok() || r.failed || !r.unhandled.empty()) {
        std::fprintf(stderr, "%s: rendering failed\n%s", path.c_str(), r.result.report().c_str());
        return 1;
    }
    std::FILE *f = std::fopen(options.outputPath.c_str(), "wb");
    // The close is part of the test because buffered bytes may only reach the disk then, and a
    // full disk can show up that late.
    if (!f || std::fwrite(r.html.data(), 1, r.html.size(), f) != r.html.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", options.outputPath.c_str());
        return 1;
    }
    return 0;
}
