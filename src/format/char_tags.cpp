#include "tags/handlers.h"
#include "format/tags.h"

namespace fff {

int32_t handleBD(FffContext *, const char *, int32_t) { return 1; }
int32_t handleIT(FffContext *, const char *, int32_t) { return 1; }
int32_t handleUN(FffContext *, const char *, int32_t) { return 1; }
int32_t handleSO(FffContext *, const char *, int32_t) { return 1; }
int32_t handleSP(FffContext *, const char *, int32_t) { return 1; }
int32_t handleSB(FffContext *, const char *, int32_t) { return 1; }
int32_t handleSS(FffContext *, const char *, int32_t) { return 1; }
int32_t handleFT(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePT(FffContext *, const char *, int32_t) { return 1; }
int32_t handleFC(FffContext *, const char *, int32_t) { return 1; }
int32_t handleBC(FffContext *, const char *, int32_t) { return 1; }

int32_t parseColour(const char *, int32_t) { return 0; }

}  // namespace fff
