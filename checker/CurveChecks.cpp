// A mode's three curves over its grid at the rating condition: power below zero, supply
// relative humidity above 100 % and cooling supply air warmer than the air entering the unit
// (the mix of outdoor and return air at the point's outdoor-air fraction).

#include <string>

#include "checker/CheckContext.hpp"

namespace checker {
namespace {

// Supply air warmer than the mixed inlet by more than this (K) is reported: a draw-through
// supply fan heats the air it moves (the default unit's ventilation mode by up to 0.7 K at
// full flow), but not by more than this.
constexpr double kWarmerTolerance = 2.0;

std::string at(const PointValues& v) {
  return "at X " + NumberText(v.X) + ", Y " + NumberText(v.Y);
}

const ConfigRow* curveRow(const RowIndex& rows, int mode, int output) {
  const std::size_t i = static_cast<std::size_t>(mode * kCurvesPerMode + output);
  return i < rows.Curves.size() ? rows.Curves[i] : nullptr;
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
                                " visited points at the rating condition (outdoor 37.78 degC, "
                                "return 25.56 degC)";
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
}

}  // namespace checker
