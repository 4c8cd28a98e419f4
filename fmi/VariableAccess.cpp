// The eight variable access functions. The unit has only real variables; the integer,
// boolean and string functions accept empty requests and refuse any entry through the
// value-reference check.
#include <cstddef>

#include "fmi/Boundary.hpp"
#include "fmi/Checks.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/Reporting.hpp"

namespace {

SlaveInstance* toInstance(fmiComponent c) { return static_cast<SlaveInstance*>(c); }

// The common frame of the setters: call sequence, the two arrays, the nvr log line, then
// entry by entry the value-reference check and storeEntry, which logs and stores one entry
// and returns false when it had to refuse. Entries stored before a refusal stay stored.
template <typename Value, typename StoreEntry>
fmiStatus setVariables(fmiComponent c, fmiString functionName, fmiString nvrFormat,
                       std::size_t count, const fmiValueReference vr[], std::size_t nvr,
                       const Value value[], StoreEntry storeEntry) {
  SlaveInstance* instance = toInstance(c);
  if (checkCallSequence(instance, functionName, kAllowedForSetters)) return fmiError;
  if (nvr != 0) {
    if (checkNotNull(instance, functionName, "vr[]", vr)) return fmiError;
    if (checkNotNull(instance, functionName, "value[]", value)) return fmiError;
  }
  logLine(instance, nvrFormat, static_cast<int>(nvr));
  for (std::size_t i = 0; i < nvr; ++i) {
    if (checkValueReference(instance, functionName, vr[i], count)) return fmiError;
    if (!storeEntry(instance, vr[i], value[i])) return fmiError;
  }
  return fmiOK;
}

// The common frame of the getters: call sequence, the two arrays, then entry by entry the
// value-reference check and readEntry, which writes and logs one entry. Values written
// before a refusal stay written.
template <typename Value, typename ReadEntry>
fmiStatus getVariables(fmiComponent c, fmiString functionName, std::size_t count,
                       const fmiValueReference vr[], std::size_t nvr, Value value[],
                       ReadEntry readEntry) {
  SlaveInstance* instance = toInstance(c);
  if (checkCallSequence(instance, functionName, kAllowedForGetters)) return fmiError;
  if (nvr != 0) {
    if (checkNotNull(instance, functionName, "vr[]", vr)) return fmiError;
    if (checkNotNull(instance, functionName, "value[]", value)) return fmiError;
  }
  for (std::size_t i = 0; i < nvr; ++i) {
    if (checkValueReference(instance, functionName, vr[i], count)) return fmiError;
    readEntry(instance, vr[i], value[i]);
  }
  return fmiOK;
}

// The unit has no integer, boolean or string variables. The value-reference check refuses
// the first entry of any request to these tables before anything would be stored or read,
// so they need no store of their own: the frames above still want a callable, and these
// never run.
template <typename Value>
bool noEntryToStore(SlaveInstance*, fmiValueReference, Value) {
  return false;
}

template <typename Value>
void noEntryToRead(SlaveInstance*, fmiValueReference, Value&) {}

}  // namespace

extern "C" {

fmiStatus Quillmere_fmiSetReal(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                               const fmiReal value[]) {
  return guarded(toInstance(c), "fmiSetReal", fmiError, [&] {
    return setVariables(c, "fmiSetReal", "fmiSetReal: nvr = %d", quillmere::kRealVariableCount, vr,
                        nvr, value, [](SlaveInstance* instance, fmiValueReference r, fmiReal v) {
                          logLine(instance, "fmiSetReal: #r%d# = %.16g", static_cast<int>(r), v);
                          instance->realValues[r] = v;
                          return true;
                        });
  });
}

fmiStatus Quillmere_fmiSetInteger(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                  const fmiInteger value[]) {
  return guarded(toInstance(c), "fmiSetInteger", fmiError, [&] {
    return setVariables(c, "fmiSetInteger", "fmiSetInteger: nvr = %d",
                        quillmere::kIntegerVariableCount, vr, nvr, value,
                        &noEntryToStore<fmiInteger>);
  });
}

fmiStatus Quillmere_fmiSetBoolean(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                  const fmiBoolean value[]) {
  return guarded(toInstance(c), "fmiSetBoolean", fmiError, [&] {
    return setVariables(c, "fmiSetBoolean", "fmiSetBoolean: nvr = %d",
                        quillmere::kBooleanVariableCount, vr, nvr, value,
                        &noEntryToStore<fmiBoolean>);
  });
}

fmiStatus Quillmere_fmiSetString(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                 const fmiString value[]) {
  return guarded(toInstance(c), "fmiSetString", fmiError, [&] {
    return setVariables(c, "fmiSetString", "fmiSetString: nvr = %d",
                        quillmere::kStringVariableCount, vr, nvr, value,
                        &noEntryToStore<fmiString>);
  });
}

fmiStatus Quillmere_fmiGetReal(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                               fmiReal value[]) {
  return guarded(toInstance(c), "fmiGetReal", fmiError, [&] {
    return getVariables(c, "fmiGetReal", quillmere::kRealVariableCount, vr, nvr, value,
                        [](SlaveInstance* instance, fmiValueReference r, fmiReal& v) {
                          v = readRealVariable(instance, r);
                          logLine(instance, "fmiGetReal: #r%u# = %.16g", r, v);
                        });
  });
}

fmiStatus Quillmere_fmiGetInteger(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                  fmiInteger value[]) {
  return guarded(toInstance(c), "fmiGetInteger", fmiError, [&] {
    return getVariables(c, "fmiGetInteger", quillmere::kIntegerVariableCount, vr, nvr, value,
                        &noEntryToRead<fmiInteger>);
  });
}

fmiStatus Quillmere_fmiGetBoolean(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                  fmiBoolean value[]) {
  return guarded(toInstance(c), "fmiGetBoolean", fmiError, [&] {
    return getVariables(c, "fmiGetBoolean", quillmere::kBooleanVariableCount, vr, nvr, value,
                        &noEntryToRead<fmiBoolean>);
  });
}

fmiStatus Quillmere_fmiGetString(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                 fmiString value[]) {
  return guarded(toInstance(c), "fmiGetString", fmiError, [&] {
    return getVariables(c, "fmiGetString", quillmere::kStringVariableCount, vr, nvr, value,
                        &noEntryToRead<fmiString>);
  });
}

}  // extern "C"
