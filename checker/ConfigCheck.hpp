#pragma once
// The configuration checker: reads a Config.csv with the unit's own reader, asks the unit's
// own queries, tessellates with the unit's own tessellation and evaluates the unit's own
// curves, with the console and the waits routed through the platform seams so that nothing
// pauses, and reports every fault the unit would pause on, stop on or select wrongly from.
// The report's records are in CheckReport.hpp.

#include <string>

#include "checker/CheckReport.hpp"

namespace checker {

// Checks the file at path. Never throws for anything in the file; a file that cannot be
// opened is a finding like any other.
// With a request, the unit is also asked for its selection at each of its loads.
CheckReport CheckConfigFile(const std::string& path, const SelectionRequest& request = {});

}  // namespace checker
