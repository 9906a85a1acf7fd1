#include "app.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <unistd.h>

#include "encoding.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/stream.h"
#include "fffhost/streaming.h"
#include "json_writer.h"
#include "output.h"
#include "progress.h"
#include "forms.h"
#include "html_tables.h"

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
    const TextDecoder &decoder;
    Reporter &reporter;
};

class FileRun {
public:
    FileRun(Shared &s, const Job &job, size_t slot) : s_(s), job_(job), slot_(slot) {}

    int run() {
        std::string error;
        std::unique_ptr<fffhost::DocumentSource> source = fffhost::DocumentSource::file(job_.input, &error);
        if (!source) {
            say(error);
            return kExitInput;
        }
        fffhost::RunOptions options = s_.config.run;
        nameDocument(options);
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
            std::unique_ptr<fffhost::DocumentEvents> renderer;
            std::unique_ptr<FormRenderer> structured;
            switch (s_.config.command) {
                case Command::Records:
                    renderer = makeRecordsRenderer(*out, s_.config.form);
                    break;
                case Command::Text:
                    renderer = makeTextRenderer(*out, s_.decoder);
                    break;
                case Command::Json:
                    renderer = makeJsonRenderer(*out, s_.decoder);
                    break;
                default: {
                    FormSetup f;
                    f.form = *form;
                    f.forms = &s_.config.forms;
                    f.styleNames = s_.config.styleRefs;
                    f.output = job_.output;
                    f.format = plan.format;
                    const TextDecoder &decoder = s_.decoder;
                    f.toUtf8 = [&decoder](std::string_view bytes) { return decoder.toUtf8(bytes); };
                    // A file can be read twice: a first pass gives the page its classes.
                    if (f.form == Form::Html && !source->isStandardInput())
                        f.classes = countHtmlClasses(s_.api, *source, options, f);
                    structured = makeFormRenderer(f, *out, &error);
                    if (!structured) {
                        say(error);
                        return kExitInput;
                    }
                    break;
                }
            }
            fffhost::DocumentEvents &rendered = structured ? structured->events() : *renderer;
            // records and text print each stream where it was announced, as the golden
            // files do; json and html take the streams in the order the reader read them.
            std::optional<fffhost::StreamsAtAnnouncements> placed;
            const bool atAnnouncements =
                s_.config.command == Command::Records || s_.config.command == Command::Text;
            if (atAnnouncements) placed.emplace(rendered, options.readParts);
            fffhost::DocumentEvents &events =
                placed ? static_cast<fffhost::DocumentEvents &>(*placed) : rendered;
            const fffhost::StreamingResult r = fffhost::streamDocument(s_.api, *source, options, events);
            status = judge(r, *source, options);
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

private:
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

    // A host answers a shading or borders block it has seen before with the id it
    // gave it then, so a renderer keeps one copy per distinct block however long
    // the document, and each style registration with an id counting up from 1.
    // (fff records keeps the kit's numbering, one id per call, the form of the
    // golden files.)
    static void answerAsAHost(fffhost::RunOptions &options) {
        auto previous = options.setupNotify;
        options.setupNotify = [previous](fffhost::NotifyRecorder &notify) {
            if (previous) previous(notify);
            auto byBlock = [](int32_t first) {
                return [ids = std::make_shared<BlockIds>(first)](const fffhost::NotifyCall &call) {
                    return ids->idFor(std::string_view(reinterpret_cast<const char *>(call.block.data()),
                                                       call.block.size()));
                };
            };
            notify.setShadingAnswer(byBlock(1));
            notify.setBordersAnswer(byBlock(1));
            // Each style registration (--style-refs) gets an id of its own, so the
            // style-reference records name one definition each; answered 0, the
            // reader would number them itself and the host could not tell which
            // registration a reference means.
            notify.setDefinitionAnswer(
                [next = int32_t{0}](const fffhost::NotifyCall &) mutable { return ++next; });
        };
    }

    std::unique_ptr<Output> openOutput() {
        if (job_.output.empty()) return Output::standardOutput();
        std::string error;
        std::unique_ptr<Output> out = Output::file(job_.output, &error);
        if (!out) say(error);
        return out;
    }

    int info(fffhost::DocumentSource &source, const fffhost::RunOptions &options, Output &out) {
        std::string error;
        std::unique_ptr<fffhost::Stream> doc = source.open(fffhost::documentStreamOptions(options), &error);
        if (!doc) {
            say(error);
            return kExitInput;
        }
        const fffhost::SummaryResult r = fffhost::summarizeStream(s_.api, *doc, options, 0);
        if (!r.allocated || r.initRc != 0) {
            say(label() + ": the reader could not start on the document");
            return kExitReader;
        }
        auto text = [&](const std::optional<std::string> &v) {
            return v ? s_.decoder.toUtf8(*v) : std::string();
        };
        if (s_.config.infoJson) {
            std::string line;
            JsonLine j(line);
            j.begin().str("path", s_.decoder.toUtf8(job_.input));
            auto put = [&](const char *key, const std::optional<std::string> &v) {
                if (v)
                    j.str(key, text(v));
                else
                    j.null(key);
            };
            put("title", r.tt);
            put("subject", r.su);
            put("author", r.au);
            put("abstract", r.as);
            put("remarks", r.rm);
            put("revision", r.re);
            j.num("size", r.docSize).num("charset", r.charSet).end();
            out.write(line);
        } else {
            std::string o;
            if (s_.config.inputs.size() > 1 && job_.output.empty())
                o += "file: " + fffhost::quoteText(job_.input) + "\n";
            if (!r.written) {
                o += "no summary: the document is empty\n";
            } else {
                auto value = [&](const std::optional<std::string> &v) {
                    return v ? fffhost::quoteText(text(v)) : std::string("none");
                };
                o += "title: " + value(r.tt) + "\n";
                o += "subject: " + value(r.su) + "\n";
                o += "author: " + value(r.au) + "\n";
                o += "abstract: " + value(r.as) + "\n";
                o += "remarks: " + value(r.rm) + "\n";
                o += "revision: " + value(r.re) + "\n";
                o += "size: " + std::to_string(r.docSize) + "\n";
                o += "character set: " + std::to_string(r.charSet) + "\n";
            }
            out.write(o);
        }
        if (!r.problems.empty()) {
            std::string all;
            for (const auto &p : r.problems) all += "\n  " + p;
            say(label() + ": the reader broke the host's contract:" + all);
            return kExitReader;
        }
        return warned_ && s_.config.strict ? kExitStrict : kExitOk;
    }

    int judge(const fffhost::StreamingResult &r, fffhost::DocumentSource &source,
              const fffhost::RunOptions &options) {
        if (!r.opened) {
            say(r.openError);
            return kExitInput;
        }
        for (const std::string &path : r.missingFiles)
            warn(label() + ": definition file not found: " + fffhost::quoteText(path) + " (the path tried)");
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

}  // namespace

int runAll(Config &c) {
    std::string error;
    std::unique_ptr<fffhost::Module> module =
        c.module.empty() ? fffhost::linkedModule(&error) : fffhost::Module::load(c.module, &error);
    if (!module) {
        std::fprintf(stderr, "fff: %s\n", error.c_str());
        return kExitReader;
    }
    TextDecoder decoder(c.encoding);
    if (!decoder.ok()) {
        std::fprintf(stderr,
                     "fff: --encoding %s: not a one-byte encoding the C library knows (try WINDOWS-1252, "
                     "ISO-8859-1, CP850)\n",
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
    std::vector<Job> jobs;
    if (!planJobs(c, jobs, error)) {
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

    Reporter reporter(!c.quiet && ::isatty(2) != 0, jobs.size());
    Shared shared{c, module->api(), decoder, reporter};
    std::vector<int> status(jobs.size(), kExitOk);
    std::atomic<size_t> next{0};
    auto work = [&](size_t slot) {
        for (size_t i; (i = next++) < jobs.size();) {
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
