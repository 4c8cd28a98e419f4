// The environmental limits: one ENV_CON row per mode, (lowest, highest) temperature in degC,
// then (lowest, highest) relative humidity as fractions. They never exclude a point; a chosen
// point outside them is used and reported.

#include <string>

#include "checker/CheckContext.hpp"

namespace checker {

// Mode m is judged by row m of two parallel lists: the store gives the parsed numbers, the index
// gives the row a finding points to.
void CheckLimits(const ConfigFile& store, const RowIndex& rows, int modes, FindingList& findings) {
  const std::size_t count = store.EnvironmentalConstraints.size();
  // With no rows at all this check stays silent; it reports only a list that starts but runs out.
  if (count > 0) {
    // Rows cover modes 0 to count - 1, so the loop starts at count: with 2 rows and 4 modes, modes
    // 2 and 3 each get an error, both placed at the last row since they have none of their own.
    for (int mode = static_cast<int>(count); mode < modes; ++mode) {
      findings.Add(rows.Limits.back(), mode, Severity::Error, "few-env-rows",
                   std::to_string(count) + " ENV_CON rows for " + std::to_string(modes) +
                       " modes: mode " + std::to_string(mode) +
                       " has none; in the first "
                       "full-model step with a cooling load the unit writes \"error in call to "
                       "request environmental constraint\" once for it and counts its points as "
                       "outside their limits at every step; it pauses 100 s once for all modes "
                       "without a limit row together, at the first of them");
    }
  }
  // The loop is bounded by both lists but not by modes, so a row beyond the last mode is checked
  // too.
  for (std::size_t m = 0; m < count && m < rows.Limits.size(); ++m) {
    const std::vector<double>& v = store.EnvironmentalConstraints[m].Values;
    const ConfigRow* row = rows.Limits[m];
    const int mode = static_cast<int>(m);
    if (v.size() < kLimitsPerRow) {
      findings.Add(row, mode, Severity::Warning, "short-env-row",
                   "the row has " + std::to_string(v.size()) +
                       " of the 4 limits; the unit takes "
                       "the missing ones as 0, so every point of the mode is outside its limits "
                       "and a step that chooses it writes \"Environmental conditions exceeded "
                       "model limits./n\"");
    }
    const char* const names[2] = {"temperature", "relative humidity"};
    for (std::size_t pair = 0; pair < 2; ++pair) {
      // Pair 0 needs 2 values and pair 1 needs 4, so a row of 3 still has its temperatures
      // compared while its humidity is skipped.
      if (v.size() < 2 * pair + 2) continue;
      const double low = v[2 * pair], high = v[2 * pair + 1];
      // Equal limits pass, since a single value still lies inside them.
      if (low > high) {
        findings.Add(row, mode, Severity::Warning, "env-min-above-max",
                     std::string("the lowest ") + names[pair] + " " + NumberText(low) +
                         " is above the highest " + NumberText(high) +
                         "; no outdoor air lies inside, so every step that chooses the mode "
                         "reports its limits exceeded");
      }
    }
    // A limit of exactly 1.0 passes as a fraction, while 60 is flagged; the size test comes first
    // because v[3] needs a fourth value.
    if (v.size() >= kLimitsPerRow && (v[2] > 1.0 || v[3] > 1.0)) {
      findings.Add(row, mode, Severity::Warning, "env-rh-percent",
                   "relative humidity limits " + NumberText(v[2]) + " to " + NumberText(v[3]) +
                       " look like percent; the unit compares them with fractions (0.6, not 60)");
    }
  }
}

}  // namespace checker
