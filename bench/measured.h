// The work a profiler counts: `scripts/bench --instructions` runs callgrind with
// collection switched on only inside this function.
#pragma once

#include <functional>

namespace fffbench {

void measured(const std::function<void()> &work);

}  // namespace fffbench
