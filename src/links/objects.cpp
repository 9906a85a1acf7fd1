#include "tags/handlers.h"

namespace fff {

int32_t handleOB(FffContext *, const char *, int32_t) { return 1; }
}  // namespace fff
