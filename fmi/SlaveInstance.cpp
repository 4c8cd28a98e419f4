/*
 * Start values go from the variable table into realValues; reads go by value reference, with
 * inputs masked as 0.0.
 */
#include "fmi/SlaveInstance.hpp"

#include "fmi/ModelVariables.hpp"

using quillmere::Causality;
using quillmere::kRealVariables;
using quillmere::referenceOf;

namespace {
// A name missing from the table would yield 20, past the last entry.
constexpr fmiValueReference kDecayState = referenceOf("decayState");
constexpr fmiValueReference kDecayStateDerivative = referenceOf("decayStateDerivative");
constexpr fmiValueReference kDecayCoefficient = referenceOf("decayCoefficient");
}  // namespace

void applyStartValues(SlaveInstance* instance) {
  for (const auto& variable : kRealVariables) {
    if (variable.hasStart) instance->realValues[variable.valueReference] = variable.start;
  }
}

fmiReal readRealVariable(const SlaveInstance* instance, fmiValueReference vr) {
  const fmiReal* values = instance->realValues;
  // Computed on every read, so it follows the state: coefficient 2.0 and state 3.0 give -6.0.
  if (vr == kDecayStateDerivative) return -values[kDecayCoefficient] * values[kDecayState];
  if (kRealVariables[vr].causality == Causality::Input) return 0.0;
  return values[vr];
}
