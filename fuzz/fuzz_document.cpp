// Any bytes as a document, with the host's settings taken from the first bytes: the
// reader must keep every host contract (guard bytes after the buffer, whole
// records, no leak, every fill ending) whatever it is given.
//
// Input layout: byte 0 flags (bit 0 style references, bit 1 read the header and
// footer streams, bit 2 a definition file), byte 1 buffer size class, byte 2 read
// size, then the document. With bit 2 the document is split at the first 0xFF
// byte: before it the document, after it the definition file "x.def".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fffhost/driver.h"
#include "fffhost/loader.h"

namespace {

const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

constexpr uint32_t kBufferSizes[] = {65536, 45800, 4700, 1024, 512, 300, 128, 100, 64, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    fffhost::RunOptions o;
    o.flags = (data[0] & 1) ? 0x10 : 0;
    o.readParts = (data[0] & 2) != 0;
    o.bufferSize = kBufferSizes[data[1] % (sizeof kBufferSizes / sizeof kBufferSizes[0])];
    o.chunk = data[2] % 8;
    o.maxFills = 200000;
    std::string_view rest(reinterpret_cast<const char *>(data + 3), size - 3);
    std::string document(rest);
    if (data[0] & 4) {
        size_t cut = rest.find('\xff');
        if (cut != std::string_view::npos) {
            document = std::string(rest.substr(0, cut));
            o.files["d/x.def"] = std::string(rest.substr(cut + 1));
        }
        o.streamKind = 3;
        o.streamName = "d/doc.fff";
    }
    fffhost::RunResult r = fffhost::runDocument(api(), document, o);
    // A buffer too small for a step fails the fill by design; everything else must
    // be clean.
    if (!r.problems.empty() || r.leakedBlocks != 0) {
        std::fprintf(stderr, "%s\n", r.report().c_str());
        std::abort();
    }
    return 0;
}
