/* Widens every 32-bit field of the header. The compile must fail in the header's
 * layout checks: this shows they are compiled in (an always-true check, or checks
 * left out by a preprocessor condition, would let it pass). */
#include <stdint.h>
#define int32_t int64_t
#define uint32_t uint64_t
#include "fffreader/fffreader.h"
