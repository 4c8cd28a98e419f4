// The environmental-limit test of a mode: strict on all four limits, false with NaN.

#include <gtest/gtest.h>

#include <cmath>

#include "model/Psychrometrics.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

const double kW = 0.01;  // humidity ratio of the air under test
double relHumAt(double t) {
  return PartialVapourPressure(StandardPressure, kW) / SaturationPressure(t);
}

}  // namespace

TEST(EnvironmentalLimits, InsideOnlyStrictlyBetweenBothPairsOfLimits) {
  const double phi = relHumAt(30.0);
  const struct {
    const char* name;
    double t;
    double limits[4];
    bool inside;
  } cases[] = {
      {"well inside", 30.0, {10.0, 40.0, 0.1, 0.9}, true},
      {"on the lower temperature", 30.0, {30.0, 40.0, 0.1, 0.9}, false},
      {"on the upper temperature", 30.0, {10.0, 30.0, 0.1, 0.9}, false},
      {"on the lower humidity", 30.0, {10.0, 40.0, phi, 0.9}, false},
      {"on the upper humidity", 30.0, {10.0, 40.0, 0.1, phi}, false},
      {"humidity limits in percent", 30.0, {10.0, 40.0, 10.0, 90.0}, false},
      {"NaN temperature", std::nan(""), {10.0, 40.0, 0.1, 0.9}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRecorder seams;
    CUnitModel model;
    AddLimits(model, 0.0, 0.0, 0.0, 0.0);  // mode 0, not asked
    AddLimits(model, c.limits[0], c.limits[1], c.limits[2], c.limits[3]);
    EXPECT_EQ(model.WithinEnvironmentalLimits(c.t, kW, 1), c.inside);
    EXPECT_EQ(seams.Console(), "");
  }
}

// The row is asked for four times, but a missing row is one fault: one message, one pause,
// and none at all when the next point of the same mode asks again. Another mode's missing
// row is a fault of its own and writes its message, but a missing limits row has paused
// already.
TEST(EnvironmentalLimits, AMissingRowCountsAsOutsideAndIsReportedOncePerMode) {
  SeamRecorder seams;
  CUnitModel model;
  AddLimits(model, 10.0, 40.0, 0.1, 0.9);
  const std::string once = "error in call to request environmental constraint\n";
  EXPECT_FALSE(model.WithinEnvironmentalLimits(30.0, kW, 1));
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
  EXPECT_EQ(seams.Console(), once);
  EXPECT_FALSE(model.WithinEnvironmentalLimits(25.0, kW, 1));
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
  EXPECT_FALSE(model.WithinEnvironmentalLimits(25.0, kW, 2));
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
  EXPECT_EQ(seams.Console(), once + once);
}
