// The exported operations and the interface table. Each is a thin, null-safe shell
// over the subsystem that does the work.
#include <cstring>

#include "fffreader/fffreader.h"
#include "parts/info.h"
#include "links/links.h"
#include "parts/parts.h"
#include "api/lifecycle.h"
#include "scan/window.h"

namespace {

// The operations that change the reader's state run one at a time. A host that calls
// one of them (or fffFreeContext) from its notify, a stream read or an allocation
// while another is running would free or move what the running one is walking, so
// the inner call is refused with FFF_FAILED and changes nothing; the running call
// finishes as if it had not been made. fffGetSummaryInfo scans the document, so it
// counts as one of them; the questions that only read (destinations, character
// set, hotspots) are answered at any time.
class Running {
public:
    explicit Running(FffContext *c) : c_(c->busy ? nullptr : c) {
        if (c_) c_->busy = true;
    }
    ~Running() {
        if (c_) c_->busy = false;
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    bool refused() const { return c_ == nullptr; }

private:
    FffContext *c_;
};

}  // namespace

extern "C" {

FFF_API FffContext *FFF_CALL fffAllocateContext(uintptr_t hostUser, FffNotifyFn notify, int32_t *createdOut,
                                                HostServices *host, uint32_t flags) {
    FffContext *c = fff::createContext(hostUser, notify, host, flags);
    if (c && createdOut) *createdOut = 1;
    return c;
}

FFF_API int32_t FFF_CALL fffFreeContext(FffContext *context) {
    if (!context || context->busy) return FFF_FAILED;
    fff::destroyContext(context);
    return FFF_OK;
}

FFF_API int32_t FFF_CALL fffInitDoc(FffContext *context, const void *fileRecord, uint32_t size,
                                    HostStream *stream) {
    if (!context) return FFF_FAILED;
    const Running running(context);
    if (running.refused()) return FFF_FAILED;
    return fff::initDocument(context, fileRecord, size, stream);
}

FFF_API int32_t FFF_CALL fffFillBuffer(FffContext *context, void *buffer, int32_t *writtenOut,
                                       int32_t *percentOut, uint32_t bufferSize) {
    if (!context) return FFF_FAILED;
    const Running running(context);
    if (running.refused()) return FFF_FAILED;
    return fff::fillBuffer(context, static_cast<uint8_t *>(buffer), writtenOut, percentOut, bufferSize);
}

FFF_API int32_t FFF_CALL fffHotspotHit(FffContext *context, int32_t hotspot, int32_t) {
    if (!context) return FFF_OK;
    return fff::hotspotHit(context, hotspot);
}

FFF_API int32_t FFF_CALL fffGetSummaryInfo(FffContext *context, SummaryInfo *summary, int32_t selector) {
    if (!context || !summary) return FFF_OK;
    // The summary scan reads the document stream and puts the context in summary
    // mode for good: not within a running operation (the record is left as it was).
    const Running running(context);
    if (!running.refused()) fff::getSummaryInfo(context, summary, selector);
    return FFF_OK;
}

FFF_API int32_t FFF_CALL fffOpenStream(FffContext *context, int32_t which, int32_t) {
    if (!context) return FFF_FAILED;
    const Running running(context);
    if (running.refused()) return FFF_FAILED;
    return fff::openStream(context, which);
}

FFF_API int32_t FFF_CALL fffCloseStream(FffContext *context, int32_t) {
    if (!context) return FFF_FAILED;
    const Running running(context);
    if (running.refused()) return FFF_FAILED;
    return fff::closeStream(context);
}

FFF_API int32_t FFF_CALL fffGetURL(FffContext *context, int32_t destId, char *textOut, int32_t) {
    if (context && textOut) fff::getURL(context, destId, textOut);
    return FFF_OK;
}

FFF_API int32_t FFF_CALL fffCharSet(FffContext *context, int32_t) {
    return context ? context->info.charSet : 0;
}

FFF_API void FFF_CALL folioGetReaderInterface(ReaderInterface *table) {
    if (!table) return;
    std::memset(table, 0, sizeof *table);
    table->fffAllocateContext = fffAllocateContext;
    table->fffFreeContext = fffFreeContext;
    table->fffInitDoc = fffInitDoc;
    table->fffFillBuffer = fffFillBuffer;
    table->fffHotspotHit = fffHotspotHit;
    table->fffGetSummaryInfo = fffGetSummaryInfo;
    table->fffOpenStream = fffOpenStream;
    table->fffCloseStream = fffCloseStream;
    table->fffGetURL = fffGetURL;
    table->fffCharSet = fffCharSet;
}

}  // extern "C"
