#pragma once
// Moist air as the unit describes it: dry-bulb temperature in degrees C, humidity ratio in kg
// of water vapour per kg of dry air, relative humidity as a fraction, pressures in kPa.

// The total pressure of every psychrometric call the unit makes.
inline constexpr double StandardPressure = 101.325;

// Saturation pressure of water vapour (kPa) by the Hyland-Wexler formulas: over ice at or below
// 0 degrees C, over liquid water above. No range check.
double SaturationPressure(double t);

// Humidity ratio of air at temperature t with relative humidity phi (fraction) at total
// pressure p. Where phi times the saturation pressure reaches p the result is infinite or
// negative; the caller receives it as it is.
double HumidityRatio(double t, double phi, double p);

// Partial pressure of the water vapour of air with humidity ratio W at total pressure p; the
// inverse of HumidityRatio for the same p.
double PartialVapourPressure(double p, double W);
