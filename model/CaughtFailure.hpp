#pragma once
// The words for an exception caught where nothing may pass on (the unit model's start-up, the
// library's exported functions): the reports name what failed, and an exhausted allocation
// is by far the likeliest.

#include <new>

// Only call inside a catch block: it looks at the exception being handled.
inline const char* CaughtFailureText() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (...) {
    return "unexpected internal failure";
  }
}
