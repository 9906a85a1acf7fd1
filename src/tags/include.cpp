#include "tags/handlers.h"

namespace fff {

int32_t handleDI(FffContext *, const char *, int32_t) { return 1; }
}  // namespace fff
