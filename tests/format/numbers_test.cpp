// Number reading of tag arguments: atof and atoi semantics without their faults
// (locale, overflow, NaN to int, reading past the argument), and exact rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decimal_comma_locale.h"
#include "args/numbers.h"

namespace fff {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// Every argument lives in a heap block of exactly its length, so a read past it
// is a read past the block (ASan reports it).
struct Exact {
    explicit Exact(const std::string &s) : bytes(s.begin(), s.end()) {}
    const char *data() const { return bytes.empty() ? nullptr : bytes.data(); }
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }
    std::vector<char> bytes;
};

double decimal(const std::string &s) {
    Exact e(s);
    return parseDecimal(e.data(), e.size());
}
int32_t integer(const std::string &s) {
    Exact e(s);
    return parseInteger(e.data(), e.size());
}
int32_t twips(const std::string &s) {
    Exact e(s);
    return parseTwips(e.data(), e.size());
}
int32_t halves(const std::string &s) {
    Exact e(s);
    return parseHalves(e.data(), e.size());
}

struct DecimalCase {
    const char *text;
    double value;
};

TEST(ParseDecimal, ReadsWhatAtofReads) {
    const DecimalCase cases[] = {
        {"0.5", 0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-0.25", -0.25},
        {"+2", 2.0},
        {"1.5,2", 1.5},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"2.5e+1", 25.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1e-x", 1.0},
        {"1.2.3", 1.2},
        {"00012.50000", 12.5},
        {" \t\n\v\f\r1.5", 1.5},
        {"12abc", 12.0},
        {"3.14159265358979323846264338327950288", 3.141592653589793},
        {"123456789012345678901234567890", 1.2345678901234568e+29},
        {"0.000000000000000000000000000000000001234567890123456789", 1.2345678901234568e-36},
        {"9007199254740993", 9007199254740992.0},  // tie, to even
        {"9007199254740995", 9007199254740996.0},  // tie, to even
        {"2.2250738585072011e-308", 2.225073858507201e-308},
        {"2.2250738585072012e-308", 2.2250738585072014e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1.7976931348623158e308", 1.7976931348623157e308},
        {"1e-400", 0.0},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1.7976931348623159e308", kInf},
        {"1e99999999999999999999", kInf},
        {"1e-99999999999999999999", 0.0},
    };
    for (const DecimalCase &c : cases) {
        EXPECT_EQ(bitsOf(decimal(c.text)), bitsOf(c.value)) << '"' << c.text << '"';
    }
}

TEST(ParseDecimal, TextWithoutANumberIsZero) {
    for (const char *text : {"", "+", "-", ".", "+.", "-.e5", "e5", "abc", " ", "- 1", ",5",
                             "\x80"
                             "1"}) {
        EXPECT_EQ(decimal(text), 0.0) << '"' << text << '"';
    }
    EXPECT_EQ(parseDecimal(nullptr, 0), 0.0);
    EXPECT_EQ(parseDecimal(nullptr, 5), 0.0);
    EXPECT_EQ(parseDecimal("12", -3), 0.0);
}

TEST(ParseDecimal, InfinityAndNanWordsAsAtofReadsThem) {
    EXPECT_EQ(decimal("inf"), kInf);
    EXPECT_EQ(decimal("INF"), kInf);
    EXPECT_EQ(decimal("-Infinity"), -kInf);
    EXPECT_EQ(decimal("  +inFINity and more"), kInf);
    EXPECT_TRUE(std::isnan(decimal("nan")));
    EXPECT_TRUE(std::isnan(decimal("-NaN(123)")));
    EXPECT_EQ(decimal("in"), 0.0);  // cut short: no word, no number
    EXPECT_EQ(decimal("na"), 0.0);
}

// atof reads "0x1p3" as 8; arguments are decimal inches, so only the 0 counts.
TEST(ParseDecimal, HexadecimalIsNotRead) {
    EXPECT_EQ(decimal("0x1p3"), 0.0);
    EXPECT_EQ(decimal("-0X10"), 0.0);
    EXPECT_EQ(twips("0x1p3"), 0);
}

TEST(ParseDecimal, ReadingStopsAtTheGivenLength) {
    const std::string text = "1.25e2";
    const double expected[] = {0.0, 1.0, 1.0, 1.2, 1.25, 1.25, 125.0};
    for (size_t n = 0; n <= text.size(); ++n) {
        EXPECT_EQ(decimal(text.substr(0, n)), expected[n]) << n << " bytes";
    }
}

// The decimal 5^1075 × 10^-1075 is 2^-1075, exactly halfway between 0 and the
// smallest subnormal; 1 + 2^-53 is halfway between 1 and the next double. Ties go
// to the even neighbour; any nonzero digit after the tie, however far out, and the
// value rounds up. These need every one of several hundred digits.
std::string powerOfFive(int n) {
    std::vector<int> digits{1};  // least significant first
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (int &d : digits) {
            int v = d * 5 + carry;
            d = v % 10;
            carry = v / 10;
        }
        while (carry) {
            digits.push_back(carry % 10);
            carry /= 10;
        }
    }
    std::string s;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) s += static_cast<char>('0' + *it);
    return s;
}

TEST(ParseDecimal, HalfwayCasesRoundToEvenAndFarDigitsBreakTies) {
    const std::string five = powerOfFive(1075);  // 752 digits
    const double smallest = std::bit_cast<double>(uint64_t{1});
    EXPECT_EQ(decimal(five + "e-1075"), 0.0);
    EXPECT_EQ(decimal(five + "0000000001e-1085"), smallest);
    std::string below = five;
    below.back() = static_cast<char>(below.back() - 1);
    EXPECT_EQ(decimal(below + "e-1075"), 0.0);
    EXPECT_EQ(decimal("0." + std::string(1075 - five.size(), '0') + five), 0.0);
    EXPECT_EQ(decimal("0." + std::string(1075 - five.size(), '0') + five + "1"), smallest);

    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    const double next = std::nextafter(1.0, 2.0);
    EXPECT_EQ(decimal(tie), 1.0);
    EXPECT_EQ(decimal(tie + "1"), next);
    EXPECT_EQ(decimal(tie + std::string(900, '0')), 1.0);
    EXPECT_EQ(decimal(tie + std::string(900, '0') + "1"), next);
    EXPECT_EQ(decimal("1.0000000000000001110223024625156540423631668090820312"), 1.0);
}

TEST(ParseDecimal, DigitsBeyondTheKeptOnesStillCountTowardTheExponent) {
    EXPECT_EQ(decimal("1" + std::string(300, '0')), 1e300);
    EXPECT_EQ(decimal("1" + std::string(900, '0')), kInf);
    EXPECT_EQ(decimal(std::string(900, '1') + "e-850"), 1.1111111111111111e+49);
    EXPECT_EQ(decimal(std::string(100000, '0') + "2.5"), 2.5);
    EXPECT_EQ(decimal("0." + std::string(100000, '0') + "1e100005"), 10000.0);
    EXPECT_EQ(decimal("0." + std::string(300000, '0') + "1e300005"), 10000.0);
    EXPECT_EQ(decimal("1" + std::string(300000, '0') + "e-299996"), 10000.0);
}

#if !defined(_WIN32)
// glibc's strtod is correctly rounded; in the C locale it is the reference.
TEST(ParseDecimal, AgreesWithTheCLibraryOnRandomDecimals) {
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        if (rng() % 2) s += '-';
        int digits = 1 + static_cast<int>(rng() % 30);
        int point = static_cast<int>(rng() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) s += "e" + std::to_string(static_cast<int>(rng() % 660) - 340);
        double reference = std::strtod(s.c_str(), nullptr);
        ASSERT_EQ(bitsOf(decimal(s)), bitsOf(reference)) << s;
    }
}

// Up to 19 digits with a few of them after the point and no exponent are read
// without the decimal buffer (x87 builds divide in integers, for up to three
// decimals); the double, and the twips and halves made from it, stay the C library's.
TEST(ParseDecimal, ShortDecimalsAgreeWithTheCLibrary) {
    std::mt19937_64 rng(1226);
    for (int i = 0; i < 60000; ++i) {
        const uint64_t m = rng() >> (11 + rng() % 53);  // below 2^53, of every length
        const size_t decimals = i % 2 ? 1 + rng() % 3 : rng() % 20;
        std::string s = std::to_string(m);
        if (decimals > 0) {
            if (s.size() <= decimals) s.insert(0, decimals + 1 - s.size(), '0');
            s.insert(s.size() - decimals, ".");
        }
        if (rng() % 4 == 0) s.insert(0, "-");
        const double reference = std::strtod(s.c_str(), nullptr);
        ASSERT_EQ(bitsOf(decimal(s)), bitsOf(reference)) << s;
        ASSERT_EQ(twips(s), twipsFromInches(reference)) << s;
        ASSERT_EQ(halves(s), truncateToI32(2.0 * reference)) << s;
    }
}

// Where a few digits take the short way (one exact conversion or one operation) and
// where they must not: past 2^53, past 10^22, past 19 digits.
TEST(ParseDecimal, AgreesWithTheCLibraryWhereTheShortWayEnds) {
    const char *cases[] = {"9007199254740991",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740995",
                           "900719925474099.3",
                           "18014398509481985",
                           "1e22",
                           "1e23",
                           "9007199254740991e22",
                           "9007199254740993e22",
                           "12345e-22",
                           "12345e-23",
                           "0.1",
                           "0.3",
                           "0.0",
                           "9.9",
                           "0.5,0.5,0",
                           "1.3e",
                           "2.5E1",
                           "7.5 ",
                           "4.05",
                           "0.-5",
                           "x.5",
                           "1234567890123456789",
                           "12345678901234567891",
                           "4.35e-7",
                           "-0.00000000000000000000001",
                           "1.7976931348623157e308",
                           "5e-324",
                           "2.2250738585072011e-308",
                           "1000000000000000000000000e-3"};
    for (const char *c : cases) EXPECT_EQ(bitsOf(decimal(c)), bitsOf(std::strtod(c, nullptr))) << c;
}
#endif

#if FLT_EVAL_METHOD == 0
// Where double arithmetic is plain double (no x87 excess precision), the twips
// equal what atof and a double multiply give.
TEST(InchesToTwips, AgreesWithADoubleMultiply) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string s =
            std::to_string(static_cast<int>(rng() % 3000) - 1500) + "." + std::to_string(rng() % 100000000);
        double product = std::strtod(s.c_str(), nullptr) * 1440.0;
        int32_t reference = product >= 2147483647.0    ? INT32_MAX
                            : product <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<int32_t>(product);
        ASSERT_EQ(twips(s), reference) << s;
    }
}
#endif

struct TwipsCase {
    const char *text;
    int32_t twips;
};

TEST(InchesToTwips, TruncatesTheRoundedProduct) {
    const TwipsCase cases[] = {
        {"1", 1440},
        {"0.5", 720},
        {"-0.25", -360},
        {"0.1", 144},
        {"0.05", 72},
        {"0.02", 28},  // 28.8
        {"6.5", 9360},
        {"1.15", 1655},  // 1655.9999999999998
        {"0.7", 1007},   // 1007.9999999999999
        {"2.55", 3671},
        // The exact products lie just below an integer; the double product rounds
        // up to it. A multiply kept in extended precision would give one less.
        {"0.075", 108},
        {"0.3", 432},
        {"0.15", 216},
        {"0.425", 612},
        // Exactly halfway between two doubles, the product goes to the even one.
        {"0.01597222222222222", 23},
        {"0.09652777777777777", 139},
        {"-0.075", -108},
        {"", 0},
        {"x", 0},
        {"-0", 0},
        {"1e-300", 0},
        {"-0.0006", 0},
        {"0.00069444444444444", 0},
        {"0.0006944444444444445", 1},
        {"1491308", 2147483520},
        {"1491308.0888", 2147483647},
        {"1491308.08888889", INT32_MAX},
        {"-1491308.0888888889", INT32_MIN},
        {"-1491308.0888", -2147483647},
        {"1e10", INT32_MAX},
        {"-1e10", INT32_MIN},
        {"1e400", INT32_MAX},
        {"-1e400", INT32_MIN},
        {"1.7976931348623157e308", INT32_MAX},
        {"inf", INT32_MAX},
        {"-inf", INT32_MIN},
        {"nan", 0},
        {"-nan", 0},
    };
    for (const TwipsCase &c : cases) EXPECT_EQ(twips(c.text), c.twips) << '"' << c.text << '"';
}

TEST(TwipsFromInches, SubnormalsZeroAndSignedZero) {
    EXPECT_EQ(twipsFromInches(0.0), 0);
    EXPECT_EQ(twipsFromInches(-0.0), 0);
    EXPECT_EQ(twipsFromInches(std::bit_cast<double>(uint64_t{1})), 0);
    EXPECT_EQ(twipsFromInches(DBL_MIN), 0);
    EXPECT_EQ(twipsFromInches(DBL_MAX), INT32_MAX);
    EXPECT_EQ(twipsFromInches(-DBL_MAX), INT32_MIN);
    EXPECT_EQ(twipsFromInches(std::numeric_limits<double>::quiet_NaN()), 0);
}

// The integer readings decide far exponents without converting them; whatever the
// exponent, they must give what converting first gives, on both sides of every
// decimal exponent where the shortcut starts.
TEST(ParseTwipsAndHalves, EqualTheConversionOfTheDecimalAtEveryExponent) {
    const char *mantissas[] = {"1",     "-1",   "9.99999999999999999999", "-9.9999999999999999999999",
                               "0.5",   "1.5",  "0.0000012345",           "123456789012345678901234567890",
                               ".0001", "4.94", "2.2250738585072014"};
    for (const char *m : mantissas) {
        for (int e = -345; e <= 345; ++e) {
            const std::string s = std::string(m) + "e" + std::to_string(e);
            const double x = decimal(s);
            ASSERT_EQ(twips(s), twipsFromInches(x)) << s;
            ASSERT_EQ(halves(s), truncateToI32(2.0 * x)) << s;
        }
    }
    const char *plain[] = {"0.000000001",
                           "0.00000000099999999999",
                           "0.0000000010000000001",
                           "99999999999.9",
                           "100000000000",
                           "-100000000000.5",
                           "0.00999999",
                           "0.01",
                           "9999999999.99",
                           "10000000000",
                           "-10000000000",
                           "1073741823.5",
                           "  +0.75",
                           "",
                           "-",
                           "inf",
                           "-infinity",
                           "nan",
                           "1e",
                           "0e99999999999999999999"};
    for (const char *p : plain) {
        const double x = decimal(p);
        EXPECT_EQ(twips(p), twipsFromInches(x)) << '"' << p << '"';
        EXPECT_EQ(halves(p), truncateToI32(2.0 * x)) << '"' << p << '"';
    }
}

struct IntegerCase {
    const char *text;
    int32_t value;
};

TEST(ParseInteger, ReadsWhatAtoiReadsAndSaturates) {
    const IntegerCase cases[] = {
        {"12", 12},
        {"7", 7},
        {"0", 0},
        {"1x", 1},
        {"-4", -4},
        {" 9", 9},
        {"x", 0},
        {"  -7x", -7},
        {"+5", 5},
        {"12.5", 12},
        {" \t\n\v\f\r3", 3},
        {"007", 7},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"- 3", 0},
        {"x3", 0},
        {"0x10", 0},
        {"1e3", 1},
        {"123456789", 123456789},
        {"999999999,5", 999999999},
        {"1234567890", 1234567890},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483647", -2147483647},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999999999", INT32_MIN},
        {"inf", 0},
        {"nan", 0},
    };
    for (const IntegerCase &c : cases) EXPECT_EQ(integer(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(integer(std::string(100000, '9')), INT32_MAX);
    EXPECT_EQ(integer("-" + std::string(100000, '0') + "42"), -42);
    EXPECT_EQ(parseInteger(nullptr, 4), 0);
    EXPECT_EQ(parseInteger("12", 1), 1);
    EXPECT_EQ(parseInteger("12", 0), 0);
}

TEST(TruncateToI32, TowardZeroSaturatedNanIsZero) {
    const struct {
        double x;
        int32_t value;
    } cases[] = {
        {1.99, 1},
        {-1.99, -1},
        {-0.9, 0},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {-2147483647.5, -2147483647},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(truncateToI32(c.x), c.value) << c.x;
}

// The short forms (a few digits, a point, a sign) are read without the decimal
// buffer; each reading must give exactly what the general path gives, on edge forms
// and on every prefix of them (a reading stops at the length). The bytes a twips
// reading reports as taken are those atof reads, never a comma.
void expectShortFormsAgree(const std::string &s) {
    Exact e(s);
    const char *text = e.data();
    const int32_t n = e.size();
    ASSERT_EQ(bitsOf(parseDecimal(text, n)), bitsOf(generalDecimal(text, n))) << '"' << s << '"';
    ASSERT_EQ(parseTwips(text, n), generalTwips(text, n)) << '"' << s << '"';
    ASSERT_EQ(parseHalves(text, n), generalHalves(text, n)) << '"' << s << '"';
    ASSERT_EQ(parseInteger(text, n), generalInteger(text, n)) << '"' << s << '"';
    int32_t used = -1;
    ASSERT_EQ(parseTwips(text, n, used), generalTwips(text, n)) << '"' << s << '"';
    ASSERT_GE(used, 0) << '"' << s << '"';
    ASSERT_LE(used, n) << '"' << s << '"';
    if (used > 0) {
        ASSERT_EQ(s.find(','), s.find(',', static_cast<size_t>(used))) << '"' << s << '"';
        char *stop = nullptr;
        std::strtod(s.c_str(), &stop);
        ASSERT_EQ(stop - s.c_str(), used) << '"' << s << '"';
    }
}

TEST(ShortForms, ReadAsTheGeneralPathReads) {
    const char *cases[] = {"0",
                           "00",
                           "007",
                           "-0",
                           "+0",
                           "-0.0",
                           "0.5",
                           ".5",
                           "5.",
                           ".",
                           "-.",
                           "+.5",
                           "-.25",
                           "1.2.3",
                           "1..2",
                           " 1.5",
                           "\t-2.25",
                           "  +0.75",
                           "- 1",
                           "--1",
                           "+-1",
                           "1e3",
                           "1E3",
                           "1e",
                           "1.5e-2",
                           "0.5E+1",
                           "2.5in",
                           "3pt",
                           "0.3\"",
                           "1.5,2",
                           "12,5",
                           "0.02,0.02,0.02",
                           "4.35x",
                           "0001.2500",
                           "000000000000000000000000001.5",
                           "0.1",
                           "0.3",
                           "1.0000000000000002",
                           "9007199254740991",
                           "9007199254740992",
                           "9007199254740993",
                           "900719925474099.3",
                           "90071992547409.93",
                           "1234567890123456789",
                           "12345678901234567890",
                           "0.000000000000000001",
                           "0.0000000000000000001",
                           "99999999999.9",
                           "1491308.0889",
                           "1491308.08888888",
                           "-1491308.0889",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "999999999",
                           "1000000000",
                           "inf",
                           "-nan",
                           "x",
                           "x1",
                           ""};
    for (const char *k : cases) {
        const std::string s = k;
        for (size_t n = 0; n <= s.size(); ++n) expectShortFormsAgree(s.substr(0, n));
    }
    // Random short texts over the bytes the forms are made of (no "x": the C library,
    // the reference for the bytes taken, reads "0x" as hexadecimal).
    std::mt19937_64 rng(1226);
    const char alphabet[] = "0123456789000111..-+ e,q";
    for (int i = 0; i < 40000; ++i) {
        std::string s(static_cast<size_t>(rng() % 24), ' ');
        for (char &ch : s) ch = alphabet[rng() % (sizeof alphabet - 1)];
        expectShortFormsAgree(s);
    }
}

// A host may run with a locale whose decimal point is a comma; that must not
// change what an argument means.
TEST(ParseDecimal, IgnoresTheProcessLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    // The locale really is in force: the C library now reads the comma.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);

    EXPECT_EQ(decimal("1.5"), 1.5);
    EXPECT_EQ(decimal("1,5"), 1.0);
    EXPECT_EQ(twips("0.5"), 720);
    EXPECT_EQ(twips("1,5"), 1440);
    EXPECT_EQ(integer("1.000"), 1);
}

}  // namespace
}  // namespace fff
