#include "tags/handlers.h"
#include "tags/expand.h"

namespace fff {

int32_t handleCS(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePN(FffContext *, const char *, int32_t) { return 1; }
int32_t handleFD(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePS(FffContext *, const char *, int32_t) { return 1; }
int32_t handleRD(FffContext *, const char *, int32_t) { return 1; }

int32_t expandDefinition(FffContext *, const char *) { return 1; }

}  // namespace fff
