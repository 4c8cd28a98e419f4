// The unit's performance curves: per mode a supply-air temperature (output 0), a supply-air
// relative humidity (output 1) and an electric power in W (output 2), each a full second-order
// polynomial in seven variables with 28 B coefficients, PERFRM_CRV row 3 x mode + output.

#include <cstddef>

#include "model/ModelConstants.hpp"
#include "model/UnitModel.hpp"

namespace {

using model_constants::kCurvesPerMode;
constexpr std::size_t kVariables = model_constants::kCurveVariables;
constexpr std::size_t kCoefficients = model_constants::kCurveCoefficients;

}  // namespace

// term[k] = (x_i * x_j) * B[k] for the pairs i <= j, k counting row by row (i ascending, j
// ascending from i), summed in the order of k as term[k] + sum (CurveTerms.hpp). The order is
// kept exactly: the unit's results are defined to the last bit by it.
//
// The row's numbers are read in place (the store's rows never change once read).
//  - No row for the curve index: the store reports it and waits; the curve is then 0.0.
//  - A row with fewer than 28 numbers: the missing coefficients count as 0.0, so the value is
//    that of the row padded with zeros; nothing past the row is read.
//  - Numbers after the 28th are ignored.
double CUnitModel::EvaluateCurve(double x0, double x1, double x2, double x3, double x4, double x5,
                                 double x6, int mode, int output) {
  const ConfigDataItem* curve = Store.GetBCoefficientCurve(mode * kCurvesPerMode + output);
  if (curve == nullptr) return 0.0;
  const std::vector<double>& B = curve->Values;

  const double x[kVariables] = {x0, x1, x2, x3, x4, x5, x6};
  double sum = 0.0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < kVariables; ++i) {
    for (std::size_t j = i; j < kVariables; ++j, ++k) {
      const double coefficient = k < B.size() ? B[k] : 0.0;
      const double term = (x[i] * x[j]) * coefficient;
      sum = k == 0 ? term : term + sum;
    }
  }
  static_assert(kVariables * (kVariables + 1) / 2 == kCoefficients);
  return sum;
}

// The supply-air temperature of mode 2 at the rated point (kRatedPoint, ModelConstants.hpp).
double CUnitModel::RatedSupplyAirTemp() {
  const model_constants::RatedPoint& r = model_constants::kRatedPoint;
  return EvaluateCurve(1.0, r.OutdoorAirTemp, r.OutdoorHumidityRatio, r.ReturnAirTemp,
                       r.ReturnHumidityRatio, r.SupplyFlowFraction, r.OutdoorAirFraction,
                       model_constants::kRatedMode, 0);
}

// The mixed-air temperature at the rated outdoor air and outdoor-air fraction, 31.059, in this
// order of operations. Part of the unit's interface, kept on purpose: the return air is taken
// as 25.56 here, not the 25.55555556 of the rated supply temperature (see
// kRatedMixedAirReturnTemp).
double CUnitModel::RatedMixedAirTemp() {
  const double outdoor = model_constants::kRatedPoint.OutdoorAirTemp;
  const double indoor = model_constants::kRatedMixedAirReturnTemp;
  const double outdoorFraction = model_constants::kRatedPoint.OutdoorAirFraction;
  return (outdoor - indoor) * outdoorFraction + indoor;
}
