// Numbers in tag arguments, read as atof and atoi read them: leading blanks (space,
// \t \n \v \f \r), sign, digits (and for parseDecimal a decimal point and exponent);
// reading stops at the first other character or at the end of the text.
//
// Choices: docs/choices.md, Formatting.
#pragma once

#include <cstdint>

namespace fff {

// As atof: the correctly rounded double of the longest decimal prefix. Also reads
// "inf", "infinity" and "nan" (any case, after an optional sign), as atof does;
// the integer conversions below take care of them. Hexadecimal floats ("0x1p3",
// which atof reads as 8) are not read: Folio arguments are decimal inches, so
// "0x1p3" reads as the 0 before the x. Text without a number reads 0.
double parseDecimal(const char *text, int32_t length);
// As atoi, but values beyond the i32 range saturate (atoi's overflow is undefined).
int32_t parseLongerInteger(const char *text, int32_t length);
// parseInteger with one or two plain digits (a point size, a count) read in line,
// without the call.
inline int32_t parseInteger(const char *text, int32_t length) {
    if (text && length > 0 && length <= 2) {
        const auto first = static_cast<uint32_t>(static_cast<unsigned char>(text[0])) - '0';
        if (first < 10) {
            if (length == 1) return static_cast<int32_t>(first);
            const auto second = static_cast<uint32_t>(static_cast<unsigned char>(text[1])) - '0';
            return static_cast<int32_t>(second < 10 ? first * 10 + second : first);
        }
    }
    return parseLongerInteger(text, length);
}
// The same readings by the general path alone, which every argument the short
// forms above do not take goes to: what the short forms are held to.
double generalDecimal(const char *text, int32_t length);
int32_t generalInteger(const char *text, int32_t length);
int32_t generalTwips(const char *text, int32_t length);
int32_t generalHalves(const char *text, int32_t length);
// x truncated toward zero and saturated to the i32 range; NaN gives 0.
int32_t truncateToI32(double x);
// inches × 1440 rounded to double exactly as one IEEE multiplication rounds it
// (half to even), then truncated toward zero and saturated. Computed in integers
// so that x87 builds, which would keep the exact product, give the same twips.
int32_t twipsFromInches(double inches);
// Inches as atof reads them, times 1440 in double, truncated toward zero, saturated:
// twipsFromInches(parseDecimal(text, length)), in time linear in length whatever the
// exponent says.
int32_t parseTwips(const char *text, int32_t length);
// parseTwips, and in used the bytes the number is known to have taken (0 where it
// is not known): none of them is a comma, so a search for the field's end can start
// past them.
int32_t parseTwips(const char *text, int32_t length, int32_t &used);
// truncateToI32(2.0 * parseDecimal(text, length)), in time linear in length.
int32_t parseHalves(const char *text, int32_t length);

}  // namespace fff
