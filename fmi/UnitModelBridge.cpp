// The bridge between the FMI functions and the unit model. The process holds at most one
// unit model, shared by every instance of the library: instantiation creates it from the
// unit location, every step that advances time hands it the nine inputs once and publishes
// its eight results as the outputs, and any terminate destroys it.
//
// Choices made here:
//  - createUnitModel releases the unit model that was current before; every instance works
//    with the new one from then on.
//  - A step while no unit model is current (another instance of the process was terminated)
//    evaluates nothing: the outputs take their initial values, 0.0 and FMUmode -1.
//  - Nothing thrown inside the model (an allocation failure) reaches the master as an
//    exception, and nothing of it passes in silence. Creation keeps whatever the model had
//    built, says on the console that the unit model is incomplete, and fmiInstantiateSlave
//    reports it through the master's logger. A step cut short publishes what was written so
//    far, reports "fmiDoStep: out of memory" (or what else failed) through the logger, and
//    the step answers fmiError instead of passing zeros off as a result.
#include <memory>

#include "fmi/Boundary.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/UnitModelHooks.hpp"
#include "model/CaughtFailure.hpp"
#include "model/ModelMessages.hpp"
#include "model/TruncateToInt32.hpp"
#include "model/StepInterface.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

using quillmere::referenceOf;

// The process-wide unit model; none when the library is loaded.
std::unique_ptr<CUnitModel> currentUnitModel;

void destroyUnitModel() { currentUnitModel.reset(); }

void createUnitModel(const char* location) {
  destroyUnitModel();
  currentUnitModel = std::make_unique<CUnitModel>();
  currentUnitModel->Initialize(location);
}

void evaluateUnitModel(const StepInputs& in, StepOutputs& out, double stepSize) {
  if (!currentUnitModel) return;
  currentUnitModel->Evaluate(in, out, stepSize);
}

// Inputs, read straight from the stored values (not through readRealVariable, which reports
// 0.0 for them), and the outputs the step publishes.
constexpr unsigned kOutdoorAirTemp = referenceOf("OutdoorAirTemp");
constexpr unsigned kReturnAirTemp = referenceOf("ReturnAirTemp");
constexpr unsigned kOutdoorAirRelHum = referenceOf("OutdoorAirRelHum");
constexpr unsigned kReturnAirRelHum = referenceOf("ReturnAirRelHum");
constexpr unsigned kSensibleLoad = referenceOf("SensibleLoad");
constexpr unsigned kSystemSize = referenceOf("SystemSize");
constexpr unsigned kSizingMethod = referenceOf("SizingMethod");
constexpr unsigned kMinVentilationAir = referenceOf("MinVentilationAir");
constexpr unsigned kSimplifiedModelSwitch = referenceOf("SimplifiedModelSwitch");
constexpr unsigned kQSensible = referenceOf("QSensible");
constexpr unsigned kQLatent = referenceOf("QLatent");
constexpr unsigned kSupplyAirMassFlow = referenceOf("SupplyAirMassFlow");
constexpr unsigned kSupplyAirTemp = referenceOf("SupplyAirTemp");
constexpr unsigned kSupplyAirRelHum = referenceOf("SupplyAirRelHum");
constexpr unsigned kVentilationAir = referenceOf("VentilationAir");
constexpr unsigned kFMUmode = referenceOf("FMUmode");
constexpr unsigned kElectricalPowerUse = referenceOf("ElectricalPowerUse");

// The step's inputs as the master set them; SizingMethod truncated toward zero.
StepInputs stepInputsOf(const fmiReal* values) {
  StepInputs in{};
  in.OutdoorAirTemp = values[kOutdoorAirTemp];
  in.ReturnAirTemp = values[kReturnAirTemp];
  in.OutdoorAirRelHum = values[kOutdoorAirRelHum];
  in.ReturnAirRelHum = values[kReturnAirRelHum];
  in.SensibleLoad = values[kSensibleLoad];
  in.SystemSize = values[kSystemSize];
  in.SizingMethod = TruncateToInt32(values[kSizingMethod]);
  in.MinVentilationAir = values[kMinVentilationAir];
  in.SimplifiedModelSwitch = values[kSimplifiedModelSwitch];
  return in;
}

// All eight places, whether the evaluation wrote them or not; FMUmode as a real.
void publishOutputs(const StepOutputs& out, fmiReal* values) {
  values[kQSensible] = out.QSensible;
  values[kQLatent] = out.QLatent;
  values[kSupplyAirMassFlow] = out.SupplyAirMassFlow;
  values[kSupplyAirTemp] = out.SupplyAirTemp;
  values[kSupplyAirRelHum] = out.SupplyAirRelHum;
  values[kVentilationAir] = out.VentilationAir;
  values[kFMUmode] = static_cast<fmiReal>(out.FMUmode);
  values[kElectricalPowerUse] = out.ElectricalPowerUse;
}

}  // namespace

fmiString instantiationHook(fmiString fmuLocation) {
  try {
    createUnitModel(fmuLocation);
    return currentUnitModel->StartUpFailure;
  } catch (...) {
    // Initialize throws nothing: what is caught here failed in the construction itself.
    const char* what = CaughtFailureText();
    platform::WriteConsole(model_messages::kIncomplete);
    platform::WriteConsole(what);
    platform::WriteConsole(model_messages::kIncompleteWhileCreating);
    return what;
  }
}

void terminateHook(SlaveInstance* /*instance*/) { destroyUnitModel(); }

fmiString stepUnitModel(fmiReal* values, fmiReal communicationStepSize) {
  StepOutputs out;  // the initial places: 0.0, FMUmode -1
  fmiString failure = nullptr;
  try {
    evaluateUnitModel(stepInputsOf(values), out, communicationStepSize);
  } catch (...) {
    failure = CaughtFailureText();
  }
  publishOutputs(out, values);
  return failure;
}

fmiStatus callUnitModel(SlaveInstance* instance, fmiReal communicationStepSize) {
  const fmiString failure = stepUnitModel(instance->realValues, communicationStepSize);
  if (failure == nullptr) return fmiOK;
  reportCaughtFailure(&instance->functions, instance->instanceName, "fmiDoStep", failure);
  return fmiError;
}
