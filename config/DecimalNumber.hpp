#pragma once
// Conversion of one number piece of a Config.csv row into a 64-bit real.

#include <cstddef>
#include <string>

// Converts the leading decimal number of a piece: white space at its start (space, tab, line
// feed, vertical tab, form feed, carriage return) is skipped, then the longest prefix of the form
//   [+|-] digits [. [digits]] | [+|-] . digits,   followed by an optional  (e|E) [+|-] digits
// is the value; whatever follows it is ignored. A piece without such a prefix gives 0.0.
//
// Decimal only: "0x10" gives 0, "inf" and "nan" give 0.0. The result does not depend on the
// process locale: a master that switched LC_NUMERIC to a comma decimal separator still gets
// 1.5 for "1.5".
//
// Out of range, the result follows C's strtod: a value too large for a double gives
// +/-infinity; a value too small gives the nearest representable value, which is a denormal
// or, below the smallest denormal, zero with the sign of the piece.
double ParseLeadingDecimal(const std::string& piece);

// The same conversion, telling also where the number ends in the piece (one past its last
// character) and whether the piece began with a number at all, so that a reader of the file
// can tell a number followed by other text, or no number at all, from a plain number.
struct DecimalScan {
  double Value;
  std::size_t End;  // 0 when no number was found
  bool Found;
};
DecimalScan ScanLeadingDecimal(const std::string& piece);
