#include "measured.h"

namespace fffbench {

// Not inlined, so callgrind's --toggle-collect finds it by name.
__attribute__((noinline)) void measured(const std::function<void()> &work) { work(); }

}  // namespace fffbench
