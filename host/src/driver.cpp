#include "fffhost/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <unordered_set>

#include "fffhost/events.h"
#include "fffhost/printer.h"
#include "fffhost/streaming.h"

namespace fffhost {

namespace {

constexpr uint8_t kBodyPattern = 0xCD;
constexpr int32_t kUnset = -0x5EED;

// What the fill loop hands out: every fill after its checks, its records, and
// the bounds of each header or footer stream.
class RunSink {
public:
    virtual ~RunSink() = default;
    // A fill's bytes (main text or a stream).
    virtual void fill(Where where, const FillResult &result, const uint8_t *bytes, size_t size) {
        (void)where, (void)result, (void)bytes, (void)size;
    }
    // Records of a fill, offsets counted from the start of their stream, in slices;
    // all of a main fill's records come before the streams it announced.
    virtual void records(Where where, const Record *first, size_t count) = 0;
    // Whether the sink takes a fill's records as their checked bytes (wire()) instead
    // of decoded (records()); a record that does not parse still comes to records().
    virtual bool takesWire() const { return false; }
    virtual void wire(Where where, const WireRecord *first, size_t count) {
        (void)where, (void)first, (void)count;
    }
    // Before a stream is opened (which, announceIndex and announceFill set) and
    // after it was closed (its outcome set).
    virtual void partBegin(const PartResult &part) { (void)part; }
    virtual void partEnd(const PartResult &part) { (void)part; }
};

Where partWhere(int32_t which) { return which == FFF_PART_HEADER ? Where::Header : Where::Footer; }

// The buffer of one run, shared by the main text and every stream. With checks
// every fill gets it poisoned between two guard areas; without, it is allocated
// once and never cleared, so a large buffer costs only the bytes a fill writes.
class FillBuffer {
public:
    FillBuffer(uint32_t size, Checks checks) : size_(size), checked_(checks == Checks::On) {}

    bool allocate() {
        const size_t guards = checked_ ? 2 * size_t{kGuardBytes} : 0;
        // Every index below is computed in size_t, so a buffer near 4 GiB does not
        // wrap into its own front guard.
        if (size_t{size_} > SIZE_MAX - guards - 1) return false;
        // new[] without () leaves the bytes as they are: the pages of a large
        // buffer are touched only where a fill writes.
        data_.reset(new (std::nothrow) uint8_t[size_t{size_} + guards + 1]);
        return data_ != nullptr;
    }
    uint8_t *body() { return data_.get() + (checked_ ? kGuardBytes : 0); }
    uint32_t size() const { return size_; }

    void prepare() {
        if (!checked_) return;
        std::memset(data_.get(), kGuardPattern, kGuardBytes);
        std::memset(body(), kBodyPattern, size_);
        std::memset(body() + size_, kGuardPattern, kGuardBytes);
    }
    // Empty when the guards are intact.
    std::string guardProblem() {
        if (!checked_) return {};
        const uint8_t *b = body();
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (data_[i] != kGuardPattern)
                return "guard byte before the buffer overwritten at -" + std::to_string(kGuardBytes - i);
            if (b[size_t{size_} + i] != kGuardPattern)
                return "guard byte " + std::to_string(i) + " after the buffer of " + std::to_string(size_) +
                       " bytes overwritten";
        }
        return {};
    }

private:
    uint32_t size_;
    bool checked_;
    std::unique_ptr<uint8_t[]> data_;
};

// One context's fills: the main text until 100 percent, and each stream the main
// text announces, read once the fill that announced it was delivered.
class FillLoop {
public:
    FillLoop(const ReaderInterface &api, FffContext *ctx, const RunOptions &options, FillBuffer &buffer,
             std::vector<std::string> &problems)
        : api_(api), ctx_(ctx), options_(options), buffer_(buffer), problems_(problems) {}

    void run(RunResult &r, RunSink &sink) {
        uint64_t mainRecords = 0;
        // The announcements of the fill being delivered: (which, record index).
        std::vector<std::pair<int32_t, size_t>> announced;
        const bool placed = options_.readParts && options_.streamsAtAnnouncements;
        auto slice = [&](const RecordBatch &records) {
            size_t from = 0;
            for (size_t i = 0; i < records.size(); ++i) {
                if (!records[i].is<RecHeaderFooter>()) continue;
                const int32_t which = records[i].as<RecHeaderFooter>().which;
                const size_t index = static_cast<size_t>(mainRecords + i);
                if (!placed) {
                    announced.emplace_back(which, index);
                    continue;
                }
                // The fill is over, so the stream may be read now; the rest of
                // the fill's bytes wait in the main buffer.
                sink.records(Where::Main, records.data() + from, i + 1 - from);
                from = i + 1;
                if (FillBuffer *buffer = partBuffer())
                    readPart(which, index, static_cast<size_t>(r.mainFills), sink, *buffer);
                else
                    problem("a buffer of " + std::to_string(buffer_.size()) +
                            " bytes for the streams cannot be allocated");
            }
            if (from < records.size())
                sink.records(Where::Main, records.data() + from, records.size() - from);
            mainRecords += records.size();
        };
        // The same for a slice of checked bytes (the streams always follow the fill).
        auto wireSlice = [&](const WireSlice &w) {
            for (const auto &[i, which] : w.announcements)
                announced.emplace_back(which, static_cast<size_t>(mainRecords + i));
            if (w.count) sink.wire(Where::Main, w.first, w.count);
            if (w.error) sink.records(Where::Main, w.error, 1);
            mainRecords += w.count + (w.error ? 1 : 0);
        };
        auto filled = [&](const FillResult &f, const uint8_t *body) {
            sink.fill(Where::Main, f, body, static_cast<size_t>(f.written));
            r.recordBytes += static_cast<uint64_t>(f.written);
            if (options_.progress) options_.progress(f.percent);
            // The whole fill first, then each stream it announced, in announcement
            // order: a stream opened between fills starts from the state the whole
            // fill left, so its records are differences from that state, not from
            // the state at the announcement.
            for (const auto &[which, index] : announced)
                if (options_.readParts)
                    readPart(which, index, static_cast<size_t>(r.mainFills), sink, buffer_);
            announced.clear();
        };
        wire_ = sink.takesWire() && !placed;
        r.finished = loop("main", true, r.fillFailed, r.failCode, r.mainFills, slice, wireSlice, filled);
    }

private:
    // A buffer for streams read while the main fill's bytes are still being
    // decoded: the size of the main one, made when the first stream comes.
    FillBuffer *partBuffer() {
        if (!partBuffer_) {
            partBuffer_ = std::make_unique<FillBuffer>(buffer_.size(), options_.checks);
            if (!partBuffer_->allocate()) partBuffer_.reset();
        }
        return partBuffer_.get();
    }

    void readPart(int32_t which, size_t announceIndex, size_t announceFill, RunSink &sink,
                  FillBuffer &buffer) {
        PartResult part;
        part.which = which;
        part.announceIndex = announceIndex;
        part.announceFill = announceFill;
        sink.partBegin(part);
        part.openRc = api_.fffOpenStream(ctx_, which, 0);
        if (part.openRc == 0) {
            FillLoop inner(api_, ctx_, options_, buffer, problems_);
            inner.wire_ = wire_;
            const Where where = partWhere(which);
            uint64_t fills = 0;
            part.finished = inner.loop(
                which == FFF_PART_HEADER ? "header stream" : "footer stream", false, part.fillFailed,
                part.failCode, fills,
                [&](const RecordBatch &records) { sink.records(where, records.data(), records.size()); },
                [&](const WireSlice &w) {
                    if (w.count) sink.wire(where, w.first, w.count);
                    if (w.error) sink.records(where, w.error, 1);
                },
                [&](const FillResult &f, const uint8_t *body) {
                    sink.fill(where, f, body, static_cast<size_t>(f.written));
                });
            part.closeRc = api_.fffCloseStream(ctx_, 0);
        }
        sink.partEnd(part);
    }

    // Fills until 100 percent, a failing fill or a broken contract. Every fill,
    // after its checks, is decoded in slices of about kSlice bytes, each handed to
    // slice(records), so a large buffer costs no more memory than a small one;
    // then filled(result, body).
    template <class Slice, class Wire, class Filled>
    bool loop(const std::string &label, bool monotonic, bool &failed, int32_t &failCode, uint64_t &fillCount,
              Slice &&slice, Wire &&wireSlice, Filled &&filled) {
        const uint32_t size = buffer_.size();
        int32_t lastPercent = -1;
        uint32_t stalled = 0;
        uint64_t streamBytes = 0;
        for (uint64_t n = 1;; ++n) {
            if (n > options_.maxFills) {
                problem(label + ": no 100 percent after " + std::to_string(options_.maxFills) + " fills");
                return false;
            }
            buffer_.prepare();
            uint8_t *body = buffer_.body();
            FillResult f;
            f.written = kUnset;
            f.percent = kUnset;
            f.rc = api_.fffFillBuffer(ctx_, body, &f.written, &f.percent, size);
            fillCount = n;
            if (std::string guard = buffer_.guardProblem(); !guard.empty()) {
                problem(label + " fill " + std::to_string(n) + ": " + guard);
                return false;
            }
            if (f.written == kUnset || f.percent == kUnset) {
                problem(label + " fill " + std::to_string(n) + ": writtenOut or percentOut not set");
                return false;
            }
            if (f.written < 0 || static_cast<uint32_t>(f.written) > size) {
                problem(label + " fill " + std::to_string(n) + ": writtenOut " + std::to_string(f.written) +
                        " outside the buffer of " + std::to_string(size) + " bytes");
                return false;
            }
            const size_t written = static_cast<size_t>(f.written);
            for (size_t done = 0; wire_ && done < written;) {
                // The slices decodeSome would make, checked the way it decodes them.
                wireRecords_.clear();
                const WireCheck c =
                    checkRecords(body + done, written - done, static_cast<size_t>(streamBytes) + done, kSlice,
                                 wireRecords_);
                WireSlice w;
                w.first = wireRecords_.data();
                w.count = wireRecords_.size();
                for (size_t i = 0; i < w.count; ++i)
                    if (w.first[i].type == FFF_REC_HEADER_FOOTER && w.first[i].length == 11)
                        w.announcements.emplace_back(i, w.first[i].bytes[5]);
                if (c.failed) {
                    w.error = &c.error;
                    problem(label + " fill " + std::to_string(n) +
                            ": records do not parse whole: " + c.error.as<RecError>().message);
                }
                if (w.count || w.error) wireSlice(w);
                done += c.bytes;
            }
            for (size_t done = 0; !wire_ && done < written;) {
                done += records_.decodeSome(body + done, written - done,
                                            static_cast<size_t>(streamBytes) + done, kSlice);
                if (const RecError *e = records_.error())
                    problem(label + " fill " + std::to_string(n) +
                            ": records do not parse whole: " + e->message);
                if (!records_.empty()) slice(records_);
            }
            streamBytes += static_cast<uint64_t>(f.written);
            if (f.percent < 0 || f.percent > 100)
                problem(label + " fill " + std::to_string(n) + ": percent " + std::to_string(f.percent));
            if (monotonic && f.percent < lastPercent)
                problem(label + " fill " + std::to_string(n) + ": percent went back from " +
                        std::to_string(lastPercent) + " to " + std::to_string(f.percent));
            filled(f, body);
            if (f.rc != 0) {
                failed = true;
                failCode = f.rc;
                return false;
            }
            if (f.percent >= 100) return true;
            stalled = (f.written == 0 && f.percent == lastPercent) ? stalled + 1 : 0;
            if (stalled >= options_.stallLimit) {
                problem(label + " fill " + std::to_string(n) + ": " + std::to_string(stalled) +
                        " fills in a row without progress at " + std::to_string(f.percent) + " percent");
                return false;
            }
            lastPercent = f.percent;
        }
    }

    void problem(std::string what) { problems_.push_back(std::move(what)); }

    static constexpr size_t kSlice = 65536;

    // A slice of a fill as checked bytes: its records, the header/footer
    // announcements among them (index, which) and the malformed record after them.
    struct WireSlice {
        const WireRecord *first = nullptr;
        size_t count = 0;
        std::vector<std::pair<size_t, int32_t>> announcements;
        const Record *error = nullptr;
    };

    const ReaderInterface &api_;
    FffContext *ctx_;
    const RunOptions &options_;
    FillBuffer &buffer_;
    std::unique_ptr<FillBuffer> partBuffer_;
    std::vector<std::string> &problems_;
    RecordBatch records_;  // each fill decoded into the slots of the fill before
    bool wire_ = false;    // the sink takes checked bytes
    std::vector<WireRecord> wireRecords_;
};

// The host's side of one context: its heap with the files options give, and its
// notify. What they saw goes into the result when the context is gone.
class HostSide {
public:
    HostSide(const RunOptions &options, RunResult &r, bool keepCalls)
        : heap_(options.checks), r_(r), prefix_() {
        for (const auto &f : options.files) heap_.addFile(f.first, f.second);
        heap_.setFileSystemAccess(options.fileSystem);
        heap_.setOpenFilter(options.allowOpen);
        heap_.setOpenedKind(options.openedKind);
        heap_.setOpenedChunk(options.openedChunk);
        if (options.failAllocation)
            heap_.failAllocation(options.failAllocation, options.failAllocationsAfter);
        heap_.setOpenListener([this](const std::string &path, bool found) {
            if (requested_.insert(path).second) r_.requestedFiles.push_back(path);
            if (!found && missing_.insert(path).second) r_.missingFiles.push_back(path);
        });
        if (options.setupNotify) options.setupNotify(notify_);
        notify_.setKeepCalls(keepCalls && options.checks == Checks::On);
    }
    // The summary context beside a main one: its problems marked, its requests for
    // files left to the main context's record.
    void setPrefix(std::string prefix) {
        prefix_ = std::move(prefix);
        if (!prefix_.empty()) heap_.setOpenListener(nullptr);
    }
    Heap &heap() { return heap_; }
    NotifyRecorder &notify() { return notify_; }

    // The host's contracts once the context is gone: the heap's report, every
    // opened stream opened, closed and destroyed, the document stream's violations
    // and its counters unchanged since `before`; the counters into the result.
    void finish(Stream &doc, const StreamCounters &before) {
        std::vector<std::string> found;
        std::istringstream lines(heap_.report());
        for (std::string line; std::getline(lines, line);) found.push_back(line);
        for (size_t i = 0; i < heap_.openedStreams().size(); ++i) {
            const Stream &s = *heap_.openedStreams()[i];
            const StreamCounters &c = s.counters();
            const std::string &path = heap_.streamPaths()[i];
            if (c.opens == 0) found.push_back("opened stream " + path + ": never opened");
            if (c.closes == 0) found.push_back("opened stream " + path + ": never closed");
            if (!s.destroyed()) found.push_back("opened stream " + path + ": never destroyed");
        }
        for (const auto &v : doc.violations()) found.push_back("document stream: " + v);
        const StreamCounters &c = doc.counters();
        if (c.opens != before.opens || c.closes != before.closes || c.destroys != before.destroys)
            found.push_back("document stream: the reader opened, closed or destroyed it");
        const size_t leaked = heap_.liveBlocks();
        if (leaked && !prefix_.empty()) found.push_back(std::to_string(leaked) + " blocks leaked");
        for (auto &p : found) r_.problems.push_back(prefix_ + p);
        r_.leakedBlocks += leaked;
        if (prefix_.empty()) r_.leakedSizes = heap_.leakedSizes();
        r_.notifications = notify_.calls();
        r_.openedPaths = heap_.openedPaths();
        r_.allocationCalls = heap_.allocationCalls();
        r_.failedAllocations = heap_.failedAllocations();
        r_.peakBytes = heap_.peakBytes();
        r_.docReads = c.reads - before.reads;
        r_.docSeeks = c.seeks - before.seeks;
        r_.docTells = c.tells - before.tells;
        r_.firstNul = doc.firstNul();
    }

private:
    Heap heap_;
    NotifyRecorder notify_;
    RunResult &r_;
    std::string prefix_;
    std::unordered_set<std::string> requested_, missing_;
};

// The file record of fffInitDoc: its first pointer-sized field is the path.
struct FileRecord {
    const char *path;
};

// The record options ask for, filled into record: null (none), the path, or -1.
const void *fileRecordArg(const RunOptions &options, FileRecord &record) {
    if (options.fileRecordMinusOne) {
        record.path = reinterpret_cast<const char *>(static_cast<intptr_t>(-1));
        return &record;
    }
    if (options.fileRecordPath) {
        record.path = options.fileRecordPath->c_str();
        return &record;
    }
    return nullptr;
}

// The context's whole life: allocate, initialise for the document, body(ctx) when
// that worked, free. The one place a host of the kit creates a context.
template <class Body>
void withContext(const ReaderInterface &api, HostSide &host, Stream &doc, const RunOptions &options,
                 RunResult &r, Body &&body) {
    int32_t created = 0;
    FffContext *ctx = api.fffAllocateContext(host.notify().user(), host.notify().fn(), &created,
                                             host.heap().services(), options.flags);
    r.allocated = ctx != nullptr;
    r.created = created;
    if (!ctx) {
        if (created != 0) r.problems.push_back("createdOut set although no context was returned");
        return;
    }
    if (created != 1) r.problems.push_back("createdOut is " + std::to_string(created) + ", not 1");
    FileRecord record{nullptr};
    r.initRc = api.fffInitDoc(ctx, fileRecordArg(options, record), options.size, doc.host());
    if (r.initRc == 0) body(ctx);
    r.freeRc = api.fffFreeContext(ctx);
}

// fffGetURL into a guarded buffer: the name, or nothing when the reader wrote none.
std::optional<std::string> queryUrl(const ReaderInterface &api, FffContext *ctx, int32_t id,
                                    std::vector<std::string> &problems) {
    // The reader is not told the size; 128 bytes hold the longest name and its NUL.
    char text[128 + kGuardBytes];
    std::memset(text, kGuardPattern, sizeof text);
    api.fffGetURL(ctx, id, text, 0);
    std::optional<std::string> name;
    if (static_cast<uint8_t>(text[0]) == kGuardPattern && std::memchr(text, 0, 128) == nullptr) {
        name = std::nullopt;
    } else if (const void *nul = std::memchr(text, 0, 128)) {
        name = std::string(text, static_cast<size_t>(static_cast<const char *>(nul) - text));
    } else {
        problems.push_back("fffGetURL(" + std::to_string(id) + "): no NUL within 128 bytes");
        name = std::string(text, 128);
    }
    for (size_t i = 128; i < sizeof text; ++i)
        if (static_cast<uint8_t>(text[i]) != kGuardPattern) {
            problems.push_back("fffGetURL(" + std::to_string(id) + ") wrote past 128 bytes");
            break;
        }
    return name;
}

class Queries final : public DocumentQueries {
public:
    Queries(const ReaderInterface &api, std::vector<std::string> &problems)
        : api_(api), problems_(problems) {}
    std::optional<std::string> destinationName(int32_t id) override {
        if (!ctx_) return std::nullopt;
        return queryUrl(api_, ctx_, id, problems_);
    }
    void setContext(FffContext *ctx) { ctx_ = ctx; }

private:
    const ReaderInterface &api_;
    FffContext *ctx_ = nullptr;
    std::vector<std::string> &problems_;
};

// The main context of a run: fills into sink, then the queries options ask for.
void runMain(const ReaderInterface &api, Stream &doc, const RunOptions &options, HostSide &host,
             RunSink &sink, RunResult &r, Queries *queries) {
    const StreamCounters before = doc.counters();
    withContext(api, host, doc, options, r, [&](FffContext *ctx) {
        r.charSet = api.fffCharSet(ctx, 0);
        FillBuffer buffer(options.bufferSize, options.checks);
        if (!buffer.allocate()) {
            r.problems.push_back("main: a buffer of " + std::to_string(options.bufferSize) +
                                 " bytes cannot be allocated");
            return;
        }
        if (queries) queries->setContext(ctx);
        FillLoop(api, ctx, options, buffer, r.problems).run(r, sink);
        if (queries) queries->setContext(nullptr);
        for (int32_t id : options.urlIds) r.urls[id] = queryUrl(api, ctx, id, r.problems);
        for (int32_t h : options.hotspots) api.fffHotspotHit(ctx, h, 0);
    });
    host.finish(doc, before);
}

// The summary of one context into r; problems get prefix.
void runSummary(const ReaderInterface &api, Stream &doc, const RunOptions &options, int32_t selector,
                RunResult &r, const std::string &prefix) {
    HostSide host(options, r, true);
    host.setPrefix(prefix);
    const StreamCounters before = doc.counters();
    withContext(api, host, doc, options, r, [&](FffContext *ctx) {
        SummaryInfo info;
        std::memset(&info, 0xEE, sizeof info);
        // A byte copy: a copy of the structure need not copy its padding, and every
        // byte counts here.
        unsigned char before[sizeof info];
        std::memcpy(before, &info, sizeof info);
        SummaryInfo pristine;
        std::memcpy(&pristine, before, sizeof pristine);
        r.summaryRc = api.fffGetSummaryInfo(ctx, &info, selector);
        unsigned char after[sizeof info];
        std::memcpy(after, &info, sizeof info);
        r.written = std::memcmp(after, before, sizeof after) != 0;
        r.otherBytesKept = std::memcmp(info.reserved24, pristine.reserved24, sizeof info.reserved24) == 0 &&
                           std::memcmp(info.reserved36, pristine.reserved36, sizeof info.reserved36) == 0;
        r.charSet = info.charSet;
        r.docSize = info.docSize;
        auto take = [](const char *p, const char *was) -> std::optional<std::string> {
            if (!p || p == was) return std::nullopt;
            size_t n = 0;
            while (n < (1u << 20) && p[n] != '\0') ++n;
            return std::string(p, n);
        };
        r.tt = take(info.ttText, pristine.ttText);
        r.su = take(info.suText, pristine.suText);
        r.au = take(info.auText, pristine.auText);
        r.as = take(info.asText, pristine.asText);
        r.rm = take(info.rmText, pristine.rmText);
        r.re = take(info.reText, pristine.reText);
        if (selector == 0 && options.checks == Checks::On) {
            // Summary mode for good: a later fill writes nothing.
            std::vector<uint8_t> buffer(4096 + kGuardBytes, kBodyPattern);
            int32_t written = kUnset, percent = kUnset;
            api.fffFillBuffer(ctx, buffer.data(), &written, &percent, 4096);
            r.laterFillSilent = written == 0 && std::all_of(buffer.begin(), buffer.end(),
                                                            [](uint8_t b) { return b == kBodyPattern; });
        }
    });
    host.finish(doc, before);
}

// Keeps everything: the form tests compare.
class CollectingSink final : public RunSink {
public:
    explicit CollectingSink(RunResult &r) : r_(r) {}
    void fill(Where where, const FillResult &f, const uint8_t *bytes, size_t size) override {
        PartResult *part = where == Where::Main ? nullptr : &r_.parts.back();
        (part ? part->fills : r_.fills).push_back(f);
        (part ? part->bytes : r_.bytes).append(reinterpret_cast<const char *>(bytes), size);
    }
    void records(Where where, const Record *first, size_t count) override {
        std::vector<Record> &to = where == Where::Main ? r_.records : r_.parts.back().records;
        to.insert(to.end(), first, first + count);
    }
    void partBegin(const PartResult &part) override { r_.parts.push_back(part); }
    void partEnd(const PartResult &o) override {
        PartResult &part = r_.parts.back();
        part.openRc = o.openRc;
        part.closeRc = o.closeRc;
        part.finished = o.finished;
        part.fillFailed = o.fillFailed;
        part.failCode = o.failCode;
    }

private:
    RunResult &r_;
};

// Hands the records to a renderer and keeps none.
class EventSink final : public RunSink {
public:
    explicit EventSink(DocumentEvents &events) : events_(events) {}
    void records(Where where, const Record *first, size_t count) override {
        events_.records(first, count, where);
    }
    bool takesWire() const override { return events_.takesWire(); }
    void wire(Where where, const WireRecord *first, size_t count) override {
        events_.wire(first, count, where);
    }
    void partBegin(const PartResult &part) override { events_.streamBegin(part.which); }
    void partEnd(const PartResult &part) override { events_.streamDone(part); }

private:
    DocumentEvents &events_;
};

// For runs whose records nobody reads.
class NullSink final : public RunSink {
public:
    void records(Where, const Record *, size_t) override {}
};

std::string sizesText(const std::vector<uint32_t> &sizes) {
    std::string s;
    for (size_t i = 0; i < sizes.size(); ++i) s += (i ? ", " : "") + std::to_string(sizes[i]);
    return s;
}

}  // namespace

std::string RunResult::report() const {
    std::string out;
    for (const auto &p : problems) out += p + "\n";
    if (leakedBlocks && !leakedSizes.empty())
        out += std::to_string(leakedBlocks) + " blocks leaked, sizes " + sizesText(leakedSizes) + "\n";
    return out;
}

std::string RunResult::problem() const {
    if (!opened) return openError;
    if (!allocated) return "the reader could not create a context";
    if (initRc != 0)
        return "the reader refused the document (fffInitDoc returned " + std::to_string(initRc) + ")";
    if (fillFailed) return "fffFillBuffer returned " + std::to_string(failCode);
    if (!problems.empty()) return problems.front();
    if (leakedBlocks) return std::to_string(leakedBlocks) + " blocks leaked";
    if (!finished) return "the reader did not finish the document";
    return {};
}

DocumentInfo DocumentInfo::of(const std::string &path, const RunResult &s, int64_t size) {
    DocumentInfo info;
    info.path = path;
    info.title = s.tt;
    info.subject = s.su;
    info.author = s.au;
    info.abstract = s.as;
    info.remarks = s.rm;
    info.revision = s.re;
    info.charSet = s.charSet;
    info.summarized = s.written;
    // The reader measures with a 32-bit tell: a document of 2 GiB or more does not
    // fit, and the file system knows better.
    info.docSize = size > INT32_MAX ? static_cast<uint64_t>(size) : s.docSize;
    return info;
}

StreamOptions documentStreamOptions(const RunOptions &options) {
    StreamOptions s;
    s.chunk = options.chunk;
    s.failSeek = options.failSeek;
    s.kind = options.streamKind;
    s.checks = options.checks;
    if (options.streamName) {
        s.name = *options.streamName;
        s.hasName = true;
    }
    return s;
}

RunResult runStream(const ReaderInterface &api, Stream &doc, const RunOptions &options) {
    RunResult r;
    HostSide host(options, r, true);
    CollectingSink sink(r);
    runMain(api, doc, options, host, sink, r, nullptr);
    return r;
}

RunResult runDocument(const ReaderInterface &api, std::string_view document, const RunOptions &options) {
    MemoryStream doc(std::string(document), documentStreamOptions(options));
    return runStream(api, doc, options);
}

bool runFile(const ReaderInterface &api, const std::string &path, const RunOptions &options, RunResult *out,
             std::string *error) {
    std::unique_ptr<FileStream> doc = FileStream::openPath(path, error, documentStreamOptions(options));
    if (!doc) return false;
    *out = runStream(api, *doc, options);
    return true;
}

RunResult summarizeStream(const ReaderInterface &api, Stream &doc, const RunOptions &options,
                          int32_t selector) {
    RunResult r;
    runSummary(api, doc, options, selector, r, "");
    return r;
}

RunResult summarize(const ReaderInterface &api, std::string_view document, const RunOptions &options,
                    int32_t selector) {
    MemoryStream doc(std::string(document), documentStreamOptions(options));
    return summarizeStream(api, doc, options, selector);
}

// A document that could not be opened: begin and end still come once each, so a
// renderer can close what it opened.
static RunResult &notOpened(DocumentSource &source, DocumentQueries &queries, DocumentEvents &events,
                            RunResult &r) {
    r.opened = false;
    DocumentInfo info;
    info.path = source.path();
    events.begin(info, queries);
    events.end(r);
    return r;
}

RunResult streamDocument(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                         DocumentEvents &events) {
    RunResult r;
    const StreamOptions streamOptions = documentStreamOptions(options);
    std::unique_ptr<Stream> summaryDoc = source.open(streamOptions, &r.openError);
    std::unique_ptr<Stream> doc = summaryDoc ? source.open(streamOptions, &r.openError) : nullptr;
    Queries queries(api, r.problems);
    if (!doc) return notOpened(source, queries, events, r);
    runSummary(api, *summaryDoc, options, 0, r, "summary context: ");
    summaryDoc.reset();
    const DocumentInfo info = DocumentInfo::of(source.path(), r, source.size());

    HostSide host(options, r, false);
    host.notify().setListener([&events](const NotifyCall &call) { events.notify(call); });
    // Before the context exists: the reader notifies its default font at once.
    events.begin(info, queries);
    EventSink sink(events);
    runMain(api, *doc, options, host, sink, r, &queries);
    events.end(r);
    return r;
}

RunResult summarizeDocument(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                            DocumentEvents &events) {
    RunResult r;
    std::unique_ptr<Stream> doc = source.open(documentStreamOptions(options), &r.openError);
    Queries none(api, r.problems);
    if (!doc) return notOpened(source, none, events, r);
    runSummary(api, *doc, options, 0, r, "");
    // The summary context reads no main text: it counts as finished when it worked.
    r.finished = r.allocated && r.initRc == 0;
    events.begin(DocumentInfo::of(source.path(), r, source.size()), none);
    events.end(r);
    return r;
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
        RunResult r;
        HostSide host(o, r, false);
        NullSink sink;
        runMain(api, *doc, o, host, sink, r, nullptr);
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
