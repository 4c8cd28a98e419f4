// A mode's three curves over its grid at the unit's rated-supply point (the outdoor and return
// air at which the unit rates its supply temperature every step, model_constants::kRatedPoint;
// not the AHRI rating point of the unit's rating table): power below zero, supply relative
// humidity above 100 % and cooling supply air warmer than the air entering the unit (the mix of
// outdoor and return air at the point's outdoor-air fraction); and at the region's corners,
// values no packaged unit can have: a power beyond any such unit's, a sensible capacity beyond
// what the flow's enthalpy holds.

#include <cmath>
#include <string>

#include "checker/CheckContext.hpp"

namespace checker {
namespace {

// Supply air warmer than the mixed inlet by more than this (K) is reported: a draw-through
// supply fan heats the air it moves (the default unit's ventilation mode by up to 0.7 K at
// full flow), but not by more than this.
constexpr double kWarmerTolerance = 2.0;

// No packaged air-conditioning unit draws 1 MW (the largest rooftop units draw some hundreds of
// kW): a power curve beyond it at a corner is a mistyped coefficient.
constexpr double kMostPowerW = 1.0e6;

// The coldest air a cooling coil leaves saturated at, degC: no more heat can be taken from a
// kg of the mixed air than cooling it to saturation there removes.
constexpr double kColdestCoilTemp = 0.0;

// Moist air's enthalpy, kJ per kg of dry air (the psychrometric datum: dry air and liquid water
// at 0 degC).
double enthalpy(double temp, double humidityRatio) {
  return 1.006 * temp + humidityRatio * (2501.0 + 1.86 * temp);
}

// Saturated air's humidity ratio at 0 degC and 101.325 kPa: 0.622 x 0.6112 / (101.325 - 0.6112).
constexpr double kSaturatedAtColdest = 0.622 * 0.6112 / (101.325 - 0.6112);

std::string at(const PointValues& v) {
  return "at X " + NumberText(v.X) + ", Y " + NumberText(v.Y);
}

const ConfigRow* curveRow(const RowIndex& rows, int mode, int output) {
  const std::size_t i = static_cast<std::size_t>(mode * kCurvesPerMode + output);
  return i < rows.Curves.size() ? rows.Curves[i] : nullptr;
}

// The corners' values that no packaged unit can have, each kind once per mode, at its worst
// corner, with the figures.
void checkCorners(const ModeSummary& mode, const RowIndex& rows, FindingList& findings) {
  const AirCondition& r = kRatingCondition;
  const PointValues* mostPower = nullptr;
  const PointValues* mostCapacity = nullptr;
  double capacity = 0.0, limit = 0.0;
  for (const PointValues& v : mode.RatedAtCorners) {
    if (!(std::fabs(v.Power) <= kMostPowerW) &&
        (!mostPower || !(std::fabs(v.Power) <= std::fabs(mostPower->Power)))) {
      mostPower = &v;
    }
    const double inletTemp = v.Y * r.OutdoorTemp + (1.0 - v.Y) * r.ReturnTemp;
    const double inletW = v.Y * r.OutdoorHumidityRatio + (1.0 - v.Y) * r.ReturnHumidityRatio;
    const double sensible = 1.006 * (inletTemp - v.SupplyTemp);  // kW per kg/s of supply air
    const double most =
        enthalpy(inletTemp, inletW) - enthalpy(kColdestCoilTemp, kSaturatedAtColdest);
    if (!(sensible <= most) && (!mostCapacity || !(sensible - most <= capacity - limit))) {
      mostCapacity = &v;
      capacity = sensible;
      limit = most;
    }
  }
  const std::string point =
      " at the unit's rated-supply point (outdoor 37.78 degC, return 25.56 degC)";
  if (mostPower) {
    findings.Add(curveRow(rows, mode.Mode, 2), mode.Mode, Severity::Warning, "implausible-power",
                 "the power curve gives " + NumberText(mostPower->Power) + " W at the corner X " +
                     NumberText(mostPower->X) + ", Y " + NumberText(mostPower->Y) + point +
                     ", beyond the 1 MW that no packaged unit draws; a coefficient is mistyped");
  }
  if (mostCapacity) {
    findings.Add(curveRow(rows, mode.Mode, 0), mode.Mode, Severity::Warning,
                 "capacity-beyond-enthalpy",
                 "the supply-temperature curve gives " + NumberText(mostCapacity->SupplyTemp) +
                     " degC at the corner X " + NumberText(mostCapacity->X) + ", Y " +
                     NumberText(mostCapacity->Y) + point + ": a sensible capacity of " +
                     NumberText(std::round(capacity * 10.0) / 10.0) +
                     " kW per kg/s of supply air, more than the " +
                     NumberText(std::round(limit * 10.0) / 10.0) +
                     " kW per kg/s that cooling the air entering the unit to saturation at 0 degC "
                     "removes in all");
  }
}

}  // namespace

std::vector<PointValues> EvaluateAtRating(CUnitModel& model, int mode,
                                          const std::vector<std::array<double, 2>>& points) {
  const AirCondition& r = kRatingCondition;
  std::vector<PointValues> values;
  values.reserve(points.size());
  for (const auto& p : points) {
    PointValues v{p[0], p[1], 0.0, 0.0, 0.0};
    v.SupplyTemp = model.EvaluateCurve(1.0, r.OutdoorTemp, r.OutdoorHumidityRatio, r.ReturnTemp,
                                       r.ReturnHumidityRatio, p[0], p[1], mode, 0);
    v.SupplyRelHum = model.EvaluateCurve(1.0, r.OutdoorTemp, r.OutdoorHumidityRatio, r.ReturnTemp,
                                         r.ReturnHumidityRatio, p[0], p[1], mode, 1);
    v.Power = model.EvaluateCurve(1.0, r.OutdoorTemp, r.OutdoorHumidityRatio, r.ReturnTemp,
                                  r.ReturnHumidityRatio, p[0], p[1], mode, 2);
    values.push_back(v);
  }
  return values;
}

void CheckCurves(const ModeSummary& mode, const std::vector<PointValues>& grid,
                 const RowIndex& rows, FindingList& findings) {
  if (grid.empty()) return;
  const AirCondition& r = kRatingCondition;
  const PointValues* lowestPower = &grid[0];
  const PointValues* highestRelHum = &grid[0];
  const PointValues* warmest = &grid[0];
  double warmestExcess = -1e300;
  long long negative = 0, humid = 0, warm = 0;
  for (const PointValues& v : grid) {
    const double inlet = v.Y * r.OutdoorTemp + (1.0 - v.Y) * r.ReturnTemp;
    const double excess = v.SupplyTemp - inlet;
    if (v.Power < 0) ++negative;
    if (v.SupplyRelHum > 100.0) ++humid;
    if (excess > kWarmerTolerance) ++warm;
    if (v.Power < lowestPower->Power) lowestPower = &v;
    if (v.SupplyRelHum > highestRelHum->SupplyRelHum) highestRelHum = &v;
    if (excess > warmestExcess) {
      warmestExcess = excess;
      warmest = &v;
    }
  }
  const std::string condition = " of the region's " + std::to_string(grid.size()) +
                                " visited points at the unit's rated-supply point (outdoor "
                                "37.78 degC, return 25.56 degC)";
  if (negative > 0) {
    findings.Add(curveRow(rows, mode.Mode, 2), mode.Mode, Severity::Warning, "negative-power",
                 "the power curve is below 0 W at " + std::to_string(negative) + condition +
                     ", down to " + NumberText(lowestPower->Power) + " W " + at(*lowestPower) +
                     "; the unit selects the lowest power, so it prefers such points");
  }
  if (humid > 0) {
    findings.Add(curveRow(rows, mode.Mode, 1), mode.Mode, Severity::Warning, "supply-rh-over-100",
                 "the supply relative humidity is above 100 % at " + std::to_string(humid) +
                     condition + ", up to " + NumberText(highestRelHum->SupplyRelHum) + " % " +
                     at(*highestRelHum) + "; the unit reports it as it is");
  }
  if (warm > 0) {
    findings.Add(
        curveRow(rows, mode.Mode, 0), mode.Mode, Severity::Warning, "supply-warmer-than-inlet",
        "the supply air is warmer than the mixed air entering the unit at " + std::to_string(warm) +
            condition + ", by up to " + NumberText(warmestExcess) + " K " + at(*warmest) +
            ", more than the 2 K a supply fan adds; a cooling "
            "mode should not heat the air");
  }
  checkCorners(mode, rows, findings);
}

}  // namespace checker
