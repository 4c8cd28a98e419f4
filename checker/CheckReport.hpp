#pragma once
// The configuration checker's report: what it found, what it tells of each mode, what the
// unit itself did with the file, and the step and rating condition it asks the unit at. Plain
// records, read by every part of the checker and by its callers; the checker's entry point is
// ConfigCheck.hpp.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelConstants.hpp"
#include "model/StepInterface.hpp"

namespace checker {

enum class Severity { Error, Warning };

struct Finding {
  Severity Level;
  std::optional<std::size_t> Line;  // 1-based line of the file; the header is line 1
  std::optional<std::string> Key;   // the row's DataKey
  std::optional<int> Mode;          // the mode as the unit numbers it
  std::string Code;                 // short stable id, e.g. "few-corners"
  std::string Message;              // plain text: what is wrong and what the unit would do
};

// Curve outputs at one point of a mode's region, at the rating condition.
struct PointValues {
  double X;
  double Y;
  double SupplyTemp;    // degC
  double SupplyRelHum;  // as the curve gives it, percent
  double Power;         // W
};

struct ModeSummary {
  int Mode = 0;
  std::string XKey;
  std::string YKey;
  std::optional<std::size_t> XLine;
  std::optional<std::size_t> YLine;
  std::string Name;  // ModeName of the X row
  std::vector<double> CornersX;
  std::vector<double> CornersY;
  int TessellationError = 0;  // 0 when the unit's tessellation took the region
  long long Capacity = 0;     // entries of the grid's lists
  // The generated points, in the unit's order; the selection visits all but the list's last
  // entry, so when they fill the capacity exactly the last one is never visited.
  std::vector<std::array<double, 2>> Points;
  long long VisitedPoints = 0;
  // The three curves as the unit reads them (28 coefficients, missing ones as 0), when the
  // configuration has the rows.
  std::array<std::optional<std::vector<double>>, 3> Curves;
  std::vector<PointValues> RatedAtCorners;  // empty without curves
};

// What the unit itself would do with the file: its console texts and waits while it
// initialises, how many modes it tessellates, and the distinct texts and the number of waits
// of its first full-model step at the checker's step inputs.
struct UnitRehearsal {
  std::vector<std::string> InitializationTexts;
  std::vector<long long> InitializationWaits;
  int ModesTessellated = 0;
  std::vector<long long> PointsPerMode;
  std::vector<std::string> FirstStepTexts;  // distinct, in the order first written
  long long FirstStepWaits = 0;
  int FirstStepMode = -1;           // FMUmode of the step
  double FirstStepQSensible = 0.0;  // W
  double FirstStepPower = 0.0;      // kW
};

// An outdoor and return state and the loads at which to ask the unit which point it selects,
// for maps of its operating regions (defaults: outdoor 35 degC / 40 %, return 24 degC / 50 %,
// a unit of 7 kg/s design flow with 0.5 kg/s minimum ventilation).
struct SelectionRequest {
  double OutdoorTemp = 35.0;    // degC
  double OutdoorRelHum = 40.0;  // percent
  double ReturnTemp = 24.0;     // degC
  double ReturnRelHum = 50.0;   // percent
  double DesignFlow = 7.0;      // kg/s
  double MinVentilation = 0.5;  // kg/s
  std::vector<double> Loads;    // W of cooling, positive (the unit's input is their negative)
};

// The point the unit's own full-model step selects at one load of the request.
struct Selection {
  double Load = 0.0;        // W of cooling asked for
  int Mode = -1;            // FMUmode
  double X = 0.0;           // supply flow over design flow
  double Y = 0.0;           // outdoor-air fraction (ventilation over supply flow)
  double QSensible = 0.0;   // W, negative for cooling
  double SupplyTemp = 0.0;  // degC
  double Power = 0.0;       // kW
  bool LoadMet = false;     // the delivered cooling exceeds the load
};

// The constants of the unit's rule, read from a unit model itself, so that the tools that
// compute as the unit does (maps, curve generation) can be held to them.
struct UnitRule {
  double MinSupplyAirTemp = 0.0;  // degC: a point must supply air warmer than this
  double AirSpecificHeat = 0.0;   // the factor of the sensible capacity, kW per (kg/s K)
  double StandardPressure = 0.0;  // kPa: the pressure of every psychrometric relation
  // Mode 2's supply-temperature curve at the rated point, as the unit rates it at every step;
  // none when the file has fewer than seven curve rows.
  std::optional<double> RatedSupplyAirTemp;
  double RatedMixedAirTemp = 0.0;  // degC
};

struct CheckReport {
  std::string File;
  UnitRule Rule;
  SelectionRequest State;
  double OutdoorHumidityRatio = 0.0;  // of the request's state, by the unit's psychrometrics
  double ReturnHumidityRatio = 0.0;
  std::vector<Selection> Selections;
  std::vector<Finding> Findings;
  std::vector<ModeSummary> Modes;
  UnitRehearsal Unit;
  // 0 clean, 1 warnings only, 2 errors.
  int ExitCode() const;
};

// The rating condition the curve checks and the summary use: the air of the point at which
// the unit rates its supply temperature (model_constants::kRatedPoint), the return air at
// 25.55555556 degC as the unit's rated supply temperature takes it.
struct AirCondition {
  double OutdoorTemp;
  double OutdoorHumidityRatio;
  double ReturnTemp;
  double ReturnHumidityRatio;
};
inline constexpr AirCondition kRatingCondition{
    model_constants::kRatedPoint.OutdoorAirTemp, model_constants::kRatedPoint.OutdoorHumidityRatio,
    model_constants::kRatedPoint.ReturnAirTemp, model_constants::kRatedPoint.ReturnHumidityRatio};

// The inputs of the rehearsed first step: a cooling load of 50 kW on a unit of 7 kg/s design
// flow with 0.5 kg/s minimum ventilation, outdoor air 35 degC / 40 %, return air 24 degC / 50 %,
// the full model.
inline constexpr StepInputs kRehearsalStep = [] {
  StepInputs step{};
  step.OutdoorAirTemp = 35.0;
  step.ReturnAirTemp = 24.0;
  step.OutdoorAirRelHum = 40.0;
  step.ReturnAirRelHum = 50.0;
  step.SensibleLoad = -50000.0;
  step.SystemSize = 7.0;
  step.SizingMethod = model_constants::kSizingByFlow;
  step.MinVentilationAir = 0.5;
  step.SimplifiedModelSwitch = 0.0;
  return step;
}();

}  // namespace checker
