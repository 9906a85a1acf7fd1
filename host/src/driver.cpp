#include "fffhost/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>

#include "fffhost/printer.h"
#include "run_core.h"

namespace fffhost {

namespace {

constexpr uint8_t kBodyPattern = 0xCD;
constexpr int32_t kUnset = -0x5EED;

// One fill loop (main text or a stream): fills until 100 percent, a failing fill
// or a broken contract, and hands each fill's records to deliver.
class FillLoop {
public:
    FillLoop(const ReaderInterface &api, FffContext *ctx, const RunOptions &options,
             std::vector<std::string> &problems)
        : api_(api), ctx_(ctx), options_(options), problems_(problems) {}

    // deliver(result, body, records) gets every fill after its checks.
    template <class Deliver>
    bool run(const std::string &label, bool monotonic, bool &failed, int32_t &failCode, uint64_t &fillCount,
             Deliver &&deliver) {
        const size_t size = options_.bufferSize;
        // The guards sit on both sides; every index below is computed in size_t,
        // so a buffer near 4 GiB does not wrap into its own front guard.
        if (size > SIZE_MAX - 2 * size_t{kGuardBytes}) {
            problem(label + ": a buffer of " + std::to_string(options_.bufferSize) +
                    " bytes cannot be allocated");
            return false;
        }
        try {
            buffer_.assign(size + 2 * size_t{kGuardBytes}, 0);
        } catch (const std::bad_alloc &) {
            problem(label + ": a buffer of " + std::to_string(options_.bufferSize) +
                    " bytes cannot be allocated");
            return false;
        }
        int32_t lastPercent = -1;
        uint32_t stalled = 0;
        uint64_t streamBytes = 0;
        for (uint64_t n = 1;; ++n) {
            if (n > options_.maxFills) {
                problem(label + ": no 100 percent after " + std::to_string(options_.maxFills) + " fills");
                return false;
            }
            uint8_t *body = buffer_.data() + kGuardBytes;
            std::memset(buffer_.data(), kGuardPattern, kGuardBytes);
            std::memset(body, kBodyPattern, size);
            std::memset(body + size, kGuardPattern, kGuardBytes);
            FillResult f;
            f.written = kUnset;
            f.percent = kUnset;
            f.rc = api_.fffFillBuffer(ctx_, body, &f.written, &f.percent, options_.bufferSize);
            fillCount = n;
            const std::string at = label + " fill " + std::to_string(n);
            for (size_t i = 0; i < kGuardBytes; ++i) {
                if (buffer_[i] != kGuardPattern) {
                    problem(at + ": guard byte before the buffer overwritten at -" +
                            std::to_string(kGuardBytes - i));
                    return false;
                }
                if (body[size + i] != kGuardPattern) {
                    problem(at + ": guard byte " + std::to_string(i) + " after the buffer of " +
                            std::to_string(options_.bufferSize) + " bytes overwritten");
                    return false;
                }
            }
            if (f.written == kUnset || f.percent == kUnset) {
                problem(at + ": writtenOut or percentOut not set");
                return false;
            }
            if (f.written < 0 || static_cast<uint32_t>(f.written) > options_.bufferSize) {
                problem(at + ": writtenOut " + std::to_string(f.written) + " outside the buffer of " +
                        std::to_string(options_.bufferSize) + " bytes");
                return false;
            }
            records_.decode(body, static_cast<size_t>(f.written), static_cast<size_t>(streamBytes));
            if (const RecError *e = records_.error())
                problem(at + ": records do not parse whole: " + e->message);
            streamBytes += static_cast<uint64_t>(f.written);
            if (f.percent < 0 || f.percent > 100) problem(at + ": percent " + std::to_string(f.percent));
            if (monotonic && f.percent < lastPercent)
                problem(at + ": percent went back from " + std::to_string(lastPercent) + " to " +
                        std::to_string(f.percent));
            deliver(f, body, records_);
            if (f.rc != 0) {
                failed = true;
                failCode = f.rc;
                return false;
            }
            if (f.percent >= 100) return true;
            stalled = (f.written == 0 && f.percent == lastPercent) ? stalled + 1 : 0;
            if (stalled >= options_.stallLimit) {
                problem(at + ": " + std::to_string(stalled) + " fills in a row without progress at " +
                        std::to_string(f.percent) + " percent");
                return false;
            }
            lastPercent = f.percent;
        }
    }

private:
    void problem(std::string what) { problems_.push_back(std::move(what)); }

    const ReaderInterface &api_;
    FffContext *ctx_;
    const RunOptions &options_;
    std::vector<std::string> &problems_;
    std::vector<uint8_t> buffer_;
    RecordBatch records_;  // each fill decoded into the slots of the fill before
};

void collectHeap(const Heap &heap, const StreamCounters &before, Stream &doc,
                 std::vector<std::string> &problems, size_t &leakedBlocks,
                 std::vector<uint32_t> &leakedSizes) {
    detail::heapProblems(heap, before, doc, problems);
    leakedBlocks = heap.liveBlocks();
    leakedSizes = heap.leakedSizes();
}

std::string sizesText(const std::vector<uint32_t> &sizes) {
    std::string s;
    for (size_t i = 0; i < sizes.size(); ++i) s += (i ? ", " : "") + std::to_string(sizes[i]);
    return s;
}

}  // namespace

std::string RunResult::report() const {
    std::string out;
    for (const auto &p : problems) out += p + "\n";
    if (leakedBlocks)
        out += std::to_string(leakedBlocks) + " blocks leaked, sizes " + sizesText(leakedSizes) + "\n";
    return out;
}

StreamOptions documentStreamOptions(const RunOptions &options) {
    StreamOptions s;
    s.chunk = options.chunk;
    s.failSeek = options.failSeek;
    s.kind = options.streamKind;
    if (options.streamName) {
        s.name = *options.streamName;
        s.hasName = true;
    }
    return s;
}

namespace detail {

void prepareHeap(Heap &heap, const RunOptions &options) {
    for (const auto &f : options.files) heap.addFile(f.first, f.second);
    heap.setFileSystemAccess(options.fileSystem);
    heap.setOpenFilter(options.allowOpen);
    heap.setOpenedKind(options.openedKind);
    heap.setOpenedChunk(options.openedChunk);
    if (options.failAllocation) heap.failAllocation(options.failAllocation, options.failAllocationsAfter);
}

void heapProblems(const Heap &heap, const StreamCounters &before, Stream &doc,
                  std::vector<std::string> &problems) {
    std::istringstream lines(heap.report());
    for (std::string line; std::getline(lines, line);) problems.push_back(line);
    for (size_t i = 0; i < heap.openedStreams().size(); ++i) {
        const Stream &s = *heap.openedStreams()[i];
        const StreamCounters &c = s.counters();
        if (c.opens == 0) problems.push_back("opened stream " + heap.streamPaths()[i] + ": never opened");
        if (c.closes == 0) problems.push_back("opened stream " + heap.streamPaths()[i] + ": never closed");
        if (!s.destroyed())
            problems.push_back("opened stream " + heap.streamPaths()[i] + ": never destroyed");
    }
    for (const auto &v : doc.violations()) problems.push_back("document stream: " + v);
    const StreamCounters &c = doc.counters();
    if (c.opens != before.opens || c.closes != before.closes || c.destroys != before.destroys)
        problems.push_back("document stream: the reader opened, closed or destroyed it");
}

LoopOutcome runFills(const ReaderInterface &api, FffContext *ctx, const RunOptions &options,
                     std::vector<std::string> &problems, RunSink &sink) {
    LoopOutcome out;
    uint64_t mainRecords = 0;
    FillLoop loop(api, ctx, options, problems);
    auto mainFill = [&](const FillResult &f, const uint8_t *body, const RecordBatch &records) {
        sink.fill(Where::Main, f, body, static_cast<size_t>(f.written));
        if (options.progress) options.progress(f.percent);
        // The whole fill first, then each stream it announced, in announcement order:
        // a stream opened between fills starts from the state the whole fill left,
        // so its records are differences from that state, not from the state at the
        // announcement.
        if (!records.empty()) sink.records(Where::Main, records.data(), records.size());
        const uint64_t first = mainRecords;
        mainRecords += records.size();
        if (!options.readParts) return;
        for (size_t i = 0; i < records.size(); ++i) {
            if (!records[i].is<RecHeaderFooter>()) continue;
            PartOutcome part;
            part.which = records[i].as<RecHeaderFooter>().which;
            sink.partBegin(part.which, first + i, out.mainFills);
            part.openRc = api.fffOpenStream(ctx, part.which, 0);
            if (part.openRc == 0) {
                FillLoop partLoop(api, ctx, options, problems);
                const Where where = partWhere(part.which);
                uint64_t partFills = 0;
                part.finished =
                    partLoop.run(part.which == 0 ? "header stream" : "footer stream", false, part.fillFailed,
                                 part.failCode, partFills,
                                 [&](const FillResult &pf, const uint8_t *pbody, const RecordBatch &prec) {
                                     sink.fill(where, pf, pbody, static_cast<size_t>(pf.written));
                                     if (!prec.empty()) sink.records(where, prec.data(), prec.size());
                                 });
                part.closeRc = api.fffCloseStream(ctx, 0);
            }
            sink.partEnd(part);
        }
    };
    out.finished = loop.run("main", true, out.fillFailed, out.failCode, out.mainFills, mainFill);
    return out;
}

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

}  // namespace detail

namespace {

// Keeps everything: the form tests compare.
class CollectingSink final : public detail::RunSink {
public:
    explicit CollectingSink(RunResult &r) : r_(r) {}
    void fill(Where where, const FillResult &f, const uint8_t *bytes, size_t size) override {
        if (where == Where::Main) {
            r_.fills.push_back(f);
            r_.bytes.append(reinterpret_cast<const char *>(bytes), size);
        } else {
            r_.parts.back().fills.push_back(f);
            r_.parts.back().bytes.append(reinterpret_cast<const char *>(bytes), size);
        }
    }
    void records(Where where, const Record *first, size_t count) override {
        std::vector<Record> &to = where == Where::Main ? r_.records : r_.parts.back().records;
        to.insert(to.end(), first, first + count);
    }
    void partBegin(int32_t which, uint64_t announceIndex, uint64_t announceFill) override {
        PartResult part;
        part.which = which;
        part.announceIndex = static_cast<size_t>(announceIndex);
        part.announceFill = static_cast<size_t>(announceFill);
        r_.parts.push_back(std::move(part));
    }
    void partEnd(const detail::PartOutcome &o) override {
        PartResult &part = r_.parts.back();
        part.openRc = o.openRc;
        part.closeRc = o.closeRc;
        part.finished = o.finished;
        part.fillFailed = o.fillFailed;
    }

private:
    RunResult &r_;
};

}  // namespace

RunResult runStream(const ReaderInterface &api, Stream &doc, const RunOptions &options) {
    RunResult r;
    Heap heap;
    detail::prepareHeap(heap, options);
    NotifyRecorder notify;
    if (options.setupNotify) options.setupNotify(notify);
    const StreamCounters before = doc.counters();

    int32_t created = 0;
    FffContext *ctx =
        api.fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), options.flags);
    r.allocated = ctx != nullptr;
    r.created = created;
    if (!ctx) {
        if (created != 0) r.problems.push_back("createdOut set although no context was returned");
    } else {
        if (created != 1) r.problems.push_back("createdOut is " + std::to_string(created) + ", not 1");
        detail::FileRecord record{nullptr};
        r.initRc = api.fffInitDoc(ctx, detail::fileRecordArg(options, record), options.size, doc.host());
        if (r.initRc == 0) {
            r.charSet = api.fffCharSet(ctx, 0);
            CollectingSink sink(r);
            const detail::LoopOutcome o = detail::runFills(api, ctx, options, r.problems, sink);
            r.finished = o.finished;
            r.fillFailed = o.fillFailed;
            for (int32_t id : options.urlIds) r.urls[id] = detail::queryUrl(api, ctx, id, r.problems);
            for (int32_t h : options.hotspots) api.fffHotspotHit(ctx, h, 0);
        }
        r.freeRc = api.fffFreeContext(ctx);
    }
    r.notifications = notify.calls();
    r.openedPaths = heap.openedPaths();
    r.allocationCalls = heap.allocationCalls();
    r.failedAllocations = heap.failedAllocations();
    r.peakBytes = heap.peakBytes();
    r.docReads = doc.counters().reads - before.reads;
    r.docSeeks = doc.counters().seeks - before.seeks;
    r.docTells = doc.counters().tells - before.tells;
    collectHeap(heap, before, doc, r.problems, r.leakedBlocks, r.leakedSizes);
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

SummaryResult summarizeStream(const ReaderInterface &api, Stream &doc, const RunOptions &options,
                              int32_t selector) {
    SummaryResult r;
    Heap heap;
    detail::prepareHeap(heap, options);
    NotifyRecorder notify;
    if (options.setupNotify) options.setupNotify(notify);
    const StreamCounters before = doc.counters();
    int32_t created = 0;
    FffContext *ctx =
        api.fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), options.flags);
    r.allocated = ctx != nullptr;
    if (ctx) {
        detail::FileRecord record{nullptr};
        r.initRc = api.fffInitDoc(ctx, detail::fileRecordArg(options, record), options.size, doc.host());
        if (r.initRc == 0) {
            SummaryInfo info;
            std::memset(&info, 0xEE, sizeof info);
            SummaryInfo pristine = info;
            r.summaryRc = api.fffGetSummaryInfo(ctx, &info, selector);
            r.written = std::memcmp(&info, &pristine, sizeof info) != 0;
            r.otherBytesKept =
                std::memcmp(info.reserved24, pristine.reserved24, sizeof info.reserved24) == 0 &&
                std::memcmp(info.reserved36, pristine.reserved36, sizeof info.reserved36) == 0;
            r.charSet = info.charSet;
            r.docSize = info.docSize;
            auto take = [&](const char *p, const char *was) -> std::optional<std::string> {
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
            if (selector == 0) {
                // Summary mode for good: a later fill writes nothing.
                std::vector<uint8_t> buffer(4096 + kGuardBytes, kBodyPattern);
                int32_t written = kUnset, percent = kUnset;
                api.fffFillBuffer(ctx, buffer.data(), &written, &percent, 4096);
                r.laterFillSilent = written == 0 && std::all_of(buffer.begin(), buffer.end(),
                                                                [](uint8_t b) { return b == kBodyPattern; });
            }
        }
        r.freeRc = api.fffFreeContext(ctx);
    }
    r.notifications = notify.calls();
    r.openedPaths = heap.openedPaths();
    std::vector<uint32_t> sizes;
    collectHeap(heap, before, doc, r.problems, r.leakedBlocks, sizes);
    if (r.leakedBlocks)
        r.problems.push_back(std::to_string(r.leakedBlocks) + " blocks leaked, sizes " + sizesText(sizes));
    return r;
}

SummaryResult summarize(const ReaderInterface &api, std::string_view document, const RunOptions &options,
                        int32_t selector) {
    MemoryStream doc(std::string(document), documentStreamOptions(options));
    return summarizeStream(api, doc, options, selector);
}

std::string printRun(const RunResult &run, bool mergeTextRuns) {
    auto view = [&](const std::vector<Record> &records) {
        return mergeTextRuns ? mergeText(records) : records;
    };
    std::string out;
    // Announcement indices refer to the unmerged records; walk those and merge on the way.
    std::vector<Record> pending;
    auto flushPending = [&]() {
        out += printRecords(view(pending));
        pending.clear();
    };
    size_t nextPart = 0;
    for (size_t i = 0; i < run.records.size(); ++i) {
        pending.push_back(run.records[i]);
        while (nextPart < run.parts.size() && run.parts[nextPart].announceIndex == i) {
            flushPending();
            const PartResult &part = run.parts[nextPart++];
            const std::string name = part.which == 0 ? "header-stream" : "footer-stream";
            if (part.openRc != 0) {
                out += "  " + name + " open failed rc=" + std::to_string(part.openRc) + "\n";
                continue;
            }
            out += "  begin " + name + "\n";
            out += printRecords(view(part.records), "    ");
            if (part.fillFailed)
                out += "    fill failed rc=" + std::to_string(part.fills.empty() ? 0 : part.fills.back().rc) +
                       "\n";
            else if (!part.finished)
                out += "    unfinished\n";
            out += "  end " + name + "\n";
            if (part.closeRc != 0)
                out += "  " + name + " close failed rc=" + std::to_string(part.closeRc) + "\n";
        }
    }
    flushPending();
    if (!run.allocated)
        out += "no context\n";
    else if (run.initRc != 0)
        out += "init failed rc=" + std::to_string(run.initRc) + "\n";
    else if (run.fillFailed)
        out += "fill failed rc=" + std::to_string(run.fills.empty() ? 0 : run.fills.back().rc) + "\n";
    else if (!run.finished)
        out += "unfinished\n";
    return out;
}

}  // namespace fffhost
