// What one run of the driver found: the one result type of the kit, for the
// checking host of the tests and the production host of fff alike. A run collects
// records, bytes and fills only when it is asked to (runDocument, runStream); a
// run that hands its records to a renderer (streamDocument) keeps none of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/notify.h"
#include "fffhost/records.h"

namespace fffhost {

struct FillResult {
    int32_t rc = 0, written = 0, percent = 0;
};

// One header or footer stream, read after the fill that announced it.
struct PartResult {
    int32_t which = 0;         // 0 header, 1 footer
    size_t announceIndex = 0;  // index of the announcement among the main text's records
    size_t announceFill = 0;   // 1-based number of the main fill that announced it
    int32_t openRc = 0, closeRc = 0;
    bool finished = false;    // reached 100
    bool fillFailed = false;  // a fill returned non-zero
    int32_t failCode = 0;     // what it returned
    // Collected runs only.
    std::string bytes;
    std::vector<Record> records;
    std::vector<FillResult> fills;

    bool ok() const { return openRc == 0 && finished && closeRc == 0; }
};

struct RunResult {
    bool opened = true;     // the document's streams could be made (streamDocument)
    std::string openError;  // why not

    // The context's life.
    bool allocated = false;  // fffAllocateContext gave a context
    int32_t created = 0;     // its createdOut
    int32_t initRc = -1, freeRc = -1;
    int32_t charSet = 0;  // fffCharSet after fffInitDoc, or the summary's

    // The main text.
    bool finished = false;    // reached 100
    bool fillFailed = false;  // a fill returned non-zero
    int32_t failCode = 0;     // what it returned
    uint64_t mainFills = 0;
    uint64_t recordBytes = 0;  // record bytes the main text's fills wrote
    std::vector<PartResult> parts;
    // Collected runs only: every record byte, record and fill of the main text.
    std::string bytes;
    std::vector<Record> records;
    std::vector<FillResult> fills;

    // The summary (summarize, and the summary context of streamDocument).
    int32_t summaryRc = -1;
    bool written = false;        // the reader wrote the record at all
    bool otherBytesKept = true;  // bytes 24-31 and 36-75 kept the host's pattern
    uint32_t docSize = 0;
    std::optional<std::string> tt, su, au, as, rm, re;
    // With checks: a fill after the summary left its buffer untouched and wrote nothing.
    bool laterFillSilent = true;

    // Queries and the host's side.
    std::map<int32_t, std::optional<std::string>> urls;
    std::vector<NotifyCall> notifications;    // collected runs with checks
    std::vector<std::string> openedPaths;     // with checks: openFile's paths, in order
    std::vector<std::string> requestedFiles;  // paths openFile was asked for, each once
    std::vector<std::string> missingFiles;    // those it found nothing for
    int64_t firstNul = -1;  // document offset of the first NUL byte the reader read, -1: none

    // With checks: the heap's and the document stream's counters.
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
    // Whole and clean: the document was read to its end without a broken contract.
    bool ok() const { return opened && allocated && initRc == 0 && finished && !fillFailed && clean(); }
    // Problems and leaks, one per line; empty when clean.
    std::string report() const;
    // What went wrong, in a sentence; empty when the run is ok().
    std::string problem() const;
};

}  // namespace fffhost
