#pragma once
// The lane operations of the fast selection's scan for one point at a time: the plain
// scalar operations. Used to form the final point's values, and as the scan where a build
// has no SSE2. Declared in an unnamed namespace, so that each including file has its own (see
// FastSelectionScan.hpp).

#include <cstddef>

namespace {

struct OneLane {
  using Reg = double;
  using Mask = bool;
  static constexpr std::size_t kLanes = 1;
  static Reg Set(double v) { return v; }
  static Reg Load(const double* p) { return *p; }
  static void Store(double* p, Reg v) { *p = v; }
  static Reg Add(Reg a, Reg b) { return a + b; }
  static Reg Sub(Reg a, Reg b) { return a - b; }
  static Reg Mul(Reg a, Reg b) { return a * b; }
  static Reg Div(Reg a, Reg b) { return a / b; }
  static Mask Less(Reg a, Reg b) { return a < b; }
  static Mask And(Mask a, Mask b) { return a && b; }
  static int Bits(Mask m) { return m ? 1 : 0; }
  static Reg Select(Mask m, Reg a, Reg b) { return m ? a : b; }
};

}  // namespace
