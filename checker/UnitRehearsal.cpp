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
  explicit ScratchUnitFolder(const std::string& configPath) {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = temp / ("quillmere-check-" + std::to_string(names()));
      if (std::filesystem::create_directory(candidate, error) && !error) path_ = candidate.string();
    }
    if (path_.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(path_) / "resources" / "BrackwaterConfig";
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path target = std::filesystem::absolute(configPath, error);
    std::filesystem::create_symlink(target, folder / "Config.csv", error);
    if (error) std::filesystem::copy_file(target, folder / "Config.csv", error);
  }
  ~ScratchUnitFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchUnitFolder(const ScratchUnitFolder&) = delete;
  ScratchUnitFolder& operator=(const ScratchUnitFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The output places as the bridge sets them before every step.
struct StepPlaces {
  double QSensible = 0.0, QLatent = 0.0, SupplyAirMassFlow = 0.0, SupplyAirTemp = 0.0,
         SupplyAirRelHum = 0.0, VentilationAir = 0.0, ElectricalPowerUse = 0.0;
  int FMUmode = -1;
};

StepPlaces fullModelStep(CUnitModel& model, double outdoorTemp, double returnTemp,
                         double outdoorRelHum, double returnRelHum, double load,
                         double systemSize, int sizingMethod, double minVentilation) {
  StepPlaces out;
  model.Evaluate(outdoorTemp, returnTemp, outdoorRelHum, returnRelHum, load, systemSize,
                 sizingMethod, minVentilation, 0.0, out.QSensible, out.QLatent,
                 out.SupplyAirMassFlow, out.SupplyAirTemp, out.SupplyAirRelHum,
                 out.VentilationAir, out.FMUmode, out.ElectricalPowerUse, 300.0);
  return out;
}

}  // namespace

std::vector<Selection> SelectAtState(CUnitModel& model, const SelectionRequest& request) {
  constexpr int kSizingByFlow = 1;
  std::vector<Selection> selections;
  for (const double load : request.Loads) {
    const StepPlaces out =
        fullModelStep(model, request.OutdoorTemp, request.ReturnTemp, request.OutdoorRelHum,
                      request.ReturnRelHum, -load, request.DesignFlow, kSizingByFlow,
                      request.MinVentilation);
    Selection s;
    s.Load = load;
    s.Mode = out.FMUmode;
    s.X = request.DesignFlow != 0.0 ? out.SupplyAirMassFlow / request.DesignFlow : 0.0;
    s.Y = out.SupplyAirMassFlow != 0.0 ? out.VentilationAir / out.SupplyAirMassFlow : 0.0;
    s.QSensible = out.QSensible;
    s.SupplyTemp = out.SupplyAirTemp;
    s.Power = out.ElectricalPowerUse;
    s.LoadMet = -out.QSensible > load;
    selections.push_back(s);
  }
  return selections;
}

long long GeneratedCount(const CModeSolutionSpace& space) {
  std::size_t count = space.PointX.size();
  while (count > 0 && space.PointX[count - 1] == 0.0 && space.PointY[count - 1] == 0.0 &&
         space.PointMark[count - 1] == 0.0) {
    --count;
  }
  return static_cast<long long>(count);
}

RehearsedUnit RehearseUnit(const std::string& configPath, const RehearsalStep& step,
                           SeamCapture& capture) {
  RehearsedUnit unit;
  unit.Model = std::make_unique<CUnitModel>();
  capture.Clear();
  {
    // Without a scratch folder the location names nothing, as a missing file would.
    ScratchUnitFolder folder(configPath);
    unit.Model->Initialize(folder.Path().empty() ? "" : folder.Path().c_str());
  }
  unit.Record.InitializationTexts = capture.Texts();
  unit.Record.InitializationWaits = capture.Waits();
  unit.Record.ModesTessellated = static_cast<int>(unit.Model->ModeSolutionSpaces.size());
  for (const auto& space : unit.Model->ModeSolutionSpaces) {
    unit.Record.PointsPerMode.push_back(GeneratedCount(*space));
  }

  capture.Clear();
  const StepPlaces outputs =
      fullModelStep(*unit.Model, step.OutdoorAirTemp, step.ReturnAirTemp, step.OutdoorAirRelHum,
                    step.ReturnAirRelHum, step.SensibleLoad, step.SystemSize, step.SizingMethod,
                    step.MinVentilationAir);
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
