/*
 * Supplies a reader with a table of memory and file-opening callbacks, and in checked mode records
 * how they are used. The constructor fills the table with either checking thunks or thin wrappers
 * over malloc, realloc and free. The checking thunks find their Heap through the slot they are
 * passed, keep a map of live blocks with byte totals, can fail chosen allocations, and note misuse
 * as text that the report gathers. File opening goes through one thunk in both modes, but who owns
 * the opened stream depends on the mode.
 */
#include "fffhost/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fffhost {

Heap::Heap(Checks checks) : checks_(checks) {
    // The callbacks get back to this object through this raw pointer, so the Heap must stay at the
    // same address for as long as the table is in use.
    table_.heap = this;
    const bool on = checks == Checks::On;
    table_.allocate = on ? &Heap::allocateThunk : &Heap::plainAllocate;
    table_.release = on ? &Heap::releaseThunk : &Heap::plainRelease;
    table_.reallocate = on ? &Heap::reallocateThunk : &Heap::plainReallocate;
    table_.openFile = &Heap::openFileThunk;
}

// malloc(0) may give null, which the reader takes for failure: a zero-size request
// gets a block of one byte, as with checks.
void *FFF_CALL Heap::plainAllocate(void **, uint32_t size) { return std::malloc(size ? size : 1); }

void FFF_CALL Heap::plainRelease(void **, void *block) { std::free(block); }

// When realloc fails it returns null and leaves the old block valid, so the caller still owns it.
void *FFF_CALL Heap::plainReallocate(void **, void *block, uint32_t size) {
    return std::realloc(block, size ? size : 1);
}

Heap::~Heap() {
    // Only blocks entered by track() are here; those from the plain callbacks are never recorded
    // and stay the caller's to release.
    for (auto &b : blocks_) std::free(b.first);
}

Heap *Heap::fromSlot(void **heap) { return heap ? static_cast<Heap *>(*heap) : nullptr; }

void Heap::failAllocation(uint64_t n, bool andAfter) {
    failAt_ = n;
    failAfter_ = andAfter;
}

// Live blocks, their serials and the failure setting survive. Since the call count restarts at
// zero, a failure set for call 3 then means the third call after the reset.
void Heap::resetCounters() {
    allocCalls_ = failed_ = releases_ = 0;
    peakBytes_ = liveBytes_;
    violations_.clear();
}

// Counts allocations and reallocations together, from 1. With failAt_ at 3, call 3 alone fails, or
// call 3 and all later ones if failAfter_ is set; 0 turns failures off.
bool Heap::nextFails() {
    ++allocCalls_;
    if (failAt_ == 0) return false;
    bool fails = failAfter_ ? allocCalls_ >= failAt_ : allocCalls_ == failAt_;
    if (fails) ++failed_;
    return fails;
}

void Heap::track(void *block, uint32_t size) {
    blocks_[block] = Block{size, ++serial_};
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
}

void *FFF_CALL Heap::allocateThunk(void **heap, uint32_t size) {
    Heap *h = fromSlot(heap);
    if (!h) return nullptr;
    if (h->nextFails()) return nullptr;
    // malloc(0) may give null; a zero-size request still gets a distinct block.
    void *p = std::malloc(size ? size : 1);
    if (!p) {
        h->failed_++;
        return nullptr;
    }
    // Contents need not be cleared: make sure nobody relies on it.
    std::memset(p, 0xC5, size);
    h->track(p, size);
    return p;
}

void FFF_CALL Heap::releaseThunk(void **heap, void *block) {
    Heap *h = fromSlot(heap);
    if (!h) return;
    h->releases_++;
    if (!block) {
        h->violations_.push_back("release of null");
        return;
    }
    auto it = h->blocks_.find(block);
    if (it == h->blocks_.end()) {
        h->violations_.push_back("release of an unknown block (double release?)");
        return;
    }
    // The size must be read from the entry before erase() invalidates the iterator.
    h->liveBytes_ -= it->second.size;
    std::memset(block, 0xDD, it->second.size);
    std::free(block);
    h->blocks_.erase(it);
}

void *FFF_CALL Heap::reallocateThunk(void **heap, void *block, uint32_t size) {
    Heap *h = fromSlot(heap);
    if (!h) return nullptr;
    uint32_t oldSize = 0;
    if (block) {
        auto it = h->blocks_.find(block);
        if (it == h->blocks_.end()) {
            // This path returns before nextFails(), so the call is counted here to keep the
            // numbering in step.
            h->allocCalls_++;
            h->violations_.push_back("reallocate of an unknown block");
            return nullptr;
        }
        oldSize = it->second.size;
    }
    // A failure here or in malloc below leaves the old block untouched and tracked, as realloc
    // would.
    if (h->nextFails()) return nullptr;
    // Always move the block, so a caller that keeps the old pointer is caught.
    void *p = std::malloc(size ? size : 1);
    if (!p) {
        h->failed_++;
        return nullptr;
    }
    std::memset(p, 0xC5, size);
    if (block) {
        std::memcpy(p, block, std::min(oldSize, size));
        // Subtracted before track() adds the new size, so the peak ignores the moment when both
        // copies exist: growing a lone block from 100 to 150 bytes gives a peak of 150, not 250.
        h->liveBytes_ -= oldSize;
        std::memset(block, 0xDD, oldSize);
        std::free(block);
        h->blocks_.erase(block);
    }
    h->track(p, size);
    return p;
}

// Sizes come out in order of serial, not address. A reallocated block got a new serial, so it
// ranks by its last move.
std::vector<uint32_t> Heap::leakedSizes() const {
    std::vector<std::pair<uint64_t, uint32_t>> order;
    for (const auto &b : blocks_) order.emplace_back(b.second.serial, b.second.size);
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> sizes;
    sizes.reserve(order.size());
    for (const auto &o : order) sizes.push_back(o.second);
    return sizes;
}

std::string Heap::report() const {
    std::ostringstream out;
    for (const auto &v : violations_) out << "heap: " << v << '\n';
    // The same index serves both vectors because openFileThunk appends to them together.
    for (size_t i = 0; i < streams_.size(); ++i)
        for (const auto &v : streams_[i]->violations())
            out << "opened stream " << i << " (" << streamPaths_.at(i) << "): " << v << '\n';
    return out.str();
}

void Heap::addFile(const std::string &path, std::string bytes) { files_[path] = std::move(bytes); }

size_t Heap::streamsNotDestroyed() const {
    return static_cast<size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto &s) { return !s->destroyed(); }));
}

// Files added in memory win over the disk and bypass the filter. An unset filter lets every path
// through.
std::unique_ptr<Stream> Heap::findFile(const std::string &path, const StreamOptions &options) {
    auto it = files_.find(path);
    if (it != files_.end()) return std::make_unique<MemoryStream>(it->second, options);
    if (fileSystem_ && (!openFilter_ || openFilter_(path)))
        return FileStream::openPath(path, nullptr, options);
    return nullptr;
}

HostStream *FFF_CALL Heap::openFileThunk(HostServices *table, const char *path, const char *mode) {
    if (!table) return nullptr;
    Heap *h = static_cast<Heap *>(table->heap);
    if (!h) return nullptr;
    const bool checked = h->checks_ == Checks::On;
    std::string p = path ? path : "";
    if (checked) {
        h->openModes_.push_back(mode ? mode : "(null)");
        if (!path) h->violations_.push_back("openFile with a null path");
    }
    StreamOptions options;
    options.kind = h->openedKind_;
    options.chunk = h->openedChunk_;
    options.name = p;
    options.hasName = true;
    options.requireOpen = true;
    options.checks = h->checks_;
    // Without checks the reader owns the stream from here: its destroy frees it
    // (and closes the file), so a document that names many definition files holds
    // at most the one being read.
    options.freedByDestroy = !checked;
    std::unique_ptr<Stream> s = path ? h->findFile(p, options) : nullptr;
    // Recorded before the result is tested, so failed opens are listed too, a null path as an
    // empty string.
    if (checked) h->openedPaths_.push_back(p);
    if (!s) {
        h->failedOpens_++;
        if (h->openListener_) h->openListener_(p, false);
        return nullptr;
    }
    if (h->openListener_) h->openListener_(p, true);
    // Taken before ownership moves; the stream object itself stays where it is, so the pointer
    // remains good.
    HostStream *hs = s->host();
    if (checked) {
        h->streams_.push_back(std::move(s));
        h->streamPaths_.push_back(p);
    } else {
        (void)s.release();
    }
    return hs;
}

}  // namespace fffhost
