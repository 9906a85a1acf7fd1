#include "reader_run.h"

#include <chrono>
#include <cstring>

#include "baselines.h"
#include "fffreader/fffreader.h"

namespace fffbench {

namespace {

// The kit's recording notify keeps a copy of every call, so its memory and time
// grow with the document; a host that only answers is what a benchmark wants.
// Each face gets its own number, as a host's font table would give.
struct QuietNotify {
    char faces[16][32] = {};
    int32_t count = 0;

    static int32_t FFF_CALL notify(uintptr_t user, int32_t code, void *arg) {
        auto *self = reinterpret_cast<QuietNotify *>(user);
        if (code != FFF_NOTIFY_FONT || !arg)
            return code == FFF_NOTIFY_SHADING || code == FFF_NOTIFY_BORDERS ? 1 : 0;
        const auto *font = static_cast<const FffFontRecord *>(arg);
        for (int32_t i = 0; i < self->count; ++i)
            if (std::strncmp(self->faces[i], font->faceName, 32) == 0) return i + 1;
        if (self->count == 16) return 16;
        std::memcpy(self->faces[self->count], font->faceName, 31);  // the 32nd stays NUL
        return ++self->count;
    }
};

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint64_t textBytesOf(const uint8_t *records, size_t length) {
    uint64_t text = 0;
    size_t at = 0;
    while (at + 5 <= length) {
        const uint32_t len = le32(records + at + 1);
        if (len < 5 || len > length - at) break;
        if (records[at] == FFF_REC_TEXT && len >= 9) text += len - 9;
        at += len;
        // The page-number form of the header record is followed by 20 bytes outside it.
        if (records[at - len] == FFF_REC_HEADER_FOOTER && len == 7) at += 20;
    }
    return text;
}

ReaderRun::ReaderRun(const std::string &document, const ReaderSetup &setup)
    : setup_(setup), size_(static_cast<uint32_t>(document.size())) {
    fffhost::StreamOptions options;
    options.name = setup.streamName;  // the directory its DI tags look in
    options.hasName = true;
    options.kind = 3;  // a kind whose DI tags load definition files
    stream_ = std::make_unique<fffhost::MemoryStream>(document, options);
    for (const auto &f : setup.files) heap_.addFile("bench/" + f.first, f.second);
}

ReaderResult ReaderRun::run() {
    using Clock = std::chrono::steady_clock;
    ReaderResult r;
    std::vector<uint8_t> buffer(kBufferBytes);
    QuietNotify notify;
    // Each run reads the document from its start; seeking is the host's own business.
    HostStream *hs = stream_->host();
    if (hs->seek(hs, 0, 0) == 0) return r;
    heap_.resetCounters();
    const auto start = Clock::now();
    FffContext *c = fffAllocateContext(reinterpret_cast<uintptr_t>(&notify), &QuietNotify::notify, nullptr,
                                       heap_.services(), 0);
    if (!c) return r;
    if (fffInitDoc(c, nullptr, size_, stream_->host()) == 0) {
        int32_t written = 0, percent = 0;
        do {
            if (fffFillBuffer(c, buffer.data(), &written, &percent, kBufferBytes) != 0) break;
            ++r.fills;
            r.outBytes += static_cast<uint64_t>(written);
            if (setup_.countText) r.textBytes += textBytesOf(buffer.data(), static_cast<size_t>(written));
        } while (percent < 100);
        r.complete = percent >= 100;
        if (!setup_.urlIds.empty()) {
            const auto urlStart = Clock::now();
            char name[128];
            for (int32_t id : setup_.urlIds) fffGetURL(c, id, name, 0);
            r.urlSeconds = std::chrono::duration<double>(Clock::now() - urlStart).count();
        }
    }
    fffFreeContext(c);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.peakHostBytes = heap_.peakBytes();
    r.allocationCalls = heap_.allocationCalls();
    r.fileOpens = heap_.openedPaths().size();
    return r;
}

}  // namespace fffbench
