// One document through the reader as a host reads it: a context, fills with one
// 64 KiB buffer over an in-memory stream until 100 percent, the free.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/stream.h"

namespace fffbench {

struct ReaderResult {
    bool complete = false;  // reached 100 percent without a failed fill
    uint64_t outBytes = 0;
    uint64_t textBytes = 0;  // text bytes of the text records
    uint64_t fills = 0;
    uint64_t peakHostBytes = 0;  // high-water mark of the reader's host allocations
    uint64_t allocationCalls = 0;
    uint64_t fileOpens = 0;  // definition files the reader opened
    double seconds = 0;      // from the context's allocation to its free
    double urlSeconds = 0;   // of that, the fffGetURL calls
};

struct ReaderSetup {
    std::map<std::string, std::string> files;    // definition files openFile finds
    std::vector<int32_t> urlIds;                 // fffGetURL for these after the fills
    bool countText = false;                      // walk each buffer's records (not while timing)
    std::string streamName = "bench/bench.fff";  // the document's path: its folder prefixes object paths
};

// Holds the stream and the heap, built before the clock starts (the stream copies
// the document in); every run reads the document again from its start.
class ReaderRun {
public:
    ReaderRun(const std::string &document, const ReaderSetup &setup = {});
    ReaderResult run();

private:
    const ReaderSetup &setup_;
    fffhost::Heap heap_;
    std::unique_ptr<fffhost::MemoryStream> stream_;
    uint32_t size_;
};

// Text bytes of the text records in a buffer a fill wrote.
uint64_t textBytesOf(const uint8_t *records, size_t length);

}  // namespace fffbench
