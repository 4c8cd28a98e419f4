#pragma once
// What the FMI 2.0 and FMI 3.0 co-simulation slaves share: the instance's variable values, its
// state in the two standards' common state machine, its reports and checks, and the step. Each
// standard's functions (fmi/fmi2, fmi/fmi3) are thin wrappers around it that add their own
// types, their own logger and the calls only they have. The unit model is reached only through
// the bridge's hooks (fmi/UnitModelHooks.hpp), under the one lock (fmi/UnitModelLock.hpp), as
// in the FMI 1.0 slave.
//
// Where the newer standards differ from FMI 1.0 the core follows them (docs/fmu.md lists each
// difference):
//  - an input reads back as the value last set (or its start value);
//  - any call that returns an error leaves the instance in the error state, in which only
//    reset, free, the getters and fmiXSetDebugLogging are taken;
//  - reset brings the instance back to the instantiated state with the start values and a
//    unit model built anew, as if it had just been instantiated;
//  - warnings are reported with the warning status;
//  - only what the standards let a master set may be set: inputs, and the sample state and its
//    coefficient until initialisation ends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fmi/ModelVariables.hpp"

namespace quillmere::cosim {

// The status of a call, numbered as both standards number theirs (OK 0, Warning 1, Discard 2,
// Error 3, Fatal 4), so that it converts to fmi2Status and fmi3Status by value.
enum class Outcome : int { Ok = 0, Warning = 1, Discard = 2, Error = 3, Fatal = 4 };

// States as bits, so that the states a function accepts form a mask. StepMode is FMI 2.0's
// "slave initialized" (step complete) and FMI 3.0's Step Mode.
enum State : std::int32_t {
  Instantiated = 1,
  InitializationMode = 2,
  StepMode = 4,
  Terminated = 8,
  ErrorState = 16,
};

inline constexpr std::int32_t kAnyLiveState =
    Instantiated | InitializationMode | StepMode | Terminated;
// The getters also answer in the error state, so that a master can look at what went wrong.
inline constexpr std::int32_t kAllowedForGetters =
    InitializationMode | StepMode | Terminated | ErrorState;
inline constexpr std::int32_t kAllowedForSetters = Instantiated | InitializationMode | StepMode;

// The log categories the model descriptions declare, in this order.
inline constexpr const char* kCategoryCalls = "logCalls";
inline constexpr const char* kCategoryDiscard = "logStatusDiscard";
inline constexpr const char* kCategoryWarning = "logStatusWarning";
inline constexpr const char* kCategoryError = "logStatusError";

struct Core;
// Hands one finished message to the master's logger.
using Deliver = void (*)(const Core& core, Outcome status, const char* category,
                         const char* message);

struct Core {
  double values[kRealVariableCount];
  double time = 0.0;
  std::int32_t state = Instantiated;
  bool loggingOn = false;
  bool callLinesOn = false;  // loggingOn and the calls category enabled
  std::string instanceName;
  bool hasLocation = false;
  std::string resourceLocation;  // as the master passed it
  Deliver deliver = nullptr;
  void* owner = nullptr;  // the standard's instance record that holds this core
};

// Writes the start values of the variable table, and 0.0 where there is none.
void applyStartValues(Core& core);

// The value a getter reports: the derivative computed from the state, every other variable as
// stored (inputs as set, outputs as the last step left them).
double readRealVariable(const Core& core, unsigned int vr);

// The unit location the bridge takes from a resource location: the folder that holds the
// resources folder (the unpacked FMU's root), in the form the master used (URI or path). A
// location whose last part is not "resources" is handed on unchanged.
std::string unitLocationOf(const std::string& resourceLocation);

// Sends a message formatted by printf's rules. Error and warning reports go always; call
// lines only while callLinesOn.
void report(const Core& core, Outcome status, const char* category, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
void errorReport(const Core& core, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void callLine(const Core& core, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Turns the debug log on or off: all categories when nCategories is 0, else the named ones
// (an unknown name is answered with a warning report and Warning, the others still apply).
Outcome setDebugLogging(Core& core, const char* functionName, bool loggingOn,
                        std::size_t nCategories, const char* const categories[]);

// The checks. Each returns true when the call must be refused; it has then reported the fault
// and put the instance in the error state, and the caller returns Error at once.
bool refuseState(Core& core, const char* functionName, std::int32_t allowedStates);
bool refuseNull(Core& core, const char* functionName, const char* argumentName,
                const void* pointer);
bool refuseReference(Core& core, const char* functionName, unsigned int vr, std::size_t count);
// Refuses setting a variable the standards let no master set: an output or a calculated local
// ever ("... is calculated by the unit and cannot be set."), a local with a start value (the
// sample state and its coefficient, initial="exact") once initialisation has ended.
bool refuseNotSettable(Core& core, const char* functionName, unsigned int vr);
// Refuses a call the unit does not offer with "%s: <why>", putting the instance in the error
// state like any other refusal.
Outcome refuseUnsupported(Core& core, const char* functionName, const char* why);

// The variable access of the real (Float64) variables, with the checks above.
Outcome setReals(Core& core, const char* functionName, const unsigned int vr[], std::size_t nvr,
                 const double value[]);
// With withTime, the reference kIndependentTimeReference reads the slave's time (FMI 3.0).
Outcome getReals(Core& core, const char* functionName, const unsigned int vr[], std::size_t nvr,
                 double value[], bool withTime = false);
// A request to a type the unit has no variable of: empty is fine, any entry is refused as an
// illegal value reference (after the state and null checks of a getter or a setter).
Outcome accessNone(Core& core, const char* functionName, std::int32_t allowedStates,
                   const unsigned int vr[], std::size_t nvr, const void* value);

// The unit model of the process built anew from the instance's location (through the bridge),
// with the message "<functionName>: unit model incomplete: ..." when it was cut short. The
// caller holds the lock.
Outcome buildUnitModel(Core& core, const char* functionName);

// The communication step: the sample state integrated in ten explicit Euler sub-steps, then
// the unit model once for the whole step. A step of size 0 does nothing. The caller has
// checked the state and holds the lock.
Outcome step(Core& core, const char* functionName, double currentCommunicationPoint,
             double communicationStepSize);

// Runs body, turning anything thrown into an error report "<functionName>: <what failed>"
// (when there is an instance) and onFailure. The instance goes to the error state.
template <typename Result, typename Body>
Result guarded(Core* core, const char* functionName, Result onFailure, Body body) noexcept;

const char* caughtText() noexcept;

template <typename Result, typename Body>
Result guarded(Core* core, const char* functionName, Result onFailure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    const char* what = caughtText();
    if (core != nullptr) {
      core->state = ErrorState;
      try {
        errorReport(*core, "%s: %s", functionName, what);
      } catch (...) {  // NOLINT(bugprone-empty-catch): a report that fails has nowhere to go
      }
    }
    return onFailure;
  }
}

}  // namespace quillmere::cosim
