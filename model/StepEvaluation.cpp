// One communication step of the unit: the common start (humidity ratios, rated temperatures,
// design supply flow), then either the simplified evaluation or the operating-point selection.

#include "model/Psychrometrics.hpp"
#include "model/UnitModel.hpp"

namespace {

// SizingMethod 1: SystemSize is the design supply air mass flow in kg/s.
constexpr int kSizingByFlow = 1;

// SimplifiedModelSwitch selects the simplified evaluation at exactly this value, its start
// value; anything else, NaN included, runs the operating-point selection.
constexpr double kSimplifiedSwitchOn = 1.0;

// The simplified evaluation supplies air at this temperature, degrees C.
constexpr double kSimplifiedSupplyTemp = 12.0;
// Its supply flow when the return air is at exactly that temperature, kg/s.
constexpr double kFlowAtSupplyTemp = 0.5;
// Specific heat of air in the simplified flow sizing, J/(kg K).
constexpr double kSimplifiedAirSpecificHeat = 1006;
// Its power is the load divided by this.
constexpr double kSimplifiedPowerDivisor = 8.0;

}  // namespace

// The output places hold what the caller put there (0.0, FMUmode -1); an output the step does
// not write keeps it. The step size is not used.
//
// The selection may run out of memory (building the fast selection's tables, remembering a
// configuration fault it reports): the exception goes on to the caller, but the step-result
// block is first put back to idle, so that what the cut step had recorded never reaches the
// next step. Every selection step starts from the idle block.
void CUnitModel::Evaluate(double OutdoorAirTemp, double ReturnAirTemp, double OutdoorAirRelHum,
                          double ReturnAirRelHum, double SensibleLoad, double SystemSize,
                          int SizingMethod, double MinVentilationAir, double SimplifiedModelSwitch,
                          double& QSensible, double& QLatent, double& SupplyAirMassFlow,
                          double& SupplyAirTemp, double& SupplyAirRelHum, double& VentilationAir,
                          int& FMUmode, double& ElectricalPowerUse, double /*stepSize*/) {
  const double outdoorHumidityRatio =
      HumidityRatio(OutdoorAirTemp, OutdoorAirRelHum / 100, StandardPressure);
  const double returnHumidityRatio =
      HumidityRatio(ReturnAirTemp, ReturnAirRelHum / 100, StandardPressure);

  // Both rated values are computed at every step, whichever way the step then takes.
  const double ratedSupplyTemp = RatedSupplyAirTemp();
  const double ratedMixedTemp = RatedMixedAirTemp();

  MinVentilationFlow = MinVentilationAir;
  if (SizingMethod == kSizingByFlow) {
    DesignSupplyFlow = SystemSize;
  } else {
    DesignSupplyFlow = SystemSize / 1000 * (ratedMixedTemp - ratedSupplyTemp);
  }

  VentilationAir = 0.0;
  SupplyAirMassFlow = 0.0;

  if (SimplifiedModelSwitch == kSimplifiedSwitchOn) {
    EvaluateSimplified(OutdoorAirTemp, ReturnAirTemp, ReturnAirRelHum, SensibleLoad, QSensible,
                       QLatent, SupplyAirMassFlow, SupplyAirTemp, SupplyAirRelHum, VentilationAir,
                       FMUmode, ElectricalPowerUse);
    return;
  }
  try {
    if (Selection == SelectionForm::Fast) {
      SelectOperatingPointFast(OutdoorAirTemp, ReturnAirTemp, outdoorHumidityRatio,
                               returnHumidityRatio, SensibleLoad, QSensible, QLatent,
                               SupplyAirMassFlow, SupplyAirTemp, SupplyAirRelHum, VentilationAir,
                               FMUmode, ElectricalPowerUse);
    } else {
      SelectOperatingPoint(OutdoorAirTemp, ReturnAirTemp, outdoorHumidityRatio,
                           returnHumidityRatio, SensibleLoad, QSensible, QLatent,
                           SupplyAirMassFlow, SupplyAirTemp, SupplyAirRelHum, VentilationAir,
                           FMUmode, ElectricalPowerUse);
    }
  } catch (...) {
    ResetStepResults();
    throw;
  }
}

// Supply air at 12 degrees C and a flow sized to the load, without looking at the modes. It
// keeps no state: the step-result block and the marks are not touched. QLatent reports the
// outdoor temperature, as the unit always has.
void CUnitModel::EvaluateSimplified(double OutdoorAirTemp, double ReturnAirTemp,
                                    double ReturnAirRelHum, double SensibleLoad,
                                    double& QSensible, double& QLatent, double& SupplyAirMassFlow,
                                    double& SupplyAirTemp, double& SupplyAirRelHum,
                                    double& VentilationAir, int& FMUmode,
                                    double& ElectricalPowerUse) {
  double flow = MinVentilationFlow;
  double supplyTemp = OutdoorAirTemp;

  if (SensibleLoad < 0) {
    QSensible = SensibleLoad;
    QLatent = OutdoorAirTemp;
    FMUmode = 2;
    ElectricalPowerUse = -SensibleLoad / kSimplifiedPowerDivisor;
    supplyTemp = kSimplifiedSupplyTemp;
    if (ReturnAirTemp == kSimplifiedSupplyTemp) {
      // Not limited by the design flow.
      flow = kFlowAtSupplyTemp;
    } else {
      flow = -SensibleLoad / ((ReturnAirTemp - kSimplifiedSupplyTemp) * kSimplifiedAirSpecificHeat);
      if (DesignSupplyFlow < flow) flow = DesignSupplyFlow;
    }
    if (flow < MinVentilationFlow) flow = MinVentilationFlow;
  }

  SupplyAirMassFlow = flow;
  SupplyAirTemp = supplyTemp;
  SupplyAirRelHum = ReturnAirRelHum;  // the percent value, as it came in
  VentilationAir = MinVentilationFlow;
}
