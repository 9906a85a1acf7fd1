#include "tags/handlers.h"
#include "links/parts.h"

namespace fff {

int32_t handleHE(FffContext *, const char *, int32_t) { return 1; }
int32_t handleFO(FffContext *, const char *, int32_t) { return 1; }
int32_t handleCM(FffContext *, const char *, int32_t) { return 1; }
int32_t handleNT(FffContext *, const char *, int32_t) { return 1; }
int32_t handleHD(FffContext *, const char *, int32_t) { return 1; }
int32_t handleLT(FffContext *, const char *, int32_t) { return 1; }
int32_t handleGI(FffContext *, const char *, int32_t) { return 1; }
int32_t handleGP(FffContext *, const char *, int32_t) { return 1; }

int32_t openStream(FffContext *, int32_t) { return 0; }
int32_t closeStream(FffContext *) { return 0; }

}  // namespace fff
