// Preparing a freshly constructed model for stepping: the configuration is read, the grid
// resolutions set, and every mode's operating region tessellated in the order in which the
// configuration hands out the OP_CON pairs (pair k is mode k).

#include <string>

#include "model/ModelMessages.hpp"
#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

constexpr double kGridStep = 0.02;

}  // namespace

// A null location is taken as an empty text: the file then fails to open, with the store's
// messages and waits. A region that Tessellate refuses is reported with its error number and
// ends the initialisation at once: that mode and all later ones get no solution space, no
// further pair is asked for, the spaces built so far stay. Nothing is thrown to the caller; an
// exhausted memory while reading the configuration ends the initialisation the same way, with
// what was built.
void CUnitModel::Initialize(const char* location) {
  try {
    ReadConfigFile(location != nullptr ? std::string(location) : std::string());
    ResolutionX = kGridStep;
    ResolutionY = kGridStep;
    SystemParameter2 = GetSystemParameter(2);

    std::vector<double> Xvals;
    std::vector<double> Yvals;
    while (NextOperationalConstraint(Xvals, Yvals)) {
      try {
        ModeSolutionSpaces.push_back(Tessellate(Xvals, Yvals));
      } catch (const TessellationError& error) {
        const std::string message =
            model_messages::kTessellationFailed + std::to_string(error.Number) + "\n";
        platform::WriteConsole(message.c_str());
        return;
      }
    }
  } catch (...) {
    return;
  }
}
