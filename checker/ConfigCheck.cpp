// The check of one file: the unit itself run on it (what it pauses on, how many modes it
// builds), the lines read a second time for their numbers, then the checks of every section
// and mode, all under one capture of the console and the waits.

#include "checker/ConfigCheck.hpp"

#include <charconv>
#include <cstdio>

#include "checker/CheckContext.hpp"
#include "checker/SeamCapture.hpp"
#include "checker/UnitRehearsal.hpp"
#include "model/Psychrometrics.hpp"
#include "model/Tessellation.hpp"

namespace checker {

int CheckReport::ExitCode() const {
  int code = 0;
  for (const Finding& finding : Findings) {
    code = std::max(code, finding.Level == Severity::Error ? 2 : 1);
  }
  return code;
}

void FindingList::Error(std::optional<std::size_t> line, std::optional<std::string> key,
                        std::optional<int> mode, const char* code, std::string message) {
  findings_.push_back({Severity::Error, line, std::move(key), mode, code, std::move(message)});
}

void FindingList::Warning(std::optional<std::size_t> line, std::optional<std::string> key,
                          std::optional<int> mode, const char* code, std::string message) {
  findings_.push_back({Severity::Warning, line, std::move(key), mode, code, std::move(message)});
}

void FindingList::Add(const ConfigRow* row, std::optional<int> mode, Severity level,
                      const char* code, std::string message) {
  std::optional<std::size_t> line;
  std::optional<std::string> key;
  if (row != nullptr) {
    line = row->Line;
    key = row->Parts.DataKey;
  }
  findings_.push_back({level, line, std::move(key), mode, code, std::move(message)});
}

std::string NumberText(double value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

namespace {

// Mode k: the k-th X row with the k-th Y row in key order, tessellated by the unit's own
// tessellation on probe, a model that holds the grids of the modes before (the unit bounds
// the points of all its grids together). Every mode is tessellated, also those after one the
// unit stops at; a refused mode adds no grid.
ModeSummary summarizeMode(CUnitModel& probe, const RowIndex& rows, int mode,
                          const ConstraintMap::const_iterator& x,
                          const ConstraintMap::const_iterator& y) {
  ModeSummary summary;
  summary.Mode = mode;
  summary.XKey = x->first;
  summary.YKey = y->first;
  const ConfigRow* xRow = rows.X.count(x->first) ? rows.X.at(x->first) : nullptr;
  const ConfigRow* yRow = rows.Y.count(y->first) ? rows.Y.at(y->first) : nullptr;
  if (xRow) summary.XLine = xRow->Line, summary.Name = xRow->Parts.ModeName;
  if (yRow) summary.YLine = yRow->Line;
  summary.CornersX = x->second;
  summary.CornersY = y->second;
  if (summary.CornersX.size() > kCornersPerRegion) summary.CornersX.resize(kCornersPerRegion);
  if (summary.CornersY.size() > kCornersPerRegion) summary.CornersY.resize(kCornersPerRegion);
  try {
    std::unique_ptr<CModeSolutionSpace> space = probe.Tessellate(x->second, y->second);
    summary.Capacity = static_cast<long long>(space->PointX.size());
    const long long count = GeneratedCount(*space);
    for (long long i = 0; i < count; ++i) {
      summary.Points.push_back(
          {space->PointX[static_cast<std::size_t>(i)], space->PointY[static_cast<std::size_t>(i)]});
    }
    // The selection visits every entry but the list's last.
    summary.VisitedPoints = std::min(count, summary.Capacity - 1);
    if (summary.VisitedPoints < 0) summary.VisitedPoints = 0;
    probe.ModeSolutionSpaces.push_back(std::move(space));
  } catch (const TessellationError& error) {
    summary.TessellationError = error.Number;
  }
  return summary;
}

}  // namespace

CheckReport CheckConfigFile(const std::string& path, const SelectionRequest& request) {
  CheckReport report;
  report.File = path;
  report.State = request;
  FindingList findings;
  SeamCapture capture;

  RehearsedUnit unit = RehearseUnit(path, kRehearsalStep, capture);
  report.Unit = unit.Record;
  CUnitModel& model = *unit.Model;
  const ConfigFile& store = model.Configuration();

  report.Rule.MinSupplyAirTemp = model.MinSupplyAirTemp;
  report.Rule.AirSpecificHeat = model.AirSpecificHeat;
  report.Rule.StandardPressure = StandardPressure;
  report.Rule.RatedMixedAirTemp = model.RatedMixedAirTemp();
  // The rated supply temperature reads curve row 7; without it the unit would pause.
  if (store.BCoefficientCurves.size() > 6)
    report.Rule.RatedSupplyAirTemp = model.RatedSupplyAirTemp();
  report.OutdoorHumidityRatio =
      HumidityRatio(request.OutdoorTemp, request.OutdoorRelHum / 100, StandardPressure);
  report.ReturnHumidityRatio =
      HumidityRatio(request.ReturnTemp, request.ReturnRelHum / 100, StandardPressure);
  report.Selections = SelectAtState(model, request);
  capture.Clear();

  const ScannedFile file = ScanConfigLines(path);
  if (!file.Opened) {
    findings.Error(
        std::nullopt, std::nullopt, std::nullopt, "file-unreadable",
        "the file cannot be opened for reading, or is not a regular file: the unit writes \"tried to open and "
        "failed\" and pauses 40 s, then runs without configuration, pausing 100 s "
        "for the system parameters and 100 s for the operating regions, with no modes");
    report.Findings = std::move(findings.All());
    return report;
  }
  const RowIndex rows = IndexRows(file);
  CheckFields(file, findings);

  const std::size_t pairs =
      std::min(store.OperationalConstraintsX.size(), store.OperationalConstraintsY.size());
  CUnitModel probe;
  probe.ResolutionX = model.ResolutionX;
  probe.ResolutionY = model.ResolutionY;
  auto x = store.OperationalConstraintsX.cbegin();
  auto y = store.OperationalConstraintsY.cbegin();
  for (std::size_t k = 0; k < pairs; ++k, ++x, ++y) {
    report.Modes.push_back(summarizeMode(probe, rows, static_cast<int>(k), x, y));
  }
  const int modes = static_cast<int>(pairs);
  CheckSections(store, rows, modes, findings);
  CheckModeOrder(rows, report.Modes, findings);

  // Regions in mode order; only the first refusal stops the unit, later ones are told as such.
  bool stopped = false;
  for (ModeSummary& summary : report.Modes) {
    FindingList regionFindings;
    CheckRegion(summary, regionFindings);
    for (Finding& finding : regionFindings.All()) {
      if (stopped && finding.Level == Severity::Error &&
          (finding.Code == "tessellation-refused" || finding.Code == "few-corners")) {
        finding.Message += " (the unit never gets here: it stopped at an earlier mode)";
      }
      findings.All().push_back(std::move(finding));
    }
    stopped = stopped || summary.TessellationError != 0;
  }

  // Curves, where the mode has all three rows: over the grid, and at the corners.
  const std::size_t curveRows = store.BCoefficientCurves.size();
  for (ModeSummary& summary : report.Modes) {
    const std::size_t first = static_cast<std::size_t>(summary.Mode) * kCurvesPerMode;
    if (curveRows < first + kCurvesPerMode) continue;
    for (int output = 0; output < kCurvesPerMode; ++output) {
      std::vector<double> b =
          store.BCoefficientCurves[first + static_cast<std::size_t>(output)].Values;
      b.resize(kCoefficientsPerCurve, 0.0);
      summary.Curves[static_cast<std::size_t>(output)] = b;
    }
    std::vector<std::array<double, 2>> corners;
    for (std::size_t i = 0; i < summary.CornersX.size() && i < summary.CornersY.size(); ++i) {
      corners.push_back({summary.CornersX[i], summary.CornersY[i]});
    }
    summary.RatedAtCorners = EvaluateAtRating(model, summary.Mode, corners);
    if (summary.TessellationError != 0) continue;
    const std::vector<std::array<double, 2>> visited(
        summary.Points.begin(), summary.Points.begin() + summary.VisitedPoints);
    CheckCurves(summary, EvaluateAtRating(model, summary.Mode, visited), rows, findings);
  }
  CheckLimits(store, rows, modes, findings);

  report.Findings = std::move(findings.All());
  return report;
}

}  // namespace checker
