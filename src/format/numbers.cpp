/*
 * Narrows doubles to int32_t through one saturating truncation, which the inch conversion shares.
 */
#include "format/numbers.h"

namespace fff {

double parseDecimal(const char *, int32_t) { return 0.0; }
int32_t parseInteger(const char *, int32_t) { return 0; }
int32_t truncateToI32(double x) {
    // NaN fails both range tests below, so it would otherwise reach the cast, which is undefined
    // for it.
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(x);
}
int32_t inchesToTwips(const char *text, int32_t length) {
    return truncateToI32(parseDecimal(text, length) * 1440.0);
}

}  // namespace fff
