#pragma once
// The numbers of the unit's rule, each written down once: what the selection compares with,
// the rated point that sizes the design flow, the simplified evaluation, the grid and the
// layout of the curves. The model, the checker and the benchmarks read them from here; the
// tests keep their own expected values, worked by hand, so that a changed number shows.
//
// Like the console texts (ModelMessages.hpp), these are part of the unit's interface: a
// unit's configuration was fitted and checked against them, and results are defined to the
// last bit by them. Where two of them look as if they should agree and do not, the
// difference is kept on purpose and says so below.

namespace model_constants {

// ---- The operating-point selection -----------------------------------------------------

// A candidate point is considered only if its supply air is warmer than this, degrees C.
inline constexpr double kMinSupplyAirTemp = 8.0;

// The factor of the air temperature difference in a point's sensible capacity, kJ/(kg K).
// Part of the unit's interface, kept on purpose: 1.0, not the 1.006 of dry air, and not the
// 1006 J/(kg K) that the simplified evaluation sizes its flow with (kSimplifiedAirSpecificHeat).
inline constexpr double kAirSpecificHeat = 1.0;

// The power of a record that holds no point yet, kW; any real point's power is below it.
inline constexpr double kIdlePower = 1e11;

// A fallback whose power exceeds this (kW) counts as no cooling at all; the idle record's
// power is above it, so it covers the case of no candidate.
inline constexpr double kNoCoolingPower = 100000;

// ---- The rated point -------------------------------------------------------------------

// The curve variables at which RatedSupplyAirTemp evaluates the supply-air temperature curve
// of mode kRatedMode (and at which the checker rates every mode's curves): outdoor air
// 37.78 degrees C (100 degrees F) with its humidity ratio, return air 25.55555556 degrees C
// (78 degrees F) with its humidity ratio, full design flow, an outdoor-air fraction of 0.45.
struct RatedPoint {
  double OutdoorAirTemp;        // degrees C
  double OutdoorHumidityRatio;  // kg/kg
  double ReturnAirTemp;         // degrees C
  double ReturnHumidityRatio;   // kg/kg
  double SupplyFlowFraction;    // X
  double OutdoorAirFraction;    // Y
};
inline constexpr RatedPoint kRatedPoint{37.78, 0.010058395, 25.55555556, 0.0095145622, 1.0, 0.45};
inline constexpr int kRatedMode = 2;

// The return air of RatedMixedAirTemp, (37.78 - 25.56) x 0.45 + 25.56 = 31.059 degrees C.
// Part of the unit's interface, kept on purpose: 25.56, not the 25.55555556 of kRatedPoint
// that RatedSupplyAirTemp passes to the curve. The design flow of SizingMethod 0 is formed
// from both as they are; making them agree would change every such unit's design flow.
inline constexpr double kRatedMixedAirReturnTemp = 25.56;

// ---- The start of every step -----------------------------------------------------------

// SizingMethod 1: SystemSize is the design supply air mass flow in kg/s; any other value
// derives the design flow from SystemSize and the rated temperatures.
inline constexpr int kSizingByFlow = 1;

// SimplifiedModelSwitch selects the simplified evaluation at exactly this value, its start
// value; anything else, NaN included, runs the operating-point selection.
inline constexpr double kSimplifiedSwitchOn = 1.0;

// ---- The simplified evaluation ---------------------------------------------------------

// It supplies air at this temperature, degrees C.
inline constexpr double kSimplifiedSupplyTemp = 12.0;
// Its supply flow when the return air is at exactly that temperature, kg/s; not limited by
// the design flow.
inline constexpr double kFlowAtSupplyTemp = 0.5;
// The specific heat of air in its flow sizing, J/(kg K) (see kAirSpecificHeat).
inline constexpr double kSimplifiedAirSpecificHeat = 1006;
// Its power is the load divided by this.
inline constexpr double kSimplifiedPowerDivisor = 8.0;
// The mode it reports when it cools. Part of the unit's interface, kept on purpose: a fixed
// number, whether or not the unit has a mode 2.
inline constexpr int kSimplifiedMode = 2;

// ---- The grid and the curves -----------------------------------------------------------

// The step of the grid of candidate points along both axes of a mode's region.
inline constexpr double kGridStep = 0.02;

// Curves per mode (supply temperature, supply humidity, power: PERFRM_CRV row 3 x mode +
// output), the variables of a curve and its coefficients.
inline constexpr int kCurvesPerMode = 3;
inline constexpr int kCurveVariables = 7;
inline constexpr int kCurveCoefficients = kCurveVariables * (kCurveVariables + 1) / 2;

}  // namespace model_constants
