// The model object: its idle step results, the rounding of the tessellation, the conversion
// of reals to 32-bit integers, and destruction after a partial or no initialisation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/TruncateToInt32.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"

// No Initialize call is made, so these are the values the constructor alone leaves.
TEST(UnitModel, ConstructionLeavesTheStepResultsIdleAndTheModelEmpty) {
  CUnitModel model;
  EXPECT_EQ(model.Selected.Power, 1e11);
  EXPECT_EQ(model.Fallback.Power, 1e11);
  EXPECT_EQ(model.MinSupplyAirTemp, 8.0);
  EXPECT_EQ(model.AirSpecificHeat, 1.0);
  EXPECT_FALSE(model.LoadMet);
  EXPECT_FALSE(model.Selected.WithinLimits);
  EXPECT_FALSE(model.Fallback.WithinLimits);
  EXPECT_EQ(model.Selected.Mode, 0);
  EXPECT_EQ(model.Fallback.Mode, 0);
  EXPECT_TRUE(model.ModeSolutionSpaces.empty());
  EXPECT_TRUE(model.CornerX.empty());
  EXPECT_TRUE(model.CornerY.empty());
  // The counter starts at 1, not 0, even before any configuration is read.
  EXPECT_EQ(model.Configuration().ConstraintCounter, 1);
}

// Every field is first moved off its constructed value. Since 1.5 and 9.0 differ from the
// constructed 1.0 and 8.0, a reset that restored all constructor defaults would fail here too.
TEST(UnitModel, ResetStepResultsLeavesTheConstantsAndPerStepValuesAlone) {
  CUnitModel model;
  model.Selected.Power = 3.0;
  model.Fallback.Power = 4.0;
  model.LoadMet = true;
  model.Selected.Mode = 2;
  model.Fallback.Mode = 1;
  model.CandidateSupplyTemp = 13.0;
  model.AirSpecificHeat = 1.5;
  model.MinSupplyAirTemp = 9.0;
  model.DesignSupplyFlow = 7.0;
  model.MinVentilationFlow = 0.3;
  model.ResetStepResults();
  EXPECT_EQ(model.Selected.Power, 1e11);
  EXPECT_EQ(model.Fallback.Power, 1e11);
  EXPECT_FALSE(model.LoadMet);
  EXPECT_EQ(model.Selected.Mode, 0);
  EXPECT_EQ(model.Fallback.Mode, 0);
  // The candidate temperature belongs to the step and is cleared; the four fields checked after it
  // must survive.
  EXPECT_EQ(model.CandidateSupplyTemp, 0.0);
  EXPECT_EQ(model.AirSpecificHeat, 1.5);
  EXPECT_EQ(model.MinSupplyAirTemp, 9.0);
  EXPECT_EQ(model.DesignSupplyFlow, 7.0);
  EXPECT_EQ(model.MinVentilationFlow, 0.3);
}

// Halves go toward plus infinity, also below zero: -2.5 + 0.5 = -2.0, whose floor is -2, where
// std::round would give -3. Likewise -1.51 + 0.5 = -1.01 has the floor -2.
TEST(UnitModel, RoundHalfUpIsFloorOfValuePlusOneHalf) {
  const struct {
    double value;
    double rounded;
  } cases[] = {{2.5, 3.0}, {-2.5, -2.0}, {-0.5, 0.0}, {1.49, 1.0}, {-1.51, -2.0}, {35.0, 35.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CUnitModel::RoundHalfUp(c.value), c.rounded);
  }
}

// A plain cast of NaN or of a value outside the int range is undefined in C++, so the rows sit on
// both sides of each edge: 2147483647.75 still truncates to INT32_MAX, while 2147483648.0 is the
// first that must saturate.
TEST(TruncateToInt32, TruncatesTowardZeroSaturatesAndMapsNaNToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double value;
    int expected;
  } cases[] = {
      {"1.9", 1.9, 1},
      {"-1.9", -1.9, -1},
      {"one", 1.0, 1},
      {"largest below 2^31", 2147483647.75, INT32_MAX},
      {"2^31", 2147483648.0, INT32_MAX},
      {"smallest above -2^31-1", -2147483648.75, INT32_MIN},
      {"-2^31-1", -2147483649.0, INT32_MIN},
      {"1e300", 1e300, INT32_MAX},
      {"+infinity", inf, INT32_MAX},
      {"-infinity", -inf, INT32_MIN},
      {"NaN", std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TruncateToInt32(c.value), c.expected);
  }
}

TEST(UnitModel, DestroysAModelThatWasNeverInitialised) {
  auto model = std::make_unique<CUnitModel>();
  model.reset();
  SUCCEED();  // leaks or double releases show under AddressSanitizer
}

TEST(UnitModel, DestroysAModelWhoseInitialisationStoppedAfterTheFirstMode) {
  SeamRecorder seams;
  // Both modes outline the same rectangle, Mode1 counter-clockwise and Mode2 clockwise; only the
  // corner order differs.
  TemporaryUnitFolder unit(
      "header\n"
      "SYSTEM_INPUTS,Unit,1,2,3\n"
      "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
      "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
      "OP_CON_X2,Mode2,0.3,0.3,1.0,1.0\n"
      "OP_CON_Y2,Mode2,0.0,1.0,1.0,0.0\n");
  auto model = std::make_unique<CUnitModel>();
  model->Initialize(unit.Path().c_str());
  // The fatal assertion ensures that the destruction below is tested on a partly built model.
  ASSERT_EQ(model->ModeSolutionSpaces.size(), 1u);
  model.reset();
}
