#include "html_support.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "fffhost/loader.h"
#include "fffhost/stream.h"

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
    run.streamKind = FFF_STREAM_KIND_FILE;
    run.streamName = path;
    run.fileSystem = true;
    return run;
}

std::string TempPage::path() const { return path_; }

TempPage::TempPage() {
    static std::atomic<unsigned> serial{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("fff-html-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".html"))
                .string();
}

TempPage::~TempPage() { std::remove(path_.c_str()); }

std::string TempPage::read() const {
    std::string bytes, error;
    fffhost::readFile(path_, &bytes, &error);
    return bytes;
}

HtmlRun renderHtml(fffhost::DocumentSource &source, const fffhost::RunOptions &run,
                   const cli::HtmlOptions &options) {
    HtmlRun out;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    TempPage page;
    std::string error;
    std::unique_ptr<cli::Output> file = cli::Output::file(page.path(), &error);
    if (!module || !file) {
        out.failed = true;
        return out;
    }
    std::unique_ptr<cli::HtmlRenderer> renderer = cli::makeHtmlRenderer(options, *file);
    std::unique_ptr<fffhost::DocumentEvents> structure;
    fffhost::RunOptions r = run;
    if (options.structured) {
        // As fff html runs it: style-reference mode for the style names, an id for
        // each style.
        structure = cli::makeStructure(options.structure, *renderer);
        r.flags |= FFF_FLAG_STYLE_REFS;
        answerStyleIds(r);
    }
    out.result = fffhost::streamDocument(
        module->api(), source, r, structure ? *structure : static_cast<fffhost::DocumentEvents &>(*renderer));
    out.unhandled = renderer->unhandledTypes();
    out.failed = renderer->failed() || !file->finish(&error);
    out.html = page.read();
    return out;
}

HtmlRun renderHtml(std::string_view document, const fffhost::RunOptions &run, const cli::HtmlOptions &options,
                   const std::string &path) {
    auto source = fffhost::DocumentSource::memory(std::string(document), path);
    return renderHtml(*source, run, options);
}

}  // namespace fff::html_test
