// One communication step of the unit: the common start (humidity ratios, rated temperatures,
// design supply flow), then either the simplified evaluation or the operating-point selection.

#include "model/ModelConstants.hpp"
#include "model/Psychrometrics.hpp"
#include "model/UnitModel.hpp"

namespace {

using model_constants::kFlowAtSupplyTemp;
using model_constants::kSimplifiedAirSpecificHeat;
using model_constants::kSimplifiedMode;
using model_constants::kSimplifiedPowerDivisor;
using model_constants::kSimplifiedSupplyTemp;
using model_constants::kSimplifiedSwitchOn;
using model_constants::kSizingByFlow;

}  // namespace

// The output places hold what the caller put there (0.0, FMUmode -1); an output the step does
// not write keeps it. The step size is not used.
//
// The selection may run out of memory (building the fast selection's tables, remembering a
// configuration fault it reports): the exception goes on to the caller, but the step-result
// block is first put back to idle, so that what the cut step had recorded never reaches the
// next step. Every selection step starts from the idle block.
void CUnitModel::Evaluate(const StepInputs& in, StepOutputs& out, double /*stepSize*/) {
  const StepAirStates air{
      in.OutdoorAirTemp,
      HumidityRatio(in.OutdoorAirTemp, in.OutdoorAirRelHum / 100, StandardPressure),
      in.ReturnAirTemp,
      HumidityRatio(in.ReturnAirTemp, in.ReturnAirRelHum / 100, StandardPressure)};

  // Both rated values are computed at every step, whichever way the step then takes. Part of
  // the unit's interface, kept on purpose: a configuration without mode 2's supply-temperature
  // curve therefore asks for it at every step, the simplified ones included (the store reports
  // the missing row once and pauses once for missing curve rows, ConfigQueries.cpp).
  const double ratedSupplyTemp = RatedSupplyAirTemp();
  const double ratedMixedTemp = RatedMixedAirTemp();

  MinVentilationFlow = in.MinVentilationAir;
  // Part of the unit's interface, kept on purpose: without kSizingByFlow the temperature
  // difference multiplies SystemSize / 1000, where a flow from a capacity would be divided by it.
  if (in.SizingMethod == kSizingByFlow) {
    DesignSupplyFlow = in.SystemSize;
  } else {
    DesignSupplyFlow = in.SystemSize / 1000 * (ratedMixedTemp - ratedSupplyTemp);
  }

  out.VentilationAir = 0.0;
  out.SupplyAirMassFlow = 0.0;

  if (in.SimplifiedModelSwitch == kSimplifiedSwitchOn) {
    EvaluateSimplified(in, out);
    return;
  }
  try {
    if (Selection == SelectionForm::Fast) {
      SelectOperatingPointFast(in, air, out);
    } else {
      SelectOperatingPoint(in, air, out);
    }
  } catch (...) {
    ResetStepResults();
    throw;
  }
}

// Supply air at kSimplifiedSupplyTemp and a flow sized to the load, without looking at the
// modes. It keeps no state: the step-result block and the marks are not touched.
//
// Part of the unit's interface, kept on purpose:
//  - QLatent carries the outdoor temperature, degrees C, where the selection gives 0.0 and
//    the model description declares a heat rate in W;
//  - ElectricalPowerUse is the load divided by 8 in W, where the selection gives kW and the
//    model description declares kW;
//  - FMUmode is kSimplifiedMode whether or not the unit has that mode;
//  - SupplyAirRelHum is the return air's relative humidity in percent, unconverted;
//  - the flow at a return air of exactly 12 degrees C is 0.5 kg/s, not limited by the design
//    flow, and the flow sizing uses 1006 J/(kg K) where the selection uses 1.0 kJ/(kg K).
void CUnitModel::EvaluateSimplified(const StepInputs& in, StepOutputs& out) {
  double flow = MinVentilationFlow;
  double supplyTemp = in.OutdoorAirTemp;

  if (in.SensibleLoad < 0) {
    out.QSensible = in.SensibleLoad;
    out.QLatent = in.OutdoorAirTemp;
    out.FMUmode = kSimplifiedMode;
    out.ElectricalPowerUse = -in.SensibleLoad / kSimplifiedPowerDivisor;  // W
    supplyTemp = kSimplifiedSupplyTemp;
    if (in.ReturnAirTemp == kSimplifiedSupplyTemp) {
      // Not limited by the design flow.
      flow = kFlowAtSupplyTemp;
    } else {
      flow = -in.SensibleLoad /
             ((in.ReturnAirTemp - kSimplifiedSupplyTemp) * kSimplifiedAirSpecificHeat);
      if (DesignSupplyFlow < flow) flow = DesignSupplyFlow;
    }
    if (flow < MinVentilationFlow) flow = MinVentilationFlow;
  }

  out.SupplyAirMassFlow = flow;
  out.SupplyAirTemp = supplyTemp;
  out.SupplyAirRelHum = in.ReturnAirRelHum;  // the percent value, as it came in
  out.VentilationAir = MinVentilationFlow;
}
