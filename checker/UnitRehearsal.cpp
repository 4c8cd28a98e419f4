/*
 * Runs the real unit model on the checked file and records what it writes, waits for and selects.
 * RehearseUnit places the file in a temporary folder laid out as the unit expects, initialises a
 * model from there and then steps it once, clearing the capture between the two phases so that
 * each phase's texts and waits stay apart. SelectAtState asks an already initialised model for one
 * step per load, through the same helper that forces the full model. The model's store reports
 * each fault only once, so the order of these runs decides which of them shows a message.
 */
#include "checker/UnitRehearsal.hpp"

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "checker/SeamCapture.hpp"

namespace checker {
namespace {

// <temp>/quillmere-check-<random>/resources/BrackwaterConfig/Config.csv linked to the checked
// file (copied where no link can be made, as on Windows without the right to link), removed
// again afterwards. The folder is made new, never reused.
class ScratchUnitFolder {
 public:
  // Filesystem failures are taken through error codes, and an empty path_ tells the caller that no
  // folder was made. If the folder exists but neither the link nor the copy succeeds, path_ stays
  // set and the unit meets a Config.csv it cannot open.
  explicit ScratchUnitFolder(const std::string& configPath) {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = temp / ("quillmere-check-" + std::to_string(names()));
      // create_directory returns false without an error when the name is already taken, and the
      // loop then tries another. path_ is set only for a folder this object created, which is what
      // entitles the destructor to delete it.
      if (std::filesystem::create_directory(candidate, error) && !error) path_ = candidate.string();
    }
    if (path_.empty()) return;
    const std::filesystem::path folder =
        std::filesystem::path(path_) / "resources" / "BrackwaterConfig";
    std::filesystem::create_directories(folder, error);
    // A relative link target would be resolved from the link's own folder rather than from the
    // working directory, so the path is made absolute first.
    const std::filesystem::path target = std::filesystem::absolute(configPath, error);
    std::filesystem::create_symlink(target, folder / "Config.csv", error);
    if (error) std::filesystem::copy_file(target, folder / "Config.csv", error);
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the checked file
  // survives. The error code keeps a failed removal from throwing out of the destructor.
  ~ScratchUnitFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Two copies would both delete the same folder, the first while the other still relies on it.
  ScratchUnitFolder(const ScratchUnitFolder&) = delete;
  ScratchUnitFolder& operator=(const ScratchUnitFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The unit's full-model step (whatever the switch of the inputs says), its output places set
// as the bridge sets them.
StepOutputs fullModelStep(CUnitModel& model, StepInputs in) {
  // in is a copy, so the caller's inputs keep their own switch value.
  in.SimplifiedModelSwitch = 0.0;
  StepOutputs out;
  model.Evaluate(in, out, 300.0);
  return out;
}

}  // namespace

// Returns one selection for each load, in the order of the request; no loads give an empty list.
std::vector<Selection> SelectAtState(CUnitModel& model, const SelectionRequest& request) {
  std::vector<Selection> selections;
  for (const double load : request.Loads) {
    StepInputs in{};
    in.OutdoorAirTemp = request.OutdoorTemp;
    in.ReturnAirTemp = request.ReturnTemp;
    in.OutdoorAirRelHum = request.OutdoorRelHum;
    in.ReturnAirRelHum = request.ReturnRelHum;
    // Requests give cooling loads as positive numbers, while the unit counts cooling as negative:
    // 5000 W goes in as -5000.
    in.SensibleLoad = -load;
    in.SystemSize = request.DesignFlow;
    in.SizingMethod = model_constants::kSizingByFlow;
    in.MinVentilationAir = request.MinVentilation;
    const StepOutputs out = fullModelStep(model, in);
    Selection s;
    s.Load = load;
    s.Mode = out.FMUmode;
    // Both ratios fall back to 0 when their divisor is 0. A supply flow of 3.5 at a design flow of
    // 7 gives X = 0.5, and 0.7 of ventilation air in that flow gives Y = 0.2.
    s.X = request.DesignFlow != 0.0 ? out.SupplyAirMassFlow / request.DesignFlow : 0.0;
    s.Y = out.SupplyAirMassFlow != 0.0 ? out.VentilationAir / out.SupplyAirMassFlow : 0.0;
    s.QSensible = out.QSensible;
    s.SupplyTemp = out.SupplyAirTemp;
    s.Power = out.ElectricalPowerUse;
    // A QSensible of -5200 meets a load of 5000; exactly -5000 does not, as the comparison is
    // strict.
    s.LoadMet = -out.QSensible > load;
    selections.push_back(s);
  }
  return selections;
}

// Walks back from the end while all three values are 0, so zero entries between generated points
// still count. PointY and PointMark are indexed by PointX's size and must be at least as long.
long long GeneratedCount(const CModeSolutionSpace& space) {
  std::size_t count = space.PointX.size();
  while (count > 0 && space.PointX[count - 1] == 0.0 && space.PointY[count - 1] == 0.0 &&
         space.PointMark[count - 1] == 0.0) {
    --count;
  }
  return static_cast<long long>(count);
}

RehearsedUnit RehearseUnit(const std::string& configPath, const StepInputs& step,
                           SeamCapture& capture) {
  RehearsedUnit unit;
  unit.Model = std::make_unique<CUnitModel>();
  capture.Clear();
  {
    // Without a scratch folder the location names nothing, as a missing file would.
    ScratchUnitFolder folder(configPath);
    // The folder is needed only during this call and is gone when the block ends, before the step
    // below runs on the rows already read.
    unit.Model->Initialize(folder.Path().empty() ? "" : folder.Path().c_str());
  }
  // The texts and waits must be taken over here, before the capture is cleared for the step.
  unit.Record.InitializationTexts = capture.Texts();
  unit.Record.InitializationWaits = capture.Waits();
  unit.Record.ModesTessellated = static_cast<int>(unit.Model->ModeSolutionSpaces.size());
  for (const auto& space : unit.Model->ModeSolutionSpaces) {
    unit.Record.PointsPerMode.push_back(GeneratedCount(*space));
  }

  capture.Clear();
  const StepOutputs outputs = fullModelStep(*unit.Model, step);
  // Keeps each different text once, in order of first appearance. Two missing curve rows, for
  // instance, are separate faults to the store but write the same message. The waits below are
  // counted without such merging.
  for (const std::string& text : capture.Texts()) {
    bool seen = false;
    for (const std::string& earlier : unit.Record.FirstStepTexts) seen = seen || earlier == text;
    if (!seen) unit.Record.FirstStepTexts.push_back(text);
  }
  unit.Record.FirstStepWaits = static_cast<long long>(capture.Waits().size());
  unit.Record.FirstStepMode = outputs.FMUmode;
  unit.Record.FirstStepQSensible = outputs.QSensible;
  unit.Record.FirstStepPower = outputs.ElectricalPowerUse;
  capture.Clear();
  return unit;
}

}  // namespace checker
