#include "fffhost/streaming.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "run_core.h"

namespace fffhost {

namespace {

class MemorySource final : public DocumentSource {
public:
    MemorySource(std::string bytes, std::string path) : bytes_(std::move(bytes)) {
        path_ = std::move(path);
        size_ = static_cast<int64_t>(bytes_.size());
    }
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *) override {
        return std::make_unique<MemoryStream>(bytes_, options);
    }

private:
    std::string bytes_;
};

class PathSource final : public DocumentSource {
public:
    explicit PathSource(const std::string &path, int64_t size) {
        path_ = path;
        size_ = size;
    }
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *error) override {
        return FileStream::openPath(path_, error, options);
    }
};

// Standard input copied to a temporary file, which every stream shares.
class SpooledSource final : public DocumentSource {
public:
    explicit SpooledSource(std::FILE *f, int64_t size) : file_(f) {
        path_ = "-";
        size_ = size;
    }
    ~SpooledSource() override { std::fclose(file_); }
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *) override {
        return FileStream::sharing(file_, size_, options);
    }

private:
    std::FILE *file_;
};

std::unique_ptr<DocumentSource> spoolStandardInput(std::string *error) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::FILE *tmp = std::tmpfile();
    if (!tmp) {
        if (error)
            *error = std::string("standard input: no temporary file to hold it: ") + std::strerror(errno);
        return nullptr;
    }
    char buf[65536];
    int64_t size = 0;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        if (std::fwrite(buf, 1, n, tmp) != n) {
            if (error)
                *error =
                    std::string("standard input: writing the temporary copy failed: ") + std::strerror(errno);
            std::fclose(tmp);
            return nullptr;
        }
        size += static_cast<int64_t>(n);
    }
    if (std::ferror(stdin)) {
        if (error) *error = std::string("standard input: ") + std::strerror(errno);
        std::fclose(tmp);
        return nullptr;
    }
    if (std::fflush(tmp) != 0) {
        if (error)
            *error =
                std::string("standard input: writing the temporary copy failed: ") + std::strerror(errno);
        std::fclose(tmp);
        return nullptr;
    }
    return std::make_unique<SpooledSource>(tmp, size);
}

class Queries final : public DocumentQueries {
public:
    Queries(const ReaderInterface &api, FffContext *ctx, std::vector<std::string> &problems)
        : api_(api), ctx_(ctx), problems_(problems) {}
    std::optional<std::string> destinationName(int32_t id) override {
        if (!ctx_) return std::nullopt;
        return detail::queryUrl(api_, ctx_, id, problems_);
    }
    void setContext(FffContext *ctx) { ctx_ = ctx; }

private:
    const ReaderInterface &api_;
    FffContext *ctx_;
    std::vector<std::string> &problems_;
};

class EventSink final : public detail::RunSink {
public:
    EventSink(DocumentEvents &events, StreamingResult &r) : events_(events), r_(r) {}
    void fill(Where where, const FillResult &, const uint8_t *, size_t size) override {
        if (where == Where::Main) r_.recordBytes += size;
    }
    void records(Where where, const Record *first, size_t count) override {
        events_.records(first, count, where);
    }
    void partBegin(int32_t which, uint64_t, uint64_t) override { events_.streamBegin(which); }
    void partEnd(const detail::PartOutcome &o) override {
        StreamOutcome s;
        s.which = o.which;
        s.openRc = o.openRc;
        s.closeRc = o.closeRc;
        s.finished = o.finished;
        s.fillFailed = o.fillFailed;
        s.failCode = o.failCode;
        events_.streamDone(s);
    }

private:
    DocumentEvents &events_;
    StreamingResult &r_;
};

// A sink for runs whose records nobody reads.
class NullSink final : public detail::RunSink {
public:
    void records(Where, const Record *, size_t) override {}
};

void prepare(Heap &heap, const RunOptions &options, StreamingResult &r) {
    detail::prepareHeap(heap, options);
    heap.setOpenListener([&r](const std::string &path, bool found) {
        if (std::find(r.requestedFiles.begin(), r.requestedFiles.end(), path) == r.requestedFiles.end())
            r.requestedFiles.push_back(path);
        if (!found && std::find(r.missingFiles.begin(), r.missingFiles.end(), path) == r.missingFiles.end())
            r.missingFiles.push_back(path);
    });
}

// The main context: allocate, init, fills into sink, free. Fills r.
void runMain(const ReaderInterface &api, Stream &doc, const RunOptions &options, detail::RunSink &sink,
             NotifyRecorder &notify, StreamingResult &r, Queries *queries, DocumentEvents *events,
             const DocumentInfo *info) {
    Heap heap;
    prepare(heap, options, r);
    const StreamCounters before = doc.counters();
    // Before the context exists: the reader notifies its default font at once.
    if (events) events->begin(*info, *queries);
    int32_t created = 0;
    FffContext *ctx =
        api.fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), options.flags);
    r.allocated = ctx != nullptr;
    if (ctx) {
        detail::FileRecord record{nullptr};
        r.initRc = api.fffInitDoc(ctx, detail::fileRecordArg(options, record), options.size, doc.host());
        if (r.initRc == 0) {
            if (queries) queries->setContext(ctx);
            const detail::LoopOutcome o = detail::runFills(api, ctx, options, r.problems, sink);
            r.finished = o.finished;
            r.fillFailed = o.fillFailed;
            r.failCode = o.failCode;
            r.mainFills = o.mainFills;
        }
        if (queries) queries->setContext(nullptr);
        r.freeRc = api.fffFreeContext(ctx);
    }
    r.firstNul = doc.firstNul();
    detail::heapProblems(heap, before, doc, r.problems);
    r.leakedBlocks += heap.liveBlocks();
    if (heap.liveBlocks()) r.problems.push_back(std::to_string(heap.liveBlocks()) + " blocks leaked");
}

}  // namespace

std::unique_ptr<DocumentSource> DocumentSource::memory(std::string bytes, std::string path) {
    return std::make_unique<MemorySource>(std::move(bytes), std::move(path));
}

std::unique_ptr<DocumentSource> DocumentSource::file(const std::string &path, std::string *error) {
    if (path == "-") return spoolStandardInput(error);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": is a directory";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a regular file";
        return nullptr;
    }
    // Opened once here so an unreadable file is reported before any output.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(f);
    return std::make_unique<PathSource>(path, static_cast<int64_t>(st.st_size));
}

std::string StreamingResult::report() const {
    std::string out;
    for (const auto &p : problems) out += p + "\n";
    return out;
}

StreamingResult streamDocument(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                               DocumentEvents &events) {
    StreamingResult r;
    const StreamOptions streamOptions = documentStreamOptions(options);
    std::unique_ptr<Stream> summaryDoc = source.open(streamOptions, &r.openError);
    std::unique_ptr<Stream> doc = summaryDoc ? source.open(streamOptions, &r.openError) : nullptr;
    if (!doc) {
        // begin and end still come once each, so a renderer can close what it opened.
        DocumentInfo info;
        info.path = source.path();
        Queries none(api, nullptr, r.problems);
        events.begin(info, none);
        Outcome o;
        o.problem = r.openError;
        events.end(o);
        return r;
    }
    r.opened = true;

    DocumentInfo info;
    info.path = source.path();
    {
        const SummaryResult s = summarizeStream(api, *summaryDoc, options, 0);
        for (const auto &p : s.problems) r.problems.push_back("summary context: " + p);
        info.title = s.tt;
        info.subject = s.su;
        info.author = s.au;
        info.abstract = s.as;
        info.remarks = s.rm;
        info.revision = s.re;
        info.docSize = s.docSize;
        info.charSet = s.charSet;
    }
    summaryDoc.reset();

    NotifyRecorder notify;
    if (options.setupNotify) options.setupNotify(notify);
    notify.setKeepCalls(false);
    notify.setListener([&events](const NotifyCall &call) { events.notify(call); });
    Queries queries(api, nullptr, r.problems);
    EventSink sink(events, r);
    runMain(api, *doc, options, sink, notify, r, &queries, &events, &info);

    Outcome o;
    o.allocated = r.allocated;
    o.initRc = r.initRc;
    o.finished = r.finished;
    o.fillFailed = r.fillFailed;
    o.failCode = r.failCode;
    if (!r.allocated)
        o.problem = "the reader could not create a context";
    else if (r.initRc != 0)
        o.problem = "the reader refused the document (fffInitDoc returned " + std::to_string(r.initRc) + ")";
    else if (r.fillFailed)
        o.problem = "fffFillBuffer returned " + std::to_string(r.failCode);
    else if (!r.clean())
        o.problem = r.problems.front();
    else if (!r.finished)
        o.problem = "the reader did not finish the document";
    events.end(o);
    return r;
}

void StreamsAtAnnouncements::records(const Record *first, size_t count, Where where) {
    if (where != Where::Main || !streamsRead_) {
        inner_.records(first, count, where);
        return;
    }
    // Up to and including each announcement as before; what follows it waits.
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!first[i].is<RecHeaderFooter>()) continue;
        pass(first + from, i + 1 - from);
        held_.emplace_back();
        from = i + 1;
    }
    pass(first + from, count - from);
}

void StreamsAtAnnouncements::pass(const Record *first, size_t count) {
    if (count == 0) return;
    if (held_.empty())
        inner_.records(first, count, Where::Main);
    else
        held_.back().insert(held_.back().end(), first, first + count);
}

void StreamsAtAnnouncements::streamDone(const StreamOutcome &outcome) {
    inner_.streamDone(outcome);
    release();
}

void StreamsAtAnnouncements::end(const Outcome &outcome) {
    // Streams that never came (a failed run): what waited for them still counts.
    while (!held_.empty()) release();
    inner_.end(outcome);
}

void StreamsAtAnnouncements::release() {
    if (held_.empty()) return;
    // The records between this stream's announcement and the next one (that one
    // included); those after the next one wait for its stream.
    const std::vector<Record> run = std::move(held_.front());
    held_.pop_front();
    if (!run.empty()) inner_.records(run.data(), run.size(), Where::Main);
}

uint32_t smallestBufferSize(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                            uint32_t failed, uint32_t limit) {
    auto works = [&](uint32_t size) {
        RunOptions o = options;
        o.bufferSize = size;
        o.progress = nullptr;
        std::string error;
        std::unique_ptr<Stream> doc = source.open(documentStreamOptions(o), &error);
        if (!doc) return false;
        StreamingResult r;
        r.opened = true;
        NotifyRecorder notify;
        if (o.setupNotify) o.setupNotify(notify);
        notify.setKeepCalls(false);
        NullSink sink;
        runMain(api, *doc, o, sink, notify, r, nullptr, nullptr, nullptr);
        return r.ok();
    };
    // Doubling finds a size that works; halving the gap then finds the smallest.
    uint64_t lo = failed, hi = std::max<uint64_t>(failed, 1);
    for (;;) {
        hi = std::min<uint64_t>(hi * 2, limit);
        if (works(static_cast<uint32_t>(hi))) break;
        if (hi >= limit) return 0;
        lo = hi;
    }
    while (hi - lo > 1) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (works(static_cast<uint32_t>(mid)))
            hi = mid;
        else
            lo = mid;
    }
    return static_cast<uint32_t>(hi);
}

}  // namespace fffhost
