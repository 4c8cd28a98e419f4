#pragma once
// The unit itself, run on the file: a unit model initialised from a scratch unit folder whose
// Config.csv is the checked file, so that exactly the unit's own reading and initialisation
// run, then one full-model step. Run under a SeamCapture; nothing pauses.

#include <memory>
#include <string>

#include "checker/CheckReport.hpp"
#include "checker/SeamCapture.hpp"
#include "model/UnitModel.hpp"

namespace checker {

struct RehearsedUnit {
  std::unique_ptr<CUnitModel> Model;  // initialised and stepped once
  UnitRehearsal Record;
};

// capture must be the one capture in force; it is cleared on the way. The step runs the full
// model whatever step.SimplifiedModelSwitch says.
RehearsedUnit RehearseUnit(const std::string& configPath, const StepInputs& step,
                           SeamCapture& capture);

// The unit's full-model step at the request's state for each of its loads, on the
// initialised model (under the caller's capture).
std::vector<Selection> SelectAtState(CUnitModel& model, const SelectionRequest& request);

// Points a solution space generated: the entries before the block of zero entries that ends
// its lists (a last generated point at (0, 0) cannot be told from that block).
long long GeneratedCount(const CModeSolutionSpace& space);

}  // namespace checker
