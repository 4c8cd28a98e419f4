// fmiDoStep: the slave's own first-order state is integrated over the communication step in
// ten explicit Euler sub-steps, then the unit model is run once for the whole step.
#include "fmi/Boundary.hpp"
#include "fmi/Checks.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/Reporting.hpp"
#include "fmi/UnitModelHooks.hpp"
#include "fmi/UnitModelLock.hpp"

namespace {

// The continuous states; the derivative of the state at reference r is variable r + 1.
constexpr fmiValueReference stateReferences[] = {quillmere::referenceOf("decayState")};

constexpr int kSubStepsPerCommunicationStep = 10;

}  // namespace

extern "C" {

fmiStatus Quillmere_fmiDoStep(fmiComponent c, fmiReal currentCommunicationPoint,
                              fmiReal communicationStepSize, fmiBoolean newStep) {
  return guarded(static_cast<SlaveInstance*>(c), "fmiDoStep", fmiError, [&] {
    const UnitModelCall serialised;
    auto* instance = static_cast<SlaveInstance*>(c);
    if (instance == nullptr) return fmiError;
    const fmiReal h = communicationStepSize / kSubStepsPerCommunicationStep;
    if (checkCallSequence(instance, "fmiDoStep", kAllowedWhileInitialized)) return fmiError;
    logLine(
        instance,
        "fmiDoStep: currentCommunicationPoint = %g, communicationStepSize = %g, newStep = fmi%s",
        currentCommunicationPoint, communicationStepSize, newStep != fmiFalse ? "True" : "False");
    if (communicationStepSize == 0.0) return fmiOK;
    // time is reached by ten additions of the sub-step, not by one multiplication, and each
    // sub-step reads the derivative from the state it has just left.
    instance->time = currentCommunicationPoint;
    for (int k = 0; k < kSubStepsPerCommunicationStep; ++k) {
      instance->time = instance->time + h;
      for (const fmiValueReference r : stateReferences) {
        instance->realValues[r] = instance->realValues[r] + h * readRealVariable(instance, r + 1);
      }
    }
    return callUnitModel(instance, communicationStepSize);
  });
}

}  // extern "C"
