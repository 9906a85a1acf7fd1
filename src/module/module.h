// Module start-up: the instance handle and the hotspot cursor.
#pragma once

#include <cstdint>

namespace fff {

// The hotspot cursor handle as it travels in link records: the module's cursor
// resource 1 on Windows; elsewhere a fixed non-zero stand-in.
int32_t loadHotspotCursor();

}  // namespace fff
