#include "config/DecimalNumber.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C locale's white space; std::isspace would follow the process locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the number's first significant digit stands, as a power of ten (1 for 12.5, -2 for
// 0.0125 with no exponent). Only its sign matters: it tells an overflow from an underflow when
// the conversion reports the value out of range, so the written exponent is added saturated.
long long decimalMagnitude(const char* mantissa, const char* mantissaEnd, long long exponent) {
  long long integerDigits = 0;
  long long leadingFractionZeros = 0;
  bool seenSignificant = false;
  bool inFraction = false;
  for (const char* p = mantissa; p != mantissaEnd; ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (!inFraction) {
      if (seenSignificant || *p != '0') {
        seenSignificant = true;
        ++integerDigits;
      }
    } else if (!seenSignificant) {
      if (*p == '0') {
        ++leadingFractionZeros;
      } else {
        seenSignificant = true;
      }
    }
  }
  const long long position = integerDigits > 0 ? integerDigits - 1 : -leadingFractionZeros - 1;
  return position + exponent;
}

}  // namespace

DecimalScan ScanLeadingDecimal(const std::string& piece) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p != end && isSpace(*p)) ++p;

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa: digits, an optional point, digits; at least one digit on either side.
  const char* const mantissa = p;
  std::size_t digits = 0;
  while (p != end && isDigit(*p)) ++p, ++digits;
  if (p != end && *p == '.') {
    ++p;
    while (p != end && isDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return DecimalScan{0.0, 0, false};
  const char* const mantissaEnd = p;

  // Exponent: only part of the number when at least one digit follows the letter and sign.
  long long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q != end && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (q != end && isDigit(*q)) {
      const long long saturation = std::numeric_limits<long long>::max() / 10 - 10;
      for (; q != end && isDigit(*q); ++q) {
        if (exponent < saturation) exponent = exponent * 10 + (*q - '0');
      }
      if (negativeExponent) exponent = -exponent;
      p = q;
    }
  }

  // The sign was taken off above because from_chars accepts no '+'; the prefix it gets is
  // exactly the scanned number, so it consumes all of it.
  double magnitude = 0.0;
  const std::from_chars_result result =
      std::from_chars(mantissa, p, magnitude, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = decimalMagnitude(mantissa, mantissaEnd, exponent) > 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  } else if (result.ec != std::errc()) {
    magnitude = 0.0;
  }
  return DecimalScan{negative ? -magnitude : magnitude, static_cast<std::size_t>(p - piece.data()),
                     true};
}

double ParseLeadingDecimal(const std::string& piece) { return ScanLeadingDecimal(piece).Value; }
