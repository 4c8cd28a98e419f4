// Conversion of one number piece: the leading decimal number, nothing else.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "config/DecimalNumber.hpp"

namespace {

// The piece is a std::string because some rows join runs of hundreds of zeros to their digits. The
// expected values are literals rounded by the compiler, so a conversion has to round to the same
// double.
struct ConversionCase {
  const char* behaviour;
  std::string piece;
  double expected;  // compared bit for bit, the sign of a zero included
};

const double kInfinity = std::numeric_limits<double>::infinity();

// An exponent counts only if it has a digit: 1e and 1e+ both give 1. Range is judged on the whole
// value, not on the exponent alone: 0.0000000001e309 is 1e-10 times 1e309, so 1e299, although
// 1e309 by itself would overflow. Likewise 400 zeros followed by 25 make 25e-402, and e402 brings
// that back to 25. With 350 zeros, 7e660 becomes 7e309, still above the largest double of about
// 1.8e308, hence infinity. A result too small for a denormal becomes zero but keeps its sign.
const ConversionCase kConversionCases[] = {
    {"plain decimal", "1.5", 1.5},
    {"leading white space of every kind", " \t\v\f\r\n-2", -2.0},
    {"plus sign, exponent, trailing text", " +1.5e3abc", 1500.0},
    {"capital exponent letter", "1E2", 100.0},
    {"negative exponent", "25e-1", 2.5},
    {"letter without exponent digits", "1e", 1.0},
    {"exponent sign without digits", "1e+", 1.0},
    {"exponent letter then text", "7ex", 7.0},
    {"point without fraction", "5.", 5.0},
    {"point, no fraction, exponent", "1.e2", 100.0},
    {"fraction without integer part", "-.5", -0.5},
    {"a lone point", ".", 0.0},
    {"a lone sign", "+", 0.0},
    {"sign then space", "- 1", 0.0},
    {"two signs", "--1", 0.0},
    {"empty piece", "", 0.0},
    {"only white space", "   ", 0.0},
    {"text", "abc", 0.0},
    {"digits then text", "12abc", 12.0},
    {"white space around", " 12abc ", 12.0},
    {"hexadecimal is not read", "0x10", 0.0},
    {"hexadecimal float is not read", "0x1p3", 0.0},
    {"inf is text", "inf", 0.0},
    {"signed infinity is text", "-infinity", 0.0},
    {"nan is text", "nan", 0.0},
    {"correctly rounded fraction", "0.1", 0.1},
    {"more digits than a double holds", "123456789012345678901234567890",
     123456789012345678901234567890.0},
    {"negative zero keeps its sign", "-0", -0.0},
    {"zero with a huge exponent", "0.000e999999", 0.0},
    {"overflow gives infinity", "1e400", kInfinity},
    {"negative overflow gives minus infinity", "-1e400", -kInfinity},
    {"exponent beyond any integer", "1e99999999999999999999999", kInfinity},
    {"many zeros before the digit do not overflow", "0.0000000001e309", 1e299},
    {"denormal is kept", "2.5e-320", 2.5e-320},
    {"smallest denormal", "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"underflow gives zero", "1e-400", 0.0},
    {"negative underflow gives negative zero", "-1e-400", -0.0},
    {"large mantissa does not hide an underflow", "123456e-99999999999999999999", 0.0},
    // Hundreds of zeros between the point and the first digit, with an exponent that brings
    // the value back: 0.(299 zeros)1 is 1e-300.
    {"299 leading fraction zeros and e300", "0." + std::string(299, '0') + "1e300", 1.0},
    {"400 leading fraction zeros and e402", "0." + std::string(400, '0') + "25e402", 25.0},
    {"leading fraction zeros and a negative exponent", "0." + std::string(300, '0') + "4e-5",
     4e-306},
    {"leading fraction zeros to a denormal", "0." + std::string(320, '0') + "5", 5e-321},
    {"leading fraction zeros below every denormal", "0." + std::string(500, '0') + "1e100", 0.0},
    {"leading fraction zeros below every denormal, negative",
     "-0." + std::string(500, '0') + "1e100", -0.0},
    {"leading fraction zeros and an exponent beyond the largest double",
     "-0." + std::string(350, '0') + "7e660", -kInfinity},

};

TEST(DecimalNumber, ConvertsTheLeadingDecimalNumberOfAPiece) {
  for (const ConversionCase& row : kConversionCases) {
    SCOPED_TRACE(std::string(row.behaviour) + ": \"" + row.piece + "\"");
    const double actual = ParseLeadingDecimal(row.piece);
    // No tolerance is allowed, so an error in the last bit fails the row. A NaN result would fail
    // as well, since it compares unequal to everything; that is how the nan row proves that the
    // word is taken as text.
    EXPECT_EQ(actual, row.expected);
    // The comparison above treats 0.0 and -0.0 as equal, so the sign is checked separately.
    // Without this, -0 and -1e-400 could lose their minus unnoticed.
    EXPECT_EQ(std::signbit(actual), std::signbit(row.expected));
  }
}

}  // namespace
