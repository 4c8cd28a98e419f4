// Creating, initialising, terminating, resetting and freeing an instance, and the two
// functions that describe the library.
#include "fmi/Lifecycle.hpp"

#include <cstddef>
#include <cstring>

#include "fmi/Boundary.hpp"
#include "fmi/Checks.hpp"
#include "fmi/Guid.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/Reporting.hpp"
#include "fmi/UnitModelHooks.hpp"
#include "fmi/UnitModelLock.hpp"
#include "platform/Console.hpp"

namespace {

// Sends an error report of fmiInstantiateSlave, which has no instance yet: no component.
template <typename... Args>
void instantiationError(const fmiCallbackFunctions& functions, fmiString instanceName,
                        fmiString format, Args... args) {
  sendReport(functions, nullptr, instanceName, fmiError, kCategoryError, format, args...);
}

// A copy of the text in memory from the master's allocator, or null when that fails.
fmiString copyText(const fmiCallbackFunctions& functions, fmiString text) {
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(functions.allocateMemory(length + 1, 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

void freeIfSet(const fmiCallbackFunctions& functions, const void* block) {
  if (block != nullptr) functions.freeMemory(const_cast<void*>(block));
}

// Gives back everything the record points to, then the record itself. Works on a record
// whose pointers have been set to null before allocation started, so that it also cleans up
// after a failed instantiation.
void releaseStorage(SlaveInstance* instance, const fmiCallbackFunctions& functions) {
  freeIfSet(functions, instance->realValues);
  freeIfSet(functions, instance->integerValues);
  freeIfSet(functions, instance->booleanValues);
  if (instance->stringValues != nullptr) {
    for (std::size_t i = 0; i < quillmere::kStringVariableCount; ++i) {
      freeIfSet(functions, instance->stringValues[i]);
    }
  }
  freeIfSet(functions, instance->stringValues);
  freeIfSet(functions, instance->instanceName);
  freeIfSet(functions, instance->guid);
  freeIfSet(functions, instance->fmuLocation);
  functions.freeMemory(instance);
}

// Allocates the four arrays and the text copies of a record whose pointers are null. The
// four arrays are all asked for, in their order, before the outcome is looked at; the texts
// only when the arrays are there. Returns false when anything came back null.
bool allocateStorage(SlaveInstance* instance, const fmiCallbackFunctions& functions,
                     fmiString instanceName, fmiString fmuGUID, fmiString fmuLocation) {
  instance->realValues = static_cast<fmiReal*>(
      functions.allocateMemory(quillmere::kRealVariableCount, sizeof(fmiReal)));
  instance->integerValues = static_cast<fmiInteger*>(
      functions.allocateMemory(quillmere::kIntegerVariableCount, sizeof(fmiInteger)));
  instance->booleanValues = static_cast<fmiBoolean*>(
      functions.allocateMemory(quillmere::kBooleanVariableCount, sizeof(fmiBoolean)));
  instance->stringValues = static_cast<fmiString*>(
      functions.allocateMemory(quillmere::kStringVariableCount, sizeof(fmiString)));
  if (instance->realValues == nullptr || instance->integerValues == nullptr ||
      instance->booleanValues == nullptr || instance->stringValues == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < quillmere::kStringVariableCount; ++i) {
    instance->stringValues[i] = nullptr;
  }
  instance->instanceName = copyText(functions, instanceName);
  if (instance->instanceName == nullptr) return false;
  instance->guid = copyText(functions, fmuGUID);
  if (instance->guid == nullptr) return false;
  if (fmuLocation != nullptr) {
    instance->fmuLocation = copyText(functions, fmuLocation);
    if (instance->fmuLocation == nullptr) return false;
  }
  return true;
}

SlaveInstance* toInstance(fmiComponent c) { return static_cast<SlaveInstance*>(c); }

}  // namespace

SlaveInstance* createInstance(fmiString functionName, fmiString instanceName, fmiString fmuGUID,
                              fmiString fmuLocation, const fmiCallbackFunctions& functions,
                              fmiBoolean loggingOn) {
  if (functions.logger == nullptr) return nullptr;
  if (instanceName == nullptr || instanceName[0] == '\0') {
    instantiationError(functions, "?", "%s: Missing instance name.", functionName);
    return nullptr;
  }
  if (functions.allocateMemory == nullptr || functions.freeMemory == nullptr) {
    instantiationError(functions, instanceName, "%s: Missing callback function.", functionName);
    return nullptr;
  }
  if (fmuGUID == nullptr || std::strcmp(fmuGUID, kUnitGuid) != 0) {
    instantiationError(functions, instanceName, "%s: Wrong GUID %s. Expected %s.", functionName,
                       textOrNull(fmuGUID), kUnitGuid);
    return nullptr;
  }

  auto* instance = static_cast<SlaveInstance*>(functions.allocateMemory(1, sizeof(SlaveInstance)));
  if (instance != nullptr) {
    // The master's memory may hold anything; the pointers must be null before allocation
    // starts so that a failure can give back exactly what was allocated. time and the event
    // information stay as the allocator left them.
    instance->realValues = nullptr;
    instance->integerValues = nullptr;
    instance->booleanValues = nullptr;
    instance->stringValues = nullptr;
    instance->instanceName = nullptr;
    instance->fmuLocation = nullptr;
    instance->guid = nullptr;
    if (!allocateStorage(instance, functions, instanceName, fmuGUID, fmuLocation)) {
      releaseStorage(instance, functions);
      instance = nullptr;
    }
  }
  if (instance == nullptr) {
    instantiationError(functions, instanceName, "%s: Out of memory.", functionName);
    return nullptr;
  }

  if (loggingOn != fmiFalse) {
    sendReport(functions, nullptr, instanceName, fmiOK, kCategoryLog, "%s: GUID=%s", functionName,
               textOrNull(fmuGUID));
  }
  instance->functions = functions;
  instance->loggingOn = loggingOn;
  instance->state = StateInstantiated;
  applyStartValues(instance);
  return instance;
}

fmiStatus initializeInstance(fmiString functionName, SlaveInstance* instance,
                             fmiBoolean toleranceControlled, fmiReal relativeTolerance,
                             fmiEventInfo* eventInfo) {
  if (checkCallSequence(instance, functionName, kAllowedForInitialize)) return fmiError;
  if (checkNotNull(instance, functionName, "eventInfo", eventInfo)) return fmiError;
  logLine(instance, "%s: toleranceControlled=%d relativeTolerance=%g", functionName,
          static_cast<int>(toleranceControlled), relativeTolerance);
  eventInfo->iterationConverged = fmiTrue;
  eventInfo->stateValueReferencesChanged = fmiFalse;
  eventInfo->stateValuesChanged = fmiFalse;
  eventInfo->terminateSimulation = fmiFalse;
  eventInfo->upcomingTimeEvent = fmiFalse;
  instance->state = StateInitialized;
  return fmiOK;
}

void releaseInstance(fmiString functionName, SlaveInstance* instance) {
  if (instance == nullptr) return;
  logLine(instance, functionName);
  // The record holds the callbacks: take a copy before the record goes.
  const fmiCallbackFunctions functions = instance->functions;
  releaseStorage(instance, functions);
}

extern "C" {

const char* Quillmere_fmiGetTypesPlatform(void) { return fmiPlatform; }

const char* Quillmere_fmiGetVersion(void) { return fmiVersion; }

fmiStatus Quillmere_fmiSetDebugLogging(fmiComponent c, fmiBoolean loggingOn) {
  return guarded(toInstance(c), "fmiSetDebugLogging", fmiError, [&] {
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiSetDebugLogging", kAllowedForSetDebugLogging)) {
      return fmiError;
    }
    logLine(instance, "fmiSetDebugLogging: loggingOn=%d", static_cast<int>(loggingOn));
    instance->loggingOn = loggingOn;
    return fmiOK;
  });
}

fmiComponent Quillmere_fmiInstantiateSlave(fmiString instanceName, fmiString fmuGUID,
                                           fmiString fmuLocation, fmiString /*mimeType*/,
                                           fmiReal /*timeout*/, fmiBoolean /*visible*/,
                                           fmiBoolean /*interactive*/,
                                           fmiCallbackFunctions functions, fmiBoolean loggingOn) {
  return guardedWithLogger<fmiComponent>(
      &functions, instanceName, "fmiInstantiateSlave", nullptr, [&] {
        const UnitModelCall serialised;
        SlaveInstance* instance = createInstance("fmiInstantiateSlave", instanceName, fmuGUID,
                                                 fmuLocation, functions, loggingOn);
        platform::WriteConsole("fmiInstantiateSlave: fmuLocation= ");
        platform::WriteConsole(textOrEmpty(fmuLocation));
        // A unit model cut short (an exhausted memory) is no whole model: the master hears of it.
        // The instance is still handed out, as instantiation goes on with what there is.
        const fmiString startUpFailure = instantiationHook(fmuLocation);
        if (instance != nullptr && startUpFailure != nullptr) {
          errorReport(instance, "%s: unit model incomplete: %s", "fmiInstantiateSlave",
                      startUpFailure);
        }
        return static_cast<fmiComponent>(instance);
      });
}

fmiStatus Quillmere_fmiInitializeSlave(fmiComponent c, fmiReal /*tStart*/,
                                       fmiBoolean /*StopTimeDefined*/, fmiReal /*tStop*/) {
  return guarded(toInstance(c), "fmiInitializeSlave", fmiError, [&] {
    const UnitModelCall serialised;
    SlaveInstance* instance = toInstance(c);
    if (instance == nullptr) return fmiError;
    instance->eventInfo.iterationConverged = fmiFalse;
    platform::WriteConsole("fmiInitializeSlave: fmuLocation= ");
    platform::WriteConsole(textOrEmpty(instance->fmuLocation));
    fmiStatus status = fmiOK;
    while (status == fmiOK && instance->eventInfo.iterationConverged == fmiFalse) {
      status =
          initializeInstance("fmiInitializeSlave", instance, fmiFalse, 0.0, &instance->eventInfo);
    }
    return status;
  });
}

fmiStatus Quillmere_fmiTerminateSlave(fmiComponent c) {
  return guarded(toInstance(c), "fmiTerminateSlave", fmiError, [&] {
    const UnitModelCall serialised;
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiTerminateSlave", kAllowedWhileInitialized)) {
      return fmiError;
    }
    logLine(instance, "fmiTerminateSlave");
    terminateHook(instance);
    instance->state = StateTerminated;
    return fmiOK;
  });
}

fmiStatus Quillmere_fmiResetSlave(fmiComponent c) {
  return guarded(toInstance(c), "fmiResetSlave", fmiError, [&] {
    const UnitModelCall serialised;
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiResetSlave", kAllowedWhileInitialized)) return fmiError;
    logLine(instance, "fmiResetSlave");
    instance->state = StateInstantiated;
    applyStartValues(instance);
    return fmiOK;
  });
}

void Quillmere_fmiFreeSlaveInstance(fmiComponent c) {
  // Nothing here allocates or throws; the guard only keeps that so. It reports nothing: once
  // the record is given back there is no logger left to report through.
  guardedWithLogger(nullptr, nullptr, "fmiFreeSlaveInstance", 0, [&] {
    const UnitModelCall serialised;
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiFreeSlaveInstance", kAllowedForFree)) return 0;
    // Initialised and never terminated, or in StateError (see kAllowedForFree): what
    // fmiTerminateSlave would have done first, the terminate hook, runs here, with no report
    // and no log line of its own; the free's log line follows as always.
    if (instance->state != StateTerminated) terminateHook(instance);
    releaseInstance("fmiFreeSlaveInstance", instance);
    return 0;
  });
}

}  // extern "C"
