// The fill loop every driver of the kit shares: one initialised context, its main
// text filled until 100 percent, each announced header or footer read as its own
// stream once the fill that announced it was delivered, every fill checked (guards,
// writtenOut, whole records, percent), nothing kept: what a fill delivered goes to
// the sink and is forgotten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/events.h"
#include "fffhost/heap.h"
#include "fffhost/stream.h"

namespace fffhost::detail {

struct PartOutcome {
    int32_t which = 0;
    int32_t openRc = 0, closeRc = 0;
    bool finished = false, fillFailed = false;
    int32_t failCode = 0;
};

struct LoopOutcome {
    bool finished = false, fillFailed = false;
    int32_t failCode = 0;
    uint64_t mainFills = 0;
};

class RunSink {
public:
    virtual ~RunSink() = default;
    // Every fill after its checks, with the bytes it wrote (main text or a stream).
    virtual void fill(Where where, const FillResult &result, const uint8_t *bytes, size_t size) {
        (void)where, (void)result, (void)bytes, (void)size;
    }
    // Records of a fill, offsets counted from the start of their stream; all of a
    // main fill's records come in one call, before the streams it announced.
    virtual void records(Where where, const Record *first, size_t count) = 0;
    // Before a stream is opened for the announcement at announceIndex (records of
    // the main text before it, 0-based) made by main fill announceFill (1-based).
    virtual void partBegin(int32_t which, uint64_t announceIndex, uint64_t announceFill) {
        (void)which, (void)announceIndex, (void)announceFill;
    }
    virtual void partEnd(const PartOutcome &outcome) { (void)outcome; }
};

inline Where partWhere(int32_t which) { return which == 0 ? Where::Header : Where::Footer; }

LoopOutcome runFills(const ReaderInterface &api, FffContext *ctx, const RunOptions &options,
                     std::vector<std::string> &problems, RunSink &sink);

// The heap as the options set it up: files served, file-system access, what opened
// files are, failing allocations.
void prepareHeap(Heap &heap, const RunOptions &options);
// The host's contracts once the context is gone: the heap's report, every opened
// stream opened, closed and destroyed, the document stream's violations and its
// counters unchanged since before.
void heapProblems(const Heap &heap, const StreamCounters &before, Stream &doc,
                  std::vector<std::string> &problems);

// fffGetURL into a guarded buffer: the name, or nothing when the reader wrote none.
std::optional<std::string> queryUrl(const ReaderInterface &api, FffContext *ctx, int32_t id,
                                    std::vector<std::string> &problems);

// The file record of fffInitDoc: its first pointer-sized field is the path.
struct FileRecord {
    const char *path;
};

// The record options ask for, filled into record: null (none), the path, or -1.
inline const void *fileRecordArg(const RunOptions &options, FileRecord &record) {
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

}  // namespace fffhost::detail
