#pragma once
// What the fast operating-point selection hands to its vector scan: the step's inputs, each
// mode's per-point terms (formed once) and each curve's terms that are constant over the
// step (formed once per step), and what the scan finds.
//
// Plain aggregates only: this header is also compiled with AVX2 enabled (see
// FastSelectionAvx2.cpp), so it must not define any function that could be emitted there and
// shared with code that runs on every processor.

#include <cstddef>

#include "model/rule/CurveTerms.hpp"

// One curve under the step's air states. The curve is sum = term[k] + sum over k = 0 ... 27
// with term[k] = (x_i * x_j) * B[k]; x0 is 1.0, x1 ... x4 are the step's outdoor and return air
// values, x5 and x6 the point's X and Y. PrefixSum is the sum after term 4 (terms 0 ... 4 hold
// no point variable); Step[k] is term k for the other terms without a point variable; B[k] is
// the coefficient, 0.0 where the row is short, as the plain evaluation takes it.
struct FastCurveStep {
  double PrefixSum;
  double Step[28];
  double B[28];
};

// The terms of a curve that hold only the point's variables, (x_i * x_j) * B[k] for the k of
// curve_terms::kPointTermIndices: (x0 * x5) * B[5], (x0 * x6) * B[6], (x5 * x5) * B[25],
// (x5 * x6) * B[26], (x6 * x6) * B[27]. They do not change over the model's life, so they are
// formed once per point.
inline constexpr int kPointTerms = curve_terms::kPointTermCount;
static_assert(kPointTerms == 5, "the scan (FastSelectionScan.hpp) adds five point terms");

// The points of one mode as the scan reads them: Count visited positions, the arrays padded
// with zeros to a whole number of chunks, and the mode's marks (PointMark) written in place.
struct FastModeStep {
  const double* X;
  const double* Y;
  const double* SupplyTempTerms[kPointTerms];  // of curve output 0
  const double* PowerTerms[kPointTerms];       // of curve output 2
  std::size_t Count;
  double* Marks;
  // Scratch of the scan, as long as the padded arrays: each point's sensible capacity and
  // power curve value (W), and per block of lanes the lanes that meet the load and those that
  // fail it.
  double* Capacity;
  double* Power;
  int* MeetLanes;
  int* UnmetLanes;
  FastCurveStep Curves[3];  // supply temperature, supply humidity, power
};

struct FastStepInputs {
  double OutdoorAirTemp;
  double OutdoorHumidityRatio;
  double ReturnAirTemp;
  double ReturnHumidityRatio;
  double DesignSupplyFlow;
  double AirSpecificHeat;
  double MinVentilationFlow;
  double MinSupplyAirTemp;
  double RequiredCapacity;
};

// The running records of the scan. The scan keeps only where the selected and the fallback
// point are and the two values their tests compare; everything else of a record is formed
// once for the final point (see FastOperatingPointSelection.cpp).
struct FastScanResult {
  double SelectedPower;       // starts at the idle 1e11
  double SelectedCurveValue;  // the power curve's value there, SelectedPower * 1000
  bool HasSelected;
  int SelectedMode;
  std::size_t SelectedPosition;
  double BestUnmetCapacity;  // starts at 0.0
  bool HasFallback;
  int FallbackMode;
  std::size_t FallbackPosition;
};

// Points are scanned in chunks of up to this many; the per-point arrays are padded to a
// multiple with zeros.
inline constexpr std::size_t kFastChunkPoints = 16;

using FastScanFunction = void (*)(const FastStepInputs& in, const FastModeStep* modes,
                                  int modeCount, FastScanResult& result);
