// Throughput of whole fills over a large document, beside memcpy of the same bytes
// in the same run: the ratio is what to quote, the machine's absolute speed is not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "fffhost/heap.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"
#include "fffreader/fffreader.h"

namespace {

constexpr size_t kDocumentBytes = 8u << 20;
constexpr uint32_t kBufferBytes = 64u << 10;

const std::string &document(int which) {
    static const std::string heavy = fffbench::textHeavyDocument(kDocumentBytes);
    static const std::string plain = fffbench::plainTextDocument(kDocumentBytes);
    return which == 0 ? heavy : plain;
}

// One document from allocation to free, filled into one 64 KiB buffer again and
// again as a host that consumes each buffer would.
void readWhole(benchmark::State &state) {
    const std::string &doc = document(static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer(kBufferBytes);
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    size_t produced = 0;
    for (auto _ : state) {
        fffhost::MemoryStream stream(doc);
        FffContext *c = fffAllocateContext(notify.user(), notify.fn(), nullptr, heap.services(), 0);
        fffInitDoc(c, nullptr, static_cast<uint32_t>(doc.size()), stream.host());
        int32_t written = 0, percent = 0;
        do {
            if (fffFillBuffer(c, buffer.data(), &written, &percent, kBufferBytes) != 0) break;
            produced += static_cast<size_t>(written);
            benchmark::DoNotOptimize(buffer.data());
        } while (percent < 100);
        fffFreeContext(c);
        notify.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["out_bytes_per_in_byte"] =
        static_cast<double>(produced) / static_cast<double>(state.iterations()) / static_cast<double>(doc.size());
}
BENCHMARK(readWhole)->Arg(0)->ArgName("textHeavy")->Unit(benchmark::kMillisecond);
BENCHMARK(readWhole)->Arg(1)->ArgName("plainText")->Unit(benchmark::kMillisecond);

// The floor: copying the same bytes through the same 64 KiB buffer.
void memcpyBaseline(benchmark::State &state) {
    const std::string &doc = document(static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer(kBufferBytes);
    for (auto _ : state) {
        for (size_t at = 0; at < doc.size(); at += kBufferBytes) {
            size_t n = doc.size() - at < kBufferBytes ? doc.size() - at : kBufferBytes;
            std::memcpy(buffer.data(), doc.data() + at, n);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(memcpyBaseline)->Arg(0)->ArgName("textHeavy")->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyBaseline)->Arg(1)->ArgName("plainText")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
