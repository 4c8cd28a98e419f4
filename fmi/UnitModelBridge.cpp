// Placeholder bridge: the slave works on its own, without a unit model. Instantiation and
// termination do nothing, and a step leaves the outputs as they are.
#include "fmi/UnitModelHooks.hpp"

void instantiationHook(fmiString /*fmuLocation*/) {}

void terminateHook(SlaveInstance* /*instance*/) {}

fmiStatus callUnitModel(SlaveInstance* /*instance*/, fmiReal /*communicationStepSize*/) {
  return fmiOK;
}
