// How the unit numbers the modes: by the sorted order of the OP_CON keys (byte order, so
// OP_CON_X10 comes before OP_CON_X2), X and Y rows paired by position, and the curve and limit
// rows taken in file order for that numbering.

#include <algorithm>
#include <string>

#include "checker/CheckContext.hpp"

namespace checker {

void CheckModeOrder(const RowIndex& rows, const std::vector<ModeSummary>& modes,
                    FindingList& findings) {
  // The X rows in the order of their lines, against their mode numbers.
  std::vector<std::size_t> lines;
  for (const auto& [key, row] : rows.X) lines.push_back(row->Line);
  std::vector<std::size_t> fileOrder = lines;
  std::sort(fileOrder.begin(), fileOrder.end());
  std::size_t mode = 0;
  for (const auto& [key, row] : rows.X) {
    const std::size_t place = static_cast<std::size_t>(
        std::find(fileOrder.begin(), fileOrder.end(), row->Line) - fileOrder.begin());
    if (place != mode) {
      findings.Add(row, static_cast<int>(mode), Severity::Warning, "mode-order",
                   "the unit numbers modes in the sorted order of the OP_CON keys, not in the "
                   "order of the lines: this row is X row " +
                       std::to_string(place + 1) + " of the file but mode " + std::to_string(mode) +
                       ", so its curves are "
                       "PERFRM_CRV rows " +
                       std::to_string(3 * mode + 1) + " to " + std::to_string(3 * mode + 3) +
                       " and its limits ENV_CON row " + std::to_string(mode + 1));
    }
    ++mode;
  }

  for (const ModeSummary& summary : modes) {
    // X and Y rows pair by position, whatever their keys say. Where the keys say otherwise and
    // the two rows also carry different names, both the keys and the names tell that the region
    // is made of two modes' rows (a row the unit does not read, or one too many, shifts every
    // pair after it): the unit selects from a region nobody described, an error. Where the names
    // agree (or are not there), the rows may well be meant as the unit pairs them.
    std::string expectedY = summary.XKey;
    std::replace(expectedY.begin(), expectedY.end(), 'X', 'Y');
    if (summary.XKey.find('Y') == std::string::npos && expectedY != summary.YKey) {
      const auto x = rows.X.find(summary.XKey);
      const auto y = rows.Y.find(summary.YKey);
      const bool namesDiffer = x != rows.X.end() && y != rows.Y.end() &&
                               x->second->Parts.ModeName != y->second->Parts.ModeName;
      std::string message =
          "the unit pairs X and Y rows by position in key order: this row makes "
          "mode " +
          std::to_string(summary.Mode) + " with " + summary.YKey +
          (summary.YLine ? " (line " + std::to_string(*summary.YLine) + ")" : "") + ", not with " +
          expectedY;
      if (namesDiffer) {
        message += "; the rows are named \"" + x->second->Parts.ModeName + "\" and \"" +
                   y->second->Parts.ModeName +
                   "\", so the mode's region is made of two modes' "
                   "rows and the unit selects its points from a region nobody described (a row "
                   "it does not read, or one too many, shifts the pairs after it)";
        findings.Error(summary.XLine, summary.XKey, summary.Mode, "key-pairing", message);
      } else {
        findings.Warning(summary.XLine, summary.XKey, summary.Mode, "key-pairing", message);
      }
    }
    // A row named like another mode's region, not like its own, stands in that mode's place.
    // (Names are free text; a row merely named differently, such as the fitter's "Mode", is
    // not taken for a fault.)
    if (summary.Name.empty()) continue;
    const auto checkName = [&](const ConfigRow* row, const char* what) {
      if (row == nullptr || row->Parts.ModeName == summary.Name) return;
      const ModeSummary* owner = nullptr;
      for (const ModeSummary& other : modes) {
        if (owner == nullptr && other.Name == row->Parts.ModeName) owner = &other;
      }
      if (owner == nullptr) return;
      findings.Add(row, summary.Mode, Severity::Warning, "mode-name-mismatch",
                   std::string("the unit takes this ") + what + " row for mode " +
                       std::to_string(summary.Mode) + ", whose region " + summary.XKey +
                       " is named \"" + summary.Name + "\", but the row is named \"" +
                       row->Parts.ModeName + "\" like the region of mode " +
                       std::to_string(owner->Mode) +
                       "; the rows probably stand in another "
                       "mode's place");
    };
    for (int output = 0; output < kCurvesPerMode; ++output) {
      const std::size_t i = static_cast<std::size_t>(summary.Mode * kCurvesPerMode + output);
      if (i < rows.Curves.size()) checkName(rows.Curves[i], "curve");
    }
    const std::size_t m = static_cast<std::size_t>(summary.Mode);
    if (m < rows.Limits.size()) checkName(rows.Limits[m], "limit");
  }
}

}  // namespace checker
