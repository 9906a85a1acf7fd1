// The driver: what a host does with one document. It allocates a context,
// initialises it for the document, fills until 100 percent, reads each announced
// header or footer as its own stream, and frees the context. One driver serves
// both hosts of the kit (RunOptions::checks):
//  - the checking host of the tests: every fill gets a buffer poisoned and with 64
//    guard bytes of a pattern on both sides, which must be intact afterwards; the
//    heap tracks every block and the streams every call (Checks::On);
//  - the production host of fff and the bindings: one buffer for the run, never
//    cleared, so a fill costs the bytes it writes whatever the buffer's size;
//    plain malloc, streams freed when the reader destroys them.
// Both check that writtenOut lies within the buffer, that the bytes written decode
// into whole records and that percent moves forward; the number of fills is bounded
// and a run of fills without progress ends the loop, so a reader bug fails a test
// instead of hanging it.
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
#include "fffhost/result.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"

namespace fffhost {

inline constexpr uint32_t kGuardBytes = 64;
inline constexpr uint8_t kGuardPattern = 0xA5;
inline constexpr uint32_t kDefaultBufferSize = 65536;

struct RunOptions {
    // The checking host (On) or the production host (Off): see above.
    Checks checks = Checks::On;
    uint32_t flags = 0;  // fffAllocateContext flags (FFF_FLAG_STYLE_REFS: style references)
    uint32_t bufferSize = kDefaultBufferSize;
    uint32_t chunk = 0;      // document stream: max bytes per read, 0 unlimited
    bool failSeek = false;   // document stream: every seek fails
    int32_t streamKind = 0;  // document stream's kind (FFF_STREAM_KIND_FILE lets DI load files)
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
    // Hand each stream out where its announcement stands (the form of fff records
    // and fff text): the announcing fill's records up to the announcement, the
    // stream, then the rest of the fill, which waits undecoded in the buffer (the
    // streams get a buffer of their own). Otherwise each stream follows the whole
    // fill. Either way the stream is read after the fill, so its records are
    // differences from the state the whole fill left.
    bool streamsAtAnnouncements = false;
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

// Runs the document given as bytes, on a memory stream.
RunResult runDocument(const ReaderInterface &api, std::string_view document, const RunOptions &options = {});
// Runs a file of the file system, on a file stream. False (with a message) when the
// file cannot be opened.
bool runFile(const ReaderInterface &api, const std::string &path, const RunOptions &options, RunResult *out,
             std::string *error);
// Runs a stream the caller made (its chunk, seek and kind settings are used as they are).
RunResult runStream(const ReaderInterface &api, Stream &document, const RunOptions &options = {});

// fffGetSummaryInfo (selector 0 unless given) on a fresh context, then (with
// checks) a fill to check that summary mode writes nothing, then the free.
RunResult summarize(const ReaderInterface &api, std::string_view document, const RunOptions &options = {},
                    int32_t selector = 0);
// The same on a stream the caller made (one not used by another context).
RunResult summarizeStream(const ReaderInterface &api, Stream &document, const RunOptions &options = {},
                          int32_t selector = 0);

}  // namespace fffhost
