#pragma once
// Conversion of a real to a 32-bit signed integer by truncation toward zero, defined for every
// input. Used where the unit turns a real into a whole number: the fallback mode position of
// the selection, and the SizingMethod input at the FMI boundary.
//
//  - a finite value inside the range of int32 is truncated toward zero (1.9 -> 1, -1.9 -> -1);
//  - a value beyond the range saturates: at or above 2^31 gives INT32_MAX, at or below
//    -2^31 - 1 gives INT32_MIN (+infinity and -infinity likewise);
//  - NaN gives 0, so that a NaN SizingMethod never reads as 1 (the design-flow method) and a
//    NaN mode position names mode 0, the mode the unit reports when it found nothing.
//
// A plain static_cast would be undefined behaviour for the last two groups.

#include <cstdint>
#include <limits>

inline int TruncateToInt32(double value) {
  if (value != value) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(value);
}
