// The co-simulation functions this unit supports only in a refusing form: cancelling a step,
// the status queries and the input and output derivatives. Nothing in the unit returns
// fmiPending or fmiDiscard, so there is never a status to report or a step to cancel.
#include <cstddef>
#include <iterator>

#include "fmi/Boundary.hpp"
#include "fmi/Checks.hpp"
#include "fmi/Reporting.hpp"

namespace {

SlaveInstance* toInstance(fmiComponent c) { return static_cast<SlaveInstance*>(c); }

struct StatusKindText {
  fmiString name;
  fmiString errorReport;
};

// Indexed by fmiStatusKind.
constexpr StatusKindText kStatusKindTexts[] = {
    {"fmiDoStepStatus",
     "%s: Can be called with fmiDoStepStatus when fmiDoStep returned fmiPending. This is not "
     "the case."},
    {"fmiPendingStatus",
     "%s: Can be called with fmiPendingStatus when fmiDoStep returned fmiPending. This is not "
     "the case."},
    {"fmiLastSuccessfulTime",
     "%s: Can be called with fmiLastSuccessfulTime when fmiDoStep returned fmiDiscard. This is "
     "not the case."},
};

// The common body of the five status queries; the master's value is never written.
// A kind outside the three of FMI 1.0 is named "unknown" in the log line and refused, like
// the three, with an error report: "%s: Illegal fmiStatusKind %d." with the function name and
// the number the master passed, so that the master hears why its call failed. The instance's
// state stays as it was, as for the three.
//
// The kind arrives as the number the master passed (fmiStatusKind has int as its underlying
// type, so any int is a value of it); it is compared as that number and only a number inside
// the table is used as an index.
fmiStatus reportStatusKind(fmiString functionName, SlaveInstance* instance, int kindNumber) {
  if (instance == nullptr) return fmiError;
  if (checkCallSequence(instance, functionName, kAllowedForStatusQueries)) return fmiError;
  const bool known = kindNumber >= 0 && kindNumber < static_cast<int>(std::size(kStatusKindTexts));
  logLine(instance, "%s: fmiStatusKind = %s", functionName,
          known ? kStatusKindTexts[kindNumber].name : "unknown");
  if (known) {
    errorReport(instance, kStatusKindTexts[kindNumber].errorReport, functionName);
  } else {
    errorReport(instance, "%s: Illegal fmiStatusKind %d.", functionName, kindNumber);
  }
  return fmiError;
}

fmiStatus guardedStatusQuery(fmiString functionName, fmiComponent c, fmiStatusKind kind) {
  return guarded(toInstance(c), functionName, fmiError, [&] {
    return reportStatusKind(functionName, toInstance(c), static_cast<int>(kind));
  });
}

}  // namespace

extern "C" {

fmiStatus Quillmere_fmiCancelStep(fmiComponent c) {
  return guarded(toInstance(c), "fmiCancelStep", fmiError, [&] {
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiCancelStep", kAllowedWhileInitialized)) return fmiError;
    logLine(instance, "fmiCancelStep");
    errorReport(instance,
                "fmiCancelStep: Can be called when fmiDoStep returned fmiPending. This is not "
                "the case.");
    return fmiError;
  });
}

fmiStatus Quillmere_fmiGetStatus(fmiComponent c, const fmiStatusKind s, fmiStatus* /*value*/) {
  return guardedStatusQuery("fmiGetStatus", c, s);
}

fmiStatus Quillmere_fmiGetRealStatus(fmiComponent c, const fmiStatusKind s, fmiReal* /*value*/) {
  return guardedStatusQuery("fmiGetRealStatus", c, s);
}

fmiStatus Quillmere_fmiGetIntegerStatus(fmiComponent c, const fmiStatusKind s,
                                        fmiInteger* /*value*/) {
  return guardedStatusQuery("fmiGetIntegerStatus", c, s);
}

fmiStatus Quillmere_fmiGetBooleanStatus(fmiComponent c, const fmiStatusKind s,
                                        fmiBoolean* /*value*/) {
  return guardedStatusQuery("fmiGetBooleanStatus", c, s);
}

fmiStatus Quillmere_fmiGetStringStatus(fmiComponent c, const fmiStatusKind s,
                                       fmiString* /*value*/) {
  return guardedStatusQuery("fmiGetStringStatus", c, s);
}

fmiStatus Quillmere_fmiSetRealInputDerivatives(fmiComponent c, const fmiValueReference /*vr*/[],
                                               size_t nvr, const fmiInteger /*order*/[],
                                               const fmiReal /*value*/[]) {
  return guarded(toInstance(c), "fmiSetRealInputDerivatives", fmiError, [&] {
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiSetRealInputDerivatives", kAllowedWhileInitialized)) {
      return fmiError;
    }
    logLine(instance, "fmiSetRealInputDerivatives: nvr= %d", static_cast<int>(nvr));
    warningReport(instance,
                  "fmiSetRealInputDerivatives: ignoring function call. This model cannot "
                  "interpolate inputs: canInterpolateInputs=\"fmiFalse\"");
    return fmiWarning;
  });
}

// The first nvr values are set to 0.0. A null value array is left alone rather than written
// through: the call still warns and returns fmiWarning.
fmiStatus Quillmere_fmiGetRealOutputDerivatives(fmiComponent c, const fmiValueReference /*vr*/[],
                                                size_t nvr, const fmiInteger /*order*/[],
                                                fmiReal value[]) {
  return guarded(toInstance(c), "fmiGetRealOutputDerivatives", fmiError, [&] {
    SlaveInstance* instance = toInstance(c);
    if (checkCallSequence(instance, "fmiGetRealOutputDerivatives", kAllowedWhileInitialized)) {
      return fmiError;
    }
    logLine(instance, "fmiGetRealOutputDerivatives: nvr= %d", static_cast<int>(nvr));
    warningReport(instance,
                  "fmiGetRealOutputDerivatives: ignoring function call. This model cannot "
                  "compute derivatives of outputs: MaxOutputDerivativeOrder=\"0\"");
    if (value != nullptr) {
      for (std::size_t i = 0; i < nvr; ++i) value[i] = 0.0;
    }
    return fmiWarning;
  });
}

}  // extern "C"
