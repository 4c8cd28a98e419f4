#pragma once
// Creating, initialising and releasing an instance: the operations behind the lifecycle
// functions of Lifecycle.cpp.

#include "fmi/SlaveInstance.hpp"

// Checks the arguments of fmiInstantiateSlave, allocates the record, its four arrays and the
// copies of the three texts through the master's allocator, and sets up a fresh instance in
// StateInstantiated with the start values. Returns null after reporting why. Whatever it had
// allocated before a failure has been given back through freeMemory. A null fmuLocation is
// kept as null (nothing to copy).
SlaveInstance* createInstance(fmiString functionName, fmiString instanceName, fmiString fmuGUID,
                              fmiString fmuLocation, const fmiCallbackFunctions& functions,
                              fmiBoolean loggingOn);

fmiStatus initializeInstance(fmiString functionName, SlaveInstance* instance,
                             fmiBoolean toleranceControlled, fmiReal relativeTolerance,
                             fmiEventInfo* eventInfo);

// Gives the arrays, any stored texts, the three text copies and last the record back
// through the master's freeMemory.
void releaseInstance(fmiString functionName, SlaveInstance* instance);
