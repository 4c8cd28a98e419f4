#pragma once
// The unit's model variables: 20 reals with value references 0 to 19. This table is the one
// place where their names, roles, start values and units are written down; the slave applies
// its start values, and the model-description generator writes the variables from it.
// It depends on nothing but the language, so that a small program can include it alone.

#include <cstddef>
#include <iterator>

namespace quillmere {

enum class Causality { Input, Output, Internal };

struct RealVariable {
  const char* name;
  unsigned int valueReference;
  Causality causality;
  bool hasStart;
  double start;  // meaningful only when hasStart
  const char* unit;
  const char* description;
};

// Indexed by value reference: entry r describes the variable with reference r.
//
// Part of the unit's interface, kept on purpose (masters and their models are coupled to it
// as it stands; see model/rule/StepEvaluation.cpp):
//  - QLatent is declared a heat rate in W, yet the simplified evaluation puts the outdoor
//    temperature there (the selection puts 0.0);
//  - ElectricalPowerUse is declared in kW, the selection's unit, yet the simplified
//    evaluation gives W;
//  - SimplifiedModelSwitch starts at 1.0, the simplified evaluation: a master must set it to
//    anything else for the full model;
//  - fmiGetReal reads every input as 0.0, whatever was set (SlaveInstance.hpp).
inline constexpr RealVariable kRealVariables[] = {
    {"decayState", 0, Causality::Internal, true, 1.0, "1",
     "first-order sample state, integrated by explicit Euler sub-steps in fmiDoStep"},
    {"decayStateDerivative", 1, Causality::Internal, false, 0.0, "1/s",
     "derivative of decayState, computed as -decayCoefficient * decayState"},
    {"decayCoefficient", 2, Causality::Internal, true, 1.0, "1/s",
     "decay coefficient of the sample state"},
    {"OutdoorAirTemp", 3, Causality::Input, true, 34.95, "degC",
     "outdoor air dry-bulb temperature"},
    {"ReturnAirTemp", 4, Causality::Input, true, 23.94039067, "degC",
     "return air dry-bulb temperature"},
    {"OutdoorAirRelHum", 5, Causality::Input, true, 78.0, "%", "outdoor air relative humidity"},
    {"ReturnAirRelHum", 6, Causality::Input, true, 38.0, "%", "return air relative humidity"},
    {"SensibleLoad", 7, Causality::Input, true, -80000.0, "W",
     "sensible heat rate asked for by the zone; negative asks for cooling"},
    {"QSensible", 8, Causality::Output, false, 0.0, "W",
     "sensible heat rate delivered, negative for cooling"},
    {"QLatent", 9, Causality::Output, false, 0.0, "W", "latent heat rate"},
    {"SupplyAirMassFlow", 10, Causality::Output, false, 0.0, "kg/s", "supply air mass flow"},
    {"SupplyAirTemp", 11, Causality::Output, false, 0.0, "degC", "supply air temperature"},
    {"SupplyAirRelHum", 12, Causality::Output, false, 0.0, "%", "supply air relative humidity"},
    {"VentilationAir", 13, Causality::Output, false, 0.0, "kg/s",
     "outdoor (ventilation) air mass flow in the supply air"},
    {"FMUmode", 14, Causality::Output, false, 0.0, "1",
     "number of the chosen operating mode, -1 for none"},
    {"ElectricalPowerUse", 15, Causality::Output, false, 0.0, "kW",
     "electrical power of the chosen operating point (W in the simplified evaluation)"},
    {"SimplifiedModelSwitch", 16, Causality::Input, true, 1.0, "1",
     "exactly 1 selects the simplified evaluation"},
    {"SystemSize", 17, Causality::Input, true, 10000.0, "1",
     "sizing value from which the design supply air mass flow is set"},
    {"SizingMethod", 18, Causality::Input, true, 0.0, "1",
     "sizing selector, handed to the unit model as an integer (1: SystemSize is the flow in kg/s)"},
    {"MinVentilationAir", 19, Causality::Input, true, 0.1, "kg/s",
     "minimum outdoor (ventilation) air mass flow"},
};

inline constexpr std::size_t kRealVariableCount = std::size(kRealVariables);

// FMI 3.0 asks for exactly one independent variable: the FMI 3.0 FMU declares the slave's time
// as "time", with the first value reference after the table's. The other standards have none.
inline constexpr unsigned int kIndependentTimeReference =
    static_cast<unsigned int>(kRealVariableCount);
inline constexpr const char* kIndependentTimeName = "time";

// The unit has no integer, boolean or string variables.
inline constexpr std::size_t kIntegerVariableCount = 0;
inline constexpr std::size_t kBooleanVariableCount = 0;
inline constexpr std::size_t kStringVariableCount = 0;

// The value reference of the variable with the given name; the count of variables when the
// name is not in the table. Meant for constant expressions, so that code can name the
// variables it works with instead of repeating their numbers.
constexpr unsigned int referenceOf(const char* name) {
  for (std::size_t i = 0; i < kRealVariableCount; ++i) {
    const char* a = kRealVariables[i].name;
    const char* b = name;
    while (*a != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*a == *b) return kRealVariables[i].valueReference;
  }
  return static_cast<unsigned int>(kRealVariableCount);
}

namespace detail {
constexpr bool referencesMatchPositions() {
  for (std::size_t i = 0; i < kRealVariableCount; ++i) {
    if (kRealVariables[i].valueReference != i) return false;
  }
  return true;
}
}  // namespace detail

static_assert(kRealVariableCount == 20, "the unit has 20 real variables");
static_assert(detail::referencesMatchPositions(),
              "entry r of the table must be the variable with value reference r");

}  // namespace quillmere
