#pragma once
// Reports through the master's logger. Every report is a printf-style format with its
// arguments, passed on to the master unformatted, as FMI 1.0 masters expect:
//  - log lines: only while the instance logs; the instance as component, fmiOK, "log";
//  - error reports: always; fmiError, "error"; the instance as component for the three
//    check reports, no component for the others;
//  - warning reports: always; no component, fmiError, "warning".
// Arguments must already have the types their conversions name (int for %d, and so on).

#include "fmi/SlaveInstance.hpp"

inline constexpr const char* kCategoryLog = "log";
inline constexpr const char* kCategoryError = "error";
inline constexpr const char* kCategoryWarning = "warning";

// A text as it may be handed to a format: "(null)" in place of a missing text.
fmiString textOrNull(fmiString text);
// A text as it may be written to the console: empty in place of a missing text.
fmiString textOrEmpty(fmiString text);

template <typename... Args>
void sendReport(const fmiCallbackFunctions& functions, fmiComponent component,
                fmiString instanceName, fmiStatus status, fmiString category, fmiString format,
                Args... args) {
  functions.logger(component, instanceName, status, category, format, args...);
}

template <typename... Args>
void logLine(SlaveInstance* instance, fmiString format, Args... args) {
  if (instance->loggingOn == fmiFalse) return;
  sendReport(instance->functions, instance, instance->instanceName, fmiOK, kCategoryLog, format,
             args...);
}

// The error report of a check, with the instance as component.
template <typename... Args>
void checkErrorReport(SlaveInstance* instance, fmiString format, Args... args) {
  sendReport(instance->functions, instance, instance->instanceName, fmiError, kCategoryError,
             format, args...);
}

// Any other error report of an instance: no component.
template <typename... Args>
void errorReport(SlaveInstance* instance, fmiString format, Args... args) {
  sendReport(instance->functions, nullptr, instance->instanceName, fmiError, kCategoryError, format,
             args...);
}

template <typename... Args>
void warningReport(SlaveInstance* instance, fmiString format, Args... args) {
  sendReport(instance->functions, nullptr, instance->instanceName, fmiError, kCategoryWarning,
             format, args...);
}
