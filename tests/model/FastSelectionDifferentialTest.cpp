// The fast selection against the plain one on random steps: the default unit and random units
// (3 to 6 modes, rectangles and trapezoids, curves with every coefficient non-zero, short
// rows, limits that cut through the outdoor states, loads met, unmet and absent), and a few
// units the fast form hands to the plain form. Every output, console text, wait and mark is
// compared to the bit, for each instruction set the processor has.
//
// QUILLMERE_DIFFERENTIAL_STEPS sets the number of steps (default 20 000; the long run uses
// 1 000 000), QUILLMERE_DIFFERENTIAL_SEED the seed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/FastSelectionComparison.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

unsigned long long fromEnvironment(const char* name, unsigned long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

using Random = std::mt19937_64;

double uniform(Random& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}
bool chance(Random& random, double p) { return uniform(random, 0.0, 1.0) < p; }

// A coefficient row whose terms are each about +-scale at typical air states and points, all
// non-zero; sometimes shorter than 28 numbers.
std::vector<double> randomCurve(Random& random, double constant, double scale) {
  const double typical[7] = {1.0, 30.0, 0.012, 24.0, 0.01, 0.6, 0.4};
  std::vector<double> row;
  for (int i = 0; i < 7; ++i) {
    for (int j = i; j < 7; ++j) {
      double b = uniform(random, -scale, scale) / (typical[i] * typical[j]);
      if (b == 0.0) b = scale;
      row.push_back(row.empty() ? constant : b);
    }
  }
  if (chance(random, 0.2)) row.resize(static_cast<std::size_t>(uniform(random, 1.0, 28.0)));
  return row;
}

// A counter-clockwise region: a trapezoid swept along Y from its corner of smallest X and Y,
// or a rectangle listed from its corner of largest X and smallest Y (swept along X).
void randomRegion(Random& random, std::vector<double>& xs, std::vector<double>& ys) {
  const double y0 = uniform(random, 0.0, 0.5);
  const double y1 = y0 + uniform(random, 0.04, 0.4);
  const double x0 = uniform(random, 0.2, 0.7);
  const double x1 = x0 + uniform(random, 0.04, 0.4);
  if (chance(random, 0.3)) {
    xs = {x1, x1, x0, x0};
    ys = {y0, y1, y1, y0};
    return;
  }
  // The top edge shifted sideways by less than a quarter of its width keeps its orientation.
  const double shift = uniform(random, -0.2, 0.2) * (x1 - x0);
  xs = {x0, x1, x1 + shift, x0 + shift / 2};
  ys = {y0, y0, y1, y1};
}

enum class Gap { None, LastCurveRow, LastLimitRow, UnequalLists };

// Builds a random unit; the same seed builds the same unit, so that plain and fast models
// start alike.
void buildRandomUnit(CUnitModel& model, std::uint64_t seed, Gap gap) {
  Random random(seed);
  model.ResolutionX = 0.02;
  model.ResolutionY = 0.02;
  const int modes = static_cast<int>(uniform(random, 3.0, 7.0));
  for (int m = 0; m < modes; ++m) {
    std::vector<double> xs, ys;
    randomRegion(random, xs, ys);
    try {
      model.ModeSolutionSpaces.push_back(model.Tessellate(xs, ys));
    } catch (const TessellationError& error) {
      ADD_FAILURE() << "a random region was refused with error " << error.Number;
      return;
    }
    AddCurve(model, randomCurve(random, uniform(random, 8.0, 20.0), 1.0));
    AddCurve(model, randomCurve(random, uniform(random, 40.0, 90.0), 3.0));
    AddCurve(model, randomCurve(random, uniform(random, 2000.0, 9000.0), 300.0));
    // One draw per statement: the order of a call's arguments is the compiler's, and the
    // same seed must build the same unit with every compiler.
    const double lowestTemp = uniform(random, -10.0, 30.0);
    const double highestTemp = lowestTemp + uniform(random, 5.0, 40.0);
    const double lowestRelHum = uniform(random, 0.0, 0.5);
    const double highestRelHum = lowestRelHum + uniform(random, 0.1, 0.8);
    AddLimits(model, lowestTemp, highestTemp, lowestRelHum, highestRelHum);
  }
  switch (gap) {
    case Gap::None:
      break;
    case Gap::LastCurveRow:
      model.EditConfiguration().BCoefficientCurves.pop_back();
      break;
    case Gap::LastLimitRow:
      model.EditConfiguration().EnvironmentalConstraints.pop_back();
      break;
    case Gap::UnequalLists:
      model.ModeSolutionSpaces.back()->PointX.push_back(0.0);
      break;
  }
}

StepInputs randomStep(Random& random) {
  StepInputs in = CoolingStep();
  in.OutdoorAirTemp = uniform(random, -5.0, 48.0);
  in.OutdoorAirRelHum = uniform(random, 5.0, 95.0);
  in.ReturnAirTemp = uniform(random, 18.0, 30.0);
  in.ReturnAirRelHum = uniform(random, 20.0, 70.0);
  const double kind = uniform(random, 0.0, 1.0);
  if (kind < 0.6) {
    in.SensibleLoad = -uniform(random, 500.0, 90000.0);  // mostly met
  } else if (kind < 0.85) {
    in.SensibleLoad = -uniform(random, 100000.0, 2000000.0);  // beyond the units
  } else if (kind < 0.9) {
    in.SensibleLoad = 0.0;
  } else if (kind < 0.95) {
    in.SensibleLoad = uniform(random, 0.0, 50000.0);
  } else {
    in.SensibleLoad = std::nan("");
  }
  if (chance(random, 0.7)) {
    in.SizingMethod = 1;
    in.SystemSize = uniform(random, 2.0, 10.0);
  } else {
    in.SizingMethod = 0;
    in.SystemSize = uniform(random, 1000.0, 200000.0);
  }
  in.MinVentilationAir = uniform(random, -0.1, 2.5);
  in.SimplifiedModelSwitch = chance(random, 0.04) ? 1.0 : (chance(random, 0.5) ? 0.0 : 0.5);
  return in;
}

// The default unit lives in <resources>/BrackwaterConfig; the unit location is its parent.
const char* const kDefaultUnitLocation = QUILLMERE_DEFAULT_UNIT "/..";

TEST(FastSelectionDifferential, RandomStepsGiveThePlainBitsOnEveryInstructionSet) {
  const unsigned long long totalSteps = fromEnvironment("QUILLMERE_DIFFERENTIAL_STEPS", 20000);
  const std::uint64_t seed = fromEnvironment("QUILLMERE_DIFFERENTIAL_SEED", 20261222);
  const unsigned long long defaultUnitSteps = totalSteps / 10;
  const unsigned long long stepsPerRandomUnit = 200;
  const unsigned long long stepsPerGapUnit = 5;

  SeamRecorder seams;
  const InstructionSet before = ActiveInstructionSet();
  DifferentialCounts counts;
  Random random(seed);

  {
    FormComparison comparison([](CUnitModel& model) { model.Initialize(kDefaultUnitLocation); },
                              seams);
    ++counts.Units;
    for (unsigned long long s = 0; s < defaultUnitSteps && !HasFailure(); ++s) {
      comparison.Step(randomStep(random), counts);
    }
  }

  unsigned long long gapSelectionSteps = 0;  // steps with a load on units with a gap
  unsigned long long unitNumber = 0;
  while (counts.Steps < totalSteps && !HasFailure()) {
    ++unitNumber;
    const Gap gaps[] = {Gap::LastCurveRow, Gap::LastLimitRow, Gap::UnequalLists};
    const Gap gap = unitNumber % 10 == 0 ? gaps[(unitNumber / 10) % 3] : Gap::None;
    const std::uint64_t unitSeed = seed ^ (unitNumber * 0x9E3779B97F4A7C15ull);
    FormComparison comparison(
        [unitSeed, gap](CUnitModel& model) { buildRandomUnit(model, unitSeed, gap); }, seams);
    ++counts.Units;
    if (gap != Gap::None) ++counts.PlainUnits;
    const unsigned long long steps = gap == Gap::None ? stepsPerRandomUnit : stepsPerGapUnit;
    for (unsigned long long s = 0; s < steps && counts.Steps < totalSteps && !HasFailure(); ++s) {
      const StepInputs in = randomStep(random);
      if (gap != Gap::None && in.SimplifiedModelSwitch != 1.0 && in.SensibleLoad < 0) {
        ++gapSelectionSteps;
      }
      comparison.Step(in, counts);
    }
  }
  ForceInstructionSet(before);

  std::cout << counts.Summary() << std::endl;
  EXPECT_GE(counts.Steps, totalSteps);
  // The run is only worth its name if every path was taken.
  EXPECT_GT(counts.Met, 0u);
  EXPECT_GT(counts.Fallback, 0u);
  EXPECT_GT(counts.NoCandidate, 0u);
  EXPECT_GT(counts.NoLoad, 0u);
  EXPECT_GT(counts.Simplified, 0u);
  EXPECT_GT(counts.PlainFallback, 0u);
  // Exactly the steps with a load on the units with a gap went to the plain form.
  EXPECT_EQ(counts.PlainFallback, gapSelectionSteps);
  EXPECT_GT(counts.OutsideLimits, 0u);
}

}  // namespace
