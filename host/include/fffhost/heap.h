// The host's service table of the kit: memory with accounting and failure
// injection, and openFile over the file system or an in-memory file table.
//
// The reader calls allocate/release/reallocate with the address of the table's heap
// slot; the slot holds a pointer back to the Heap, so one static function serves
// every Heap object. openFile gets the table itself and reaches the Heap the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fffhost/stream.h"
#include "fffreader/fffreader.h"

namespace fffhost {

class Heap {
public:
    explicit Heap(Checks checks = Checks::On);
    ~Heap();  // frees whatever the reader leaked, so a leak fails a test and nothing more
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;

    HostServices *services() { return &table_; }
    Checks checks() const { return checks_; }

    // ---- memory ------------------------------------------------------------------------
    // Make allocation number n fail (1-based, allocate and reallocate calls counted
    // together from the last reset); with andAfter every later one fails as well.
    // 0 switches failure off.
    void failAllocation(uint64_t n, bool andAfter = false);
    // Counters back to zero (live blocks stay live); the failure setting stays.
    void resetCounters();

    // allocate and reallocate calls since the last reset, failed ones included.
    uint64_t allocationCalls() const { return allocCalls_; }
    uint64_t failedAllocations() const { return failed_; }
    uint64_t releaseCalls() const { return releases_; }
    size_t liveBlocks() const { return blocks_.size(); }
    uint64_t liveBytes() const { return liveBytes_; }
    uint64_t peakBytes() const { return peakBytes_; }
    // Sizes of the blocks still live, in the order they were allocated.
    std::vector<uint32_t> leakedSizes() const;
    // Contract breaches: release of null, of an unknown block, reallocate of an
    // unknown block. Tests assert this is empty.
    const std::vector<std::string> &violations() const { return violations_; }
    // Every violation of the heap and of the streams it opened, one per line.
    std::string report() const;

    // ---- files -------------------------------------------------------------------------
    // Files openFile finds before looking at the file system.
    void addFile(const std::string &path, std::string bytes);
    void clearFiles() { files_.clear(); }
    // Whether openFile may fall through to the real file system (default: no).
    void setFileSystemAccess(bool allowed) { fileSystem_ = allowed; }
    // Asked before the file system is looked at; false refuses the path.
    void setOpenFilter(std::function<bool(const std::string &path)> filter) {
        openFilter_ = std::move(filter);
    }
    // kind and chunk size of the streams openFile hands out.
    void setOpenedKind(int32_t kind) { openedKind_ = kind; }
    void setOpenedChunk(uint32_t chunk) { openedChunk_ = chunk; }
    // Called for every openFile as it is answered: the path asked for and whether a
    // stream was handed out.
    void setOpenListener(std::function<void(const std::string &path, bool found)> listener) {
        openListener_ = std::move(listener);
    }
    // Paths openFile was asked for, in order, found or not, and the modes given.
    const std::vector<std::string> &openedPaths() const { return openedPaths_; }
    const std::vector<std::string> &openModes() const { return openModes_; }
    // Streams handed out (they stay owned here so use after destroy is caught);
    // without checks the reader's destroy frees them and none is listed.
    const std::vector<std::unique_ptr<Stream>> &openedStreams() const { return streams_; }
    // The path of each of openedStreams(), same order.
    const std::vector<std::string> &streamPaths() const { return streamPaths_; }
    // openFile calls that found nothing.
    uint64_t failedOpens() const { return failedOpens_; }
    // Streams handed out that the reader did not close and destroy.
    size_t streamsNotDestroyed() const;

private:
    static void *FFF_CALL allocateThunk(void **heap, uint32_t size);
    static void FFF_CALL releaseThunk(void **heap, void *block);
    static void *FFF_CALL reallocateThunk(void **heap, void *block, uint32_t size);
    static HostStream *FFF_CALL openFileThunk(HostServices *table, const char *path, const char *mode);
    static void *FFF_CALL plainAllocate(void **heap, uint32_t size);
    static void FFF_CALL plainRelease(void **heap, void *block);
    static void *FFF_CALL plainReallocate(void **heap, void *block, uint32_t size);
    static Heap *fromSlot(void **heap);
    std::unique_ptr<Stream> findFile(const std::string &path, const StreamOptions &options);
    bool nextFails();
    void track(void *block, uint32_t size);

    HostServices table_{};
    Checks checks_;
    struct Block {
        uint32_t size;
        uint64_t serial;
    };
    std::unordered_map<void *, Block> blocks_;
    uint64_t serial_ = 0;
    uint64_t allocCalls_ = 0, failed_ = 0, releases_ = 0;
    uint64_t liveBytes_ = 0, peakBytes_ = 0;
    uint64_t failAt_ = 0;
    bool failAfter_ = false;
    std::vector<std::string> violations_;

    std::map<std::string, std::string> files_;
    bool fileSystem_ = false;
    std::function<bool(const std::string &path)> openFilter_;
    int32_t openedKind_ = 0;
    uint32_t openedChunk_ = 0;
    std::vector<std::string> openedPaths_;
    std::vector<std::string> openModes_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<std::string> streamPaths_;
    uint64_t failedOpens_ = 0;
    std::function<void(const std::string &, bool)> openListener_;
};

}  // namespace fffhost
