#pragma once
// One lock around the process-wide unit model. The unit keeps one model for all instances of
// the process (UnitModelBridge.cpp), so masters that call instances from several threads at
// once (libcosim steps its slaves in parallel) would otherwise build, step and destroy it at
// the same time. Every exported function that can touch the model holds the lock for its
// whole body: fmiInstantiateSlave, fmiInitializeSlave, fmiDoStep, fmiResetSlave,
// fmiTerminateSlave and fmiFreeSlaveInstance. A second thread waits for the first to finish
// its call; the calls are serialised, never interleaved. The other functions work on their
// own instance alone (its variables, its logging flag, the refusing status and derivative
// functions) and take no lock: as FMI requires, a master calls one instance from one thread
// at a time.
//
// Pauses. A broken configuration makes the call that meets it pause its thread (40 s or
// 100 s, see config/ConfigMessages.hpp). The pause is not taken while the lock is held: the
// call notes its pauses, lets go of the lock at its end and only then blocks, for the same
// time, before it returns (platform::DeferredWaits). So the thread that met the fault waits
// as long as ever, and its messages still stand on the console before the call returns, but
// another thread's calls go on meanwhile instead of waiting minutes for a fault that is not
// theirs; a pause never holds the unit model. What a paused call had to do with the model is
// done by then.
//
// The lock is recursive: a master's callback (logger, allocator) that calls back into the
// unit from the same thread goes through as it always has. A master's callback must not wait
// for another thread that is itself calling one of the functions above.

#include <mutex>

#include "platform/BlockingWait.hpp"

// The one lock; tests look at it to see that a pause does not hold it.
std::recursive_mutex& UnitModelMutex();

// Held for the body of an exported function: the lock while it lives, then the pauses the
// body asked for. Members end in reverse order: the lock goes first, then the waits.
class UnitModelCall {
 public:
  UnitModelCall() : lock_(UnitModelMutex()) {}
  UnitModelCall(const UnitModelCall&) = delete;
  UnitModelCall& operator=(const UnitModelCall&) = delete;

 private:
  platform::DeferredWaits waits_;
  std::lock_guard<std::recursive_mutex> lock_;
};
