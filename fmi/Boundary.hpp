#pragma once
// Nothing C++ may leave the library through an exported function. Every exported body runs
// inside guarded(), which turns any exception into the function's failure result (fmiError,
// or a null component for fmiInstantiateSlave) instead of letting it unwind into the master.
//
// What is caught is not passed over in silence: where the master's logger is known (from the
// instance, or from the callbacks fmiInstantiateSlave was given) it receives an error report,
// status fmiError, category "error", no component, "<function>: <what failed>", where what
// failed is "out of memory" for an exhausted allocation. Without a logger nothing can be said.

#include "fmi/Reporting.hpp"
#include "model/CaughtFailure.hpp"

// Reports what a guard caught through the master's logger, when there is one.
inline void reportCaughtFailure(const fmiCallbackFunctions* functions, fmiString instanceName,
                                fmiString functionName, fmiString what) noexcept {
  if (functions == nullptr || functions->logger == nullptr) return;
  sendReport(*functions, nullptr, textOrNull(instanceName), fmiError, kCategoryError, "%s: %s",
             functionName, what);
}

template <typename Result, typename Body>
Result guardedWithLogger(const fmiCallbackFunctions* functions, fmiString instanceName,
                         fmiString functionName, Result onFailure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    reportCaughtFailure(functions, instanceName, functionName, CaughtFailureText());
    return onFailure;
  }
}

// The guard of a function that works on an instance (possibly null: then nothing is reported).
template <typename Result, typename Body>
Result guarded(const SlaveInstance* instance, fmiString functionName, Result onFailure,
               Body body) noexcept {
  return guardedWithLogger(instance != nullptr ? &instance->functions : nullptr,
                           instance != nullptr ? instance->instanceName : nullptr, functionName,
                           onFailure, body);
}
