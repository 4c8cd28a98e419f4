// The FMI 2.0 co-simulation slave: the 34 functions of fmi/fmi2/exports.map, each a thin
// wrapper around the core the 2.0 and 3.0 slaves share (fmi/cosim/SlaveCore.hpp). The calls
// that reach the unit model (instantiation, initialisation, steps, termination, reset, free)
// hold the one lock around it, as in FMI 1.0.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "fmi/Guid.hpp"
#include "fmi/UnitModelHooks.hpp"
#include "fmi/UnitModelLock.hpp"
#include "fmi/cosim/SlaveCore.hpp"
#include "fmi/fmi2/Fmi2Declarations.h"
#include "platform/Console.hpp"

namespace {

namespace cosim = quillmere::cosim;
using cosim::Core;
using cosim::Outcome;

// What an fmi2Component points to. The core's owner field points back to this record, so it must
// stay at one address for its whole life; a copy would still report through the first one.
struct Fmi2Instance {
  Core core;
  // A copy of the master's callback table, taken at instantiation, so the table itself need not
  // outlive that call.
  fmi2CallbackFunctions functions;
};

Fmi2Instance* toInstance(fmi2Component c) { return static_cast<Fmi2Instance*>(c); }
// Gives null for a null component, which lets guarded and the function bodies test for a missing
// instance before they use it.
Core* coreOf(fmi2Component c) { return c != nullptr ? &toInstance(c)->core : nullptr; }
// A plain cast is enough because Outcome uses the same numbers as fmi2Status.
fmi2Status statusOf(Outcome outcome) { return static_cast<fmi2Status>(outcome); }

// FMI 2.0's logger takes a printf format and its arguments. The message is formatted here, so
// that masters that print it as it comes read the finished text, and handed on as a format
// without arguments: its percent signs doubled, as printf's rules ask.
std::string asFormat(const char* message) {
  // "50% done" becomes "50%% done", which the logger's printf turns back into "50% done". Without
  // the doubling, "% d" would be read as a conversion with no argument behind it.
  std::string out;
  for (const char* c = message; *c != '\0'; ++c) {
    out += *c;
    if (*c == '%') out += '%';
  }
  return out;
}

// Installed as the core's deliver callback. It depends on owner being set, which fmi2Instantiate
// does before its first call line. The doubled text is a temporary that lives until the logger
// returns, so a logger that wants to keep it must copy it.
void deliver(const Core& core, Outcome status, const char* category, const char* message) {
  const auto* instance = static_cast<const Fmi2Instance*>(core.owner);
  instance->functions.logger(instance->functions.componentEnvironment, core.instanceName.c_str(),
                             statusOf(status), category, asFormat(message).c_str());
}

// A report before there is an instance: formatted the same way, no instance yet.
void instantiationError(const fmi2CallbackFunctions& functions, const char* instanceName,
                        const std::string& message) {
  // Takes the callbacks directly, since there is no core to go through. No logging flag is
  // consulted, so a refusal is reported even when the master asked for no logging.
  functions.logger(functions.componentEnvironment, instanceName, fmi2Error, cosim::kCategoryError,
                   asFormat(message.c_str()).c_str());
}

constexpr const char* kNoFmuState = "This unit keeps no FMU state: canGetAndSetFMUstate=\"false\".";
constexpr const char* kNoDirectionalDerivative =
    "This unit provides no directional derivatives: providesDirectionalDerivative=\"false\".";

// Covers all five states, error state included, so a master can still turn the log on after a
// failure.
constexpr std::int32_t kAllowedForDebugLogging = cosim::kAnyLiveState | cosim::ErrorState;
// Excludes the error state, unlike the getters' mask, so a status query after a failed step is
// itself refused with an error.
constexpr std::int32_t kAllowedForStatusQueries = cosim::StepMode | cosim::Terminated;
// Follows the getters' mask but leaves out InitializationMode, so output derivatives can be asked
// for only once initialisation has ended.
constexpr std::int32_t kAllowedForOutputDerivatives =
    cosim::StepMode | cosim::Terminated | cosim::ErrorState;

// A function this unit does not offer (its capability flag is false): refused as an error.
fmi2Status unsupported(fmi2Component c, const char* functionName, const char* why) {
  // A null component gives fmi2Error without a report, because there is no logger to send it to.
  // With an instance, the refusal also puts it in the error state: after a call to an optional
  // function the unit does not offer, further steps are refused until fmi2Reset.
  return cosim::guarded(coreOf(c), functionName, fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    return statusOf(cosim::refuseUnsupported(*core, functionName, why));
  });
}

// The texts for one status kind: the name goes into the call line, the reason into the discard
// report.
struct StatusKindText {
  const char* name;
  const char* why;
};

// Indexed by fmi2StatusKind.
constexpr StatusKindText kStatusKindTexts[] = {
    {"fmi2DoStepStatus",
     "Can be called with fmi2DoStepStatus when fmi2DoStep returned "
     "fmi2Pending. This is not the case."},
    {"fmi2PendingStatus",
     "Can be called with fmi2PendingStatus when fmi2DoStep returned "
     "fmi2Pending. This is not the case."},
    {"fmi2LastSuccessfulTime",
     "Can be called with fmi2LastSuccessfulTime when fmi2DoStep "
     "returned fmi2Discard. This is not the case."},
    {"fmi2Terminated",
     "Can be called with fmi2Terminated when fmi2DoStep returned "
     "fmi2Discard. This is not the case."},
};

// The status queries: the unit never returns fmi2Pending or fmi2Discard from a step, so no
// status kind has a value. The standard's answer to a status the slave cannot give is
// fmi2Discard, which leaves the instance as it was; the master's value is never written.
fmi2Status statusQuery(fmi2Component c, const char* functionName, int kind) {
  return cosim::guarded(coreOf(c), functionName, fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, functionName, kAllowedForStatusQueries)) return fmi2Error;
    // The kind arrives as a plain int because a C caller can pass a number outside the
    // enumeration. The table has four entries, so 0 to 3 are known; 4 or -1 is logged as "unknown"
    // and must not index the table.
    const bool known = kind >= 0 && kind < static_cast<int>(std::size(kStatusKindTexts));
    cosim::callLine(*core, "%s: fmi2StatusKind = %s", functionName,
                    known ? kStatusKindTexts[kind].name : "unknown");
    if (known) {
      // The discard report is sent whether or not call lines are on.
      cosim::report(*core, Outcome::Discard, cosim::kCategoryDiscard, "%s: %s", functionName,
                    kStatusKindTexts[kind].why);
    } else {
      cosim::report(*core, Outcome::Discard, cosim::kCategoryDiscard,
                    "%s: Illegal fmi2StatusKind %d.", functionName, kind);
    }
    return fmi2Discard;
  });
}

// Serves the getters and setters of the types without variables. Value is deduced as the caller's
// array pointer, which converts to the const void* that accessNone tests for null and never reads.
// An empty request returns fmi2OK; one with nvr = 1 and vr[0] = 0 returns fmi2Error with "Illegal
// value reference 0."
template <typename Value>
fmi2Status noVariables(fmi2Component c, const char* functionName, std::int32_t allowed,
                       const fmi2ValueReference vr[], size_t nvr, Value value) {
  return cosim::guarded(coreOf(c), functionName, fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    return statusOf(cosim::accessNone(*core, functionName, allowed, vr, nvr, value));
  });
}

}  // namespace

extern "C" {

// Needs no component and returns a string constant, so the caller must not free it.
const char* fmi2GetTypesPlatform(void) { return "default"; }

const char* fmi2GetVersion(void) { return "2.0"; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  // A null component is answered with an error inside the body; guarded alone only copes with one
  // while handling an exception.
  return cosim::guarded(coreOf(c), "fmi2SetDebugLogging", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2SetDebugLogging", kAllowedForDebugLogging)) {
      return fmi2Error;
    }
    // Any value other than fmi2False counts as true. An unknown category gives fmi2Warning, while
    // the rest of the request still takes effect.
    return statusOf(cosim::setDebugLogging(*core, "fmi2SetDebugLogging", loggingOn != fmi2False,
                                           nCategories, categories));
  });
}

// Checks the arguments, creates the instance and builds the unit model, in that order. The first
// failed check is the one reported; it gives a null component, but the console lines and the build
// still follow.
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean /*visible*/,
                              fmi2Boolean loggingOn) {
  // With no logger there is no way to report anything, so this leaves before the lock is taken and
  // before a unit model is built.
  if (functions == nullptr || functions->logger == nullptr) return nullptr;
  const fmi2CallbackFunctions callbacks = *functions;
  // Stands in for a missing name, so that the catch block below never hands the logger a null.
  const char* reportName = instanceName != nullptr ? instanceName : "?";
  try {
    // Declared inside the try block, so an exception releases the lock and takes the noted pauses
    // before the catch block reports.
    const UnitModelCall serialised;
    Fmi2Instance* instance = nullptr;
    // The checks form one chain in which the later ones rely on the earlier: instanceName is known
    // to be non-null by the time it is passed on with a report about the type or the GUID.
    if (instanceName == nullptr || instanceName[0] == '\0') {
      instantiationError(callbacks, "?", "fmi2Instantiate: Missing instance name.");
    } else if (fmuType != fmi2CoSimulation) {
      instantiationError(callbacks, instanceName,
                         "fmi2Instantiate: This unit is a co-simulation FMU only: fmuType " +
                             std::to_string(static_cast<int>(fmuType)) + " is refused.");
    } else if (fmuGUID == nullptr || std::strcmp(fmuGUID, kUnitGuid) != 0) {
      instantiationError(callbacks, instanceName,
                         std::string("fmi2Instantiate: Wrong GUID ") +
                             (fmuGUID != nullptr ? fmuGUID : "(null)") + ". Expected " + kUnitGuid +
                             ".");
    } else {
      instance = new Fmi2Instance();
      instance->functions = callbacks;
      Core& core = instance->core;
      core.instanceName = instanceName;
      // Kept apart from the text, since a null location and an empty one would otherwise look the
      // same to buildUnitModel.
      core.hasLocation = fmuResourceLocation != nullptr;
      if (core.hasLocation) core.resourceLocation = fmuResourceLocation;
      core.loggingOn = loggingOn != fmi2False;
      core.callLinesOn = core.loggingOn;
      // The callback, its owner and the instance name must all be in place before the call line
      // below: without deliver the line would be dropped, and without owner deliver would go
      // through a null pointer.
      core.deliver = &deliver;
      core.owner = instance;
      core.state = cosim::Instantiated;
      cosim::applyStartValues(core);
      cosim::callLine(core, "fmi2Instantiate: GUID=%s", fmuGUID);
    }
    // Written to the console whether or not logging is on, and also after a refusal. A null
    // location prints as nothing after the equals sign.
    platform::WriteConsole("fmi2Instantiate: fmuResourceLocation= ");
    platform::WriteConsole(fmuResourceLocation != nullptr ? fmuResourceLocation : "");
    // As in FMI 1.0 the unit model is built whatever the outcome of the checks above.
    if (instance != nullptr) {
      cosim::buildUnitModel(instance->core, "fmi2Instantiate");
    } else {
      // A temporary record that only carries the location to buildUnitModel. It has no deliver
      // callback, so a failed build sends no second message to the master's logger after the
      // refusal.
      Core none;
      none.hasLocation = fmuResourceLocation != nullptr;
      if (none.hasLocation) none.resourceLocation = fmuResourceLocation;
      cosim::buildUnitModel(none, "fmi2Instantiate");
    }
    return static_cast<fmi2Component>(instance);
  } catch (...) {
    instantiationError(callbacks, reportName,
                       std::string("fmi2Instantiate: ") + cosim::caughtText());
    return nullptr;
  }
}

void fmi2FreeInstance(fmi2Component c) {
  // Taken in every state: what fmi2Terminate would have done first, the terminate hook (the
  // unit model goes), runs here when the instance was not terminated, as in FMI 1.0.
  cosim::guarded<int>(nullptr, "fmi2FreeInstance", 0, [&] {
    const UnitModelCall serialised;
    Fmi2Instance* instance = toInstance(c);
    if (instance == nullptr) return 0;
    // Logged before the delete, as the line needs the instance's name, its logger and its logging
    // flag.
    cosim::callLine(instance->core, "fmi2FreeInstance");
    // fmi2Terminate has already run the hook for an instance in the Terminated state, so it is not
    // run again. The hook's parameter is the FMI 1.0 instance type, which this slave does not
    // have, hence the null.
    if (instance->core.state != cosim::Terminated) terminateHook(nullptr);
    delete instance;
    return 0;
  });
}

// Only the start time is kept. The tolerance and the stop time go into the call line and nowhere
// else, so they have no effect on later steps.
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
  return cosim::guarded(coreOf(c), "fmi2SetupExperiment", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2SetupExperiment", cosim::Instantiated)) return fmi2Error;
    cosim::callLine(*core,
                    "fmi2SetupExperiment: toleranceDefined=%d tolerance=%g startTime=%g "
                    "stopTimeDefined=%d stopTime=%g",
                    static_cast<int>(toleranceDefined), tolerance, startTime,
                    static_cast<int>(stopTimeDefined), stopTime);
    // What the core reports as time until the first step that is not of size zero, which replaces
    // it with the communication point the master passes.
    core->time = startTime;
    return fmi2OK;
  });
}

// Moves the instance from Instantiated to InitializationMode. fmi2SetupExperiment need not have
// been called first: nothing here tests for it, and the time then stays at 0.0.
fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  return cosim::guarded(coreOf(c), "fmi2EnterInitializationMode", fmi2Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    // Written ahead of the state check, so a refused call leaves this line on the console too. The
    // location is an empty text when the master gave none.
    platform::WriteConsole("fmi2EnterInitializationMode: fmuResourceLocation= ");
    platform::WriteConsole(core->resourceLocation.c_str());
    if (cosim::refuseState(*core, "fmi2EnterInitializationMode", cosim::Instantiated)) {
      return fmi2Error;
    }
    cosim::callLine(*core, "fmi2EnterInitializationMode");
    core->state = cosim::InitializationMode;
    return fmi2OK;
  });
}

// Changes only the instance's own state, so it takes no lock. From here on fmi2DoStep and
// fmi2Terminate are accepted, and the decay state and its coefficient can no longer be set.
fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  return cosim::guarded(coreOf(c), "fmi2ExitInitializationMode", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2ExitInitializationMode", cosim::InitializationMode)) {
      return fmi2Error;
    }
    cosim::callLine(*core, "fmi2ExitInitializationMode");
    core->state = cosim::StepMode;
    return fmi2OK;
  });
}

fmi2Status fmi2Terminate(fmi2Component c) {
  return cosim::guarded(coreOf(c), "fmi2Terminate", fmi2Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2Terminate", cosim::StepMode)) return fmi2Error;
    cosim::callLine(*core, "fmi2Terminate");
    // Run before the state changes: if the hook throws, guarded leaves the instance in ErrorState
    // rather than Terminated, and fmi2FreeInstance will run the hook again.
    terminateHook(nullptr);
    core->state = cosim::Terminated;
    return fmi2OK;
  });
}

// Has no state check, which makes it the way out of the error state. The name, the location, the
// callbacks and the logging flags are kept as they were; values, time and state start over.
fmi2Status fmi2Reset(fmi2Component c) {
  return cosim::guarded(coreOf(c), "fmi2Reset", fmi2Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    cosim::callLine(*core, "fmi2Reset");
    // As if newly instantiated: the start values and a unit model built anew.
    core->state = cosim::Instantiated;
    core->time = 0.0;
    cosim::applyStartValues(*core);
    cosim::buildUnitModel(*core, "fmi2Reset");
    return fmi2OK;
  });
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  return cosim::guarded(coreOf(c), "fmi2GetReal", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    // withTime is left at its default of false, so the time reference gets no special treatment
    // and goes through the same range check as the others.
    return statusOf(cosim::getReals(*core, "fmi2GetReal", vr, nvr, value));
  });
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Integer value[]) {
  // Uses the getters' mask, so even an empty request is refused while the instance is still in
  // Instantiated.
  return noVariables(c, "fmi2GetInteger", cosim::kAllowedForGetters, vr, nvr, value);
}

fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Boolean value[]) {
  return noVariables(c, "fmi2GetBoolean", cosim::kAllowedForGetters, vr, nvr, value);
}

fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         fmi2String value[]) {
  return noVariables(c, "fmi2GetString", cosim::kAllowedForGetters, vr, nvr, value);
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  return cosim::guarded(coreOf(c), "fmi2SetReal", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    // If an entry is refused partway, the earlier ones stay stored, but the instance is then in
    // the error state and takes no more sets until fmi2Reset.
    return statusOf(cosim::setReals(*core, "fmi2SetReal", vr, nvr, value));
  });
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Integer value[]) {
  // Uses the setters' mask instead: an empty request is accepted from instantiation on, but
  // refused once the instance is terminated or in error.
  return noVariables(c, "fmi2SetInteger", cosim::kAllowedForSetters, vr, nvr, value);
}

fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Boolean value[]) {
  return noVariables(c, "fmi2SetBoolean", cosim::kAllowedForSetters, vr, nvr, value);
}

fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2String value[]) {
  return noVariables(c, "fmi2SetString", cosim::kAllowedForSetters, vr, nvr, value);
}

// The FMU state functions from here on ignore their arguments apart from the component. Nothing is
// written through the master's pointers, so null or uninitialised ones make no difference.
fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2GetFMUstate", kNoFmuState);
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) {
  return unsupported(c, "fmi2SetFMUstate", kNoFmuState);
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2FreeFMUstate", kNoFmuState);
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
  return unsupported(c, "fmi2SerializedFMUstateSize", kNoFmuState);
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
  return unsupported(c, "fmi2SerializeFMUstate", kNoFmuState);
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
  return unsupported(c, "fmi2DeSerializeFMUstate", kNoFmuState);
}

// None of the arrays is read or written; the sensitivity array keeps whatever the master had in
// it.
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[],
                                        fmi2Real[]) {
  return unsupported(c, "fmi2GetDirectionalDerivative", kNoDirectionalDerivative);
}

// Warns instead of refusing, unlike the unsupported functions above, so the instance keeps its
// state and the master can go on stepping. The arrays are never read; nvr only appears in the call
// line.
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                                       const fmi2Integer[], const fmi2Real[]) {
  return cosim::guarded(coreOf(c), "fmi2SetRealInputDerivatives", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2SetRealInputDerivatives", cosim::kAllowedForSetters)) {
      return fmi2Error;
    }
    cosim::callLine(*core, "fmi2SetRealInputDerivatives: nvr= %d", static_cast<int>(nvr));
    cosim::report(*core, Outcome::Warning, cosim::kCategoryWarning,
                  "fmi2SetRealInputDerivatives: ignoring function call. This model cannot "
                  "interpolate inputs: canInterpolateInputs=\"false\"");
    return fmi2Warning;
  });
}

// The first nvr values are set to 0.0 (a null array is left alone); the call warns.
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                                        const fmi2Integer[], fmi2Real value[]) {
  return cosim::guarded(coreOf(c), "fmi2GetRealOutputDerivatives", fmi2Error, [&] {
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2GetRealOutputDerivatives", kAllowedForOutputDerivatives)) {
      return fmi2Error;
    }
    cosim::callLine(*core, "fmi2GetRealOutputDerivatives: nvr= %d", static_cast<int>(nvr));
    cosim::report(*core, Outcome::Warning, cosim::kCategoryWarning,
                  "fmi2GetRealOutputDerivatives: ignoring function call. This model cannot "
                  "compute derivatives of outputs: maxOutputDerivativeOrder=\"0\"");
    // Zeroes give the master defined numbers to read despite the warning. With nvr = 3 the first
    // three entries are written; the references and orders play no part.
    if (value != nullptr) {
      for (std::size_t i = 0; i < nvr; ++i) value[i] = 0.0;
    }
    return fmi2Warning;
  });
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize,
                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  return cosim::guarded(coreOf(c), "fmi2DoStep", fmi2Error, [&] {
    // Held through the whole step, since the unit model is shared by the process. If the step
    // throws, the lambda is left first, so the lock is already released when guarded sends its
    // report.
    const UnitModelCall serialised;
    Core* core = coreOf(c);
    if (core == nullptr) return fmi2Error;
    if (cosim::refuseState(*core, "fmi2DoStep", cosim::StepMode)) return fmi2Error;
    // Logged before the step runs, so the log shows the arguments of a step that fails. The last
    // flag is used in this line only.
    cosim::callLine(*core,
                    "fmi2DoStep: currentCommunicationPoint = %g, communicationStepSize = %g, "
                    "noSetFMUStatePriorToCurrentPoint = fmi2%s",
                    currentCommunicationPoint, communicationStepSize,
                    noSetFMUStatePriorToCurrentPoint != fmi2False ? "True" : "False");
    // Start time and step size both come from the master's arguments; the step then overwrites the
    // time in the core.
    return statusOf(
        cosim::step(*core, "fmi2DoStep", currentCommunicationPoint, communicationStepSize));
  });
}

// A step is never pending, so there is none to cancel: the standard takes fmi2CancelStep only
// while a step is in progress.
fmi2Status fmi2CancelStep(fmi2Component c) {
  // Refused in the same way as the other unsupported calls, so an attempt to cancel puts the
  // instance in the error state.
  return unsupported(c, "fmi2CancelStep",
                     "Can be called when fmi2DoStep returned fmi2Pending. This is not the case.");
}

// The output pointer is ignored here and in the typed variants below, so the master must go by the
// returned status and not read the variable it passed. The cast to int lets statusQuery
// range-check the kind.
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status*) {
  return statusQuery(c, "fmi2GetStatus", static_cast<int>(s));
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real*) {
  return statusQuery(c, "fmi2GetRealStatus", static_cast<int>(s));
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer*) {
  return statusQuery(c, "fmi2GetIntegerStatus", static_cast<int>(s));
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean*) {
  return statusQuery(c, "fmi2GetBooleanStatus", static_cast<int>(s));
}

// For the kind fmi2DoStepStatus in StepMode this sends a discard report with the matching reason
// and returns fmi2Discard. The instance stays in StepMode, so the next fmi2DoStep is still
// accepted.
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String*) {
  return statusQuery(c, "fmi2GetStringStatus", static_cast<int>(s));
}

}  // extern "C"
