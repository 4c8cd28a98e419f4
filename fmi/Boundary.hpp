#pragma once
// Nothing C++ may leave the library through an exported function. Every exported body runs
// inside guarded(), which turns any exception into the function's failure result (fmiError,
// or a null component for fmiInstantiateSlave) instead of letting it unwind into the master.

template <typename Result, typename Body>
Result guarded(Result onFailure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

template <typename Body>
void guardedVoid(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}
