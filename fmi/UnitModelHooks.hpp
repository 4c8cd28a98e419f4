#pragma once
// The seams between the FMI functions and the one process-wide unit model. The FMI side runs
// them at fixed points; the bridge (UnitModelBridge.cpp) decides what they do.

#include "fmi/SlaveInstance.hpp"

// Run by fmiInstantiateSlave after the location line, whatever the outcome of the
// instantiation's own checks, with the location exactly as the master passed it (possibly
// null: the hook decides how to treat that). Answers null when the unit model was built
// whole, else what cut it short ("out of memory"), which the console has been told already.
fmiString instantiationHook(fmiString fmuLocation);

// Run by an accepted fmiTerminateSlave.
void terminateHook(SlaveInstance* instance);

// Run once at the end of every fmiDoStep that advances time, after the ten sub-steps; its
// result is the step's result: fmiOK, or fmiError with a report through the instance's
// logger when the evaluation was cut short by an exception.
fmiStatus callUnitModel(SlaveInstance* instance, fmiReal communicationStepSize);

// The step itself, for the FMI 2.0 and 3.0 slaves, which keep the variable values in a record
// of their own: hands the unit model the inputs in values (indexed by value reference) for a
// step of the given size and publishes its outputs there, all eight whether the evaluation
// wrote them or not. Answers null when the step ran whole, else what cut it short ("out of
// memory"); the caller reports that. callUnitModel is this step with FMI 1.0's report.
fmiString stepUnitModel(fmiReal* values, fmiReal communicationStepSize);
