// The questions the unit model asks of the store once the file is read. A query that finds
// its data missing writes its message, holds the calling thread for 100 000 ms so that the
// message is noticed, and answers 0.0, none or false.
//
// Each distinct fault (the query and the index it was asked for) is reported once per store,
// that is once per unit model, and each kind of fault pauses once (ConfigFile::PauseKind).
// The selection asks for the curves and the limits at every candidate point of every step, so
// a missing row would otherwise repeat the same message and pause thousands of times a step
// (a missing ENV_CON section: 28 688 pauses of 100 s in one step), and a pause for every
// distinct fault would still grow with the number of modes (15 000 modes without curve and
// limit rows: 30 000 pauses, 35 days, in the first step). Asked again, the query gives the
// same empty answer without message or pause; a fault not met before (another index, another
// query) still writes its message, and pauses only as the first of its kind.

#include <cstddef>

#include "config/ConfigFile.hpp"
#include "config/ConfigMessages.hpp"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"

namespace {

// The value at position of the row, or 0.0 when the row has no such position.
double valueAt(const ConfigDataItem& row, long long position) {
  if (position < 0 || static_cast<unsigned long long>(position) >= row.Values.size()) return 0.0;
  return row.Values[static_cast<std::size_t>(position)];
}

}  // namespace

namespace {

ConfigFile::PauseKind pauseKindOf(ConfigFile::QueryFault fault) {
  switch (fault) {
    case ConfigFile::QueryFault::SystemParameter:
      return ConfigFile::PauseKind::SystemParameter;
    case ConfigFile::QueryFault::BCoefficientCurve:
      return ConfigFile::PauseKind::CurveRow;
    case ConfigFile::QueryFault::EnvironmentalConstraint:
      return ConfigFile::PauseKind::LimitRow;
    case ConfigFile::QueryFault::NoOperationalConstraints:
    case ConfigFile::QueryFault::XRowWithoutYRow:
      break;
  }
  return ConfigFile::PauseKind::OperatingRegions;
}

}  // namespace

// A fault met before is looked up without allocating: the selection asks again at every point,
// and a remembered fault must neither cost an allocation there nor fail for want of memory.
void ConfigFile::ReportMissing(QueryFault fault, long long index, const char* message) {
  const std::pair<QueryFault, long long> key(fault, index);
  if (ReportedFaults.find(key) != ReportedFaults.end()) return;
  ReportedFaults.insert(key);
  platform::WriteConsole(message);
  PauseOnce(pauseKindOf(fault), config_messages::kQueryFailedWaitMs);
}

void ConfigFile::PauseOnce(PauseKind kind, long long milliseconds) {
  bool& paused = PausedFor[static_cast<int>(kind)];
  if (paused) return;
  paused = true;
  platform::BlockFor(milliseconds);
}

double ConfigFile::GetSystemParameter(int k) {
  if (k >= 0 && static_cast<std::size_t>(k) < SystemPerformanceParameters.size()) {
    return SystemPerformanceParameters[static_cast<std::size_t>(k)];
  }
  ReportMissing(QueryFault::SystemParameter, k, config_messages::kNoSystemParameters);
  return 0.0;
}

const ConfigDataItem* ConfigFile::GetBCoefficientCurve(int i) {
  if (i >= 0 && static_cast<std::size_t>(i) < BCoefficientCurves.size()) {
    return &BCoefficientCurves[static_cast<std::size_t>(i)];
  }
  ReportMissing(QueryFault::BCoefficientCurve, i, config_messages::kNoBCoefficientCurve);
  return nullptr;
}

const ConfigDataItem* ConfigFile::GetEnvironmentalConstraint(int m) {
  if (m >= 0 && static_cast<std::size_t>(m) < EnvironmentalConstraints.size()) {
    return &EnvironmentalConstraints[static_cast<std::size_t>(m)];
  }
  ReportMissing(QueryFault::EnvironmentalConstraint, m,
                config_messages::kNoEnvironmentalConstraint);
  return nullptr;
}

// Limit k of mode m is the pair at positions 2k (lower) and 2k + 1 (upper) of its ENV_CON row.
// Like the store's other real-valued queries, both answer 0.0 when they have nothing to give:
// when the row is missing (after GetEnvironmentalConstraint's message and wait) and, with no
// further message, when the row is too short for the pair or k is negative.
double ConfigFile::GetEnvironmentalMin(int k, int m) {
  const ConfigDataItem* row = GetEnvironmentalConstraint(m);
  return row != nullptr ? valueAt(*row, 2LL * k) : 0.0;
}

double ConfigFile::GetEnvironmentalMax(int k, int m) {
  const ConfigDataItem* row = GetEnvironmentalConstraint(m);
  return row != nullptr ? valueAt(*row, 2LL * k + 1) : 0.0;
}

// One pass over the modes' constraint rows, one (X, Y) pair per call, paired by position in
// the key order of the two maps; the number of pairs is the number of X rows.
//
// The false that ends a pass sets both cursors back to the first entries and ConstraintCounter
// back to 1, so the call after it starts a new pass from the first pair.
//
// A Y map with fewer rows than the X map ends the pass early at the first X row that has no Y
// row to pair with: "error operational constraint X row without Y row in config file \n", the
// 100 000 ms wait as for the other missing data, then false with the caller's lists left as
// they were and the pass reset as above. The pairs handed out before stay handed out.
bool ConfigFile::NextOperationalConstraint(std::vector<double>& xValues,
                                           std::vector<double>& yValues) {
  const std::size_t n = OperationalConstraintsX.size();
  if (n == 0) {
    ReportMissing(QueryFault::NoOperationalConstraints, 0,
                  config_messages::kNoOperationalConstraints);
    return false;
  }
  const bool pairLeft = ConstraintCounter >= 1 && static_cast<std::size_t>(ConstraintCounter) <= n;
  if (pairLeft && YCursor == OperationalConstraintsY.cend()) {
    ReportMissing(QueryFault::XRowWithoutYRow, ConstraintCounter,
                  config_messages::kXRowWithoutYRow);
  } else if (pairLeft) {
    xValues = XCursor->second;
    yValues = YCursor->second;
    ++XCursor;
    ++YCursor;
    ++ConstraintCounter;
    return true;
  }
  XCursor = OperationalConstraintsX.cbegin();
  YCursor = OperationalConstraintsY.cbegin();
  ConstraintCounter = 1;
  return false;
}
