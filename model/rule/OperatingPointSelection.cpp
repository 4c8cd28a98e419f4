// The operating-point selection: every candidate point of every mode is evaluated under the
// step's air states. Among the points that pass the ventilation test, supply air warmer than
// MinSupplyAirTemp and deliver more than the required sensible capacity, the one with the
// lowest power is selected; when there is none, the point with the largest sensible capacity
// (the fallback). This is the plain form, step by step; keep it as the reference for any
// faster form.

#include <cstddef>

#include "model/ModelConstants.hpp"
#include "model/ModelMessages.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

using model_constants::kNoCoolingPower;

}  // namespace

// Every comparison is strict and false with NaN. Ties keep the point met first: modes in list
// order, positions ascending.
//
// Part of the unit's interface, kept on purpose: the last entry of every solution space's
// lists is never visited. The tessellation leaves a zero entry there, but a grid whose
// generated points fill its lists loses its last point to this (the checker's capacity-full).
//
// A solution space whose lists differ in length ends the step with its message, outputs as
// the caller set them and no reset. Besides PointX against PointY, PointMark is held to the
// length of PointY as well: the selection writes a mark at every visited position, and a
// shorter mark list would be written past its end.
void CUnitModel::SelectOperatingPoint(const StepInputs& in, const StepAirStates& air,
                                      StepOutputs& out) {
  // No load (zero, positive or NaN): nothing to select.
  if (!(in.SensibleLoad < 0)) {
    out.QSensible = 0.0;
    out.QLatent = 0.0;
    ResetStepResults();
    return;
  }

  const double requiredCapacity = -in.SensibleLoad / 1000;  // kW
  double bestUnmetCapacity = 0.0;

  int m = 0;
  for (const std::unique_ptr<CModeSolutionSpace>& spacePointer : ModeSolutionSpaces) {
    CModeSolutionSpace& space = *spacePointer;
    if (space.PointX.size() != space.PointY.size() ||
        space.PointMark.size() != space.PointY.size()) {
      platform::WriteConsole(model_messages::kInconsistentSolutionSpace);
      return;
    }
    // Positions 0 ... count - 2 (the last is never visited, see above); an empty list gives none.
    const long long n = static_cast<long long>(space.PointY.size()) - 1;
    for (long long position = 0; position < n; ++position) {
      const std::size_t i = static_cast<std::size_t>(position);
      const double X = space.PointX[i];
      const double Y = space.PointY[i];
      const double pointSupplyFlow = DesignSupplyFlow * X;
      const double pointVentilationFlow = pointSupplyFlow * Y;
      auto curve = [&](int output) {
        return EvaluateCurve(1.0, air.OutdoorAirTemp, air.OutdoorHumidityRatio, air.ReturnAirTemp,
                             air.ReturnHumidityRatio, X, Y, m, output);
      };

      // Travels with the point into the records; it never excludes a point.
      const bool withinLimits =
          WithinEnvironmentalLimits(air.OutdoorAirTemp, air.OutdoorHumidityRatio, m);

      if (!(MinVentilationFlow < pointVentilationFlow)) continue;
      space.PointMark[i] = 1.0;

      CandidateSupplyTemp = curve(0);
      if (!(MinSupplyAirTemp < CandidateSupplyTemp)) continue;
      CandidateSupplyRelHum = curve(1);

      const double sensibleCapacity =
          AirSpecificHeat * pointSupplyFlow * (air.ReturnAirTemp - CandidateSupplyTemp);
      // The point as a record, for the selected or the fallback one.
      auto record = [&](double power) {
        PointRecord r;
        r.WithinLimits = withinLimits;
        r.SupplyFlow = pointSupplyFlow;
        r.Power = power;
        r.SensibleCapacity = sensibleCapacity;
        r.VentilationFlow = pointVentilationFlow;
        r.Mode = m;
        r.SupplyRelHum = CandidateSupplyRelHum;
        r.SupplyTemp = CandidateSupplyTemp;
        return r;
      };

      if (requiredCapacity < sensibleCapacity) {
        space.PointMark[i] = 2.0;
        const double power = curve(2) / 1000;
        if (Selected.Power > power) {
          Selected = record(power);
          LoadMet = true;
        }
      } else if (bestUnmetCapacity < sensibleCapacity) {
        bestUnmetCapacity = sensibleCapacity;
        Fallback = record(curve(2) / 1000);
      }
    }
    ++m;
  }

  FinishSelection(out);
}

void CUnitModel::FinishSelection(StepOutputs& out) {
  if (!LoadMet) {
    if (Fallback.Power > kNoCoolingPower) {
      platform::WriteConsole(model_messages::kNoCooling);
      Fallback.Power = 0.0;
    }
    Selected = Fallback;
  }

  // The selected point is used even outside its mode's limits; it is only reported. With no
  // candidate at all the idle record was copied: FMUmode 0 (not -1), all else 0 (part of the
  // unit's interface, kept on purpose).
  if (!Selected.WithinLimits) platform::WriteConsole(model_messages::kLimitsExceeded);

  out.QSensible = -Selected.SensibleCapacity * 1000;  // W
  out.QLatent = 0.0;
  out.SupplyAirMassFlow = Selected.SupplyFlow;
  out.SupplyAirTemp = Selected.SupplyTemp;
  out.SupplyAirRelHum = Selected.SupplyRelHum;
  out.VentilationAir = Selected.VentilationFlow;
  out.FMUmode = Selected.Mode;
  out.ElectricalPowerUse = Selected.Power;

  ResetStepResults();
}
