// The fast form of the operating-point selection: the same outputs, console texts, marks and
// ties as SelectOperatingPoint (model/rule/OperatingPointSelection.cpp), which stays the
// reference. What the rule keeps on purpose holds here too: it is part of the unit's
// interface, not of either form. How the rule is changed, and the list of what it keeps on
// purpose, are in docs/layout.md ("The selection rule"); a case this form does not cover yet
// goes to the plain form (runPlain, counted) until it does.
//
// Every value that decides a result is formed by the same operations in the same order as in
// the plain form; what moved is where and how often:
//  - curve terms without a point variable, (x_i * x_j) * B[k] for i, j <= 4, and the running
//    sum of terms 0 ... 4, once per curve and step (formCurveStep); the other terms stay in
//    the sum at their place, so the sum is the plain one term by term;
//  - the terms that hold only point variables, (x_i * x_j) * B[k] for i, j in 0, 5, 6 (with
//    x0 = 1.0), once per point and curve for the supply temperature and the power, since
//    neither the points nor the coefficients change after initialisation (checked at every
//    step: FastSelectionTables forms them again if they did);
//  - points scanned several at a time (FastSelectionScan.hpp), with SSE2 or AVX2; values
//    formed for a point the plain form would not evaluate (one that fails the ventilation
//    test, or the padding after the last position) are dropped, never compared;
//  - the power curve only for chunks of points where one meets the load, and its division
//    by 1000 only where it can change the selected record (see FastRecordPass); the plain
//    form also forms the power of each point that becomes the new fallback, but only the
//    last fallback's power can reach an output (the record is overwritten by every later
//    one), so it is formed once, for that point, at the end;
//  - the supply humidity (curve output 1), the environmental-limit test and the rest of each
//    record only for the final selected and fallback points: the plain form overwrites these
//    with every new record, and CandidateSupplyRelHum is put back to 0.0 by the reset at the
//    end of the step, so nothing else of them reaches an output or the next step.
//
// The environmental-limit test depends only on the mode and the step's outdoor air, and with
// the mode's ENV_CON row present it writes nothing; the curve queries likewise. Where a mode
// that has positions to visit lacks a curve row or its ENV_CON row, the plain form's queries
// report it (message and pause for a fault not met before) at the points and in the order
// of the plain walk, which the fast form does not reproduce: such steps run the plain form,
// counted in FastTables.PlainFallbackSteps. So do steps with a solution space whose lists
// differ in length (the plain form stops there with its message) and steps that do not start
// from the idle step-result block (only after such a stop).

#include <cstddef>

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionOneLane.hpp"
#include "model/fast/FastSelectionScan.hpp"
#include "model/ModelConstants.hpp"
#include "model/UnitModel.hpp"
#include "model/fast/FastSelectionTables.hpp"
#include "model/rule/CurveTerms.hpp"

namespace {

using model_constants::kCurvesPerMode;
constexpr std::size_t kCoefficients = curve_terms::kTerms;
constexpr std::size_t kStepVariables = curve_terms::kStepVariables;

// The curve's terms without a point variable, as the plain evaluation forms them: the
// missing coefficients of a short row are 0.0 there and here, and (x_i * x_j) * 0.0 is kept
// (it is -0.0 or NaN for some products). PrefixSum is the plain running sum after term 4.
FastCurveStep formCurveStep(const std::vector<double>& row, const double (&x)[kStepVariables]) {
  FastCurveStep curve{};
  for (std::size_t k = 0; k < kCoefficients; ++k) curve.B[k] = k < row.size() ? row[k] : 0.0;
  for (std::size_t k = 0; k < kCoefficients; ++k) {
    if (!curve_terms::kTermTable.Step[k]) continue;
    const curve_terms::TermVariables v = curve_terms::kTermTable.Variables[k];
    curve.Step[k] = (x[v.I] * x[v.J]) * curve.B[k];
  }
  curve.PrefixSum = curve.Step[0];
  for (std::size_t t = 1; t <= 4; ++t) curve.PrefixSum = curve.Step[t] + curve.PrefixSum;
  return curve;
}

// The values of one point that the records hold, formed as the plain form forms them.
struct PointValues {
  double SupplyFlow, VentilationFlow, SupplyTemp, SupplyRelHum, SensibleCapacity, Power;
};

PointValues valuesAt(const FastStepInputs& in, const FastModeStep& mode, std::size_t i) {
  const FastAir<OneLane> air{in.OutdoorAirTemp, in.OutdoorHumidityRatio, in.ReturnAirTemp,
                             in.ReturnHumidityRatio};
  auto curve = [&](int output) {
    FastCurveLanes<OneLane> lanes;
    FastCurveLanesOf<OneLane>(mode.Curves[output], lanes);
    double terms[kPointTerms];
    FormPointTerms(mode.X[i], mode.Y[i], mode.Curves[output].B, terms);
    const double* termLists[kPointTerms];
    for (int j = 0; j < kPointTerms; ++j) termLists[j] = &terms[j];
    const FastBlocks<OneLane, 1> point{{mode.X[i]}, {mode.Y[i]}, termLists, 0};
    double value[1];
    FastCurveAt<OneLane, 1>(lanes, air, point, value);
    return value[0];
  };
  PointValues v;
  v.SupplyFlow = in.DesignSupplyFlow * mode.X[i];
  v.VentilationFlow = v.SupplyFlow * mode.Y[i];
  v.SupplyTemp = curve(0);
  v.SupplyRelHum = curve(1);
  v.SensibleCapacity = in.AirSpecificHeat * v.SupplyFlow * (in.ReturnAirTemp - v.SupplyTemp);
  v.Power = curve(2) / 1000;
  return v;
}

}  // namespace

void CUnitModel::SelectOperatingPointFast(const StepInputs& stepIn, const StepAirStates& air,
                                          StepOutputs& out) {
  FastSelectionTables& tables = *FastTables;
  auto runPlain = [&] {
    ++tables.PlainFallbackSteps;
    SelectOperatingPoint(stepIn, air, out);
  };

  // No load: nothing to select, nothing to speed up.
  if (!(stepIn.SensibleLoad < 0)) return SelectOperatingPoint(stepIn, air, out);

  // What the fast form covers; see the head of this file.
  const ConfigFile& store = Configuration();
  if (!StepResultsIdle()) return runPlain();
  for (std::size_t m = 0; m < ModeSolutionSpaces.size(); ++m) {
    const CModeSolutionSpace& space = *ModeSolutionSpaces[m];
    if (space.PointX.size() != space.PointY.size() ||
        space.PointMark.size() != space.PointY.size()) {
      return runPlain();
    }
    const bool visited = space.PointY.size() > 1;
    const bool rowsPresent =
        (m + 1) * kCurvesPerMode <= store.CurveRowCount() && m < store.LimitRowCount();
    if (visited && !rowsPresent) return runPlain();
  }

  tables.Update(ModeSolutionSpaces);

  const FastStepInputs in{
      air.OutdoorAirTemp,      air.OutdoorHumidityRatio, air.ReturnAirTemp,
      air.ReturnHumidityRatio, DesignSupplyFlow,         AirSpecificHeat,
      MinVentilationFlow,      MinSupplyAirTemp,         -stepIn.SensibleLoad / 1000};
  const double stepVariables[kStepVariables] = {1.0, air.OutdoorAirTemp, air.OutdoorHumidityRatio,
                                                air.ReturnAirTemp, air.ReturnHumidityRatio};
  const int modeCount = static_cast<int>(ModeSolutionSpaces.size());
  for (int m = 0; m < modeCount; ++m) {
    const std::size_t mode = static_cast<std::size_t>(m);
    const FastModePoints& points = tables.Modes[mode];
    FastModeStep& step = tables.Steps[mode];
    step = FastModeStep{};
    step.X = points.X.data();
    step.Y = points.Y.data();
    step.Count = points.Count;
    step.Marks = ModeSolutionSpaces[mode]->PointMark.data();
    step.Capacity = tables.Capacity.data();
    step.Power = tables.Power.data();
    step.MeetLanes = tables.MeetLanes.data();
    step.UnmetLanes = tables.UnmetLanes.data();
    if (points.Count == 0) continue;  // no curve is asked for, the rows may be missing
    for (int output = 0; output < kCurvesPerMode; ++output) {
      const std::size_t row = mode * kCurvesPerMode + static_cast<std::size_t>(output);
      step.Curves[output] = formCurveStep(store.CurveRow(row), stepVariables);
    }
    tables.UpdatePointTerms(mode, 0, step.Curves[0].B);
    tables.UpdatePointTerms(mode, 1, step.Curves[2].B);
    for (int j = 0; j < kPointTerms; ++j) {
      step.SupplyTempTerms[j] = points.Terms[0][j].data();
      step.PowerTerms[j] = points.Terms[1][j].data();
    }
  }

  FastScanResult found{Selected.Power, 0.0, false, 0, 0, 0.0, false, 0, 0};
  ActiveFastScan()(in, tables.Steps.data(), modeCount, found);

  // A record's point: whether its mode's limits hold the outdoor air, then its values.
  auto recordAt = [&](int mode, std::size_t position) {
    PointRecord r;
    r.WithinLimits = WithinEnvironmentalLimits(air.OutdoorAirTemp, air.OutdoorHumidityRatio, mode);
    const PointValues v = valuesAt(in, tables.Steps[static_cast<std::size_t>(mode)], position);
    r.SupplyFlow = v.SupplyFlow;
    r.Power = v.Power;
    r.SensibleCapacity = v.SensibleCapacity;
    r.VentilationFlow = v.VentilationFlow;
    r.Mode = mode;
    r.SupplyRelHum = v.SupplyRelHum;
    r.SupplyTemp = v.SupplyTemp;
    return r;
  };
  if (found.HasSelected) {
    Selected = recordAt(found.SelectedMode, found.SelectedPosition);
    Selected.Power = found.SelectedPower;  // as the scan formed and compared it
    LoadMet = true;
  } else if (found.HasFallback) {
    // With a selected point the fallback record is never copied and is reset at the end, so
    // it is formed only when no point met the load.
    Fallback = recordAt(found.FallbackMode, found.FallbackPosition);
  }

  FinishSelection(out);
}
