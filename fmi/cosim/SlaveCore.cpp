/*
 * Carries out a slave's calls on one Core record: it checks the call, stores and reads the real
 * variables, integrates the decay state and passes the values to the unit model. Setters and
 * getters test the state first, then the arrays, then entry by entry; a failed test puts the
 * record in ErrorState before its report goes out. Reports run through send, which formats the
 * text and gives it to the deliver callback. A step advances time and state in the record before
 * the unit model sees the values. No function here takes the lock.
 */
#include "fmi/cosim/SlaveCore.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fmi/UnitModelHooks.hpp"
#include "model/CaughtFailure.hpp"

namespace quillmere::cosim {

namespace {

// The references are looked up by name at compile time, so the arithmetic below follows the
// variable table when its numbering changes, as long as the derivative still comes directly after
// its state.
constexpr unsigned int kDecayState = referenceOf("decayState");
constexpr unsigned int kDecayStateDerivative = referenceOf("decayStateDerivative");
constexpr unsigned int kDecayCoefficient = referenceOf("decayCoefficient");

// The continuous states; the derivative of the state at reference r is variable r + 1.
constexpr unsigned int kStateReferences[] = {kDecayState};
constexpr int kSubStepsPerCommunicationStep = 10;

// Tries a stack buffer first and goes to the heap only for long text. A message of 255 characters
// still fits with its terminator; one of 256 does not and is formatted again into 257 bytes.
std::string formatted(const char* format, std::va_list args) {
  std::va_list again;
  // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand.
  va_copy(again, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    text = format;  // a format the C library cannot use: the format itself says most
  } else if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text.assign(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

void send(const Core& core, Outcome status, const char* category, const char* format,
          std::va_list args) {
  // A record without a logger, like the temporary one fmi2Instantiate uses after a refusal, drops
  // its messages here, before anything is formatted.
  if (core.deliver == nullptr) return;
  const std::string message = formatted(format, args);
  // The text belongs to this call: deliver gets a pointer that is valid only until it returns.
  core.deliver(core, status, category, message.c_str());
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// guarded and fmi2Instantiate call this inside their catch blocks, while the exception is still
// the current one.
const char* caughtText() noexcept { return CaughtFailureText(); }

// Slots are chosen by value reference, not by position in the table. Time and state are left
// alone, so fmi2Reset sets those itself.
void applyStartValues(Core& core) {
  for (const auto& variable : kRealVariables) {
    core.values[variable.valueReference] = variable.hasStart ? variable.start : 0.0;
  }
}

// With a coefficient of 0.5 and a state of 2.0 the derivative reads -1.0. It is computed at each
// read, so a new state or coefficient shows at once. There is no range check here: getReals runs
// refuseReference first.
double readRealVariable(const Core& core, unsigned int vr) {
  if (vr == kDecayStateDerivative) {
    return -core.values[kDecayCoefficient] * core.values[kDecayState];
  }
  return core.values[vr];
}

std::string unitLocationOf(const std::string& resourceLocation) {
  std::size_t end = resourceLocation.size();
  while (end > 0 && isSeparator(resourceLocation[end - 1])) --end;
  constexpr char kResources[] = "resources";
  constexpr std::size_t kLength = sizeof kResources - 1;
  // The length test comes first because the subtractions after it would wrap around on a shorter
  // text. The separator test keeps a folder such as "myresources" from matching.
  if (end < kLength + 1 || resourceLocation.compare(end - kLength, kLength, kResources) != 0 ||
      !isSeparator(resourceLocation[end - kLength - 1])) {
    return resourceLocation;
  }
  // "/resources" gives 0 here and "C:\resources" gives 2; the test below adds one to each, so the
  // results are "/" and "C:\" rather than an empty text or a bare drive.
  std::size_t rootEnd = end - kLength - 1;
  // "file:///resources" names the root folder "/" itself: keep its one slash.
  if (rootEnd == 0 || resourceLocation[rootEnd - 1] == ':' ||
      (rootEnd >= 2 && resourceLocation.compare(rootEnd - 2, 2, "//") == 0)) {
    ++rootEnd;
  }
  return resourceLocation.substr(0, rootEnd);
}

void report(const Core& core, Outcome status, const char* category, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  send(core, status, category, format, args);
  va_end(args);
}

void errorReport(const Core& core, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  send(core, Outcome::Error, kCategoryError, format, args);
  va_end(args);
}

void callLine(const Core& core, const char* format, ...) {
  // Tested before any formatting, so call lines cost next to nothing while they are off.
  if (!core.callLinesOn) return;
  std::va_list args;
  va_start(args, format);
  send(core, Outcome::Ok, kCategoryCalls, format, args);
  va_end(args);
}

Outcome setDebugLogging(Core& core, const char* functionName, bool loggingOn,
                        std::size_t nCategories, const char* const categories[]) {
  if (nCategories != 0 && refuseNull(core, functionName, "categories[]", categories)) {
    return Outcome::Error;
  }
  // The line is written while the log is still as it was, as in FMI 1.0.
  callLine(core, "%s: loggingOn=%d", functionName, loggingOn ? 1 : 0);
  Outcome outcome = Outcome::Ok;
  // Of the four known categories only the calls category changes anything: the others are
  // accepted, but their reports go out either way. Logging on with just "logStatusError" named
  // therefore leaves callLinesOn false.
  bool calls = nCategories == 0;
  for (std::size_t i = 0; i < nCategories; ++i) {
    const char* name = categories[i];
    if (name != nullptr && std::strcmp(name, kCategoryCalls) == 0) {
      calls = true;
    } else if (name == nullptr || (std::strcmp(name, kCategoryDiscard) != 0 &&
                                   std::strcmp(name, kCategoryWarning) != 0 &&
                                   std::strcmp(name, kCategoryError) != 0)) {
      report(core, Outcome::Warning, kCategoryWarning, "%s: Unknown log category %s ignored.",
             functionName, name != nullptr ? name : "(null)");
      outcome = Outcome::Warning;
    }
  }
  core.loggingOn = loggingOn;
  core.callLinesOn = loggingOn && calls;
  return outcome;
}

bool refuseState(Core& core, const char* functionName, std::int32_t allowedStates) {
  // The states are single bits, so one AND tests them all: StepMode (4) against the setters' mask
  // (7) gives 4 and passes, Terminated (8) gives 0 and is refused.
  if ((core.state & allowedStates) != 0) return false;
  // Set before the report, so the instance is in the error state even if formatting or the logger
  // throws.
  core.state = ErrorState;
  errorReport(core, "%s: Illegal call sequence.", functionName);
  return true;
}

bool refuseNull(Core& core, const char* functionName, const char* argumentName,
                const void* pointer) {
  if (pointer != nullptr) return false;
  core.state = ErrorState;
  errorReport(core, "%s: Invalid argument %s = NULL.", functionName, argumentName);
  return true;
}

bool refuseReference(Core& core, const char* functionName, unsigned int vr, std::size_t count) {
  // The reference is unsigned, so one comparison covers the range. A count of 0 refuses whatever
  // reference is given, which accessNone relies on.
  if (vr < count) return false;
  core.state = ErrorState;
  errorReport(core, "%s: Illegal value reference %u.", functionName, vr);
  return true;
}

bool refuseNotSettable(Core& core, const char* functionName, unsigned int vr) {
  // Indexes the table directly, so the caller must have passed vr through refuseReference, and the
  // table must be ordered by value reference.
  const RealVariable& variable = kRealVariables[vr];
  if (variable.causality == Causality::Input) return false;
  if (variable.causality == Causality::Internal && variable.hasStart) {
    if ((core.state & (Instantiated | InitializationMode)) != 0) return false;
    core.state = ErrorState;
    errorReport(core,
                "%s: Variable %s (value reference %u) can only be set before initialisation ends.",
                functionName, variable.name, vr);
    return true;
  }
  core.state = ErrorState;
  errorReport(core,
              "%s: Variable %s (value reference %u) is calculated by the unit and cannot be set.",
              functionName, variable.name, vr);
  return true;
}

Outcome refuseUnsupported(Core& core, const char* functionName, const char* why) {
  core.state = ErrorState;
  errorReport(core, "%s: %s", functionName, why);
  return Outcome::Error;
}

Outcome setReals(Core& core, const char* functionName, const unsigned int vr[], std::size_t nvr,
                 const double value[]) {
  if (refuseState(core, functionName, kAllowedForSetters)) return Outcome::Error;
  if (nvr != 0) {
    if (refuseNull(core, functionName, "vr[]", vr)) return Outcome::Error;
    if (refuseNull(core, functionName, "value[]", value)) return Outcome::Error;
  }
  callLine(core, "%s: nvr = %d", functionName, static_cast<int>(nvr));
  // Entries are checked and stored one at a time: if the third of five is refused, the first two
  // keep their new values.
  for (std::size_t i = 0; i < nvr; ++i) {
    if (refuseReference(core, functionName, vr[i], kRealVariableCount)) return Outcome::Error;
    if (refuseNotSettable(core, functionName, vr[i])) return Outcome::Error;
    callLine(core, "%s: #r%d# = %.16g", functionName, static_cast<int>(vr[i]), value[i]);
    core.values[vr[i]] = value[i];
  }
  return Outcome::Ok;
}

Outcome getReals(Core& core, const char* functionName, const unsigned int vr[], std::size_t nvr,
                 double value[], bool withTime) {
  if (refuseState(core, functionName, kAllowedForGetters)) return Outcome::Error;
  if (nvr != 0) {
    if (refuseNull(core, functionName, "vr[]", vr)) return Outcome::Error;
    if (refuseNull(core, functionName, "value[]", value)) return Outcome::Error;
  }
  for (std::size_t i = 0; i < nvr; ++i) {
    // Compared before the range check, because the time is kept outside values and its reference
    // need not be an index into them.
    if (withTime && vr[i] == kIndependentTimeReference) {
      value[i] = core.time;
      callLine(core, "%s: #r%u# = %.16g", functionName, vr[i], value[i]);
      continue;
    }
    if (refuseReference(core, functionName, vr[i], kRealVariableCount)) return Outcome::Error;
    value[i] = readRealVariable(core, vr[i]);
    callLine(core, "%s: #r%u# = %.16g", functionName, vr[i], value[i]);
  }
  return Outcome::Ok;
}

Outcome accessNone(Core& core, const char* functionName, std::int32_t allowedStates,
                   const unsigned int vr[], std::size_t nvr, const void* value) {
  if (refuseState(core, functionName, allowedStates)) return Outcome::Error;
  if (nvr == 0) return Outcome::Ok;
  if (refuseNull(core, functionName, "vr[]", vr)) return Outcome::Error;
  if (refuseNull(core, functionName, "value[]", value)) return Outcome::Error;
  // The count of 0 makes this refuse the first entry for certain; it is called for its report and
  // the change of state, so its result is not needed.
  refuseReference(core, functionName, vr[0], 0);
  return Outcome::Error;
}

Outcome buildUnitModel(Core& core, const char* functionName) {
  std::string location;
  if (core.hasLocation) location = unitLocationOf(core.resourceLocation);
  // Null tells the hook that the master gave no location, which an empty text would not.
  const char* failure = instantiationHook(core.hasLocation ? location.c_str() : nullptr);
  if (failure == nullptr) return Outcome::Ok;
  errorReport(core, "%s: unit model incomplete: %s", functionName, failure);
  return Outcome::Error;
}

Outcome step(Core& core, const char* functionName, double currentCommunicationPoint,
             double communicationStepSize) {
  const double h = communicationStepSize / kSubStepsPerCommunicationStep;
  // Returns before time is assigned, so a zero step leaves the record exactly as it was.
  if (communicationStepSize == 0.0) return Outcome::Ok;
  // time is reached by ten additions of the sub-step, not by one multiplication, and each
  // sub-step reads the derivative from the state it has just left: as in FMI 1.0.
  core.time = currentCommunicationPoint;
  for (int k = 0; k < kSubStepsPerCommunicationStep; ++k) {
    core.time = core.time + h;
    for (const unsigned int r : kStateReferences) {
      // With state 1.0, coefficient 1.0 and a step of 1.0, h is 0.1 and each pass multiplies the
      // state by 0.9, ending near 0.3487. The read at r + 1 must hit the computed derivative; any
      // other reference would return a stored value.
      core.values[r] = core.values[r] + h * readRealVariable(core, r + 1);
    }
  }
  const char* failure = stepUnitModel(core.values, communicationStepSize);
  if (failure == nullptr) return Outcome::Ok;
  // Time and the decay state have already advanced by now and are not rolled back.
  core.state = ErrorState;
  errorReport(core, "%s: %s", functionName, failure);
  return Outcome::Error;
}

}  // namespace quillmere::cosim
