// Whether every section is there with as many rows and numbers as the modes need, and what
// the unit's queries do where they are not.

#include <string>

#include "checker/CheckContext.hpp"

namespace checker {
namespace {

// SYSTEM_INPUTS numbers are counted over all rows together, since each such row appends to one
// list: a row of two numbers and a row of one number satisfy this.
constexpr std::size_t kSystemParametersNeeded = 3;
// The unit rates its supply temperature with mode 2's supply-temperature curve at every step.
constexpr std::size_t kRatedCurveRow =
    static_cast<std::size_t>(model_constants::kRatedMode * kCurvesPerMode);

// The inner quotes are part of the text, so a finding shows the unit's message quoted in
// mid-sentence.
const char* const kCurveMessage = "\"error in call to request B coefficient curve\"";
// The unit pauses once for its missing curve rows, whichever and however many they are.
const char* const kCurvePause =
    "; it pauses 100 s once for all missing curve rows together, at the first of them";

// Both ends are included and printed as given. Callers add 1 to their zero-based indexes first,
// because findings count rows from 1.
std::string rowRange(std::size_t first, std::size_t last) {
  return std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

// Compares the sizes of the store's sections with what the modes ask for and appends a finding for
// each shortfall; the store itself stays unchanged. Sections are judged independently, so one
// absent section does not hide faults in another. store and rows must describe the same read of
// the same file: the curve checks call back() on rows.Curves as soon as the store holds one curve,
// which needs at least one entry there.
void CheckSections(const ConfigFile& store, const RowIndex& rows, int modes,
                   FindingList& findings) {
  // SYSTEM_INPUTS: the unit reads the third number once while it initialises.
  if (rows.SystemInputs.empty()) {
    // There is no row to point at, so the finding carries the section's keyword instead of a place
    // in the file.
    findings.Error(std::nullopt, kSystemKeyword, std::nullopt, "missing-section",
                   "no SYSTEM_INPUTS row: while initialising, the unit writes \"error no "
                   "SystemPerformanceParameters read from config file\" and pauses 100 s");
  } else if (store.SystemPerformanceParameters.size() < kSystemParametersNeeded) {
    // The last SYSTEM_INPUTS row is named because the joined list of numbers ends there.
    findings.Add(rows.SystemInputs.back(), std::nullopt, Severity::Error, "few-system-inputs",
                 "the SYSTEM_INPUTS rows hold " +
                     std::to_string(store.SystemPerformanceParameters.size()) +
                     " number(s), fewer than 3: while initialising, the unit writes \"error no "
                     "SystemPerformanceParameters read from config file\" and pauses 100 s");
  }

  // PERFRM_CRV: three rows per mode, and row 7 at every step.
  const std::size_t curves = store.BCoefficientCurves.size();
  // An empty section gets this single finding. The checks in the other branch would repeat it for
  // each mode and would call back() on a list without rows.
  if (curves == 0) {
    findings.Error(std::nullopt, kCurveKeyword, std::nullopt, "missing-section",
                   std::string("no PERFRM_CRV row: the first step writes ") + kCurveMessage +
                       " once for each curve it asks for (the rated supply temperature's and "
                       "those of the points it evaluates) and counts every curve as 0" +
                       kCurvePause);
  } else {
    // The row index is 6, so six rows are still too few and seven are enough. This does not depend
    // on the number of modes: a file with one mode and three rows serves that mode and still gets
    // this finding.
    if (curves <= kRatedCurveRow) {
      findings.Add(rows.Curves.back(), std::nullopt, Severity::Error, "no-rated-curve",
                   "only " + std::to_string(curves) +
                       " PERFRM_CRV row(s): the unit rates its supply temperature with row 7 "
                       "(mode 2, supply temperature) at every step; without it the first step "
                       "writes " +
                       kCurveMessage + " once and every step rates it as 0" + kCurvePause);
    }
    for (int mode = 0; mode < modes; ++mode) {
      // Mode 1 starts at index 3 and needs six rows in the store. With five rows it is reported as
      // needing rows 4 to 6: the text names the mode's whole block, not just the row that is
      // absent.
      const std::size_t first = static_cast<std::size_t>(mode) * kCurvesPerMode;
      if (curves >= first + kCurvesPerMode) continue;
      findings.Add(rows.Curves.back(), mode, Severity::Error, "few-curve-rows",
                   std::to_string(curves) + " PERFRM_CRV rows for " + std::to_string(modes) +
                       " modes: mode " + std::to_string(mode) + " needs rows " +
                       rowRange(first + 1, first + kCurvesPerMode) +
                       "; the first evaluation of each missing curve writes " + kCurveMessage +
                       " once, and every evaluation counts the curve as 0" + kCurvePause);
    }
    const std::size_t used = static_cast<std::size_t>(modes) * kCurvesPerMode;
    // With no modes, every curve row would count as extra, although the real fault is the absent
    // OP_CON section reported further down. The last condition keeps the index used below inside
    // rows.Curves.
    if (modes > 0 && curves > used && rows.Curves.size() > used) {
      // The finding sits on the first surplus row and counts the rest: with 3 modes and 11 rows,
      // used is 9, so it points at the tenth row and reports 2.
      findings.Add(rows.Curves[used], std::nullopt, Severity::Warning, "extra-curve-rows",
                   std::to_string(curves - used) +
                       " PERFRM_CRV row(s) from here on belong to no "
                       "mode (" +
                       std::to_string(modes) + " modes use " + std::to_string(used) +
                       "); the unit never reads them");
    }
    for (std::size_t i = 0; i < curves && i < rows.Curves.size(); ++i) {
      // Empty pieces between commas are stored as numbers too, so this counts the fields of the
      // row, not the fields that were filled in.
      const std::size_t count = store.BCoefficientCurves[i].Values.size();
      if (count >= kCoefficientsPerCurve) continue;
      // Dividing the row index by the curves per mode gives the mode: index 4 belongs to mode 1. A
      // row of 25 numbers is reported with coefficients 26 to 28 counted as 0. Longer rows pass
      // without a finding.
      findings.Add(rows.Curves[i], static_cast<int>(i / kCurvesPerMode), Severity::Warning,
                   "short-curve-row",
                   "the row has " + std::to_string(count) +
                       " of the 28 coefficients; the unit "
                       "counts coefficients " +
                       rowRange(count + 1, kCoefficientsPerCurve) + " as 0");
    }
  }

  // OP_CON: one X row and one Y row per mode, paired by position in key order.
  if (rows.X.empty()) {
    // The check goes on after this finding, so any Y rows present are also reported one by one
    // below as having no partner.
    findings.Error(
        std::nullopt, kRegionKeyword, std::nullopt, "missing-section",
        std::string(rows.Y.empty() ? "no OP_CON row" : "no OP_CON row with X in its key") +
            ": the unit has no modes; while initialising it writes \"error no "
            "operational contraints read from config file\" and pauses 100 s");
  }
  // Pairs are made by position, not by the digits in the keys: with X1, X2, X3 and Y1, Y3, the row
  // X2 is paired with Y3, and X3 is the one reported.
  std::size_t position = 0;
  for (const auto& [key, row] : rows.X) {
    if (position++ < rows.Y.size()) continue;
    // The test above has already moved position on, so one is taken off again. With three X rows
    // and one Y row, modes 1 and 2 are reported: mode 1 equals the number of Y rows and gets the
    // text about the pause, mode 2 the text about never being reached.
    const int mode = static_cast<int>(position - 1);
    findings.Add(row, mode, Severity::Error, "x-without-y",
                 std::to_string(rows.X.size()) + " OP_CON X rows but " +
                     std::to_string(rows.Y.size()) + " Y rows: " +
                     (mode == static_cast<int>(rows.Y.size())
                          ? std::string("this X row has no Y row to pair with; the unit writes "
                                        "\"error operational constraint X row without Y row in "
                                        "config file\", pauses 100 s and builds no mode from "
                                        "here on")
                          : std::string("this X row has no Y row to pair with either; the unit "
                                        "never reaches it")));
  }
  // The counter starts again for the mirrored pass. At most one of the two passes reports
  // anything, since only the longer list has rows left over.
  position = 0;
  for (const auto& [key, row] : rows.Y) {
    if (position++ < rows.X.size()) continue;
    findings.Add(row, std::nullopt, Severity::Warning, "y-without-x",
                 "this Y row has no X row to pair with (there are " +
                     std::to_string(rows.X.size()) + " X rows); the unit never reads it");
  }

  // Only a wholly empty section is reported here. The message comes once for each mode because the
  // store remembers reported faults by index, while its pause is remembered for the kind of fault
  // and so happens once.
  if (rows.Limits.empty()) {
    findings.Error(std::nullopt, kLimitKeyword, std::nullopt, "missing-section",
                   "no ENV_CON row (0 ENV_CON rows for " + std::to_string(modes) +
                       " modes): in the first full-model step with a cooling load the unit "
                       "writes \"error in call to request environmental constraint\" once for "
                       "each mode and pauses 100 s once; every point counts as outside its "
                       "mode's limits at every step");
  }
}

}  // namespace checker
