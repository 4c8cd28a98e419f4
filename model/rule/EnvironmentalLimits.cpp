// Whether the outdoor air lies inside a mode's environmental limits. The result only travels
// with a candidate point into the selection's records; it never excludes a point.

#include "model/Psychrometrics.hpp"
#include "model/UnitModel.hpp"

// The mode's ENV_CON row lists (lowest, highest) temperature in degrees C, then (lowest,
// highest) relative humidity as a fraction. All four limits are fetched before any test, and
// every test is strict: a value on a limit, or a NaN, is outside. A missing row or a row too
// short for a pair is answered by the store's queries (their message and wait, then 0.0).
bool CUnitModel::WithinEnvironmentalLimits(double t, double W, int mode) {
  const double lowestTemp = Store.GetEnvironmentalMin(0, mode);
  const double highestTemp = Store.GetEnvironmentalMax(0, mode);
  const double lowestRelHum = Store.GetEnvironmentalMin(1, mode);
  const double highestRelHum = Store.GetEnvironmentalMax(1, mode);

  const double phi = PartialVapourPressure(StandardPressure, W) / SaturationPressure(t);

  const bool temperatureInside = lowestTemp < t && highestTemp > t;
  const bool humidityInside = lowestRelHum < phi && highestRelHum > phi;
  return temperatureInside && humidityInside;
}
