// Preparing a freshly constructed model for stepping: the configuration is read, the grid
// resolutions set, and every mode's operating region tessellated in the order in which the
// configuration hands out the OP_CON pairs (pair k is mode k).

#include <cstdio>
#include <string>

#include "model/CaughtFailure.hpp"
#include "model/ModelConstants.hpp"
#include "model/ModelMessages.hpp"
#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

using model_constants::kGridStep;

// "unit model incomplete: <what> while building mode <m>\n" or "... while reading the
// configuration\n" (mode -1). Written in pieces from fixed texts and a buffer on the stack:
// the memory may be exhausted.
void reportIncomplete(const char* what, long long mode) {
  platform::WriteConsole(model_messages::kIncomplete);
  platform::WriteConsole(what);
  if (mode < 0) {
    platform::WriteConsole(model_messages::kIncompleteWhileReading);
    return;
  }
  char number[24];
  std::snprintf(number, sizeof number, "%lld\n", mode);
  platform::WriteConsole(model_messages::kIncompleteWhileBuildingMode);
  platform::WriteConsole(number);
}

}  // namespace

// A null location is taken as an empty text: the file then fails to open, with the store's
// messages and waits. A region that Tessellate refuses is reported with its error number and
// ends the initialisation at once: that mode and all later ones get no solution space, no
// further pair is asked for, the spaces built so far stay.
//
// Nothing is thrown to the caller. An exception on the way (an exhausted memory while the
// configuration is read or a mode is built) ends the initialisation the same way, with what
// was built, but never in silence: "unit model incomplete: out of memory while building mode
// 2\n" (or "... while reading the configuration\n") on the console, and StartUpFailure set so
// that the bridge tells the master. A grid whose lists could not be allocated (Tessellate's
// number 6) is an exhausted memory too and is kept in StartUpFailure the same way.
void CUnitModel::Initialize(const char* location) {
  long long buildingMode = -1;  // -1 while the configuration is read
  try {
    Store.ReadConfigFile(location != nullptr ? std::string(location) : std::string());
    ResolutionX = kGridStep;
    ResolutionY = kGridStep;
    SystemParameter2 = Store.GetSystemParameter(2);

    std::vector<double> Xvals;
    std::vector<double> Yvals;
    for (;;) {
      buildingMode = static_cast<long long>(ModeSolutionSpaces.size());
      if (!Store.NextOperationalConstraint(Xvals, Yvals)) break;
      try {
        ModeSolutionSpaces.push_back(Tessellate(Xvals, Yvals));
      } catch (const TessellationError& error) {
        if (error.Number == kGridNotAllocated) StartUpFailure = "out of memory";
        const std::string message =
            model_messages::kTessellationFailed + std::to_string(error.Number) + "\n";
        platform::WriteConsole(message.c_str());
        return;
      }
    }
  } catch (...) {
    StartUpFailure = CaughtFailureText();
    reportIncomplete(StartUpFailure, buildingMode);
  }
}
