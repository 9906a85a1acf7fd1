#include "module/module.h"

namespace fff {

// No cursor resources outside Windows: a fixed non-zero value stands in, so that
// link records carry the same kind of value in every build.
int32_t loadHotspotCursor() { return 0x00010001; }

}  // namespace fff
