/*
 * Fills a unit model by hand and runs single steps on it, so a test can set up exact conditions
 * without reading a configuration. Rows are only ever appended, so the order of calls fixes each
 * row's index, and a mode's three curve rows must be added together, in mode order. Results are
 * then compared field by field.
 */
#include "tests/model/ModelTestSupport.hpp"

#include <gtest/gtest.h>

std::vector<double> ConstantCurve(double value) { return {value}; }

void AddCurve(CUnitModel& model, const std::vector<double>& coefficients) {
  // The size is read before the push, so the first row is named PERFRM_CRV_0.
  model.EditConfiguration().BCoefficientCurves.push_back(ConfigDataItem{
      "PERFRM_CRV_" + std::to_string(model.Configuration().BCoefficientCurves.size()),
      coefficients});
}

void AddLimits(CUnitModel& model, double lowestTemp, double highestTemp, double lowestRelHum,
               double highestRelHum) {
  model.EditConfiguration().EnvironmentalConstraints.push_back(ConfigDataItem{
      "ENV_CON_" + std::to_string(model.Configuration().EnvironmentalConstraints.size()),
      {lowestTemp, highestTemp, lowestRelHum, highestRelHum}});
}

std::unique_ptr<CModeSolutionSpace> SpaceOf(const std::vector<double>& xs,
                                            const std::vector<double>& ys) {
  auto space = std::make_unique<CModeSolutionSpace>();
  space->PointX = xs;
  space->PointY = ys;
  space->PointX.push_back(0.0);
  space->PointY.push_back(0.0);
  // Sized after the closing zeros are added, so marks match PointX: two points give three entries.
  // Selection never visits the last entry, so without it the final real point would be skipped.
  space->PointMark.assign(space->PointX.size(), 0.0);
  return space;
}

StepInputs CoolingStep() {
  StepInputs in{};
  in.OutdoorAirTemp = 30.0;
  in.ReturnAirTemp = 24.0;
  // Percent, whereas AddLimits takes fractions: 40.0 here lies within limits of 0.0 to 1.0.
  in.OutdoorAirRelHum = 40.0;
  in.ReturnAirRelHum = 50.0;
  // Cooling loads are negative, in watts.
  in.SensibleLoad = -80000.0;
  in.SystemSize = 10.0;
  in.SizingMethod = 1;
  in.MinVentilationAir = 0.1;
  in.SimplifiedModelSwitch = 0.0;
  return in;
}

StepOutputs RunStep(CUnitModel& model, const StepInputs& in) {
  StepOutputs out;
  model.Evaluate(in, out, 60.0);
  return out;
}

void ExpectOutputs(const StepOutputs& actual, const StepOutputs& expected) {
  EXPECT_EQ(actual.QSensible, expected.QSensible) << "QSensible";
  EXPECT_EQ(actual.QLatent, expected.QLatent) << "QLatent";
  EXPECT_EQ(actual.SupplyAirMassFlow, expected.SupplyAirMassFlow) << "SupplyAirMassFlow";
  EXPECT_EQ(actual.SupplyAirTemp, expected.SupplyAirTemp) << "SupplyAirTemp";
  EXPECT_EQ(actual.SupplyAirRelHum, expected.SupplyAirRelHum) << "SupplyAirRelHum";
  EXPECT_EQ(actual.VentilationAir, expected.VentilationAir) << "VentilationAir";
  EXPECT_EQ(actual.FMUmode, expected.FMUmode) << "FMUmode";
  EXPECT_EQ(actual.ElectricalPowerUse, expected.ElectricalPowerUse) << "ElectricalPowerUse";
}

std::size_t GeneratedCount(const CModeSolutionSpace& space) {
  std::size_t count = space.PointX.size();
  // Stops at the first nonzero entry from the end, so zeros between points still count.
  while (count > 0 && space.PointX[count - 1] == 0.0 && space.PointY[count - 1] == 0.0 &&
         space.PointMark[count - 1] == 0.0) {
    --count;
  }
  return count;
}
