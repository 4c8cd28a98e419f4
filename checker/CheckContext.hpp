#pragma once
// What the checks share inside the checker: the file's lines as the unit splits them, which
// line every stored row came from, and the list the findings are added to.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checker/CheckReport.hpp"
#include "config/ConfigFile.hpp"
#include "config/ConfigLineParts.hpp"
#include "model/ModelConstants.hpp"
#include "model/UnitModel.hpp"

namespace checker {

// One data line of the file, as the unit's line loop hands it out.
struct ConfigRow {
  std::size_t Line;
  ConfigLineParts Parts;
  std::vector<std::string> Pieces;  // the number text's pieces, one per number
};

struct ScannedFile {
  bool Opened = false;
  bool ReadError = false;    // reading failed part way
  bool BeyondLimit = false;  // the file goes on beyond the kMaxConfigFileBytes the unit reads
  std::vector<ConfigRow> Rows;
  std::vector<std::size_t> TooLongLines;
  std::size_t ControlBytes = 0;  // bytes below 0x20 other than tab, CR, LF: not a text file
};

// Reads the file at path a second time, line by line with the unit's own line splitting.
ScannedFile ScanConfigLines(const std::string& path);

// Where the stored rows came from: every list-shaped section's rows in file order, and for
// every OP_CON key the line whose numbers the store kept (the last of its key).
struct RowIndex {
  std::vector<const ConfigRow*> SystemInputs;
  std::vector<const ConfigRow*> Curves;
  std::vector<const ConfigRow*> Limits;
  std::map<std::string, const ConfigRow*, UnsignedByteOrder> X;
  std::map<std::string, const ConfigRow*, UnsignedByteOrder> Y;
};
RowIndex IndexRows(const ScannedFile& file);

class FindingList {
 public:
  void Error(std::optional<std::size_t> line, std::optional<std::string> key,
             std::optional<int> mode, const char* code, std::string message);
  void Warning(std::optional<std::size_t> line, std::optional<std::string> key,
               std::optional<int> mode, const char* code, std::string message);
  void Add(const ConfigRow* row, std::optional<int> mode, Severity level, const char* code,
           std::string message);
  std::vector<Finding>& All() { return findings_; }

 private:
  std::vector<Finding> findings_;
};

// Numbers in messages: the shortest text that reads back as the same value.
std::string NumberText(double value);

// The section keywords, as the store matches them (exact case, anywhere in the key).
inline constexpr const char* kSystemKeyword = "SYSTEM_INPUTS";
inline constexpr const char* kCurveKeyword = "PERFRM_CRV";
inline constexpr const char* kRegionKeyword = "OP_CON";
inline constexpr const char* kLimitKeyword = "ENV_CON";

// How many numbers of a row of each section the unit uses, and how many curve rows a mode has.
inline constexpr std::size_t kCoefficientsPerCurve = model_constants::kCurveCoefficients;
inline constexpr std::size_t kCornersPerRegion = 4;
inline constexpr std::size_t kLimitsPerRow = 4;
inline constexpr int kCurvesPerMode = model_constants::kCurvesPerMode;

// The checks, each adding to findings.
void CheckFields(const ScannedFile& file, FindingList& findings);
void CheckSections(const ConfigFile& store, const RowIndex& rows, int modes, FindingList& findings);
void CheckModeOrder(const RowIndex& rows, const std::vector<ModeSummary>& modes,
                    FindingList& findings);
void CheckRegion(ModeSummary& mode, FindingList& findings);
void CheckCurves(const ModeSummary& mode, const std::vector<PointValues>& grid,
                 const RowIndex& rows, FindingList& findings);
// The mode's three curves at the rating condition at each of the points, by the unit's own
// evaluation.
std::vector<PointValues> EvaluateAtRating(CUnitModel& model, int mode,
                                          const std::vector<std::array<double, 2>>& points);
// What a tessellation error number means.
std::string TessellationErrorText(int number);
void CheckLimits(const ConfigFile& store, const RowIndex& rows, int modes, FindingList& findings);

}  // namespace checker
