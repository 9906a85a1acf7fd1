// The bare fill loop, for the benchmark of fff: the document on a file stream,
// fills of 64 KiB until 100 percent, nothing decoded or written. fff's own work
// (decoding, rendering, writing) is what a command takes beyond this.
//   fff-fill-loop [--decode] FILE  ->  prints the record bytes the reader wrote
// --decode also decodes each fill into the kit's RecordBatch, as fff's driver
// does, and nothing more: the share of decoding in what fff adds.
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/records.h"
#include "fffhost/stream.h"

int main(int argc, char **argv) {
    const bool decode = argc == 3 && std::string(argv[1]) == "--decode";
    if (argc != 2 && !decode) {
        std::fprintf(stderr, "usage: fff-fill-loop [--decode] FILE\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    // As fff does: the decoded vectors stay in the heap instead of being mapped anew.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::string error;
    auto module = fffhost::linkedModule(&error);
    fffhost::StreamOptions so;
    so.kind = FFF_STREAM_KIND_FILE;
    so.name = path;
    so.hasName = true;
    auto doc = fffhost::FileStream::openPath(path, &error, so);
    if (!module || !doc) {
        std::fprintf(stderr, "fff-fill-loop: %s\n", error.c_str());
        return 1;
    }
    const ReaderInterface &api = module->api();
    fffhost::Heap heap;
    heap.setFileSystemAccess(true);
    fffhost::NotifyRecorder notify;
    notify.setKeepCalls(false);
    int32_t created = 0;
    FffContext *ctx = api.fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0);
    if (!ctx || api.fffInitDoc(ctx, nullptr, 0, doc->host()) != 0) return 1;
    std::vector<uint8_t> buffer(65536);
    uint64_t total = 0, records = 0;
    fffhost::RecordBatch batch;
    int32_t written = 0, percent = 0;
    do {
        if (api.fffFillBuffer(ctx, buffer.data(), &written, &percent, 65536) != 0) return 1;
        total += static_cast<uint64_t>(written);
        if (decode) {
            batch.decode(buffer.data(), static_cast<size_t>(written));
            records += batch.size();
        }
    } while (percent < 100);
    const unsigned long long peak = heap.peakBytes(), blocks = heap.liveBlocks();
    api.fffFreeContext(ctx);
    // What the reader held at most, so a growing table of its own shows.
    std::printf("%llu record bytes", static_cast<unsigned long long>(total));
    if (decode) std::printf(" in %llu records", static_cast<unsigned long long>(records));
    std::printf("; reader heap peak %llu bytes in %llu blocks\n", peak, blocks);
    return 0;
}
