#include "model/Psychrometrics.hpp"

#include <cmath>

namespace {

// Zero of the Celsius scale; also where the ice formula hands over to the water formula.
constexpr double kCelsiusZero = 273.15;

// Hyland-Wexler coefficients; the formulas give Pa. Over ice (-100 to 0 degrees C):
constexpr double C1 = -5674.5359;
constexpr double C2 = 6.3925247;
constexpr double C3 = -0.009677843;
constexpr double C4 = 6.2215701e-07;
constexpr double C5 = 2.0747825e-09;
constexpr double C6 = -9.484024e-13;
constexpr double C7 = 4.1635019;
// Over liquid water (0 to 200 degrees C):
constexpr double C8 = -5800.2206;
constexpr double C9 = 1.3914993;
constexpr double C10 = -0.048640239;
constexpr double C11 = 4.1764768e-05;
constexpr double C12 = -1.4452093e-08;
constexpr double C13 = 6.5459673;

// Ratio of the molar masses of water vapour and dry air.
constexpr double kMolarMassRatio = 0.62198;

}  // namespace

// The terms are added left to right in the order of the formula; the powers of T are
// std::pow with whole exponents and ln is std::log. Exactly 0 degrees C takes the ice formula.
double SaturationPressure(double t) {
  const double T = t + kCelsiusZero;
  double x;
  if (T <= kCelsiusZero) {
    x = C1 / T + C2 + C3 * T + C4 * std::pow(T, 2) + C5 * std::pow(T, 3) + C6 * std::pow(T, 4) +
        C7 * std::log(T);
  } else {
    x = C8 / T + C9 + C10 * T + C11 * std::pow(T, 2) + C12 * std::pow(T, 3) + C13 * std::log(T);
  }
  return std::exp(x) / 1000.0;
}

double HumidityRatio(double t, double phi, double p) {
  const double p_ws = SaturationPressure(t);
  return kMolarMassRatio * phi * p_ws / (p - phi * p_ws);
}

double PartialVapourPressure(double p, double W) { return p * W / (kMolarMassRatio + W); }
