// Saturation pressure, humidity ratio and vapour pressure.

#include <gtest/gtest.h>

#include <cmath>

#include "model/Psychrometrics.hpp"

// 2017 ASHRAE Handbook of Fundamentals, chapter 1, Table 3: saturation pressure over ice at
// and below 0 degrees C, over water above. The Hyland-Wexler formulas hold within 300 ppm.
TEST(Psychrometrics, SaturationPressureAgreesWithTheHandbookTable) {
  const struct {
    double celsius;
    double pascal;
  } table[] = {{-20.0, 103.24},    {-5.0, 401.74},     {5.0, 872.6},       {25.0, 3169.7},
               {50.0, 12351.3},    {100.0, 101418.0},  {150.0, 476101.4}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.celsius);
    const double kilopascal = SaturationPressure(row.celsius);
    EXPECT_LT(std::fabs(kilopascal * 1000.0 / row.pascal - 1.0), 300e-6);
  }
}

TEST(Psychrometrics, ExactlyZeroDegreesTakesTheIceFormula) {
  // The two formulas differ by about 6e-5 kPa at the switch: 0 degrees C continues the ice
  // side without a jump and jumps to the water side.
  const double atZero = SaturationPressure(0.0);
  EXPECT_LT(std::fabs(atZero - SaturationPressure(-1e-9)), 1e-10);
  const double waterSide = SaturationPressure(1e-9);
  EXPECT_GT(std::fabs(waterSide - atZero), 3e-5);
  EXPECT_LT(std::fabs(waterSide - atZero), 1e-4);
  EXPECT_NEAR(atZero, 0.6112, 0.0005);
}

TEST(Psychrometrics, VapourPressureOfTheHumidityRatioGivesBackTheRelativeHumidity) {
  const struct {
    double celsius;
    double phi;
  } cases[] = {{20.0, 0.5}, {-10.0, 0.9}, {34.95, 0.78}, {23.94039067, 0.38}, {60.0, 0.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.celsius);
    const double W = HumidityRatio(c.celsius, c.phi, StandardPressure);
    EXPECT_NEAR(PartialVapourPressure(StandardPressure, W) / SaturationPressure(c.celsius), c.phi,
                1e-14);
  }
}

// Values of the handbook's moist-air relations, to the digits given.
TEST(Psychrometrics, HumidityRatiosOfTheStartValuesAndTheVapourPressureOfOnePercent) {
  EXPECT_NEAR(HumidityRatio(20.0, 0.5, StandardPressure) * 1000.0, 7.26, 0.01);
  EXPECT_NEAR(HumidityRatio(34.95, 0.78, StandardPressure) * 1000.0, 28.1, 0.05);
  EXPECT_NEAR(HumidityRatio(23.94039067, 0.38, StandardPressure) * 1000.0, 7.02, 0.01);
  EXPECT_NEAR(PartialVapourPressure(101.325, 0.01), 1.6033, 0.0001);
}

TEST(Psychrometrics, HumidityRatioBeyondTheBoilingPointIsPassedOnAsItIs) {
  // At 101 degrees C saturated air would hold more vapour than the total pressure allows.
  EXPECT_LT(HumidityRatio(101.0, 1.0, StandardPressure), 0.0);
}
