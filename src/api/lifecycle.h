// The context's creation, initialisation and teardown, behind the exported operations.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

FffContext *createContext(uintptr_t hostUser, FffNotifyFn notify, HostServices *host, uint32_t flags);
int32_t initDocument(FffContext *c, const void *fileRecord, uint32_t size, HostStream *stream);
void destroyContext(FffContext *c);
// Splits a NUL-terminated path (or null) into docDir and docBaseName.
void splitDocumentPath(FffContext *c, const char *path);

}  // namespace fff
