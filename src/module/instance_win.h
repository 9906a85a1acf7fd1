// The module's instance handle (Windows builds only).
#pragma once

#include <windows.h>

namespace fff {

// Recorded by DllMain when the library is loaded; null when the module's objects
// are linked statically into a program, which has no DllMain call of its own.
HINSTANCE moduleInstance();

}  // namespace fff
