// The exported operations and the interface table. Each is a thin, null-safe shell
// over the subsystem that does the work.
#include <cstring>

#include "fffreader/fffreader.h"
#include "parts/info.h"
#include "links/links.h"
#include "parts/parts.h"
#include "api/lifecycle.h"
#include "scan/window.h"

extern "C" {

FFF_API FffContext *FFF_CALL fffAllocateContext(uintptr_t hostUser, FffNotifyFn notify, int32_t *createdOut,
                                                HostServices *host, uint32_t flags) {
    FffContext *c = fff::createContext(hostUser, notify, host, flags);
    if (c && createdOut) *createdOut = 1;
    return c;
}

FFF_API int32_t FFF_CALL fffFreeContext(FffContext *context) {
    if (!context) return FFF_FAILED;
    fff::destroyContext(context);
    return FFF_OK;
}

FFF_API int32_t FFF_CALL fffInitDoc(FffContext *context, const void *fileRecord, uint32_t size,
                                    HostStream *stream) {
    if (!context) return FFF_FAILED;
    return fff::initDocument(context, fileRecord, size, stream);
}

FFF_API int32_t FFF_CALL fffFillBuffer(FffContext *context, void *buffer, int32_t *writtenOut,
                                       int32_t *percentOut, uint32_t bufferSize) {
    if (!context) return FFF_FAILED;
    return fff::fillBuffer(context, static_cast<uint8_t *>(buffer), writtenOut, percentOut, bufferSize);
}

FFF_API int32_t FFF_CALL fffHotspotHit(FffContext *context, int32_t hotspot, int32_t) {
    if (!context) return FFF_OK;
    return fff::hotspotHit(context, hotspot);
}

FFF_API int32_t FFF_CALL fffGetSummaryInfo(FffContext *context, SummaryInfo *summary, int32_t selector) {
    if (context && summary) fff::getSummaryInfo(context, summary, selector);
    return FFF_OK;
}

FFF_API int32_t FFF_CALL fffOpenStream(FffContext *context, int32_t which, int32_t) {
    if (!context) return FFF_FAILED;
    return fff::openStream(context, which);
}

FFF_API int32_t FFF_CALL fffCloseStream(FffContext *context, int32_t) {
    if (!context) return FFF_FAILED;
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
