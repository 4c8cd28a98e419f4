/*
 * Hands all callers the same mutex.
 */
#include "fmi/UnitModelLock.hpp"

std::recursive_mutex& UnitModelMutex() {
  // Constructed once, on first call, even when threads race here.
  static std::recursive_mutex mutex;
  return mutex;
}
