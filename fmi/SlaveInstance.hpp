#pragma once
// The FMI component of this unit: one SlaveInstance per fmiInstantiateSlave, handed to the
// master as its fmiComponent and received back by every other function. The record and its
// arrays live in memory from the master's allocateMemory.

#include <cstdint>

#include "fmi/fmiFunctions.h"

// Instance states, as bits, so that the states a function accepts form a mask.
enum SlaveState : std::int32_t {
  StateInstantiated = 1,
  StateInitialized = 2,
  StateTerminated = 4,
  StateError = 8,
};

// The states in which each function may be called. StateError is in none of them but
// fmiFreeSlaveInstance's: after a refusal the instance accepts nothing more than being freed.
inline constexpr std::int32_t kAllowedForSetDebugLogging =
    StateInstantiated | StateInitialized | StateTerminated;
inline constexpr std::int32_t kAllowedForGetters =
    StateInstantiated | StateInitialized | StateTerminated;
inline constexpr std::int32_t kAllowedForSetters = StateInstantiated | StateInitialized;
inline constexpr std::int32_t kAllowedForStatusQueries = StateInstantiated | StateInitialized;
inline constexpr std::int32_t kAllowedForInitialize = StateInstantiated;
// fmiDoStep, fmiCancelStep, fmiTerminateSlave, fmiResetSlave and the two derivative functions.
inline constexpr std::int32_t kAllowedWhileInitialized = StateInitialized;
// fmiFreeSlaveInstance also takes an instance that was initialised and never terminated, or
// one in StateError, and releases it as if it had been terminated first: EnergyPlus, the
// unit's main host, frees that way after each warm-up day and at the end of its run, and a
// refusal would leave the instance with the master, unreleased, every time. A free in
// StateInstantiated is still refused.
inline constexpr std::int32_t kAllowedForFree = StateInitialized | StateTerminated | StateError;

struct SlaveInstance {
  fmiReal* realValues;        // 20 entries, indexed by value reference
  fmiInteger* integerValues;  // none
  fmiBoolean* booleanValues;  // none
  fmiString* stringValues;    // none; a set entry is a copy owned by the instance
  fmiReal time;               // written only by fmiDoStep
  // The three texts are the instance's own copies, made through the master's allocator:
  // masters (FMPy among them) free their arguments as soon as fmiInstantiateSlave returns.
  fmiString instanceName;
  fmiString fmuLocation;  // null when the master passed none
  fmiString guid;
  fmiCallbackFunctions functions;
  fmiBoolean loggingOn;
  std::int32_t state;
  fmiEventInfo eventInfo;
};

// Writes the start values of the variable table into realValues, nothing else.
void applyStartValues(SlaveInstance* instance);

// The value fmiGetReal reports and the state integration reads: the stored value for the
// sample state, its coefficient and the outputs; the derivative computed from the state; 0.0
// for the inputs, which reach the unit model only through the step. The reference must be
// below the number of real variables.
fmiReal readRealVariable(const SlaveInstance* instance, fmiValueReference vr);
