// The one typed layer over the host's services, streams and notify. No other code
// casts host function pointers or knows a slot.
#pragma once

#include <cstdint>
#include <cstring>

#include "reader/context.h"

namespace fff {

inline void *hostAllocate(FffContext *c, uint32_t size) { return c->host->allocate(&c->host->heap, size); }
// Never hands the host a null block.
inline void hostRelease(FffContext *c, void *block) {
    if (block) c->host->release(&c->host->heap, block);
}
inline void *hostReallocate(FffContext *c, void *block, uint32_t size) {
    return c->host->reallocate(&c->host->heap, block, size);
}
// A host-allocated copy of n bytes with a NUL after them; null when refused.
inline char *hostCopy(FffContext *c, const char *bytes, uint32_t n) {
    auto *s = static_cast<char *>(hostAllocate(c, n + 1u));
    if (!s) return nullptr;
    if (n) std::memcpy(s, bytes, n);
    s[n] = '\0';
    return s;
}
inline HostStream *hostOpenFile(FffContext *c, const char *path) {
    if (!c->host->openFile) return nullptr;
    return c->host->openFile(c->host, path, "rb");
}
inline int32_t notifyHost(FffContext *c, int32_t code, void *arg) {
    if (!c->notify) return 0;
    return c->notify(c->hostUser, code, arg);
}

// The stream kind the host gives a document read from a file: only such a
// document's directory is searched for definition files.
inline constexpr int32_t kFileStreamKind = FFF_STREAM_KIND_FILE;

inline int32_t streamOpen(HostStream *s) { return s->open ? s->open(s) : 0; }
// A stream must return 0..count; anything else is clamped so no caller trusts it.
inline int32_t streamRead(HostStream *s, void *dest, int32_t count) {
    if (!s->read || count <= 0) return 0;
    int32_t n = s->read(s, dest, count);
    if (n < 0) return 0;
    return n > count ? count : n;
}
inline int32_t streamSeek(HostStream *s, int32_t offset, int32_t origin) {
    return s->seek ? s->seek(s, offset, origin) : 0;
}
inline int32_t streamTell(HostStream *s) { return s->tell ? s->tell(s) : 0; }
inline void streamClose(HostStream *s) {
    if (s->close) s->close(s);
}
inline void streamDestroy(HostStream *s) {
    if (s->destroy) s->destroy(s);
}

}  // namespace fff
