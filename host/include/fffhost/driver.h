// The driver: what a host does with one document, with every check a test wants.
//
// It allocates a context, initialises it for the document, fills until 100 percent,
// reads each announced header or footer as its own stream, and frees the context,
// on a heap of the kit and with a recording notify. Every fill gets a buffer with
// 64 guard bytes of a pattern on both sides; after every fill the guards must be
// intact, writtenOut must lie within the buffer, and the bytes written must decode
// into whole records. The number of fills is bounded and a run of fills without
// progress ends the loop, so a reader bug fails a test instead of hanging it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/records.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"

namespace fffhost {

inline constexpr uint32_t kGuardBytes = 64;
inline constexpr uint8_t kGuardPattern = 0xA5;
inline constexpr uint32_t kDefaultBufferSize = 65536;

struct RunOptions {
    uint32_t flags = 0;  // fffAllocateContext flags (0x10: style references)
    uint32_t bufferSize = kDefaultBufferSize;
    uint32_t chunk = 0;                         // document stream: max bytes per read, 0 unlimited
    bool failSeek = false;                      // document stream: every seek fails
    int32_t streamKind = 0;                     // document stream's kind (3 lets DI load files)
    std::optional<std::string> streamName;      // document stream's name slot (the path)
    std::optional<std::string> fileRecordPath;  // file record's path; unset: no file record
    bool fileRecordMinusOne = false;            // a file record whose path field is -1
    uint32_t size = 0;                          // size given to fffInitDoc; 0: the reader measures
    // Files openFile finds, and whether it may look at the file system as well.
    std::map<std::string, std::string> files;
    bool fileSystem = false;
    // Asked before openFile looks at the file system; false: the path is refused
    // (openFile answers null, as for a file not found).
    std::function<bool(const std::string &path)> allowOpen;
    int32_t openedKind = 0;
    uint32_t openedChunk = 0;
    // Allocation failure: number n (1-based) fails, or every one from n on.
    uint64_t failAllocation = 0;
    bool failAllocationsAfter = false;
    // Read announced headers and footers between fills, as a host does.
    bool readParts = true;
    // After the fills, before the free: fffGetURL for these ids, fffHotspotHit with these values.
    std::vector<int32_t> urlIds;
    std::vector<int32_t> hotspots;
    // Limits of one fill loop.
    uint64_t maxFills = 1000000;
    uint32_t stallLimit = 64;
    // Sets answers of the run's recorder before the context is allocated.
    std::function<void(NotifyRecorder &)> setupNotify;
    // Called after every main fill with the percent it reported.
    std::function<void(int32_t percent)> progress;
};

// The settings of the document stream that RunOptions gives (chunk, seek, kind, name).
StreamOptions documentStreamOptions(const RunOptions &options);

struct FillResult {
    int32_t rc = 0, written = 0, percent = 0;
};

// One header or footer stream, read after the fill that announced it.
struct PartResult {
    int32_t which = 0;         // 0 header, 1 footer
    size_t announceIndex = 0;  // index of the announcement in RunResult::records
    size_t announceFill = 0;   // 1-based number of the main fill that announced it
    int32_t openRc = 0, closeRc = 0;
    bool finished = false;    // reached 100
    bool fillFailed = false;  // a fill returned non-zero
    std::string bytes;
    std::vector<Record> records;
    std::vector<FillResult> fills;
};

struct RunResult {
    bool allocated = false;  // fffAllocateContext gave a context
    int32_t created = 0;     // its createdOut
    int32_t initRc = -1, freeRc = -1;
    int32_t charSet = 0;      // fffCharSet after fffInitDoc
    bool finished = false;    // the main stream reached 100
    bool fillFailed = false;  // a fill returned non-zero (its FillResult has the code)
    std::string bytes;        // every record byte of the main stream
    std::vector<Record> records;
    std::vector<FillResult> fills;
    std::vector<PartResult> parts;
    std::map<int32_t, std::optional<std::string>> urls;
    std::vector<NotifyCall> notifications;
    std::vector<std::string> openedPaths;

    uint64_t allocationCalls = 0, failedAllocations = 0;
    uint64_t peakBytes = 0;  // the most the reader held at once, the context included
    size_t leakedBlocks = 0;
    std::vector<uint32_t> leakedSizes;
    uint64_t docReads = 0, docSeeks = 0, docTells = 0;

    // Broken contracts: guard bytes touched, writtenOut out of range, a fill that
    // does not decode, percent out of range or going back, the fill bound, heap and
    // stream violations, streams from openFile not closed and destroyed.
    std::vector<std::string> problems;

    bool clean() const { return problems.empty() && leakedBlocks == 0; }
    // Problems and leaks, one per line; empty when clean.
    std::string report() const;
};

// Runs the document given as bytes, on a memory stream.
RunResult runDocument(const ReaderInterface &api, std::string_view document, const RunOptions &options = {});
// Runs a file of the file system, on a file stream. False (with a message) when the
// file cannot be opened.
bool runFile(const ReaderInterface &api, const std::string &path, const RunOptions &options, RunResult *out,
             std::string *error);
// Runs a stream the caller made (its chunk, seek and kind settings are used as they are).
RunResult runStream(const ReaderInterface &api, Stream &document, const RunOptions &options = {});

struct SummaryResult {
    bool allocated = false;
    int32_t initRc = -1, summaryRc = -1, freeRc = -1;
    bool written = false;        // the reader wrote the record at all
    bool otherBytesKept = true;  // bytes 24-31 and 36-75 kept the host's pattern
    int32_t charSet = 0;
    uint32_t docSize = 0;
    std::optional<std::string> tt, su, au, as, rm, re;
    // The buffer given to a fill after the summary stayed untouched and nothing was written.
    bool laterFillSilent = true;
    std::vector<NotifyCall> notifications;
    std::vector<std::string> openedPaths;
    size_t leakedBlocks = 0;
    std::vector<std::string> problems;
};

// fffGetSummaryInfo (selector 0 unless given) on a fresh context, then a fill to
// check that summary mode writes nothing, then the free.
SummaryResult summarize(const ReaderInterface &api, std::string_view document, const RunOptions &options = {},
                        int32_t selector = 0);
// The same on a stream the caller made (one not used by another context).
SummaryResult summarizeStream(const ReaderInterface &api, Stream &document, const RunOptions &options = {},
                              int32_t selector = 0);

// Text of the run, one record per line: the main records, and after each
// announcement the records of the stream read for it, indented, between
// "  begin header-stream" and "  end header-stream". A fill that failed, a stream
// that did not finish and a failed open or close get a line of their own.
// mergeTextRuns prints adjacent text records as one.
std::string printRun(const RunResult &run, bool mergeTextRuns = false);

}  // namespace fffhost
