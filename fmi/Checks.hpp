#pragma once
// The checks every function runs before it acts on an instance. Each returns true when the
// call must be refused; it has then reported the fault (the instance as component) and put
// the instance in StateError, and the caller returns fmiError at once.

#include <cstddef>
#include <cstdint>

#include "fmi/SlaveInstance.hpp"

// Refuses a null instance without a report, and an instance whose state is not among the
// allowed ones with "%s: Illegal call sequence.".
bool checkCallSequence(SlaveInstance* instance, fmiString functionName, std::int32_t allowedStates);

// Refuses a null pointer with "%s: Invalid argument %s = NULL.".
bool checkNotNull(SlaveInstance* instance, fmiString functionName, fmiString argumentName,
                  const void* pointer);

// Refuses a value reference that is not below the number of variables of its type with
// "%s: Illegal value reference %u.".
bool checkValueReference(SlaveInstance* instance, fmiString functionName, fmiValueReference vr,
                         std::size_t count);
