// Numbers in tag arguments, read as atof and atoi read them: leading blanks, sign,
// digits (and for parseDecimal a decimal point and exponent); reading stops at the
// first other character or at the end of the text. Independent of the process
// locale, never reads past length bytes, never undefined: integers saturate at the
// i32 range, NaN and infinities never reach an integer conversion.
#pragma once

#include <cstdint>

namespace fff {

double parseDecimal(const char *text, int32_t length);        // as atof
int32_t parseInteger(const char *text, int32_t length);       // as atoi, saturating
// x truncated toward zero and saturated to the i32 range; NaN gives 0.
int32_t truncateToI32(double x);
// Inches as atof reads them, times 1440, truncated toward zero, saturated.
int32_t inchesToTwips(const char *text, int32_t length);

}  // namespace fff
