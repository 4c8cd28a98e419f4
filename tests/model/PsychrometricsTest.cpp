// Saturation pressure, humidity ratio and vapour pressure.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "model/Psychrometrics.hpp"

// 2017 ASHRAE Handbook of Fundamentals, chapter 1, Table 3: saturation pressure over ice at
// and below 0 degrees C, over water above. The Hyland-Wexler formulas hold within 300 ppm.
TEST(Psychrometrics, SaturationPressureAgreesWithTheHandbookTable) {
  const struct {
    double celsius;
    double pascal;
  } table[] = {{-20.0, 103.24}, {-5.0, 401.74},    {5.0, 872.6},     {25.0, 3169.7},
               {50.0, 12351.3}, {100.0, 101418.0}, {150.0, 476101.4}};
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

// Pinned to 1e-14 relative, a few units in the last place, so that any constant wrong in any
// digit shows. The values were computed once with Python 3.11's decimal module at 50 digits
// from the formulas as written: T = t + 273.15 taken as the double the unit forms, the
// coefficients, 0.62198, phi and the total pressure taken as their double values, ln and exp
// in decimal, the result printed to 21 digits. The tolerance leaves room for the rounding of
// the double evaluation and for the last bit of the C library's exp and log, which differ
// between platforms.
TEST(Psychrometrics, PinnedOnBothSidesOfFreezingFromAnIndependentEvaluation) {
  const struct {
    const char* name;
    double value;
    double expected;
  } pinned[] = {
      {"saturation pressure at -40 degrees C, ice", SaturationPressure(-40.0),
       1.28452493041056135109e-02},
      {"saturation pressure at -20 degrees C, ice", SaturationPressure(-20.0),
       1.03260378580504394441e-01},
      {"saturation pressure at -5 degrees C, ice", SaturationPressure(-5.0),
       4.01764122478800667082e-01},
      {"saturation pressure at -0.5 degrees C, ice", SaturationPressure(-0.5),
       5.86456601812088584857e-01},
      {"saturation pressure at 0 degrees C, ice", SaturationPressure(0.0),
       6.11153570890766828505e-01},
      {"saturation pressure at 0.5 degrees C, water", SaturationPressure(0.5),
       6.33774647085545539404e-01},
      {"saturation pressure at 5 degrees C, water", SaturationPressure(5.0),
       8.72486654264033045791e-01},
      {"saturation pressure at 20 degrees C, water", SaturationPressure(20.0),
       2.33880370007398541432e+00},
      {"saturation pressure at 34.95 degrees C, water", SaturationPressure(34.95),
       5.61227485150584648466e+00},
      {"saturation pressure at 50 degrees C, water", SaturationPressure(50.0),
       1.23498564667237893389e+01},
      {"humidity ratio at -10 degrees C, 90 %", HumidityRatio(-10.0, 0.9, 101.325),
       1.43918667074954061309e-03},
      {"humidity ratio at 20 degrees C, 50 %", HumidityRatio(20.0, 0.5, 101.325),
       7.26214586225080917931e-03},
      {"humidity ratio of the outdoor start values", HumidityRatio(34.95, 0.78, 101.325),
       2.80849511802243878567e-02},
      {"humidity ratio of the return start values", HumidityRatio(23.94039067, 0.38, 101.325),
       7.01653343725386000052e-03},
      {"vapour pressure of 0.01 kg/kg", PartialVapourPressure(101.325, 0.01),
       1.60329440805088774269e+00},
  };
  for (const auto& row : pinned) {
    SCOPED_TRACE(row.name);
    EXPECT_LT(std::fabs(row.value / row.expected - 1.0), 1e-14)
        << std::setprecision(17) << row.value << " against " << row.expected;
  }
}
