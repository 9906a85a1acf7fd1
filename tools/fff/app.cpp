#include "app.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "confine.h"
#include "encoding.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/stream.h"
#include "fffhost/streaming.h"
#include "output.h"
#include "progress.h"
#include "forms.h"
#include "host_answers.h"
#include "render_html.h"
#include "utf8_runs.h"

namespace fff::cli {

namespace {

namespace fs = std::filesystem;

const char *extensionOf(const Config &c) {
    switch (c.command) {
        case Command::Records:
            return ".records";
        case Command::Text:
            return ".txt";
        case Command::Json:
            return ".jsonl";
        case Command::Html:
            return ".html";
        case Command::Info:
            return c.infoJson ? ".json" : ".info";
        case Command::Ast:
            return ".json";
        case Command::Convert:
            return extensionOfFormat(c.forms.to);
    }
    return ".out";
}

std::optional<Form> formOf(Command command) {
    switch (command) {
        case Command::Html:
            return Form::Html;
        case Command::Ast:
            return Form::Ast;
        case Command::Convert:
            return Form::Convert;
        default:
            return std::nullopt;
    }
}

// One file of a batch: where it is read from and written to.
struct Job {
    std::string input;
    std::string output;  // empty: standard output
};

struct Shared {
    const Config &config;
    const ::ReaderInterface &api;
    const TextDecoder &decoder;  // --encoding's, or Windows-1252 for a document that is not UTF-8
    const TextDecoder &utf8;     // for a document found to be UTF-8 (no --encoding)
    const Confinement *confine;  // --confine DIR, or null
    Reporter &reporter;
};

class FileRun {
public:
    FileRun(Shared &s, const Job &job, size_t slot) : s_(s), job_(job), slot_(slot), decoder_(s.decoder) {}

    int run() {
        std::string error;
        std::unique_ptr<fffhost::DocumentSource> source = fffhost::DocumentSource::file(job_.input, &error);
        if (!source) {
            say(error);
            return kExitInput;
        }
        fffhost::RunOptions options = s_.config.run;
        // fff is a production host: no guard areas, poison or per-call bookkeeping,
        // and each definition file closed and freed when the reader is done with it.
        options.checks = fffhost::Checks::Off;
        nameDocument(options);
        if (s_.config.encoding.empty() && s_.config.command != Command::Records &&
            documentIsUtf8(*source, options))
            decoder_.emplace(s_.utf8);
        if (s_.confine) confineOpens(options);
        if (source->size() == 0) warn(label() + ": the document is empty");
        // html, ast and convert: the structured forms; convert writes the document
        // model to a file of its own and hands it to pandoc.
        const std::optional<Form> form = formOf(s_.config.command);
        ConvertPlan plan;
        if (form == Form::Convert && !planConvert(s_.config.forms, job_.output, slot_, plan, &error)) {
            say(error);
            return kExitUsage;
        }
        std::unique_ptr<Output> out =
            form == Form::Convert ? Output::file(plan.modelPath, &error) : openOutput();
        if (!out) {
            if (form == Form::Convert) say(error);
            return kExitOutput;
        }
        if (form && formReadsStyleNames(*form, s_.config.forms)) options.flags |= FFF_FLAG_STYLE_REFS;
        if (s_.config.command != Command::Records) answerAsAHost(options);
        const std::string &shown = job_.input;
        options.progress = [this, &shown](int32_t percent) { s_.reporter.progress(slot_, shown, percent); };
        s_.reporter.progress(slot_, shown, 0);

        int status = kExitOk;
        if (s_.config.command == Command::Info) {
            status = info(*source, options, *out);
        } else {
            status = render(*source, options, *out, form, plan);
        }
        s_.reporter.progress(slot_, "", 0);
        // A document the reader could not finish leaves no half-written file.
        if (status == kExitReader || status == kExitInput) {
            out->abandon();
            return status;
        }
        if (!out->finish(&error)) {
            say(error);
            if (form == Form::Convert) std::remove(plan.modelPath.c_str());
            return std::max<int>(status, kExitOutput);
        }
        if (form == Form::Convert) {
            const std::string docDir =
                job_.input == "-" ? s_.config.baseDir : fs::path(job_.input).parent_path().string();
            if (!finishConvert(plan, job_.output, docDir, &error)) {
                say(label() + ": " + error);
                return std::max<int>(status, kExitOutput);
            }
        }
        return status;
    }

    // Definition files outside --confine are refused, each named once.
    void confineOpens(fffhost::RunOptions &options) {
        options.allowOpen = [this](const std::string &path) {
            if (s_.confine->allows(path)) return true;
            if (std::find(refused_.begin(), refused_.end(), path) == refused_.end()) {
                refused_.push_back(path);
                warn(label() + ": definition file refused: " + fffhost::quoteText(path) +
                     " is outside --confine " + s_.confine->root());
            }
            return false;
        };
    }

    // The document read and rendered in the form the command names: the status.
    int render(fffhost::DocumentSource &source, fffhost::RunOptions &options, Output &out,
               const std::optional<Form> &form, const ConvertPlan &plan) {
        std::string error;
        std::unique_ptr<fffhost::DocumentEvents> renderer;
        std::unique_ptr<FormRenderer> structured;
        // records and text print each stream where it was announced, as the golden
        // files do; json and html take the streams in the order the reader read them.
        options.streamsAtAnnouncements =
            s_.config.command == Command::Records || s_.config.command == Command::Text;
        const auto run = [&](fffhost::DocumentEvents &events) {
            fffhost::DocumentEvents *rendered = &events;
            // Whole UTF-8 characters for the renderer; objects outside --confine dropped.
            std::optional<Utf8Runs> whole;
            if (decoder_->utf8() && s_.config.command != Command::Records)
                rendered = &whole.emplace(*rendered);
            std::optional<ConfinedObjects> confined;
            if (s_.confine)
                rendered = &confined.emplace(*rendered, *s_.confine, [this](const std::string &path) {
                    warn(label() + ": object file refused: " + fffhost::quoteText(path) +
                         " is outside --confine " + s_.confine->root());
                });
            return fffhost::streamDocument(s_.api, source, options, *rendered);
        };
        switch (s_.config.command) {
            case Command::Records:
                renderer = makeRecordsRenderer(out, s_.config.form);
                break;
            case Command::Text:
                renderer = makeTextRenderer(out, *decoder_, textForm());
                break;
            case Command::Json:
                renderer = makeJsonRenderer(out, *decoder_);
                break;
            default: {
                FormSetup f;
                f.form = *form;
                f.forms = &s_.config.forms;
                f.styleNames = s_.config.styleRefs;
                f.output = job_.output;
                f.format = plan.format;
                const TextDecoder &decoder = *decoder_;
                f.toUtf8 = [&decoder](std::string_view bytes) { return decoder.toUtf8(bytes); };
                // A file can be read twice: a first pass gives the page its classes.
                // It converts the text as the page does; the page's conversions are
                // the ones the warning counts. Mostly the page is written in that
                // pass, held until the classes are known: not a document whose page
                // would outgrow the hold (one larger than it), and not where the page
                // run's stream differs from a first pass's (objects dropped by
                // --confine, a byte order mark taken off the text).
                if (f.form == Form::Html && !source.isStandardInput()) {
                    const uint64_t replaced = decoder_->replaced();
                    if (source.size() <= static_cast<int64_t>(kHeldPage) && !s_.confine &&
                        !(decoder_->utf8() && startsWithByteOrderMark(source, options))) {
                        const HtmlOnce once = renderHtmlOnce(s_.api, source, options, f, out, run);
                        if (once.written) {
                            warnReplaced();
                            return judge(once.result, source, options);
                        }
                        f.classes = once.classes;
                    } else {
                        f.classes = countHtmlClasses(s_.api, source, options, f);
                    }
                    decoder_->resetReplaced(replaced);
                }
                structured = makeFormRenderer(f, out, &error);
                if (!structured) {
                    say(error);
                    return kExitInput;
                }
                break;
            }
        }
        const fffhost::RunResult r = run(structured ? structured->events() : *renderer);
        warnReplaced();
        return judge(r, source, options);
    }

private:
    // Once per document, however many sequences were replaced.
    void warnReplaced() {
        if (decoder_->replaced())
            warn(label() + ": " + std::to_string(decoder_->replaced()) +
                 " invalid UTF-8 sequences replaced with U+FFFD");
    }
    std::string label() const { return job_.input == "-" ? std::string("standard input") : job_.input; }
    void say(const std::string &text) { s_.reporter.message(text); }
    void warn(const std::string &text) {
        s_.reporter.message("warning: " + text);
        warned_ = true;
    }

    // A host names the document by the path it opened it with; its folder is where
    // the reader finds definition and object files, and a path without a folder
    // would make it load no definition file at all, silently. So a bare file name
    // gets "./", and standard input the current directory unless --base-dir names
    // its folder (a warning says so when a definition file is asked for).
    void nameDocument(fffhost::RunOptions &options) {
        if (s_.config.nameGiven || s_.config.noName) return;
        if (job_.input != "-") {
            options.streamName = job_.input.find('/') == std::string::npos ? "./" + job_.input : job_.input;
        } else {
            std::string dir = s_.config.baseDir.empty() ? std::string(".") : s_.config.baseDir;
            if (dir.back() != '/') dir += '/';
            options.streamName = dir + "-";
        }
    }

    // A terminal acts on the escape sequences a document may hold: there they
    // are shown, not sent.
    TextForm textForm() const {
        TextForm form;
        form.plainScripts = s_.config.plainScripts;
        form.showControls = job_.output.empty() && ::isatty(1) != 0;
        return form;
    }

    std::unique_ptr<Output> openOutput() {
        if (job_.output.empty()) return Output::standardOutput();
        std::string error;
        std::unique_ptr<Output> out = Output::file(job_.output, &error);
        if (!out) say(error);
        return out;
    }

    int info(fffhost::DocumentSource &source, const fffhost::RunOptions &options, Output &out) {
        InfoForm form;
        form.json = s_.config.infoJson;
        form.fileLine = s_.config.inputs.size() > 1 && job_.output.empty();
        std::unique_ptr<fffhost::DocumentEvents> renderer = makeInfoRenderer(out, *decoder_, form);
        const fffhost::RunResult r = fffhost::summarizeDocument(s_.api, source, options, *renderer);
        warnReplaced();
        if (!r.opened) {
            say(r.openError);
            return kExitInput;
        }
        if (!r.allocated || r.initRc != 0) {
            say(label() + ": the reader could not start on the document");
            return kExitReader;
        }
        if (!r.clean()) {
            std::string all;
            for (const auto &p : r.problems) all += "\n  " + p;
            say(label() + ": the reader broke the host's contract:" + all);
            return kExitReader;
        }
        return warned_ && s_.config.strict ? kExitStrict : kExitOk;
    }

    int judge(const fffhost::RunResult &r, fffhost::DocumentSource &source,
              const fffhost::RunOptions &options) {
        if (!r.opened) {
            say(r.openError);
            return kExitInput;
        }
        for (const std::string &path : r.missingFiles)
            if (std::find(refused_.begin(), refused_.end(), path) == refused_.end())
                warn(label() + ": definition file not found: " + fffhost::quoteText(path) +
                     " (the path tried)");
        if (source.isStandardInput() && s_.config.baseDir.empty() && !s_.config.nameGiven &&
            !r.requestedFiles.empty())
            warn(
                "standard input has no folder, so its definition files were looked for in the current "
                "directory (" +
                fffhost::quoteText(r.requestedFiles.front()) +
                "); name the document's folder with --base-dir DIR");
        if (r.firstNul >= 0)
            warn(label() + ": NUL byte at offset " + std::to_string(r.firstNul) +
                 ": this does not look like a text document");
        int status = kExitOk;
        if (!r.allocated) {
            say(label() + ": the reader could not create a context");
            status = kExitReader;
        } else if (r.initRc != 0) {
            say(label() + ": the reader refused the document (fffInitDoc returned " +
                std::to_string(r.initRc) + ")");
            status = kExitReader;
        } else if (r.fillFailed) {
            std::string text =
                label() + ": the reader failed (fffFillBuffer returned " + std::to_string(r.failCode) + ")";
            if (options.bufferSize < fffhost::kDefaultBufferSize && source.size() <= (64 << 20)) {
                const uint32_t smallest =
                    fffhost::smallestBufferSize(s_.api, source, options, options.bufferSize, kMaxBufferSize);
                if (smallest)
                    text += ": a buffer of " + std::to_string(options.bufferSize) +
                            " bytes is too small for this document; the smallest that works is " +
                            std::to_string(smallest) + " (--buffer-size " + std::to_string(smallest) + ")";
            }
            say(text);
            status = kExitReader;
        } else if (!r.clean()) {
            say(label() + ": the reader broke the host's contract:\n" + r.report());
            status = kExitReader;
        } else if (!r.finished) {
            say(label() + ": the reader did not finish the document");
            status = kExitReader;
        }
        if (status == kExitOk && warned_ && s_.config.strict) status = kExitStrict;
        return status;
    }

    Shared &s_;
    const Job &job_;
    size_t slot_;
    std::optional<TextDecoder> decoder_;  // this document's: its own count of replacements
    std::vector<std::string> refused_;    // definition files --confine refused
    bool warned_ = false;
};

// The output path of each input: -o FILE for one input, -o DIR/NAME.EXT for
// several (or when -o names a directory). False with a message on a clash.
bool planJobs(const Config &c, std::vector<Job> &jobs, std::string &error) {
    const bool several = c.inputs.size() > 1;
    bool toDir = false;
    if (!c.output.empty()) {
        std::error_code ec;
        toDir = fs::is_directory(c.output, ec) || c.output.back() == '/';
        if (several && !toDir) {
            if (fs::exists(c.output, ec)) {
                error = "-o " + c.output + ": several files need a directory to write to";
                return false;
            }
            toDir = true;
        }
        if (toDir && !fs::exists(c.output, ec)) {
            fs::create_directories(c.output, ec);
            if (ec) {
                error = "-o " + c.output + ": cannot create the directory: " + ec.message();
                return false;
            }
        }
    }
    std::map<std::string, std::string> seen;
    for (const std::string &in : c.inputs) {
        Job job;
        job.input = in;
        if (toDir) {
            const std::string stem = in == "-" ? std::string("stdin") : fs::path(in).stem().string();
            job.output = (fs::path(c.output) / (stem + extensionOf(c))).string();
            auto [it, fresh] = seen.emplace(job.output, in);
            if (!fresh) {
                error = "both " + it->second + " and " + in + " would be written to " + job.output;
                return false;
            }
        } else {
            job.output = c.output;
        }
        jobs.push_back(job);
    }
    return true;
}

// An output that is one of the inputs would replace the document with what was
// read from it (and, renamed into place, leave the reader an emptied file).
bool outputsAreNotInputs(const std::vector<Job> &jobs, std::string &error) {
    struct stat in {
    }, out{};
    for (const Job &o : jobs) {
        if (o.output.empty() || ::stat(o.output.c_str(), &out) != 0) continue;
        for (const Job &i : jobs) {
            if (i.input == "-" || ::stat(i.input.c_str(), &in) != 0) continue;
            if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
                error =
                    o.output + " is the input " + i.input + ": fff does not write over a document it reads";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int runAll(Config &c) {
    std::string error;
    std::unique_ptr<fffhost::Module> module =
        c.module.empty() ? fffhost::linkedModule(&error) : fffhost::Module::load(c.module, &error);
    if (!module) {
        std::fprintf(stderr, "fff: %s\n", error.c_str());
        return kExitReader;
    }
    // No --encoding: each document is UTF-8 or Windows-1252, as its bytes say.
    TextDecoder decoder(c.encoding.empty() ? std::string("WINDOWS-1252") : c.encoding);
    const TextDecoder utf8("UTF-8");
    if (!decoder.ok()) {
        std::fprintf(stderr,
                     "fff: --encoding %s: neither UTF-8 nor a one-byte encoding the C library knows (try "
                     "UTF-8, WINDOWS-1252, ISO-8859-1, CP850)\n",
                     c.encoding.c_str());
        return kExitUsage;
    }
    if (std::count(c.inputs.begin(), c.inputs.end(), std::string("-")) > 1) {
        std::fprintf(stderr, "fff: standard input (-) can be read only once\n");
        return kExitUsage;
    }
    for (const auto &entry : c.fileMap) {
        std::string bytes;
        if (!fffhost::readFile(entry.second, &bytes, &error)) {
            std::fprintf(stderr, "fff: --file %s: %s\n", entry.first.c_str(), error.c_str());
            return kExitInput;
        }
        c.run.files[entry.first] = std::move(bytes);
    }
    std::unique_ptr<Confinement> confine;
    if (!c.confine.empty() && !(confine = Confinement::make(c.confine, &error))) {
        std::fprintf(stderr, "fff: %s\n", error.c_str());
        return kExitUsage;
    }
    std::vector<Job> jobs;
    if (!planJobs(c, jobs, error) || !outputsAreNotInputs(jobs, error)) {
        std::fprintf(stderr, "fff: %s\n", error.c_str());
        return kExitUsage;
    }
    const bool toStdout = jobs.size() > 1 && jobs[0].output.empty();
    unsigned workers = c.jobs;
    if (workers == 0)
        workers = toStdout ? 1 : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    if (toStdout && workers > 1) {
        std::fprintf(stderr, "fff: -j %u writes several files at once: give -o DIR\n", workers);
        return kExitUsage;
    }
    workers = static_cast<unsigned>(std::min<size_t>(workers, jobs.size()));

    // The bar goes to a terminal, and not onto output that goes to the same one.
    const bool outputOnTerminal = jobs[0].output.empty() && ::isatty(1) != 0;
    Reporter reporter(!c.quiet && ::isatty(2) != 0 && !outputOnTerminal, jobs.size());
    Shared shared{c, module->api(), decoder, utf8, confine.get(), reporter};
    std::vector<int> status(jobs.size(), kExitOk);
    std::atomic<size_t> next{0};
    auto work = [&](size_t slot) {
        for (size_t i = 0; (i = next++) < jobs.size();) {
            status[i] = FileRun(shared, jobs[i], slot).run();
            reporter.fileDone();
        }
    };
    if (workers <= 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, w);
        for (auto &t : threads) t.join();
    }
    reporter.finish();
    int worst = kExitOk;
    size_t failed = 0;
    for (int s : status) {
        worst = std::max(worst, s);
        failed += s != kExitOk;
    }
    if (jobs.size() > 1 && failed)
        std::fprintf(stderr, "fff: %zu of %zu files failed\n", failed, jobs.size());
    return worst;
}

}  // namespace fff::cli
