// The bare fill loop, for the benchmark of fff: the document on a file stream,
// fills of 64 KiB until 100 percent, nothing decoded or written. fff's own work
// (decoding, rendering, writing) is what a command takes beyond this.
//   fff-fill-loop FILE  ->  prints the record bytes the reader wrote
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fff-fill-loop FILE\n");
        return 2;
    }
    std::string error;
    auto module = fffhost::linkedModule(&error);
    fffhost::StreamOptions so;
    so.kind = 3;
    so.name = argv[1];
    so.hasName = true;
    auto doc = fffhost::FileStream::openPath(argv[1], &error, so);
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
    uint64_t total = 0;
    int32_t written = 0, percent = 0;
    do {
        if (api.fffFillBuffer(ctx, buffer.data(), &written, &percent, 65536) != 0) return 1;
        total += static_cast<uint64_t>(written);
    } while (percent < 100);
    const unsigned long long peak = heap.peakBytes(), blocks = heap.liveBlocks();
    api.fffFreeContext(ctx);
    // What the reader held at most, so a growing table of its own shows.
    std::printf("%llu record bytes; reader heap peak %llu bytes in %llu blocks\n",
                static_cast<unsigned long long>(total), peak, blocks);
    return 0;
}
