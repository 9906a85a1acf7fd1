// Locale-independent, bounded, exact number reading for tag arguments.
//
// The decimal conversion keeps the significant digits in a fixed decimal buffer
// and scales it by powers of two (a left shift multiplies the decimal by 2^k, a
// right shift divides it) until the binary exponent and 53 mantissa bits can be
// read off, then rounds half to even. Every step is exact or records that nonzero
// digits were dropped, so the result is the correctly rounded double. A decimal
// that lies exactly halfway between two doubles never needs more than 767
// significant digits; 800 are kept and anything beyond only counts as "more".
#include "args/numbers.h"

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstring>

#include "args/chars.h"

namespace fff {

namespace {

constexpr int32_t kMaxDigits = 800;
// One shift step multiplies or divides by at most 2^60: 9 × 2^60 plus the carry
// still fits 64 bits, and 2^60 has 19 decimal digits.
constexpr uint32_t kMaxShift = 60;
constexpr int32_t kShiftSpare = 20;
// Decimal exponents beyond these bounds give infinity or zero whatever the digits;
// clamping the parsed exponent to them keeps the arithmetic small. The digit count
// of an argument is below 2^31, so an exponent read up to kExponentDigitsCap
// cannot overflow the sum and still overrides any digit count.
constexpr int64_t kExponentClamp = 100000;
constexpr int64_t kExponentDigitsCap = int64_t{1} << 40;

constexpr uint64_t kMantissaBits = 52;
constexpr int32_t kExponentBias = -1023;
constexpr int32_t kExponentMax = 0x7FF;

// Passes the leading blanks and an optional sign, as atof and atoi do; returns the
// index of the first byte after them and whether the sign was "-".
int32_t skipBlanksAndSign(const char *text, int32_t length, bool &negative) {
    int32_t i = 0;
    while (i < length && isBlank(text[i])) ++i;
    negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}
char toLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Case-insensitive match of word at text[pos..length).
bool matchesWord(const char *text, int32_t pos, int32_t length, const char *word) {
    int32_t n = static_cast<int32_t>(std::strlen(word));
    if (length - pos < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (toLower(text[pos + i]) != word[i]) return false;
    }
    return true;
}

// value = 0.d[0] d[1] ... d[nd-1] × 10^dp, plus "a little more" when trunc is set.
struct Decimal {
    uint8_t d[kMaxDigits];  // digit values 0 to 9, most significant first
    int32_t nd;
    int32_t dp;
    bool trunc;
};

void trim(Decimal &a) {
    while (a.nd > 0 && a.d[a.nd - 1] == 0) --a.nd;
    if (a.nd == 0) a.dp = 0;
}

// a = a / 2^k, 1 <= k <= kMaxShift.
void rightShift(Decimal &a, uint32_t k) {
    int32_t r = 0;  // digits consumed, counting the zeros read past the end
    int32_t w = 0;
    uint64_t n = 0;
    for (; (n >> k) == 0; ++r) {
        if (r >= a.nd) {
            if (n == 0) {
                a.nd = 0;
                a.dp = 0;
                return;
            }
            while ((n >> k) == 0) {
                n *= 10;
                ++r;
            }
            break;
        }
        n = n * 10 + a.d[r];
    }
    a.dp -= r - 1;

    const uint64_t mask = (uint64_t{1} << k) - 1;
    for (; r < a.nd; ++r) {
        uint64_t digit = n >> k;
        n &= mask;
        a.d[w++] = static_cast<uint8_t>(digit);
        n = n * 10 + a.d[r];
    }
    while (n > 0) {
        uint64_t digit = n >> k;
        n &= mask;
        if (w < kMaxDigits) {
            a.d[w++] = static_cast<uint8_t>(digit);
        } else if (digit > 0) {
            a.trunc = true;
        }
        n *= 10;
    }
    a.nd = w;
    trim(a);
}

// a = a × 2^k, 1 <= k <= kMaxShift.
void leftShift(Decimal &a, uint32_t k) {
    uint8_t out[kMaxDigits + kShiftSpare];
    int32_t w = kMaxDigits + kShiftSpare;
    uint64_t n = 0;
    for (int32_t r = a.nd - 1; r >= 0; --r) {
        n += uint64_t{a.d[r]} << k;
        uint64_t quotient = n / 10;
        out[--w] = static_cast<uint8_t>(n - 10 * quotient);
        n = quotient;
    }
    while (n > 0) {
        uint64_t quotient = n / 10;
        out[--w] = static_cast<uint8_t>(n - 10 * quotient);
        n = quotient;
    }
    int32_t produced = kMaxDigits + kShiftSpare - w;
    int32_t keep = produced < kMaxDigits ? produced : kMaxDigits;
    std::memcpy(a.d, out + w, static_cast<size_t>(keep));
    for (int32_t i = keep; i < produced; ++i) {
        if (out[w + i] != 0) a.trunc = true;
    }
    a.dp += produced - a.nd;
    a.nd = keep;
    trim(a);
}

void shift(Decimal &a, int32_t k) {
    if (a.nd == 0) return;
    if (k > 0) {
        while (k > static_cast<int32_t>(kMaxShift)) {
            leftShift(a, kMaxShift);
            k -= static_cast<int32_t>(kMaxShift);
        }
        leftShift(a, static_cast<uint32_t>(k));
    } else if (k < 0) {
        while (k < -static_cast<int32_t>(kMaxShift)) {
            rightShift(a, kMaxShift);
            k += static_cast<int32_t>(kMaxShift);
        }
        rightShift(a, static_cast<uint32_t>(-k));
    }
}

// Whether the integer part of a, cut after digit position nd, rounds up (half to
// even; a dropped nonzero tail makes a five more than half).
bool shouldRoundUp(const Decimal &a, int32_t nd) {
    if (nd < 0 || nd >= a.nd) return false;
    if (a.d[nd] == 5 && nd + 1 == a.nd) {
        if (a.trunc) return true;
        return nd > 0 && (a.d[nd - 1] % 2) == 1;
    }
    return a.d[nd] >= 5;
}

uint64_t roundedInteger(const Decimal &a) {
    if (a.dp > 20) return ~uint64_t{0};
    uint64_t n = 0;
    int32_t i = 0;
    for (; i < a.dp && i < a.nd; ++i) n = n * 10 + a.d[i];
    for (; i < a.dp; ++i) n *= 10;
    if (shouldRoundUp(a, a.dp)) ++n;
    return n;
}

// Bits of the double nearest to a (sign not included).
uint64_t toDoubleBits(Decimal &a) {
    // Shift amounts that keep the first digit in range for a decimal point at 0..8.
    static constexpr int32_t kPowers[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};
    constexpr int32_t kPowersCount = static_cast<int32_t>(sizeof kPowers / sizeof kPowers[0]);
    const uint64_t infinity = static_cast<uint64_t>(kExponentMax) << kMantissaBits;

    if (a.nd == 0) return 0;
    if (a.dp > 310) return infinity;
    if (a.dp < -330) return 0;

    // Scale into [0.5, 1).
    int32_t exp = 0;
    while (a.dp > 0) {
        int32_t n = a.dp >= kPowersCount ? 27 : kPowers[a.dp];
        shift(a, -n);
        exp += n;
    }
    while (a.dp < 0 || (a.dp == 0 && a.d[0] < 5)) {
        int32_t n = -a.dp >= kPowersCount ? 27 : kPowers[-a.dp];
        shift(a, n);
        exp -= n;
    }
    --exp;  // [0.5, 1) as [1, 2) × 2^exp

    // Below the smallest normal exponent: denormalise.
    if (exp < kExponentBias + 1) {
        int32_t n = kExponentBias + 1 - exp;
        shift(a, -n);
        exp += n;
    }
    if (exp - kExponentBias >= kExponentMax) return infinity;

    shift(a, static_cast<int32_t>(1 + kMantissaBits));
    uint64_t mantissa = roundedInteger(a);
    if (mantissa == (uint64_t{2} << kMantissaBits)) {
        mantissa >>= 1;
        ++exp;
        if (exp - kExponentBias >= kExponentMax) return infinity;
    }
    if ((mantissa & (uint64_t{1} << kMantissaBits)) == 0) exp = kExponentBias;  // subnormal

    uint64_t bits = mantissa & ((uint64_t{1} << kMantissaBits) - 1);
    bits |= static_cast<uint64_t>(exp - kExponentBias) << kMantissaBits;
    return bits;
}

int32_t saturated(bool negative) { return negative ? INT32_MIN : INT32_MAX; }

// What a decimal argument reads as before it becomes a double: a word (an infinity
// or a NaN, in special) or digits in a.
enum class Reading { kDigits, kSpecial };

Reading readDecimal(const char *text, int32_t length, Decimal &a, bool &negative, double &special) {
    a.nd = 0;
    a.dp = 0;
    a.trunc = false;
    negative = false;
    if (!text || length <= 0) return Reading::kDigits;
    int32_t i = skipBlanksAndSign(text, length, negative);
    const uint64_t signBit = negative ? uint64_t{1} << 63 : 0;

    // The words atof knows. A NaN's "(chars)" tail would not change the value.
    if (matchesWord(text, i, length, "inf")) {
        special = std::bit_cast<double>(signBit | static_cast<uint64_t>(kExponentMax) << kMantissaBits);
        return Reading::kSpecial;
    }
    if (matchesWord(text, i, length, "nan")) {
        special = std::bit_cast<double>(static_cast<uint64_t>(kExponentMax) << kMantissaBits |
                                        uint64_t{1} << (kMantissaBits - 1));
        return Reading::kSpecial;
    }

    int64_t dp = 0;
    bool sawDigits = false;
    bool sawPoint = false;
    for (; i < length; ++i) {
        char ch = text[i];
        if (ch == '.') {
            if (sawPoint) break;
            sawPoint = true;
            continue;
        }
        if (!isDigit(ch)) break;
        sawDigits = true;
        uint8_t digit = static_cast<uint8_t>(ch - '0');
        if (a.nd == 0 && digit == 0) {
            // Leading zeros carry no digit; after the point they move it.
            if (sawPoint) --dp;
            continue;
        }
        if (a.nd < kMaxDigits) {
            a.d[a.nd++] = digit;
        } else if (digit != 0) {
            a.trunc = true;
        }
        if (!sawPoint) ++dp;
    }
    if (!sawDigits) return Reading::kDigits;  // nd 0: zero

    // An exponent needs at least one digit; "1e" and "1e+" read as 1.
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        bool expNegative = false;
        if (j < length && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < length && isDigit(text[j])) {
            int64_t e = 0;
            for (; j < length && isDigit(text[j]); ++j) {
                if (e < kExponentDigitsCap) e = e * 10 + (text[j] - '0');
            }
            dp += expNegative ? -e : e;
        }
    }
    if (dp > kExponentClamp) dp = kExponentClamp;
    if (dp < -kExponentClamp) dp = -kExponentClamp;
    a.dp = static_cast<int32_t>(dp);
    trim(a);
    return Reading::kDigits;
}

// The powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most arguments are a few digits: their double comes from one exact integer
// conversion, or, where double arithmetic is plain IEEE double (FLT_EVAL_METHOD 0:
// x86_64, not x87), from one multiplication or division of two exact doubles, which
// IEEE rounds correctly. Either way it is the double the scaling below would give;
// false sends the decimal there.
bool fastDouble(const Decimal &a, double &out) {
    constexpr uint64_t kExact = uint64_t{1} << 53;  // integers below are exact doubles
    if (a.trunc || a.nd > 19) return false;
    uint64_t m = 0;
    for (int32_t i = 0; i < a.nd; ++i) m = m * 10 + a.d[i];  // below 10^19 < 2^64
    if (m >= kExact) return false;
    int32_t e = a.dp - a.nd;
    while (e > 0 && m < kExact / 10) {
        m *= 10;
        --e;
    }
    if (e == 0) {
        out = static_cast<double>(m);
        return true;
    }
#if FLT_EVAL_METHOD == 0
    if (e > 0 && e <= 22) {
        out = static_cast<double>(m) * kPow10[e];
        return true;
    }
    if (e < 0 && e >= -22) {
        out = static_cast<double>(m) / kPow10[-e];
        return true;
    }
#endif
    return false;
}

#if FLT_EVAL_METHOD != 0
// m / 10^k rounded to the nearest double, half to even, in integers: x87 arithmetic
// would round the quotient twice (to its own precision, then to double). k is 1 to 3,
// 0 < m < 2^53. m is shifted up to bit 63; divided by at most 1000 that leaves a
// quotient of 54 bits or more, whose bits past the 53rd and the remainder decide the
// rounding. The result lies between 2^-10 and 2^53: always a normal double.
bool dividedByPowerOfTen(uint64_t m, int32_t k, double &out) {
    static constexpr uint32_t kDivisors[] = {1, 10, 100, 1000};
    if (k > 3) return false;
    const int32_t shift = std::countl_zero(m);
    const uint64_t n = m << shift;
    // A 64-bit division is a call into the compiler's runtime library on 32-bit x86;
    // the divisor is below 2^16, so the quotient comes in 16-bit steps instead, each
    // dividend below 2^32.
    uint64_t q = 0;
    uint32_t r = 0;
    for (int32_t at = 48; at >= 0; at -= 16) {
        const uint32_t part = r << 16 | static_cast<uint32_t>((n >> at) & 0xFFFF);
        q = q << 16 | part / kDivisors[k];
        r = part % kDivisors[k];
    }
    const bool inexact = r != 0;
    const int32_t drop = (64 - std::countl_zero(q)) - 53;  // 1 to 11
    uint64_t kept = q >> drop;
    const uint64_t rest = q & ((uint64_t{1} << drop) - 1);
    const uint64_t half = uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (inexact || (kept & 1) != 0))) ++kept;
    int32_t scale = drop - shift;  // the value is kept × 2^scale
    if (kept == (uint64_t{1} << 53)) {
        kept >>= 1;
        ++scale;
    }
    const auto biased = static_cast<uint64_t>(scale + 52 - kExponentBias);
    out = std::bit_cast<double>(biased << kMantissaBits | (kept & ((uint64_t{1} << kMantissaBits) - 1)));
    return true;
}
#endif

// An argument of a few digits, with or without a decimal point and without an
// exponent ("12", "0.1", "-1.25"), read straight into an integer: its double is that
// integer, or the integer divided by a power of ten, both exact doubles, which one
// IEEE division rounds correctly (FLT_EVAL_METHOD 0; x87 builds form the quotient in
// integers, for up to three decimals). That is the double readDecimal and toDouble
// give, so every reading built on it is the same. False leaves the argument to
// readDecimal: a word ("inf", "nan"), no digits at all, an exponent, more than 19
// digits or a value of 2^53 or more. length is above 0. In line in each reading: most
// arguments end here, and the calls around it cost as much as reading the digits.
// used is set to the bytes the number took, which hold no comma.
[[gnu::always_inline]] inline bool shortDecimal(const char *text, int32_t length, double &out,
                                                int32_t &used) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // One digit, the point and one decimal ("0.5", "1.3,..."), the commonest width
    // or indent, in one test of its four bytes rather than through the loops below.
    if (length >= 3 && p[1] == '.') {
        const uint32_t whole = static_cast<uint32_t>(p[0]) - '0';
        const uint32_t tenths = static_cast<uint32_t>(p[2]) - '0';
        const uint32_t next = length > 3 ? p[3] : 0u;
        if (whole < 10 && tenths < 10 && next - '0' >= 10 && (next | 0x20) != 'e') {
            const uint32_t m = whole * 10 + tenths;
            double x = static_cast<double>(m);
#if FLT_EVAL_METHOD == 0
            x /= 10.0;
#else
            if (m == 0 || !dividedByPowerOfTen(m, 1, x)) return false;
#endif
            out = x;
            used = 3;
            return true;
        }
    }
    const auto *const end = p + length;
    bool negative = false;
    if (static_cast<uint32_t>(*p) - '0' >= 10) p += skipBlanksAndSign(text, length, negative);
    // Past 19 digits m wraps (unsigned) and the count sends the argument on.
    uint64_t m = 0;
    const auto *const start = p;
    for (; p < end; ++p) {
        const uint32_t digit = static_cast<uint32_t>(*p) - '0';
        if (digit >= 10) break;
        m = m * 10 + digit;
    }
    std::ptrdiff_t digits = p - start;
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const auto *const point = ++p;
        for (; p < end; ++p) {
            const uint32_t digit = static_cast<uint32_t>(*p) - '0';
            if (digit >= 10) break;
            m = m * 10 + digit;
        }
        fraction = p - point;
        digits += fraction;
    }
    // 1 to 19 digits in one unsigned test; below 2^53 every m is an exact double.
    if (static_cast<uint64_t>(digits - 1) >= 19 || (m >> 53) != 0) return false;
    if (p < end && (*p | 0x20) == 'e') return false;
    double x = static_cast<double>(m);
    if (fraction > 0) {
#if FLT_EVAL_METHOD == 0
        x /= kPow10[fraction];
#else
        if (m == 0 || !dividedByPowerOfTen(m, static_cast<int32_t>(fraction), x)) return false;
#endif
    }
    out = negative ? -x : x;
    used = static_cast<int32_t>(p - reinterpret_cast<const unsigned char *>(text));
    return true;
}

double toDouble(Decimal &a, bool negative) {
    const uint64_t signBit = negative ? uint64_t{1} << 63 : 0;
    double fast = 0.0;
    if (a.nd > 0 && fastDouble(a, fast))
        return std::bit_cast<double>(signBit | std::bit_cast<uint64_t>(fast));
    return std::bit_cast<double>(signBit | toDoubleBits(a));
}

// The exact conversion of a short argument with a large decimal exponent ("1e-300",
// "1e300") scales a decimal of hundreds of digits by 2^27 dozens of times: some 15
// microseconds for six bytes, enough for a style repeating it to spend seconds within
// its work budget. The integer readings below need the double only where it can land
// in the i32 range; a decimal point further out decides the result without it:
// 0.d1d2... × 10^dp lies in [10^(dp-1), 10^dp).
constexpr int32_t kTwipsZeroDp = -9;        // below 1e-9 inches: × 1440 is far below one twip
constexpr int32_t kTwipsSaturatedDp = 12;   // from 1e11 inches: × 1440 is past 2^31
constexpr int32_t kHalvesZeroDp = -2;       // below 0.01: × 2 truncates to 0
constexpr int32_t kHalvesSaturatedDp = 11;  // from 1e10: × 2 is past 2^31

// convert(the decimal's double) for a reading that lands in the i32 range between
// the two decimal points; a point at or below zeroDp gives 0, one at or above
// saturatedDp the saturated value, without the conversion.
template <class Convert>
[[gnu::noinline]] int32_t readInteger(const char *text, int32_t length, int32_t zeroDp, int32_t saturatedDp,
                                      Convert convert) {
    Decimal a;
    bool negative = false;
    double special = 0.0;
    if (readDecimal(text, length, a, negative, special) == Reading::kSpecial) return convert(special);
    if (a.nd == 0 || a.dp <= zeroDp) return 0;
    if (a.dp >= saturatedDp) return saturated(negative);
    return convert(toDouble(a, negative));
}

#if FLT_EVAL_METHOD == 0
// Where double arithmetic is plain IEEE double the multiplication itself gives
// the product twipsFromInches forms in integers, and truncateToI32 saturates it
// the same way (NaN 0, infinities and the far ends to the range's ends).
int32_t twipsOf(double inches) { return truncateToI32(inches * 1440.0); }
#else
int32_t twipsOf(double inches) { return twipsFromInches(inches); }
#endif
int32_t halvesOf(double x) { return truncateToI32(2.0 * x); }

}  // namespace

// The short forms give what the general readings give (the double of a short
// argument is the one the decimal buffer would give), so a short argument's double
// goes straight to the conversion.
double parseDecimal(const char *text, int32_t length) {
    double x = 0.0;
    int32_t used = 0;
    if (text && length > 0 && shortDecimal(text, length, x, used)) return x;
    return generalDecimal(text, length);
}

int32_t parseTwips(const char *text, int32_t length, int32_t &used) {
    double x = 0.0;
    used = 0;
    if (text && length > 0 && shortDecimal(text, length, x, used)) return twipsOf(x);
    return generalTwips(text, length);
}

int32_t parseTwips(const char *text, int32_t length) {
    double x = 0.0;
    int32_t used = 0;
    if (text && length > 0 && shortDecimal(text, length, x, used)) return twipsOf(x);
    return generalTwips(text, length);
}

int32_t parseHalves(const char *text, int32_t length) {
    double x = 0.0;
    int32_t used = 0;
    if (text && length > 0 && shortDecimal(text, length, x, used)) return halvesOf(x);
    return generalHalves(text, length);
}

double generalDecimal(const char *text, int32_t length) {
    Decimal a;
    bool negative = false;
    double special = 0.0;
    if (readDecimal(text, length, a, negative, special) == Reading::kSpecial) return special;
    return toDouble(a, negative);
}

int32_t generalTwips(const char *text, int32_t length) {
    return readInteger(text, length, kTwipsZeroDp, kTwipsSaturatedDp, twipsOf);
}

int32_t generalHalves(const char *text, int32_t length) {
    return readInteger(text, length, kHalvesZeroDp, kHalvesSaturatedDp, halvesOf);
}

int32_t parseLongerInteger(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
    // Up to nine plain digits cannot leave the range; most arguments are that.
    auto value = static_cast<uint32_t>(static_cast<unsigned char>(text[0])) - '0';
    if (value < 10) {
        const int32_t n = length < 9 ? length : 9;
        int32_t k = 1;
        for (; k < n; ++k) {
            const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[k])) - '0';
            if (digit >= 10) return static_cast<int32_t>(value);
            value = value * 10 + digit;
        }
        if (k == length || !isDigit(text[k])) return static_cast<int32_t>(value);
    }
    return generalInteger(text, length);
}

int32_t generalInteger(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
    bool negative = false;
    int32_t i = skipBlanksAndSign(text, length, negative);
    // Magnitude capped just past what either end of the range needs.
    constexpr int64_t kCap = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; i < length && isDigit(text[i]); ++i) {
        if (magnitude < kCap) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (negative) return magnitude >= kCap ? INT32_MIN : static_cast<int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

int32_t truncateToI32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int32_t twipsFromInches(double inches) {
    const uint64_t bits = std::bit_cast<uint64_t>(inches);
    const bool negative = (bits >> 63) != 0;
    const int32_t biased = static_cast<int32_t>((bits >> kMantissaBits) & kExponentMax);
    const uint64_t fraction = bits & ((uint64_t{1} << kMantissaBits) - 1);
    if (biased == kExponentMax) return fraction ? 0 : saturated(negative);
    if (biased == 0) return 0;  // zero or subnormal: far below one twip

    // The exact product fits 64 bits (2^53 × 1440 < 2^64); round it to 53
    // significant bits, half to even, which is what the double multiply does.
    const uint64_t product = (fraction | uint64_t{1} << kMantissaBits) * 1440u;
    const int32_t width = 64 - std::countl_zero(product);
    const int32_t drop = width - 53;  // 10 or 11
    uint64_t kept = product >> drop;
    const uint64_t rest = product & ((uint64_t{1} << drop) - 1);
    const uint64_t half = uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;

    // The rounded product is kept × 2^scale; kept is at least 2^52.
    const int32_t scale = biased - 1075 + drop;
    uint64_t magnitude = 0;
    if (scale > 10) return saturated(negative);
    if (scale >= 0) {
        magnitude = kept << scale;
    } else if (scale > -64) {
        magnitude = kept >> -scale;
    } else {
        magnitude = 0;
    }
    constexpr uint64_t kLimit = uint64_t{1} << 31;
    if (magnitude >= kLimit) return saturated(negative);
    const int32_t value = static_cast<int32_t>(magnitude);
    return negative ? -value : value;
}

}  // namespace fff
