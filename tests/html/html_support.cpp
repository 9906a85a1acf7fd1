#include "html_support.h"

#include <cstdio>
#include <memory>

#include "fffhost/loader.h"

namespace fff::html_test {

void answerStyleIds(fffhost::RunOptions &run) {
    auto previous = run.setupNotify;
    run.setupNotify = [previous](fffhost::NotifyRecorder &n) {
        if (previous) previous(n);
        auto next = std::make_shared<int32_t>(0);
        n.setDefinitionAnswer([next](const fffhost::NotifyCall &) { return ++*next; });
    };
}

fffhost::RunOptions hostOptions(const std::string &path) {
    fffhost::RunOptions run;
    run.streamKind = 3;
    run.streamName = path;
    run.fileSystem = true;
    return run;
}

HtmlRun renderHtml(fffhost::DocumentSource &source, const fffhost::RunOptions &run,
                   const cli::HtmlOptions &options) {
    HtmlRun out;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    std::FILE *f = std::tmpfile();
    if (!module || !f) {
        out.failed = true;
        if (f) std::fclose(f);
        return out;
    }
    std::unique_ptr<cli::HtmlRenderer> renderer = cli::makeHtmlRenderer(options, f);
    out.result = fffhost::streamDocument(module->api(), source, run, *renderer);
    out.failed = renderer->failed();
    out.unhandled = renderer->unhandledTypes();
    std::rewind(f);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.html.append(buf, n);
    std::fclose(f);
    return out;
}

HtmlRun renderHtml(std::string_view document, const fffhost::RunOptions &run, const cli::HtmlOptions &options,
                   const std::string &path) {
    auto source = fffhost::DocumentSource::memory(std::string(document), path);
    return renderHtml(*source, run, options);
}

}  // namespace fff::html_test
