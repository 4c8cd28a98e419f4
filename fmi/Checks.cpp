/*
 * Each check answers true for a refused call and leaves StateError behind, so later sequence
 * checks pass only where their mask includes that bit.
 */
#include "fmi/Checks.hpp"

#include "fmi/Reporting.hpp"

bool checkCallSequence(SlaveInstance* instance, fmiString functionName,
                       std::int32_t allowedStates) {
  if (instance == nullptr) return true;
  if ((instance->state & allowedStates) != 0) return false;
  instance->state = StateError;
  checkErrorReport(instance, "%s: Illegal call sequence.", functionName);
  return true;
}

// Dereferences instance when pointer is null, so checkCallSequence must have passed first.
bool checkNotNull(SlaveInstance* instance, fmiString functionName, fmiString argumentName,
                  const void* pointer) {
  if (pointer != nullptr) return false;
  instance->state = StateError;
  checkErrorReport(instance, "%s: Invalid argument %s = NULL.", functionName, argumentName);
  return true;
}

bool checkValueReference(SlaveInstance* instance, fmiString functionName, fmiValueReference vr,
                         std::size_t count) {
  // References are unsigned: a count of 3 admits 0 to 2, a count of 0 none.
  if (vr < count) return false;
  checkErrorReport(instance, "%s: Illegal value reference %u.", functionName, vr);
  instance->state = StateError;
  return true;
}
