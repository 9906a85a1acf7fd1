/*
 * Drives a document through the linked reader into the HTML renderer and returns the page, the
 * record types left unhandled and the run's outcome. The renderer writes to a temporary file,
 * which is finished, read back and then removed. In structured mode a structure stage sits between
 * driver and renderer, and a decoded run puts a forwarding sink in front of whichever comes first.
 */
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
    // The hook already set is copied and run first, so this adds to a caller's setup; the answer
    // set afterwards is the one given last.
    auto previous = run.setupNotify;
    run.setupNotify = [previous](fffhost::NotifyRecorder &n) {
        if (previous) previous(n);
        // The counter is made anew each time the hook runs, and copies of the answer function
        // share it. The increment comes before the return, so ids begin at 1 and 0 is never the
        // first answer.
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
    // The process id keeps apart test programs running at once, and the atomic serial keeps apart
    // pages within one process.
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

namespace {

// Passes a run on as decoded records: the driver hands the reader's bytes to no one.
class DecodedOnly final : public fffhost::DocumentEvents {
public:
    // Only a reference is kept, so the inner sink must outlive this object.
    explicit DecodedOnly(fffhost::DocumentEvents &inner) : inner_(inner) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        inner_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { inner_.notify(call); }
    void record(const fffhost::Record &r, fffhost::Where where) override { inner_.record(r, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        inner_.records(first, count, where);
    }
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamEnd(int32_t which, bool finished) override { inner_.streamEnd(which, finished); }
    void streamDone(const fffhost::PartResult &outcome) override { inner_.streamDone(outcome); }
    void end(const fffhost::RunResult &outcome) override { inner_.end(outcome); }

private:
    fffhost::DocumentEvents &inner_;
};

}  // namespace

HtmlRun renderHtml(fffhost::DocumentSource &source, const fffhost::RunOptions &run,
                   const cli::HtmlOptions &options, bool decoded) {
    HtmlRun out;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    // Declared before the output so that it is destroyed after it: the file is removed only once
    // its writer is gone.
    TempPage page;
    std::string error;
    std::unique_ptr<cli::Output> file = cli::Output::file(page.path(), &error);
    if (!module || !file) {
        out.failed = true;
        return out;
    }
    std::unique_ptr<cli::HtmlRenderer> renderer = cli::makeHtmlRenderer(options, *file);
    std::unique_ptr<fffhost::DocumentEvents> structure;
    // The caller's options are const and may serve further runs, so the flag and hook for
    // structured mode go into a copy.
    fffhost::RunOptions r = run;
    if (options.structured) {
        // As fff html runs it: style-reference mode for the style names, an id for
        // each style.
        structure = cli::makeStructure(options.structure, *renderer);
        r.flags |= FFF_FLAG_STYLE_REFS;
        answerStyleIds(r);
    }
    fffhost::DocumentEvents &sink =
        structure ? *structure : static_cast<fffhost::DocumentEvents &>(*renderer);
    DecodedOnly decodedOnly(sink);
    out.result = fffhost::streamDocument(
        module->api(), source, r, decoded ? static_cast<fffhost::DocumentEvents &>(decodedOnly) : sink);
    // Asked of the renderer even in structured mode, since it is the last stage and the one that
    // writes the page.
    out.unhandled = renderer->unhandledTypes();
    // The output must be finished before the page is read back below. If the renderer has already
    // failed, finish is skipped and the page holds whatever had been written by then.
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
