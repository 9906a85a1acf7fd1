// Module start-up: the entry routine keeps the instance handle for the cursor load
// and does nothing else, at load or at unload.
#include <windows.h>

#include "module/instance_win.h"

namespace {

// The module's one piece of global state. Every later call of the entry routine
// (thread attach and detach, process detach) passes the same handle; only the first
// one records it.
HINSTANCE gInstance = nullptr;

}  // namespace

HINSTANCE fff::moduleInstance() { return gInstance; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    if (gInstance == nullptr) gInstance = instance;
    return TRUE;
}
