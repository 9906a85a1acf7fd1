// Creation, document initialisation and teardown of the reader context.
#include "reader/context.h"

#include <cstring>

#include "format/state.h"
#include "links/links.h"
#include "parts/info.h"
#include "module/module.h"
#include "reader/host.h"
#include "api/lifecycle.h"
#include "scan/textrun.h"
#include "out/waiting.h"
#include "scan/window.h"
#include "tags/definitions.h"
#include "tags/dispatch.h"
#include "tags/expand.h"
#include "tags/include.h"

namespace fff {

namespace {

// The memory slots every context needs: allocate for the context itself, release
// for fffFreeContext, reallocate for the list of link destinations. A table lacking
// one is refused here, before anything is allocated, rather than calling address 0
// at the first destination or at the free. openFile may be null: no definition file
// is then found.
bool servicesComplete(const HostServices *host) {
    return host && host->allocate && host->release && host->reallocate;
}

}  // namespace

FffContext *createContext(uintptr_t hostUser, FffNotifyFn notify, HostServices *host, uint32_t flags) {
    if (!servicesComplete(host)) return nullptr;
    auto *c = static_cast<FffContext *>(host->allocate(&host->heap, sizeof(FffContext)));
    if (!c) return nullptr;
    std::memset(c, 0, sizeof(FffContext));
    c->hostUser = hostUser;
    c->notify = notify;
    c->host = host;
    freeTagTable(c);  // a table without chains: every name is ignored until fffInitDoc
    c->styleRefs = (flags & (FFF_FLAG_STYLE_REFS_A | FFF_FLAG_STYLE_REFS)) != 0;
    startScan(c);
    startLinks(c, !c->styleRefs);
    if (!c->styleRefs) notifyHost(c, FFF_NOTIFY_DISPLAY_MODE, nullptr);
    return c;
}

namespace {

// Copies at most cap - 1 bytes and a NUL; a longer part is cut, never overrun.
void copyCut(char *dest, size_t cap, const char *src, size_t n) {
    if (n > cap - 1) n = cap - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

// The directory keeps its separator; a directory longer than the field is cut at
// its end, which leaves docDir without a trailing separator: a definition file is
// then looked for under a wrong name and simply not found, never outside the buffer.
void splitDocumentPath(FffContext *c, const char *path) {
    c->docDir[0] = '\0';
    c->docBaseName[0] = '\0';
    if (!path) return;
    size_t len = std::strlen(path);
    size_t cut = 0;  // bytes of the directory part, separator included
    for (size_t i = len; i > 0; --i) {
        if (path[i - 1] == '\\' || path[i - 1] == '/') {
            cut = i;
            break;
        }
    }
    copyCut(c->docDir, sizeof c->docDir, path, cut);
    copyCut(c->docBaseName, sizeof c->docBaseName, path + cut, len - cut);
}

namespace {

const char *documentPath(const void *fileRecord, HostStream *stream) {
    if (stream && stream->name) return stream->name;
    if (!fileRecord) return nullptr;
    const char *first = *static_cast<const char *const *>(fileRecord);
    // A host marks a file record without a path with the pointer value -1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (!first || first == reinterpret_cast<const char *>(static_cast<intptr_t>(-1))) return nullptr;
    return first;
}

}  // namespace

int32_t initDocument(FffContext *c, const void *fileRecord, uint32_t size, HostStream *stream) {
    c->docStream = stream;
    bool sizeUnknown = false;
    bool seekBackFailed = false;
    if (size == 0 && stream) {
        // A stream that cannot seek to its end, or tells no size, is read until read
        // returns 0 instead of being taken as empty (the progress then stays below 100
        // until that end). An empty stream ends at its first read either way.
        const bool atEnd = streamSeek(stream, 0, FFF_SEEK_END) != 0;
        int32_t told = streamTell(stream);
        // A stream that went to its end and cannot come back to its start would give
        // an empty document reported complete: that is a failure of fffInitDoc.
        if (streamSeek(stream, 0, FFF_SEEK_START) == 0 && atEnd) seekBackFailed = true;
        size = told > 0 ? static_cast<uint32_t>(told) : 0;
        if (!atEnd || told <= 0) {
            size = 0;
            sizeUnknown = true;
        }
    }
    startDocumentScan(c, size, sizeUnknown);
    setFormatDefaults(c);
    clearStyles(c);
    splitDocumentPath(c, documentPath(fileRecord, stream));
    startInfo(c);
    if (!buildTagTable(c)) return FFF_FAILED;
    return seekBackFailed ? FFF_FAILED : FFF_OK;
}

void destroyContext(FffContext *c) {
    freeTagTable(c);
    freeDefinitions(c);
    releaseLoadedPaths(c);
    freeInfoStrings(c);
    freeLinks(c);
    releaseWaiting(c);
    HostServices *host = c->host;
    host->release(&host->heap, c);
}

}  // namespace fff
