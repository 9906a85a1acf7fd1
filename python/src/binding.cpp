// The native half of the Python package: the host kit's streaming driver on its
// production host, as fff runs it, and fff's renderers, reached through the
// smallest surface (DocumentSource, streamDocument, the form renderers, Output).
// Everything Python users see (the Document class, exceptions, warnings,
// docstrings) is built in fffreader/__init__.py over the few calls here. Every
// entry point releases the GIL for the fills and the rendering; the only Python
// object touched meanwhile is the str a page is written into, whose growth takes
// the GIL for the moment. The record iterator runs the driver on a thread of its
// own that never takes the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>


#include "confine.h"
#include "encoding.h"
#include "fffhost/driver.h"
#include "fffhost/events.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/streaming.h"
#include "forms.h"
#include "host_answers.h"
#include "output.h"
#include "render.h"
#include "render_html.h"
#include "utf8_runs.h"

namespace py = pybind11;
using namespace fffhost;

namespace {

// fff's exit statuses, which the Python exceptions carry.
constexpr int kOk = 0, kReader = 1, kInput = 3, kOutput = 4;

const ReaderInterface &api() {
    static const std::unique_ptr<Module> module = linkedModule();
    return module->api();
}

// What one call on a document asks for: the Python keywords of open().
struct Settings {
    bool styleRefs = false;
    std::string encoding;  // empty: UTF-8 or Windows-1252, as the document's bytes say
    std::string name;      // the document stream's name, whose folder the reader loads files from
    std::string label;     // the document in messages
    uint32_t bufferSize = kDefaultBufferSize;
    bool readParts = true;
    // confine=DIR: definition files opened, and object files named, only inside it.
    std::shared_ptr<const fff::cli::Confinement> confine;

    // The production host, as fff runs it: no guard areas, poison or per-call
    // bookkeeping. asAHost: the notify answers of fff's text, json and html (fff
    // records, like the records iterator, keeps the kit's numbering).
    RunOptions run(bool asAHost) const {
        RunOptions o;
        o.checks = Checks::Off;
        o.flags = styleRefs ? uint32_t{FFF_FLAG_STYLE_REFS} : 0u;
        o.bufferSize = bufferSize;
        o.streamKind = 3;  // definition files are loaded
        o.fileSystem = true;
        o.maxFills = UINT64_MAX;  // the stall check ends a reader that stops making progress
        o.streamName = name;
        o.readParts = readParts;
        if (asAHost) fff::cli::answerAsAHost(o);
        return o;
    }

    // An error message, empty when dir is a folder to confine the files to.
    std::string setConfine(const std::string &dir) {
        std::string error;
        std::unique_ptr<fff::cli::Confinement> c = fff::cli::Confinement::make(dir, &error);
        if (!c) return error.empty() ? dir + ": not a directory" : error;
        confine = std::move(c);
        return {};
    }
};

// A document to read: a file (opened anew for every context) or bytes in memory.
class Source {
public:
    static std::shared_ptr<Source> path(const std::string &path) {
        auto s = std::make_shared<Source>();
        s->doc_ = DocumentSource::file(path, &s->error_);
        return s;
    }
    static std::shared_ptr<Source> bytes(std::string data, const std::string &shownPath) {
        auto s = std::make_shared<Source>();
        s->doc_ = DocumentSource::memory(std::move(data), shownPath);
        return s;
    }
    bool ok() const { return doc_ != nullptr; }
    const std::string &error() const { return error_; }
    int64_t size() const { return doc_ ? doc_->size() : 0; }
    DocumentSource &doc() { return *doc_; }

private:
    std::unique_ptr<DocumentSource> doc_;
    std::string error_;
};

// How a run went, as fff judges it: the status, the message of a failure, and
// warnings (definition files not found, NUL bytes, files outside the confinement)
// for Python's warnings module.
struct Verdict {
    int status = kOk;
    std::string message;
    std::vector<std::string> missingFiles;
    std::vector<std::string> requestedFiles;
    std::vector<std::string> warnings;
    // Files the confinement refused: (message, path).
    std::vector<std::pair<std::string, std::string>> refused;
};

// What a confined run refused, each path once: definition files (asked for by
// the reader, on its thread) and object files (dropped from the records).
class Refusals {
public:
    Refusals(const Settings &settings, const std::string &label) : settings_(settings), label_(label) {}
    void confine(RunOptions &options) {
        if (!settings_.confine) return;
        options.allowOpen = [this](const std::string &path) {
            if (settings_.confine->allows(path)) return true;
            add("definition", path);
            return false;
        };
    }
    // events wrapped so that object files outside the folder are dropped.
    DocumentEvents &wrap(DocumentEvents &events) {
        if (!settings_.confine) return events;
        return objects_.emplace(events, *settings_.confine,
                                [this](const std::string &path) { add("object", path); });
    }
    void into(Verdict &v) const {
        std::lock_guard<std::mutex> lock(mutex_);
        v.refused = refused_;
        std::vector<std::string> missing;
        for (const std::string &path : v.missingFiles)
            if (std::find(definitions_.begin(), definitions_.end(), path) == definitions_.end())
                missing.push_back(path);
        v.missingFiles = std::move(missing);
    }

private:
    void add(const char *kind, const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool definition = std::string(kind) == "definition";
        if (definition) {
            if (std::find(definitions_.begin(), definitions_.end(), path) != definitions_.end()) return;
            definitions_.push_back(path);
        }
        refused_.emplace_back(label_ + ": " + kind + " file refused: " + quoteText(path) +
                                  " is outside confine " + settings_.confine->root(),
                              path);
    }

    const Settings &settings_;
    std::string label_;
    mutable std::mutex mutex_;
    std::vector<std::string> definitions_;
    std::vector<std::pair<std::string, std::string>> refused_;
    std::optional<fff::cli::ConfinedObjects> objects_;
};

Verdict judge(const RunResult &r, const std::string &label) {
    Verdict v;
    if (!r.opened) {
        v.status = kInput;
        v.message = r.openError;
        return v;
    }
    v.missingFiles = r.missingFiles;
    v.requestedFiles = r.requestedFiles;
    if (r.firstNul >= 0)
        v.warnings.push_back(label + ": NUL byte at offset " + std::to_string(r.firstNul) +
                             ": this does not look like a text document");
    if (!r.allocated) {
        v.status = kReader, v.message = label + ": the reader could not create a context";
    } else if (r.initRc != 0) {
        v.status = kReader;
        v.message = label + ": the reader refused the document (fffInitDoc returned " +
                    std::to_string(r.initRc) + ")";
    } else if (r.fillFailed) {
        v.status = kReader;
        v.message = label + ": the reader failed (fffFillBuffer returned " + std::to_string(r.failCode) + ")";
    } else if (!r.clean()) {
        v.status = kReader, v.message = label + ": the reader broke the host's contract:\n" + r.report();
    } else if (!r.finished) {
        v.status = kReader, v.message = label + ": the reader did not finish the document";
    }
    return v;
}

// The decoder of a document's text: encoding= when given, else UTF-8 or
// Windows-1252 as the document's bytes say (as fff decides it).
fff::cli::TextDecoder decoderFor(Source &src, const Settings &settings, const RunOptions &options) {
    if (!settings.encoding.empty()) return fff::cli::TextDecoder(settings.encoding);
    return fff::cli::TextDecoder(fff::cli::documentIsUtf8(src.doc(), options) ? "UTF-8" : "WINDOWS-1252");
}

py::tuple verdictTuple(const Verdict &v) {
    return py::make_tuple(v.status, v.message, v.missingFiles, v.warnings, v.requestedFiles, v.refused);
}

// ---- summary ---------------------------------------------------------------------------

// The summary as the summary context reported it.
class SummaryTaker final : public DocumentEvents {
public:
    void begin(const DocumentInfo &i, DocumentQueries &) override { info = i; }
    void record(const Record &, Where) override {}
    void end(const RunResult &) override {}
    DocumentInfo info;
};

py::object summary(Source &src, const Settings &settings) {
    if (!src.ok()) return py::make_tuple(kInput, src.error());
    RunResult r;
    SummaryTaker taken;
    std::optional<fff::cli::TextDecoder> decoder;
    {
        py::gil_scoped_release unlocked;
        RunOptions options = settings.run(false);
        Refusals refusals(settings, settings.label);
        refusals.confine(options);
        decoder.emplace(decoderFor(src, settings, options));
        r = summarizeDocument(api(), src.doc(), options, taken);
    }
    if (!r.opened) return py::make_tuple(kInput, r.openError);
    if (!r.allocated || r.initRc != 0)
        return py::make_tuple(kReader, "the reader could not start on the document");
    if (!r.clean()) return py::make_tuple(kReader, "the reader broke the host's contract: " + r.report());
    auto text = [&decoder](const std::optional<std::string> &v) -> py::object {
        return v ? py::object(py::str(decoder->toUtf8(*v))) : py::object(py::none());
    };
    const DocumentInfo &i = taken.info;
    py::dict d;
    d["written"] = i.summarized;
    d["title"] = text(i.title);
    d["subject"] = text(i.subject);
    d["author"] = text(i.author);
    d["abstract"] = text(i.abstract);
    d["remark"] = text(i.remarks);
    d["revision"] = text(i.revision);
    d["size"] = i.docSize;
    d["charset"] = i.charSet;
    return py::make_tuple(kOk, d);
}

// ---- rendering: records, text, json and html into a file or into memory ----------------

// The output in memory, written through stdio and taken as the Python object
// Python gets. An ASCII page (most of them) is written straight into the str it
// becomes: the str grows as the page does (realloc, which moves no bytes for a
// block of that size) and is cut to its length at the end, so the page is made
// once and held once. A page with a byte from 0x80 (UTF-8) goes on in a buffer
// and is decoded at the end; records are bytes.
class PageBuffer {
public:
    explicit PageBuffer(bool text) : text_(text) {}
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;
    // With the GIL held.
    ~PageBuffer() { Py_XDECREF(str_); }

    // A stream to write to (finish() of its Output closes it), or null. Called
    // with or without the GIL.
    std::FILE *open() {
        cookie_io_functions_t io{};
        io.write = [](void *self, const char *bytes, size_t size) -> ssize_t {
            return static_cast<PageBuffer *>(self)->write(bytes, size);
        };
        std::FILE *f = ::fopencookie(this, "w", io);
        // The Output buffers already: stdio's own buffer would be a copy more.
        if (f) std::setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }

    // What was written, once the stream is closed, as a new str (UTF-8) or bytes
    // object, or null with a Python error. With the GIL held.
    PyObject *take() {
        if (!text_) return PyBytes_FromStringAndSize(bytes_.data(), static_cast<Py_ssize_t>(bytes_.size()));
        if (!ascii_)
            return PyUnicode_DecodeUTF8(bytes_.data(), static_cast<Py_ssize_t>(bytes_.size()), "replace");
        if (!str_) return PyUnicode_New(0, 127);
        if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(used_)) != 0) return nullptr;
        PyObject *page = str_;
        str_ = nullptr;
        return page;
    }

private:
    // stdio's write: all of it, or -1 with errno.
    ssize_t write(const char *bytes, size_t size) {
        if (text_ && ascii_) {
            unsigned char any = 0;
            for (size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(bytes[i]);
            if (any >= 0x80) {
                // Not ASCII after all: what the str holds goes on in the buffer.
                ascii_ = false;
                py::gil_scoped_acquire locked;
                if (str_) bytes_.assign(static_cast<const char *>(PyUnicode_DATA(str_)), used_);
                Py_CLEAR(str_);
            }
        }
        if (!text_ || !ascii_) {
            bytes_.append(bytes, size);
            return static_cast<ssize_t>(size);
        }
        if (size > capacity_ - used_ && !grow(used_ + size)) {
            errno = ENOMEM;
            return -1;
        }
        std::memcpy(static_cast<char *>(PyUnicode_DATA(str_)) + used_, bytes, size);
        used_ += size;
        return static_cast<ssize_t>(size);
    }

    bool grow(size_t need) {
        const size_t capacity = std::max({need, capacity_ * 2, size_t{1} << 20});
        py::gil_scoped_acquire locked;
        const bool ok = str_ ? PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(capacity)) == 0
                             : (str_ = PyUnicode_New(static_cast<Py_ssize_t>(capacity), 127)) != nullptr;
        if (!ok) {
            PyErr_Clear();
            return false;
        }
        capacity_ = capacity;
        return true;
    }

    bool text_ = true, ascii_ = true;
    PyObject *str_ = nullptr;  // the ASCII page: its first used_ of capacity_ characters
    size_t used_ = 0, capacity_ = 0;
    std::string bytes_;  // records, or a page that is not ASCII
};

// Renders the document in form ("records", "text", "json", "html", "ast"), as fff
// does. path empty: into memory, returned as str (bytes for records). Returns
// (verdict, str, bytes or None when written to path). pagePath: where an html page will be (its object
// links are relative to its folder), when that is not path. plainScripts: text
// without ^{...} and _{...} around superscripts and subscripts.
py::tuple render(Source &src, const Settings &settings, const std::string &form, const std::string &path,
                 const std::string &label, const std::string &pagePath, bool plainScripts) {
    if (!src.ok()) {
        Verdict v;
        v.status = kInput, v.message = src.error();
        return py::make_tuple(verdictTuple(v), py::none());
    }
    Verdict v;
    const bool toMemory = path.empty();
    PageBuffer mem(form != "records");
    {
        py::gil_scoped_release unlocked;
        std::unique_ptr<fff::cli::Output> out;
        std::string error;
        if (toMemory) {
            std::FILE *f = mem.open();
            if (f)
                out = fff::cli::Output::stream(f, "memory");
            else
                error = std::string("cannot make the output in memory: ") + std::strerror(errno);
        } else {
            out = fff::cli::Output::file(path, &error);
        }
        if (!out) {
            v.status = kOutput, v.message = error;
        } else {
            const bool records = form == "records";
            RunOptions options = settings.run(!records);
            Refusals refusals(settings, label);
            refusals.confine(options);
            // fff records prints the reader's bytes; the other forms decode them.
            fff::cli::TextDecoder decoder =
                records ? fff::cli::TextDecoder("WINDOWS-1252") : decoderFor(src, settings, options);
            std::unique_ptr<DocumentEvents> renderer;
            std::unique_ptr<fff::cli::FormRenderer> structured;
            const fff::cli::FormsConfig forms;  // fff's defaults: headings, tables and lists
            if (records) {
                renderer = fff::cli::makeRecordsRenderer(*out, fff::cli::RecordsForm{});
            } else if (form == "text") {
                fff::cli::TextForm t;
                t.plainScripts = plainScripts;
                renderer = fff::cli::makeTextRenderer(*out, decoder, t);
            } else if (form == "json") {
                renderer = fff::cli::makeJsonRenderer(*out, decoder);
            } else {
                fff::cli::FormSetup f;
                f.form = form == "ast" ? fff::cli::Form::Ast : fff::cli::Form::Html;
                f.forms = &forms;
                f.styleNames = settings.styleRefs;
                f.output = pagePath.empty() ? path : pagePath;
                f.toUtf8 = [&decoder](std::string_view b) { return decoder.toUtf8(b); };
                if (fff::cli::formReadsStyleNames(f.form, forms)) options.flags |= FFF_FLAG_STYLE_REFS;
                // The document can be read twice: a first pass gives the page its classes.
                if (f.form == fff::cli::Form::Html)
                    f.classes = fff::cli::countHtmlClasses(api(), src.doc(), options, f);
                structured = fff::cli::makeFormRenderer(f, *out, &error);
                if (!structured) v.status = kInput, v.message = error;
            }
            if (v.status == kOk) {
                DocumentEvents *rendered = structured ? &structured->events() : renderer.get();
                // Whole UTF-8 characters for the renderer; objects outside the folder dropped.
                std::optional<fff::cli::Utf8Runs> whole;
                if (decoder.utf8() && !records) rendered = &whole.emplace(*rendered);
                rendered = &refusals.wrap(*rendered);
                // records and text print each stream where it was announced, as fff does.
                options.streamsAtAnnouncements = records || form == "text";
                const RunResult r = streamDocument(api(), src.doc(), options, *rendered);
                v = judge(r, label);
                refusals.into(v);
                if (decoder.replaced())
                    v.warnings.push_back(label + ": " + std::to_string(decoder.replaced()) +
                                         " invalid UTF-8 sequences replaced with U+FFFD");
            }
            if (v.status == kReader || v.status == kInput) {
                out->abandon();
            } else if (!out->finish(&error)) {
                v.status = std::max<int>(v.status, kOutput), v.message = error;
            }
        }
        out.reset();
    }
    // Straight from the stream's buffer into the Python object: text, json, html and
    // ast are UTF-8 (the renderers make sure of it), records the reader's bytes.
    if (!toMemory || v.status != kOk) return py::make_tuple(verdictTuple(v), py::none());
    PyObject *obj = mem.take();
    if (!obj) throw py::error_already_set();
    return py::make_tuple(verdictTuple(v), py::reinterpret_steal<py::object>(obj));
}

// ---- records, one Python object each, streamed fill by fill ---------------------------

enum class Kind : uint8_t { Record, StreamBegin, StreamEnd, Notify };

// How a header or footer stream ended, without the driver's collections.
struct StreamInfo {
    int32_t which = 0, openRc = 0, closeRc = 0, failCode = 0;
    bool finished = false, fillFailed = false;
    bool ok() const { return openRc == 0 && finished && closeRc == 0; }
    static StreamInfo of(const PartResult &p) {
        return {p.which, p.openRc, p.closeRc, p.failCode, p.finished, p.fillFailed};
    }
};

struct Item {
    Kind kind = Kind::Record;
    Where where = Where::Main;
    Record record;
    StreamInfo stream;
    std::string note;
};

// What Python holds of a record: the kit's record, the stream it came from and the
// decoder for its text.
struct PyRecord {
    Record r;
    Where where = Where::Main;
    std::shared_ptr<const fff::cli::TextDecoder> decoder;
};

// A record as Python holds it: a plain CPython object around the kit's record, so
// that making one costs an allocation and a move (no registry of instances, no
// lookup of the type by name). One heap type per record kind, all deriving from
// Record, which has the slots (repr, str, ==, hash) and the common fields.
struct RecordObject {
    PyObject_HEAD PyRecord rec;
};

using Getter = py::object (*)(const PyRecord &);
struct Field {
    const char *name;
    Getter get;
};

struct KindInfo {
    std::string qualifiedName;  // fffreader._fffreader.NAME
    const char *name = nullptr;
    const char *doc = nullptr;
    std::vector<Field> fields;
    std::vector<PyGetSetDef> getset;
    PyTypeObject *type = nullptr;
};

constexpr size_t kKinds = std::variant_size_v<Payload>;
KindInfo kinds[kKinds];
PyTypeObject *recordBase = nullptr;

const PyRecord &recordOf(PyObject *self) { return reinterpret_cast<RecordObject *>(self)->rec; }

// A new reference to a record object holding rec, or null with a Python error.
PyObject *newRecord(PyRecord &&rec) {
    PyTypeObject *type = kinds[rec.r.body.index()].type;
    PyObject *obj = type->tp_alloc(type, 0);
    if (!obj) return nullptr;
    new (&reinterpret_cast<RecordObject *>(obj)->rec) PyRecord(std::move(rec));
    return obj;
}

struct PyStreamBegin {
    int32_t which = 0;
};
struct PyStreamEnd {
    StreamInfo o;
};
struct PyNotify {
    int32_t code = 0, answer = 0;
    std::string text;
};

const char *whereName(Where w) {
    return w == Where::Main ? "main" : w == Where::Header ? "header" : "footer";
}

// The driver's side of the iterator: on the pump's thread, each fill's records go
// into a batch, handed over once the Python side took the one before, so at most
// three fills' records exist at once (the one Python iterates, the one waiting, the
// one being read), whatever the document's size.
class Pump final : public DocumentEvents {
public:
    Pump(std::shared_ptr<Source> src, const Settings &settings, bool notify)
        : src_(std::move(src)),
          options_(settings.run(false)),
          notify_(notify),
          label_(settings.label),
          settings_(settings),
          refusals_(settings_, settings.label) {
        // Each stream where its announcement stands, as fff records prints them.
        options_.streamsAtAnnouncements = true;
        refusals_.confine(options_);
        // Called after every main fill, on the pump's thread: a cancelled iteration
        // ends the fill loop at its next round.
        options_.progress = [this](int32_t) {
            if (cancelled()) options_.maxFills = 0;
        };
    }
    ~Pump() override { stop(); }

    void start() {
        thread_ = std::thread([this] {
            Verdict v;
            try {
                {
                    auto decoder =
                        std::make_shared<const fff::cli::TextDecoder>(decoderFor(*src_, settings_, options_));
                    std::lock_guard<std::mutex> lock(mutex_);
                    decoder_ = std::move(decoder);
                }
                v = judge(streamDocument(api(), src_->doc(), options_, refusals_.wrap(*this)), label_);
                refusals_.into(v);
            } catch (const std::exception &e) {  // out of memory, most likely: this document fails
                v.status = kReader, v.message = label_ + ": " + e.what();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            flushLocked();
            verdict_ = v;
            done_ = true;
            ready_.notify_all();
        });
    }

    // Next batch, waiting (GIL released by the caller). False at the end.
    bool next(std::vector<Item> &into) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) return false;
        into = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_all();
        return true;
    }
    const Verdict &verdict() const { return verdict_; }
    // The decoder of Text.text, known once the first batch was handed over.
    std::shared_ptr<const fff::cli::TextDecoder> decoder() {
        std::lock_guard<std::mutex> lock(mutex_);
        return decoder_;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
            room_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

    // DocumentEvents, on the pump's thread.
    void begin(const DocumentInfo &, DocumentQueries &) override {}
    void notify(const NotifyCall &call) override {
        if (!notify_) return;
        Item &i = push();
        i.kind = Kind::Notify;
        i.stream.which = call.code;
        i.stream.openRc = call.answer;
        i.note = NotifyRecorder::describe(call);
    }
    void record(const Record &r, Where where) override { records(&r, 1, where); }
    void records(const Record *first, size_t count, Where where) override {
        if (cancelled()) return;
        for (size_t k = 0; k < count; ++k) {
            Item &i = push();
            i.where = where;
            i.record = first[k];
        }
        // A fill's records (the main text's, or a whole stream's) are one batch.
        if (where == Where::Main) handOver();
    }
    void streamBegin(int32_t which) override {
        Item &i = push();
        i.kind = Kind::StreamBegin;
        i.stream.which = which;
    }
    void streamDone(const PartResult &o) override {
        Item &i = push();
        i.kind = Kind::StreamEnd;
        i.stream = StreamInfo::of(o);
        handOver();
    }
    void end(const RunResult &) override {}

private:
    bool cancelled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }
    Item &push() {
        pending_.emplace_back();
        return pending_.back();
    }
    void handOver() {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.empty() || cancelled_; });
        if (cancelled_) {
            pending_.clear();
            options_.maxFills = 0;
            return;
        }
        flushLocked();
    }
    void flushLocked() {
        if (pending_.empty()) return;
        queue_.push_back(std::move(pending_));
        pending_.clear();
        ready_.notify_all();
    }

    std::shared_ptr<Source> src_;
    RunOptions options_;
    bool notify_;
    std::string label_;
    Settings settings_;
    Refusals refusals_;
    std::shared_ptr<const fff::cli::TextDecoder> decoder_;
    std::vector<Item> pending_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::vector<Item>> queue_;
    bool done_ = false, cancelled_ = false;
    Verdict verdict_;
    std::thread thread_;
};

py::object toPython(Item &&item, const std::shared_ptr<const fff::cli::TextDecoder> &decoder);

// The Python side of the iteration: takes a batch at a time from the pump (the GIL
// released while it waits) and makes one object per item as Python asks for it.
// onEnd gets the verdict once the whole document was delivered; what it raises
// ends the iteration with that exception.
class RecordIterator {
public:
    RecordIterator(std::shared_ptr<Source> src, const Settings &settings, bool notify, py::object onEnd)
        : src_(std::move(src)), onEnd_(std::move(onEnd)) {
        if (!src_->ok()) {
            verdict_.status = kInput, verdict_.message = src_->error();
            delivered_ = true;
            return;
        }
        pump_ = std::make_unique<Pump>(src_, settings, notify);
        pump_->start();
    }
    ~RecordIterator() { close(); }

    // A new reference to the next object; null at the end, or with a Python error set.
    PyObject *next() {
        while (at_ == batch_.size()) {
            if (!pump_) return end();
            batch_.clear();
            at_ = 0;
            bool more;
            {
                py::gil_scoped_release unlocked;
                more = pump_->next(batch_);
            }
            if (!decoder_) decoder_ = pump_->decoder();
            if (!more) {
                verdict_ = pump_->verdict();
                delivered_ = true;
                close();
                return end();
            }
        }
        return toPython(std::move(batch_[at_++]), decoder_).release().ptr();
    }
    // None until the whole document was delivered; then the verdict.
    py::object verdict() const {
        return delivered_ ? py::object(verdictTuple(verdict_)) : py::object(py::none());
    }
    // Stops the pump (a document not delivered to its end is read no further).
    void close() {
        if (pump_) {
            py::gil_scoped_release unlocked;
            pump_->stop();
            pump_.reset();
        }
        batch_.clear();
        at_ = 0;
    }

private:
    PyObject *end() {
        if (delivered_ && onEnd_) {
            py::object call = std::move(onEnd_);
            onEnd_ = py::object();
            call(verdictTuple(verdict_));  // may throw error_already_set
        }
        return nullptr;
    }

    std::shared_ptr<Source> src_;
    std::shared_ptr<const fff::cli::TextDecoder> decoder_;
    py::object onEnd_;
    std::unique_ptr<Pump> pump_;
    std::vector<Item> batch_;
    size_t at_ = 0;
    bool delivered_ = false;
    Verdict verdict_;
};

// The iterator as a plain CPython object: its tp_iternext is called directly.
struct IterObject {
    PyObject_HEAD RecordIterator *impl;
};
PyTypeObject *iteratorType = nullptr;

// A C++ exception as the Python error it stands for.
void setPythonError() {
    try {
        throw;
    } catch (py::error_already_set &e) {
        e.restore();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

PyObject *iterNext(PyObject *self) {
    try {
        return reinterpret_cast<IterObject *>(self)->impl->next();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

void iterDealloc(PyObject *self) {
    auto *o = reinterpret_cast<IterObject *>(self);
    delete o->impl;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *iterClose(PyObject *self, PyObject *) {
    reinterpret_cast<IterObject *>(self)->impl->close();
    Py_RETURN_NONE;
}

PyObject *iterVerdict(PyObject *self, PyObject *) {
    try {
        return reinterpret_cast<IterObject *>(self)->impl->verdict().release().ptr();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

PyMethodDef iteratorMethods[] = {
    {"close", iterClose, METH_NOARGS, "Stop reading: the document is read no further."},
    {"verdict", iterVerdict, METH_NOARGS,
     "(status, message, missing files, warnings, requested files) once delivered, else None."},
    {nullptr, nullptr, 0, nullptr}};

py::object makeIterator(std::shared_ptr<Source> src, const Settings &settings, bool notify,
                        py::object onEnd) {
    auto impl = std::make_unique<RecordIterator>(std::move(src), settings, notify, std::move(onEnd));
    PyObject *obj = iteratorType->tp_alloc(iteratorType, 0);
    if (!obj) throw py::error_already_set();
    reinterpret_cast<IterObject *>(obj)->impl = impl.release();
    return py::reinterpret_steal<py::object>(obj);
}

py::object toPython(Item &&item, const std::shared_ptr<const fff::cli::TextDecoder> &decoder) {
    switch (item.kind) {
        case Kind::StreamBegin:
            return py::cast(PyStreamBegin{item.stream.which});
        case Kind::StreamEnd:
            return py::cast(PyStreamEnd{item.stream});
        case Kind::Notify:
            return py::cast(PyNotify{item.stream.which, item.stream.openRc, std::move(item.note)});
        case Kind::Record:
            break;
    }
    const bool text = item.record.body.index() == kPayloadIndex<RecText>;
    PyObject *obj = newRecord(PyRecord{std::move(item.record), item.where, text ? decoder : nullptr});
    if (!obj) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(obj);
}

// ---- destinations -----------------------------------------------------------------------

// Runs the main text (no records kept) and asks fffGetURL for id after every fill;
// the last answer stands: the name the reader has once it read the whole document.
class DestinationQuery final : public DocumentEvents {
public:
    explicit DestinationQuery(int32_t id) : id_(id) {}
    void begin(const DocumentInfo &, DocumentQueries &queries) override { queries_ = &queries; }
    void record(const Record &r, Where where) override { records(&r, 1, where); }
    void records(const Record *, size_t, Where where) override {
        if (where == Where::Main && queries_) answer = queries_->destinationName(id_);
    }
    void end(const RunResult &) override { queries_ = nullptr; }
    std::optional<std::string> answer;

private:
    int32_t id_;
    DocumentQueries *queries_ = nullptr;
};

py::tuple destination(Source &src, const Settings &settings, int32_t id) {
    Verdict v;
    DestinationQuery q(id);
    std::optional<fff::cli::TextDecoder> decoder;
    if (!src.ok()) {
        v.status = kInput, v.message = src.error();
    } else {
        py::gil_scoped_release unlocked;
        Settings s = settings;
        s.readParts = false;
        RunOptions options = s.run(false);
        Refusals refusals(settings, settings.label);
        refusals.confine(options);
        v = judge(streamDocument(api(), src.doc(), options, q), settings.label);
        refusals.into(v);
        if (q.answer) decoder.emplace(decoderFor(src, settings, options));
    }
    return py::make_tuple(verdictTuple(v), q.answer && decoder
                                               ? py::object(py::str(decoder->toUtf8(*q.answer)))
                                               : py::object(py::none()));
}

// ---- the record classes --------------------------------------------------------------

template <class T>
const T &body(const PyRecord &r) {
    return std::get<T>(r.r.body);
}

PyObject *fieldGet(PyObject *self, void *closure) {
    try {
        return static_cast<const Field *>(closure)->get(recordOf(self)).release().ptr();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

void recordDealloc(PyObject *self) {
    reinterpret_cast<RecordObject *>(self)->rec.~PyRecord();
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *recordRepr(PyObject *self) {
    try {
        const PyRecord &r = recordOf(self);
        const KindInfo &k = kinds[r.r.body.index()];
        std::string s = std::string(k.name) + "(";
        for (size_t i = 0; i < k.fields.size(); ++i) {
            if (i) s += ", ";
            s += std::string(k.fields[i].name) + "=" + std::string(py::repr(k.fields[i].get(r)));
        }
        if (r.where != Where::Main)
            s += std::string(k.fields.empty() ? "" : ", ") + "where='" + whereName(r.where) + "'";
        return py::str(s + ")").release().ptr();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

PyObject *recordStr(PyObject *self) {
    try {
        return py::str(printRecord(recordOf(self).r)).release().ptr();
    } catch (...) {
        setPythonError();
        return nullptr;
    }
}

// Equal: the same kind, the same stream, and the same line as fff records prints it
// (every field, and any deviation of a constant field).
PyObject *recordCompare(PyObject *a, PyObject *b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, recordBase)) Py_RETURN_NOTIMPLEMENTED;
    const PyRecord &x = recordOf(a), &y = recordOf(b);
    const bool equal = Py_TYPE(a) == Py_TYPE(b) && x.where == y.where && x.r.type == y.r.type &&
                       printRecord(x.r) == printRecord(y.r);
    return PyBool_FromLong((op == Py_EQ) == equal);
}

Py_hash_t recordHash(PyObject *self) {
    const PyRecord &r = recordOf(self);
    const size_t h =
        std::hash<std::string>{}(printRecord(r.r)) * 31 + r.r.body.index() * 3 + static_cast<size_t>(r.where);
    const auto v = static_cast<Py_hash_t>(h);
    return v == -1 ? -2 : v;
}

PyObject *getType(PyObject *self, void *) { return PyLong_FromLong(recordOf(self).r.type); }
PyObject *getOffset(PyObject *self, void *) { return PyLong_FromSize_t(recordOf(self).r.offset); }
PyObject *getSize(PyObject *self, void *) { return PyLong_FromSize_t(recordOf(self).r.size); }
PyObject *getWhere(PyObject *self, void *) { return PyUnicode_FromString(whereName(recordOf(self).where)); }

constexpr unsigned long kRecordFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

void defineBase(py::module_ &m) {
    static PyGetSetDef getset[] = {
        {"type", getType, nullptr, "the record type byte", nullptr},
        {"offset", getOffset, nullptr, "offset of its first byte in its stream's record bytes", nullptr},
        {"size", getSize, nullptr, "bytes it takes in the stream", nullptr},
        {"where", getWhere, nullptr, "'main', 'header' or 'footer': the stream it belongs to", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr}};
    static char doc[] = "A record of the reader's stream. str() gives the line fff records prints for it.";
    static PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(recordDealloc)},
                                  {Py_tp_repr, reinterpret_cast<void *>(recordRepr)},
                                  {Py_tp_str, reinterpret_cast<void *>(recordStr)},
                                  {Py_tp_richcompare, reinterpret_cast<void *>(recordCompare)},
                                  {Py_tp_hash, reinterpret_cast<void *>(recordHash)},
                                  {Py_tp_getset, getset},
                                  {Py_tp_doc, doc},
                                  {0, nullptr}};
    static PyType_Spec recordType = {"fffreader._fffreader.Record", static_cast<int>(sizeof(RecordObject)), 0,
                               kRecordFlags | Py_TPFLAGS_BASETYPE, slots};
    PyObject *type = PyType_FromSpec(&recordType);
    if (!type) throw py::error_already_set();
    recordBase = reinterpret_cast<PyTypeObject *>(type);  // kept for the module's life
    m.attr("Record") = py::reinterpret_borrow<py::object>(type);

    static PyType_Slot iterSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(iterDealloc)},
                                      {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
                                      {Py_tp_iternext, reinterpret_cast<void *>(iterNext)},
                                      {Py_tp_methods, iteratorMethods},
                                      {0, nullptr}};
    static PyType_Spec iterSpec = {"fffreader._fffreader.RecordIterator",
                                   static_cast<int>(sizeof(IterObject)), 0, kRecordFlags, iterSlots};
    PyObject *iter = PyType_FromSpec(&iterSpec);
    if (!iter) throw py::error_already_set();
    iteratorType = reinterpret_cast<PyTypeObject *>(iter);
    m.attr("RecordIterator") = py::reinterpret_borrow<py::object>(iter);
}

// One class per record kind, its fields read-only attributes, which also make the
// repr and __match_args__.
template <class T>
void recordClass(py::module_ &m, const char *name, const char *doc, std::vector<Field> fields) {
    KindInfo &k = kinds[kPayloadIndex<T>];
    k.name = name;
    k.doc = doc;
    k.qualifiedName = std::string("fffreader._fffreader.") + name;
    k.fields = std::move(fields);
    for (Field &f : k.fields) k.getset.push_back({f.name, fieldGet, nullptr, nullptr, &f});
    k.getset.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    PyType_Slot slots[] = {
        {Py_tp_getset, k.getset.data()}, {Py_tp_doc, const_cast<char *>(doc)}, {0, nullptr}};
    PyType_Spec kindType = {k.qualifiedName.c_str(), 0, 0, kRecordFlags, slots};
    py::tuple bases = py::make_tuple(py::handle(reinterpret_cast<PyObject *>(recordBase)));
    PyObject *type = PyType_FromSpecWithBases(&kindType, bases.ptr());
    if (!type) throw py::error_already_set();
    k.type = reinterpret_cast<PyTypeObject *>(type);  // kept for the module's life
    py::object t = py::reinterpret_borrow<py::object>(type);
    py::list names;
    for (const Field &f : k.fields) names.append(f.name);
    t.attr("__match_args__") = py::tuple(names);
    m.attr(name) = t;
}

template <class V>
py::object asObject(V &&v) {
    if constexpr (std::is_base_of_v<py::object, std::decay_t<V>>)
        return std::forward<V>(v);
    else
        return py::cast(std::forward<V>(v));
}

#define GET(T, expr)                    \
  [](const PyRecord &r) -> py::object { \
  const T &b = body<T>(r);              \
  return asObject(expr);                \
  }

void defineRecords(py::module_ &m) {
    defineBase(m);
    recordClass<RecText>(
        m, "Text", "A run of text.",
        {{"text",
          [](const PyRecord &r) -> py::object { return py::str(r.decoder->toUtf8(body<RecText>(r).text)); }},
         {"data", GET(RecText, py::bytes(b.text))}});
    recordClass<RecParaIndents>(m, "ParaIndents", "Paragraph indents in twips and the alignment.",
                                {{"indent1", GET(RecParaIndents, b.indent1)},
                                 {"indent2", GET(RecParaIndents, b.indent2)},
                                 {"indent3", GET(RecParaIndents, b.indent3)},
                                 {"align", GET(RecParaIndents, b.align)}});
    recordClass<RecTabStops>(m, "TabStops", "Tab stops: a tuple of (position in twips, kind) pairs.",
                             {{"stops", [](const PyRecord &r) -> py::object {
                                   py::list l;
                                   for (const TabStop &t : body<RecTabStops>(r).stops)
                                       l.append(py::make_tuple(t.pos, t.kind));
                                   return py::tuple(l);
                               }}});
    recordClass<RecTab>(m, "Tab", "A tab.", {});
    recordClass<RecCharAttr>(m, "CharAttr", "A character attribute: its bit, with 0x8000 when switched on.",
                             {{"value", GET(RecCharAttr, b.value)}});
    recordClass<RecParaSpacing>(
        m, "ParaSpacing", "Space before and after the paragraph, in twips.",
        {{"before", GET(RecParaSpacing, b.before)}, {"after", GET(RecParaSpacing, b.after)}});
    recordClass<RecHeaderFooter>(m, "HeaderFooter",
                                 "The announcement of a header (which=0) or footer (which=1) stream.",
                                 {{"which", GET(RecHeaderFooter, b.which)}});
    recordClass<RecPageNumber>(m, "PageNumber", "Where the page number stands.", {});
    recordClass<RecParaEnd>(m, "ParaEnd", "The end of a paragraph.", {});
    recordClass<RecBreak>(m, "Break", "A line break.", {});
    recordClass<RecFont>(m, "Font", "A font by the host's number, and the point size.",
                         {{"font", GET(RecFont, b.font)}, {"point_size", GET(RecFont, b.pointSize)}});
    recordClass<RecPageSetup>(m, "PageSetup", "Page size and margins in twips, header and footer state.",
                              {{"page_width", GET(RecPageSetup, b.pageWidth)},
                               {"page_height", GET(RecPageSetup, b.pageHeight)},
                               {"margin_left", GET(RecPageSetup, b.marginLeft)},
                               {"margin_top", GET(RecPageSetup, b.marginTop)},
                               {"margin_right", GET(RecPageSetup, b.marginRight)},
                               {"margin_bottom", GET(RecPageSetup, b.marginBottom)},
                               {"header_state", GET(RecPageSetup, b.headerState)},
                               {"footer_state", GET(RecPageSetup, b.footerState)}});
    recordClass<RecLinkEnd>(m, "LinkEnd", "The end of a link.", {});
    recordClass<RecLinkStart>(m, "LinkStart",
                              "The start of a link: its id, colour and whether a cursor is set.",
                              {{"id", GET(RecLinkStart, b.id)},
                               {"colour", GET(RecLinkStart, b.colour)},
                               {"cursor", GET(RecLinkStart, b.cursor != 0)}});
    recordClass<RecLinkDest>(m, "LinkDest", "A link destination by id.", {{"id", GET(RecLinkDest, b.id)}});
    recordClass<RecLineSpacing>(m, "LineSpacing", "Line spacing: 0 single, 1 one and a half, 2 double.",
                                {{"value", GET(RecLineSpacing, b.value)}});
    recordClass<RecColour>(m, "Colour",
                           "A text (which=0) or background (which=1) colour, red in the low byte.",
                           {{"which", GET(RecColour, b.which)}, {"colour", GET(RecColour, b.colour)}});
    recordClass<RecObject>(m, "Object", "An embedded object: its file's path and its size in twips.",
                           {{"path", GET(RecObject, py::bytes(b.path))},
                            {"length1", GET(RecObject, b.length1)},
                            {"length2", GET(RecObject, b.length2)}});
    recordClass<RecShading>(m, "Shading", "A shading block by the host's id.",
                            {{"id", GET(RecShading, b.id)}});
    recordClass<RecBorders>(m, "Borders", "A borders block by the host's id.",
                            {{"id", GET(RecBorders, b.id)}});
    recordClass<RecStyleRef>(m, "StyleRef", "A style reference: kind 2 paragraph, 1 character, and the id.",
                             {{"kind", GET(RecStyleRef, b.kind)}, {"id", GET(RecStyleRef, b.id)}});
    recordClass<RecError>(m, "Malformed", "Bytes that do not decode into a record, and why.",
                          {{"message", GET(RecError, b.message)}});

    py::class_<PyStreamBegin>(m, "StreamBegin",
                              "Before the records of an announced header (0) or footer (1) stream.")
        .def_readonly("which", &PyStreamBegin::which)
        .def("__repr__",
             [](const PyStreamBegin &s) { return "StreamBegin(which=" + std::to_string(s.which) + ")"; })
        .def("__eq__", [](const PyStreamBegin &a, py::object o) {
            return py::isinstance<PyStreamBegin>(o) && o.cast<const PyStreamBegin &>().which == a.which;
        });
    py::class_<PyStreamEnd>(m, "StreamEnd", "After the records of a header or footer stream: how it ended.")
        .def_property_readonly("which", [](const PyStreamEnd &s) { return s.o.which; })
        .def_property_readonly("finished", [](const PyStreamEnd &s) { return s.o.finished; })
        .def_property_readonly("ok", [](const PyStreamEnd &s) { return s.o.ok(); })
        .def_property_readonly("open_rc", [](const PyStreamEnd &s) { return s.o.openRc; })
        .def_property_readonly("close_rc", [](const PyStreamEnd &s) { return s.o.closeRc; })
        .def_property_readonly("fill_failed", [](const PyStreamEnd &s) { return s.o.fillFailed; })
        .def_property_readonly("fail_code", [](const PyStreamEnd &s) { return s.o.failCode; })
        .def("__eq__",
             [](const PyStreamEnd &a, py::object o) {
                 if (!py::isinstance<PyStreamEnd>(o)) return false;
                 const StreamInfo &b = o.cast<const PyStreamEnd &>().o;
                 return a.o.which == b.which && a.o.openRc == b.openRc && a.o.closeRc == b.closeRc &&
                        a.o.finished == b.finished && a.o.fillFailed == b.fillFailed &&
                        a.o.failCode == b.failCode;
             })
        .def("__repr__", [](const PyStreamEnd &s) {
            return "StreamEnd(which=" + std::to_string(s.o.which) + ", ok=" + (s.o.ok() ? "True" : "False") +
                   ")";
        });
    py::class_<PyNotify>(m, "Notify", "A notify call the reader made, and the host's answer.")
        .def_readonly("code", &PyNotify::code)
        .def_readonly("answer", &PyNotify::answer)
        .def("__str__", [](const PyNotify &n) { return n.text; })
        .def("__eq__",
             [](const PyNotify &a, py::object o) {
                 if (!py::isinstance<PyNotify>(o)) return false;
                 const PyNotify &b = o.cast<const PyNotify &>();
                 return a.code == b.code && a.answer == b.answer && a.text == b.text;
             })
        .def("__repr__", [](const PyNotify &n) {
            return "Notify(code=" + std::to_string(n.code) + ", answer=" + std::to_string(n.answer) + ")";
        });
}

}  // namespace

PYBIND11_MODULE(_fffreader, m) {
    m.doc() = "The reader and fff's renderers; use the fffreader package, not this module.";
    py::class_<Settings>(m, "Settings")
        .def(py::init<>())
        .def_readwrite("style_refs", &Settings::styleRefs)
        .def_readwrite("encoding", &Settings::encoding)
        .def_readwrite("name", &Settings::name)
        .def_readwrite("label", &Settings::label)
        .def_readwrite("buffer_size", &Settings::bufferSize)
        .def_readwrite("read_parts", &Settings::readParts)
        .def("set_confine", &Settings::setConfine, py::arg("dir"),
             "Confine definition and object files to dir; the error message, empty when dir is a folder.");
    py::class_<Source, std::shared_ptr<Source>>(m, "Source")
        .def_static("from_path", &Source::path)
        .def_static(
            "from_bytes",
            [](py::bytes data, const std::string &shown) { return Source::bytes(std::string(data), shown); })
        .def_property_readonly("ok", &Source::ok)
        .def_property_readonly("error", &Source::error)
        .def_property_readonly("size", &Source::size);
    m.def("encoding_ok", [](const std::string &name) { return fff::cli::TextDecoder(name).ok(); });
    m.def("summary", &summary);
    m.def("render", &render, py::arg("source"), py::arg("settings"), py::arg("form"), py::arg("path"),
          py::arg("label"), py::arg("page_path") = std::string(), py::arg("plain_scripts") = false);
    m.def("destination", &destination);
    defineRecords(m);
    for (const KindInfo &k : kinds)
        if (!k.type) throw std::logic_error("a record kind without its Python class");
    m.def("records", &makeIterator, py::arg("source"), py::arg("settings"), py::arg("notify"),
          py::arg("on_end"));
}
