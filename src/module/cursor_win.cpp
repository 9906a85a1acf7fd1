#include <cstdint>

#include <windows.h>

#include "module/instance_win.h"
#include "module/module.h"

namespace fff {

// Cursor resource 1 of this module (fffreader.rc). Linked statically into a program,
// the module has no entry routine call and the program itself is the instance that
// carries the resource. Handles are 32-bit on i686 and travel in link records as i32.
int32_t loadHotspotCursor() {
    HINSTANCE instance = moduleInstance();
    if (instance == nullptr) instance = GetModuleHandleA(nullptr);
    HCURSOR cursor = LoadCursorA(instance, MAKEINTRESOURCEA(1));
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(cursor));
}

}  // namespace fff
