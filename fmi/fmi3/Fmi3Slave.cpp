// The FMI 3.0 co-simulation slave: the 75 functions of fmi/fmi3/exports.map, every function of
// the standard (masters such as FMPy bind them all as they load the library), each a thin
// wrapper around the core the 2.0 and 3.0 slaves share (fmi/cosim/SlaveCore.hpp). Those of
// model exchange and scheduled execution refuse: instantiation for them answers null. The unit has Float64 variables only, no
// event mode, no clocks, no structural parameters and no FMU state: the functions for those
// refuse. The calls that reach the unit model hold the one lock around it, as in FMI 1.0.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "fmi/Guid.hpp"
#include "fmi/UnitModelHooks.hpp"
#include "fmi/UnitModelLock.hpp"
#include "fmi/cosim/SlaveCore.hpp"
#include "fmi/fmi3/Fmi3Declarations.h"
#include "platform/Console.hpp"

namespace {

namespace cosim = quillmere::cosim;
using cosim::Core;
using cosim::Outcome;

// One record stands behind each handle the master holds: fmi3InstantiateCoSimulation allocates it
// and fmi3FreeInstance deletes it. core.owner points back at the record, so it must stay at its
// address; a copy would log through the old one.
struct Fmi3Instance {
  Core core;
  // Handed back unchanged as the first argument of logMessage; nothing in this unit looks inside
  // it.
  fmi3InstanceEnvironment environment;
  fmi3LogMessageCallback logMessage;  // may be null: then nothing is reported
};

// The handle is untyped, so the cast holds only for pointers that fmi3InstantiateCoSimulation
// returned. A null handle stays null.
Fmi3Instance* toInstance(fmi3Instance i) { return static_cast<Fmi3Instance*>(i); }
// Turns a null handle into a null core, which lets each wrapper make one check before it touches
// any state. It cannot tell a handle that was already freed.
Core* coreOf(fmi3Instance i) { return i != nullptr ? &toInstance(i)->core : nullptr; }
// A plain cast, not a mapping: the enumerators of Outcome must keep the numeric values of
// fmi3Status. Renumbering them would change what the master receives without any compile error.
fmi3Status statusOf(Outcome outcome) { return static_cast<fmi3Status>(outcome); }

// FMI 3.0's logger takes the finished message; the instance name is the master's to add.
void deliver(const Core& core, Outcome status, const char* category, const char* message) {
  // Relies on owner being the Fmi3Instance that contains this core; instantiation sets owner and
  // deliver together for that reason.
  const auto* instance = static_cast<const Fmi3Instance*>(core.owner);
  if (instance->logMessage == nullptr) return;
  instance->logMessage(instance->environment, statusOf(status), category, message);
}

// Takes the callback and environment as bare arguments because it reports failures for which no
// instance record may exist. The text is lent to the callback for the length of the call: a master
// that wants to keep it must copy it.
void instantiationError(fmi3LogMessageCallback logMessage, fmi3InstanceEnvironment environment,
                        const std::string& message) {
  if (logMessage != nullptr) {
    logMessage(environment, fmi3Error, cosim::kCategoryError, message.c_str());
  }
}

// States are bits, so a set of allowed states is an OR of them. Adding ErrorState lets a master
// change logging on an instance that has already failed.
constexpr std::int32_t kAllowedAlways = cosim::kAnyLiveState | cosim::ErrorState;

// The texts from here on quote attributes of the FMU's model description. If a capability is
// added, the attribute there, the text here and the functions that use it have to change together.
constexpr const char* kNoFmuState = "This unit keeps no FMU state: canGetAndSetFMUState=\"false\".";
constexpr const char* kNoDerivatives =
    "This unit provides no partial derivatives: providesDirectionalDerivatives=\"false\", "
    "providesAdjointDerivatives=\"false\".";
constexpr const char* kNoDependencies =
    "This unit provides no variable dependencies: providesPerElementDependencies=\"false\".";
constexpr const char* kNoConfiguration = "This unit has no structural parameters.";
constexpr const char* kNoClocks = "This unit has no clocks.";
// Used for the functions of model exchange and scheduled execution that take an instance. The two
// refusing instantiate functions carry the same sentence inside their own messages.
constexpr const char* kCoSimulationOnly = "This unit is a co-simulation FMU only.";
// Serves twice: for the event mode functions, and for an instantiation that asks for event mode.
constexpr const char* kNoEventMode = "This unit has no event mode: hasEventMode=\"false\".";

// A function this unit does not offer: refused as an error, the instance then in error.
fmi3Status unsupported(fmi3Instance i, const char* functionName, const char* why) {
  // The lambda has no declared return type, so all its returns must have the same type. That is
  // why the Outcome goes through statusOf: it then matches fmi3Error.
  return cosim::guarded(coreOf(i), functionName, fmi3Error, [&] {
    Core* core = coreOf(i);
    // Without an instance there is no logger to report through, so the status alone tells the
    // master.
    if (core == nullptr) return fmi3Error;
    // Neither the arguments of the refused function nor a set of allowed states is passed on.
    // Output parameters of the refused functions are therefore left as the caller had them.
    return statusOf(cosim::refuseUnsupported(*core, functionName, why));
  });
}

// A request for a variable type the unit has none of.
fmi3Status noVariables(fmi3Instance i, const char* functionName, std::int32_t allowed,
                       const fmi3ValueReference vr[], size_t nvr, const void* values) {
  // values arrives as const void* so that arrays of every element type fit this one helper. The
  // caller's nValues is not passed on; the decision rests on the state, the references and their
  // count.
  return cosim::guarded(coreOf(i), functionName, fmi3Error, [&] {
    Core* core = coreOf(i);
    if (core == nullptr) return fmi3Error;
    return statusOf(cosim::accessNone(*core, functionName, allowed, vr, nvr, values));
  });
}

// Every variable is a scalar: nValues must be the number of value references.
bool refuseValueCount(Core& core, const char* functionName, size_t nvr, size_t nValues) {
  // Returns true when the call must stop. With nvr = 3 and nValues = 2 the instance goes into
  // error and the message reads "nValues = 2; the 3 scalar variables asked for have 3 values"; 0
  // and 0 pass. The comparison uses the full size_t, and only the message narrows the counts.
  if (nValues == nvr) return false;
  core.state = cosim::ErrorState;
  // As unsigned int: the C runtime of Windows knows no %zu. Counts that large are no request.
  cosim::errorReport(core,
                     "%s: Invalid argument nValues = %u; the %u scalar variables asked for have "
                     "%u values.",
                     functionName, static_cast<unsigned>(nValues), static_cast<unsigned>(nvr),
                     static_cast<unsigned>(nvr));
  return true;
}

}  // namespace

extern "C" {

// Needs no instance, so a master can ask before it instantiates anything. The literal lives as
// long as the library stays loaded and must not be freed.
const char* fmi3GetVersion(void) { return "3.0"; }

// The category list goes to the core unchecked by this wrapper; what is decided here is only the
// null handle and the state.
fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  return cosim::guarded(coreOf(instance), "fmi3SetDebugLogging", fmi3Error, [&] {
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3SetDebugLogging", kAllowedAlways)) return fmi3Error;
    return statusOf(
        cosim::setDebugLogging(*core, "fmi3SetDebugLogging", loggingOn, nCategories, categories));
  });
}

// The parameters without a name are ignored: whatever the master passes, the answer is null.
// Environment and callback are used just to say why.
fmi3Instance fmi3InstantiateModelExchange(fmi3String, fmi3String, fmi3String, fmi3Boolean,
                                          fmi3Boolean, fmi3InstanceEnvironment environment,
                                          fmi3LogMessageCallback logMessage) {
  // Building the message can throw when memory runs out, and so may a callback written in C++. An
  // exception must not leave a function that C code calls, so it is dropped and the null result
  // stands.
  try {
    instantiationError(logMessage, environment,
                       "fmi3InstantiateModelExchange: This unit is a co-simulation FMU only.");
  } catch (...) {
  }
  return nullptr;
}

// Behaves as fmi3InstantiateModelExchange does. The clock update and preemption callbacks are
// neither stored nor called.
fmi3Instance fmi3InstantiateScheduledExecution(fmi3String, fmi3String, fmi3String, fmi3Boolean,
                                               fmi3Boolean, fmi3InstanceEnvironment environment,
                                               fmi3LogMessageCallback logMessage,
                                               fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
                                               fmi3UnlockPreemptionCallback) {
  try {
    instantiationError(logMessage, environment,
                       "fmi3InstantiateScheduledExecution: This unit is a co-simulation FMU only.");
  } catch (...) {
  }
  return nullptr;
}

// Runs the checks, fills a record if they pass, builds the unit model and returns the record as
// the handle. The parameters whose names are commented out have no effect, so a master that allows
// early return or asks for intermediate updates is accepted but gets neither.
fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean /*visible*/, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean /*earlyReturnAllowed*/,
    const fmi3ValueReference[] /*requiredIntermediateVariables*/,
    size_t /*nRequiredIntermediateVariables*/, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback /*intermediateUpdate*/) {
  // Declared outside the try block because the handler below needs it too.
  const char* name = "fmi3InstantiateCoSimulation";
  try {
    // Held for the whole try block, so the checks, the record and the building of the unit model
    // form one step for other threads. If something throws, it is destroyed before the handler
    // runs, and the failure is reported without it.
    const UnitModelCall serialised;
    Fmi3Instance* instance = nullptr;
    // The checks form one chain, so the first failure is the only one reported. Each failing
    // branch leaves instance null, which later code reads as the result of the checks.
    if (instanceName == nullptr || instanceName[0] == '\0') {
      instantiationError(logMessage, instanceEnvironment,
                         std::string(name) + ": Missing instance name.");
    } else if (instantiationToken == nullptr || std::strcmp(instantiationToken, kUnitGuid) != 0) {
      // The null token is replaced by "(null)" because appending a null character pointer to a
      // std::string is undefined behaviour. The same null test comes before strcmp in the
      // condition.
      instantiationError(logMessage, instanceEnvironment,
                         std::string(name) + ": Wrong instantiation token " +
                             (instantiationToken != nullptr ? instantiationToken : "(null)") +
                             ". Expected " + kUnitGuid + ".");
    } else if (eventModeUsed) {
      // Refused at once: a master that was let through would later call fmi3EnterEventMode, which
      // this unit answers with an error.
      instantiationError(logMessage, instanceEnvironment, std::string(name) + ": " + kNoEventMode);
    } else {
      // From here the record belongs to the master once the handle is returned; fmi3FreeInstance
      // is the matching delete.
      instance = new Fmi3Instance();
      instance->environment = instanceEnvironment;
      instance->logMessage = logMessage;
      Core& core = instance->core;
      core.instanceName = instanceName;
      // Keeps a null path apart from an empty one. The path is assigned only when it is there,
      // since a null pointer is no valid source for the string.
      core.hasLocation = resourcePath != nullptr;
      if (core.hasLocation) core.resourceLocation = resourcePath;
      // The one flag of the master sets both switches of the core, general logging and the lines
      // that trace calls.
      core.loggingOn = loggingOn;
      core.callLinesOn = loggingOn;
      // deliver and owner have to be in place before the callLine below, which reports through
      // this core.
      core.deliver = &deliver;
      core.owner = instance;
      core.state = cosim::Instantiated;
      cosim::applyStartValues(core);
      cosim::callLine(core, "%s: instantiationToken=%s", name, instantiationToken);
    }
    // Written to the console whether or not the checks passed and whatever loggingOn says. A null
    // path prints as an empty one.
    platform::WriteConsole("fmi3InstantiateCoSimulation: resourcePath= ");
    platform::WriteConsole(resourcePath != nullptr ? resourcePath : "");
    // As in FMI 1.0 the unit model is built whatever the outcome of the checks above.
    if (instance != nullptr) {
      cosim::buildUnitModel(instance->core, name);
    } else {
      // With no instance to build for, a temporary core carries the location alone. No name,
      // logger or owner is assigned to it, and it is gone at the end of this block.
      Core none;
      none.hasLocation = resourcePath != nullptr;
      if (none.hasLocation) none.resourceLocation = resourcePath;
      cosim::buildUnitModel(none, name);
    }
    // Null when a check failed, even though the unit model was built.
    return static_cast<fmi3Instance>(instance);
  } catch (...) {
    // Reporting can itself throw, as it builds strings and calls the master. The inner handler
    // swallows that, so the function still ends by returning null.
    try {
      instantiationError(logMessage, instanceEnvironment,
                         std::string(name) + ": " + cosim::caughtText());
    } catch (...) {
    }
    return nullptr;
  }
}

// The guard is given a null core, unlike in the other wrappers, because the lambda deletes the
// record and a pointer to its core would dangle afterwards. The int result is a dummy: this
// function returns nothing to the master.
void fmi3FreeInstance(fmi3Instance instance) {
  // Taken in every state: what fmi3Terminate would have done first, the terminate hook (the
  // unit model goes), runs here when the instance was not terminated, as in FMI 1.0.
  cosim::guarded<int>(nullptr, "fmi3FreeInstance", 0, [&] {
    // Covers both the terminate hook and the delete.
    const UnitModelCall serialised;
    Fmi3Instance* record = toInstance(instance);
    // A null handle is accepted and does nothing.
    if (record == nullptr) return 0;
    // Has to come before the delete, since the line is logged through the record's core.
    cosim::callLine(record->core, "fmi3FreeInstance");
    // fmi3Terminate sets Terminated after running the hook, so an instance ended that way does not
    // run it a second time. One that is in error still gets it here.
    if (record->core.state != cosim::Terminated) terminateHook(nullptr);
    // The handle is dead from this point; the master must not use it in any further call.
    delete record;
    return 0;
  });
}

// Of the arguments only startTime is kept. The tolerance and the stop time appear in the call line
// and have no other effect here.
fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean toleranceDefined,
                                       fmi3Float64 tolerance, fmi3Float64 startTime,
                                       fmi3Boolean stopTimeDefined, fmi3Float64 stopTime) {
  return cosim::guarded(coreOf(instance), "fmi3EnterInitializationMode", fmi3Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    // Comes before the state check, so a call that is then refused prints these lines too.
    platform::WriteConsole("fmi3EnterInitializationMode: resourcePath= ");
    platform::WriteConsole(core->resourceLocation.c_str());
    if (cosim::refuseState(*core, "fmi3EnterInitializationMode", cosim::Instantiated)) {
      return fmi3Error;
    }
    // tolerance and stopTime are printed even when their flags are 0; their values then mean
    // nothing.
    cosim::callLine(*core,
                    "fmi3EnterInitializationMode: toleranceDefined=%d tolerance=%g startTime=%g "
                    "stopTimeDefined=%d stopTime=%g",
                    toleranceDefined ? 1 : 0, tolerance, startTime, stopTimeDefined ? 1 : 0,
                    stopTime);
    // Replaces the time left by instantiation or fmi3Reset before the instance moves on to
    // initialization mode.
    core->time = startTime;
    core->state = cosim::InitializationMode;
    return fmi3OK;
  });
}

// A change of state and nothing more: the unit model is not called and no lock is taken. It opens
// the way to fmi3DoStep and fmi3Terminate, which both demand StepMode.
fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  return cosim::guarded(coreOf(instance), "fmi3ExitInitializationMode", fmi3Error, [&] {
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3ExitInitializationMode", cosim::InitializationMode)) {
      return fmi3Error;
    }
    cosim::callLine(*core, "fmi3ExitInitializationMode");
    core->state = cosim::StepMode;
    return fmi3OK;
  });
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterEventMode", kNoEventMode);
}

// Accepted from StepMode alone. For an instance in any other state the unit model is ended by
// fmi3FreeInstance instead.
fmi3Status fmi3Terminate(fmi3Instance instance) {
  return cosim::guarded(coreOf(instance), "fmi3Terminate", fmi3Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3Terminate", cosim::StepMode)) return fmi3Error;
    cosim::callLine(*core, "fmi3Terminate");
    // The state changes after the hook has returned, so Terminated means that the hook has run;
    // fmi3FreeInstance depends on that.
    terminateHook(nullptr);
    core->state = cosim::Terminated;
    return fmi3OK;
  });
}

// Has no state check, so an instance in error or already terminated can be brought back.
// Environment, logger, name and resource location stay as instantiation set them.
fmi3Status fmi3Reset(fmi3Instance instance) {
  return cosim::guarded(coreOf(instance), "fmi3Reset", fmi3Error, [&] {
    const UnitModelCall serialised;
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    cosim::callLine(*core, "fmi3Reset");
    // As if newly instantiated: the start values and a unit model built anew.
    core->state = cosim::Instantiated;
    // Holds until fmi3EnterInitializationMode supplies the start time of the next run.
    core->time = 0.0;
    // Same order as at instantiation: the start values are applied first, then the unit model is
    // built.
    cosim::applyStartValues(*core);
    cosim::buildUnitModel(*core, "fmi3Reset");
    return fmi3OK;
  });
}

// The state is checked before the counts, so a call made in the wrong state is reported as that
// and not as a wrong nValues.
fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float64 values[], size_t nValues) {
  return cosim::guarded(coreOf(instance), "fmi3GetFloat64", fmi3Error, [&] {
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3GetFloat64", cosim::kAllowedForGetters)) return fmi3Error;
    if (refuseValueCount(*core, "fmi3GetFloat64", nValueReferences, nValues)) return fmi3Error;
    return statusOf(cosim::getReals(*core, "fmi3GetFloat64", valueReferences, nValueReferences,
                                    values,
                                    /*withTime=*/true));
  });
}

// Differs from the getter in its set of allowed states. The counts are compared before setReals is
// called, so a mismatch writes no variable.
fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float64 values[], size_t nValues) {
  return cosim::guarded(coreOf(instance), "fmi3SetFloat64", fmi3Error, [&] {
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3SetFloat64", cosim::kAllowedForSetters)) return fmi3Error;
    if (refuseValueCount(*core, "fmi3SetFloat64", nValueReferences, nValues)) return fmi3Error;
    return statusOf(
        cosim::setReals(*core, "fmi3SetFloat64", valueReferences, nValueReferences, values));
  });
}

// The types the unit has no variable of: an empty request is fine, any entry is refused.
#define QUILLMERE_FMI3_NO_VARIABLES(Name, Type)                                               \
  fmi3Status fmi3Get##Name(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                           size_t nValueReferences, Type values[], size_t) {                  \
    return noVariables(instance, "fmi3Get" #Name, cosim::kAllowedForGetters, valueReferences, \
                       nValueReferences, values);                                             \
  }                                                                                           \
  fmi3Status fmi3Set##Name(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                           size_t nValueReferences, const Type values[], size_t) {            \
    return noVariables(instance, "fmi3Set" #Name, cosim::kAllowedForSetters, valueReferences, \
                       nValueReferences, values);                                             \
  }
// Each line expands to a getter and a setter: this one defines fmi3GetFloat32 and fmi3SetFloat32.
// The eleven types give 22 functions. nValues has no name in them and is not checked.
QUILLMERE_FMI3_NO_VARIABLES(Float32, fmi3Float32)
QUILLMERE_FMI3_NO_VARIABLES(Int8, fmi3Int8)
QUILLMERE_FMI3_NO_VARIABLES(UInt8, fmi3UInt8)
QUILLMERE_FMI3_NO_VARIABLES(Int16, fmi3Int16)
QUILLMERE_FMI3_NO_VARIABLES(UInt16, fmi3UInt16)
QUILLMERE_FMI3_NO_VARIABLES(Int32, fmi3Int32)
QUILLMERE_FMI3_NO_VARIABLES(UInt32, fmi3UInt32)
QUILLMERE_FMI3_NO_VARIABLES(Int64, fmi3Int64)
QUILLMERE_FMI3_NO_VARIABLES(UInt64, fmi3UInt64)
QUILLMERE_FMI3_NO_VARIABLES(Boolean, fmi3Boolean)
QUILLMERE_FMI3_NO_VARIABLES(String, fmi3String)
#undef QUILLMERE_FMI3_NO_VARIABLES

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, size_t[], fmi3Binary values[], size_t) {
  // Written out by hand because the binary functions take an extra array of sizes, which the macro
  // has no place for. That array is ignored.
  return noVariables(instance, "fmi3GetBinary", cosim::kAllowedForGetters, valueReferences,
                     nValueReferences, values);
}

fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, const size_t[], const fmi3Binary values[],
                         size_t) {
  return noVariables(instance, "fmi3SetBinary", cosim::kAllowedForSetters, valueReferences,
                     nValueReferences, values);
}

// Unlike the variable types above, clocks go through unsupported, which is not given the count: an
// empty request is refused as well.
fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference[], size_t, fmi3Clock[]) {
  return unsupported(instance, "fmi3GetClock", kNoClocks);
}

fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference[], size_t,
                        const fmi3Clock[]) {
  return unsupported(instance, "fmi3SetClock", kNoClocks);
}

// The count is not written, so the master must look at the status before it reads its variable.
fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfVariableDependencies", kNoDependencies);
}

fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return unsupported(instance, "fmi3GetVariableDependencies", kNoDependencies);
}

// No state object is ever handed out, which is why the functions below that set, free or serialize
// one have nothing to work on and refuse too.
fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3GetFMUState", kNoFmuState);
}

fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState) {
  return unsupported(instance, "fmi3SetFMUState", kNoFmuState);
}

fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3FreeFMUState", kNoFmuState);
}

fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState, size_t*) {
  return unsupported(instance, "fmi3SerializedFMUStateSize", kNoFmuState);
}

fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState, fmi3Byte[], size_t) {
  return unsupported(instance, "fmi3SerializeFMUState", kNoFmuState);
}

fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte[], size_t, fmi3FMUState*) {
  return unsupported(instance, "fmi3DeserializeFMUState", kNoFmuState);
}

// The arrays for the results are left untouched; no zeros are filled in, in contrast to
// fmi3GetOutputDerivatives.
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                        const fmi3ValueReference[], size_t, const fmi3Float64[],
                                        size_t, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetDirectionalDerivative", kNoDerivatives);
}

fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetAdjointDerivative", kNoDerivatives);
}

fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterConfigurationMode", kNoConfiguration);
}

fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3ExitConfigurationMode", kNoConfiguration);
}

// Intervals and shifts are properties of clocks, so this function and the seven after it give the
// same reason.
fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  fmi3Float64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalDecimal", kNoClocks);
}

fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalFraction", kNoClocks);
}

fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               fmi3Float64[]) {
  return unsupported(instance, "fmi3GetShiftDecimal", kNoClocks);
}

fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                fmi3UInt64[], fmi3UInt64[]) {
  return unsupported(instance, "fmi3GetShiftFraction", kNoClocks);
}

fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetIntervalDecimal", kNoClocks);
}

fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetIntervalFraction", kNoClocks);
}

fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetShiftDecimal", kNoClocks);
}

fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetShiftFraction", kNoClocks);
}

fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return unsupported(instance, "fmi3EvaluateDiscreteStates", kNoEventMode);
}

// None of the flags or the next event time is written.
fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                    fmi3Boolean*, fmi3Boolean*, fmi3Float64*) {
  return unsupported(instance, "fmi3UpdateDiscreteStates", kNoEventMode);
}

fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterContinuousTimeMode", kCoSimulationOnly);
}

fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean, fmi3Boolean*,
                                       fmi3Boolean*) {
  return unsupported(instance, "fmi3CompletedIntegratorStep", kCoSimulationOnly);
}

// Does not touch the core's time, which this unit takes from startTime.
fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) {
  return unsupported(instance, "fmi3SetTime", kCoSimulationOnly);
}

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3SetContinuousStates", kCoSimulationOnly);
}

fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetContinuousStateDerivatives", kCoSimulationOnly);
}

fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetEventIndicators", kCoSimulationOnly);
}

fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetContinuousStates", kCoSimulationOnly);
}

fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetNominalsOfContinuousStates", kCoSimulationOnly);
}

// Answers with an error rather than with a count of 0, and leaves the caller's variable unchanged.
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfEventIndicators", kCoSimulationOnly);
}

fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfContinuousStates", kCoSimulationOnly);
}

// A function of scheduled execution, refused with the same text as those of model exchange.
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return unsupported(instance, "fmi3ActivateModelPartition", kCoSimulationOnly);
}

// In the standard this call leads back from event mode. Here StepMode is entered through
// fmi3ExitInitializationMode, so there is nothing to return from.
fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterStepMode", kNoEventMode);
}

// The first nValues values are set to 0.0 (a null array is left alone); the call warns.
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[],
                                    size_t nValueReferences, const fmi3Int32[],
                                    fmi3Float64 values[], size_t nValues) {
  return cosim::guarded(coreOf(instance), "fmi3GetOutputDerivatives", fmi3Error, [&] {
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    // Before the end of initialization the call is an error; in the states listed it is answered
    // with a warning, even after a failure.
    if (cosim::refuseState(*core, "fmi3GetOutputDerivatives",
                           cosim::StepMode | cosim::Terminated | cosim::ErrorState)) {
      return fmi3Error;
    }
    // The cast is needed because %d reads an int, and a size_t passed through variable arguments
    // may be wider.
    cosim::callLine(*core, "fmi3GetOutputDerivatives: nValueReferences= %d",
                    static_cast<int>(nValueReferences));
    cosim::report(*core, Outcome::Warning, cosim::kCategoryWarning,
                  "fmi3GetOutputDerivatives: ignoring function call. This model cannot "
                  "compute derivatives of outputs: maxOutputDerivativeOrder=\"0\"");
    // The loop runs to nValues, not to the number of references: with one reference and nValues =
    // 2, two zeros are written. The array must have room for nValues entries.
    if (values != nullptr) {
      for (std::size_t i = 0; i < nValues; ++i) values[i] = 0.0;
    }
    // The wrapper leaves the state alone, so stepping can go on after this call.
    return fmi3Warning;
  });
}

fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize,
                      fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                      fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  return cosim::guarded(coreOf(instance), "fmi3DoStep", fmi3Error, [&] {
    // Held for the whole step, so steps of several instances run one after another.
    const UnitModelCall serialised;
    Core* core = coreOf(instance);
    if (core == nullptr) return fmi3Error;
    if (cosim::refuseState(*core, "fmi3DoStep", cosim::StepMode)) return fmi3Error;
    // The chain stops at the first null pointer and reports that one. All four are tested before
    // any is written, so a refused call leaves every output as it was.
    if (cosim::refuseNull(*core, "fmi3DoStep", "eventHandlingNeeded", eventHandlingNeeded) ||
        cosim::refuseNull(*core, "fmi3DoStep", "terminateSimulation", terminateSimulation) ||
        cosim::refuseNull(*core, "fmi3DoStep", "earlyReturn", earlyReturn) ||
        cosim::refuseNull(*core, "fmi3DoStep", "lastSuccessfulTime", lastSuccessfulTime)) {
      return fmi3Error;
    }
    // The format ends in "fmi3%s", so the flag prints as fmi3True or fmi3False. Logging is its
    // only use: with no FMU state to go back to, it changes nothing in the step.
    cosim::callLine(*core,
                    "fmi3DoStep: currentCommunicationPoint = %g, communicationStepSize = %g, "
                    "noSetFMUStatePriorToCurrentPoint = fmi3%s",
                    currentCommunicationPoint, communicationStepSize,
                    noSetFMUStatePriorToCurrentPoint ? "True" : "False");
    *eventHandlingNeeded = fmi3False;
    *terminateSimulation = fmi3False;
    *earlyReturn = fmi3False;
    // The three flags are already false at this point, so they hold defined values whatever the
    // step returns. The outcome is kept in a variable because an output is still to be written
    // before the return.
    const Outcome outcome =
        cosim::step(*core, "fmi3DoStep", currentCommunicationPoint, communicationStepSize);
    *lastSuccessfulTime = currentCommunicationPoint + communicationStepSize;
    return statusOf(outcome);
  });
}

}  // extern "C"
