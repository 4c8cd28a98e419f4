#pragma once
// The per-point products of the fast operating-point selection, formed once per solution
// space, and the per-step scratch it hands to the scan. Owned by the unit model.

#include <cstddef>
#include <memory>
#include <vector>

#include "model/FastSelectionData.hpp"
#include "model/ModeSolutionSpace.hpp"

// One mode's visited positions (all entries of the lists but the last) as the scan reads them:
// X, Y and the products X * X, X * Y, Y * Y that the curves' point terms start from, each
// padded with zeros to a whole number of blocks.
struct FastModePoints {
  std::size_t Count = 0;
  std::vector<double> X, Y, XX, XY, YY;
  // The lists the products were formed from, to notice when a mode's lists were replaced.
  const double* SourceX = nullptr;
  const double* SourceY = nullptr;
  std::size_t SourceSize = 0;
};

class FastSelectionTables {
 public:
  // Forms the products again when the solution spaces are not those they were formed from
  // (another number of modes, or a mode's lists replaced or resized). The unit's spaces never
  // change after initialisation, so this forms them once. The spaces' lists must be of equal
  // length (the fast selection checks that first).
  void Update(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces);

  // Bytes of the per-point products, for the memory figure beside the point lists.
  std::size_t PointTermBytes() const;

  std::vector<FastModePoints> Modes;
  std::vector<FastModeStep> Steps;  // one per mode, refilled every step

  // Steps that the fast selection handed to the plain form because it does not cover the
  // configuration (see FastOperatingPointSelection.cpp).
  unsigned long long PlainFallbackSteps = 0;

 private:
  bool formedFrom(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) const;
};
