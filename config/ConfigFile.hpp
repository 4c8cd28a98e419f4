#pragma once
// The configuration store: Config.csv read once into named numeric rows by section, and the
// questions the unit model asks of it. CUnitModel owns one and asks them through it.

#include <cstddef>
#include <istream>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "config/ConfigDataItem.hpp"
#include "config/ConfigReader.hpp"

// Orders OP_CON keys byte by byte on unsigned bytes, so OP_CON_X10 sorts before OP_CON_X2
// whatever the signedness of char on the platform.
struct UnsignedByteOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};

using ConstraintMap = std::map<std::string, std::vector<double>, UnsignedByteOrder>;

class ConfigFile {
 public:
  ConfigFile();

  // Reads <location>/resources/BrackwaterConfig/Config.csv into the store (see UnitLocation.hpp
  // for how the location is turned into a path). Runs once per store. The file is open only
  // while this runs.
  void ReadConfigFile(const std::string& location);

  // Reads the rows of a Config.csv from input into the store: ParseConfigLine for every line
  // that the line loop (ReadConfigLines, ConfigReader.hpp) hands out, then the cursors set to
  // the first entries of the two OP_CON maps (ConstraintCounter is left as it is). At most
  // maxBytes of the input are read.
  //
  // A skipped over-long line writes "error line longer than 1999 characters skipped in config
  // file \n" and reading goes on with the next line, since a cut row would store wrong numbers.
  // A read error writes "error reading config file, rows after this point lost \n", keeps the
  // rows read so far and marks the stream bad. Input beyond maxBytes (the unit's 1 MiB) writes
  // "error config file larger than 1 MiB, rows after this point ignored \n" and keeps the rows
  // before; an input of exactly maxBytes reads whole, without it.
  void ReadConfigStream(std::istream& input, std::size_t maxBytes = kNoByteLimit);

  // Stores one line of the file (the header line is never handed here).
  void ParseConfigLine(const std::string& line);

  // Appends the numbers of numberText to destination when keyword occurs in dataKey.
  static bool ParseSectionValues(const std::string& dataKey, const char* keyword,
                                 const std::string& numberText, std::vector<double>& destination);

  double GetSystemParameter(int k);
  const ConfigDataItem* GetBCoefficientCurve(int i);
  const ConfigDataItem* GetEnvironmentalConstraint(int m);
  double GetEnvironmentalMin(int k, int m);
  double GetEnvironmentalMax(int k, int m);
  bool NextOperationalConstraint(std::vector<double>& xValues, std::vector<double>& yValues);

  // The rows as read, asked without a report or a pause: for code that must know what the
  // queries above would meet before it asks them (the fast selection). CurveRow needs
  // i < CurveRowCount().
  std::size_t CurveRowCount() const { return BCoefficientCurves.size(); }
  std::size_t LimitRowCount() const { return EnvironmentalConstraints.size(); }
  const std::vector<double>& CurveRow(std::size_t i) const { return BCoefficientCurves[i].Values; }

  // The store, in declaration order. Public so that the unit model and the tests can read it;
  // nothing but ReadConfigFile and ReadConfigStream write the rows.
  std::vector<double> SystemPerformanceParameters;
  std::vector<ConfigDataItem> BCoefficientCurves;
  ConstraintMap OperationalConstraintsX;
  ConstraintMap OperationalConstraintsY;
  std::vector<ConfigDataItem> EnvironmentalConstraints;
  ConstraintMap::const_iterator XCursor;
  ConstraintMap::const_iterator YCursor;
  int ConstraintCounter;

  // The configuration faults this store has reported: which query failed and for which
  // index. A fault writes its message the first time it is met; the same query failing again
  // for the same index answers the same empty result in silence. The memory lives with the
  // store, so a new unit model reports afresh.
  enum class QueryFault : int {
    SystemParameter,
    BCoefficientCurve,
    EnvironmentalConstraint,
    NoOperationalConstraints,
    XRowWithoutYRow,
  };
  std::set<std::pair<QueryFault, long long>> ReportedFaults;

  // What the store pauses for: each kind of fault at most once, at its first fault, whatever
  // the number of modes or of faults of that kind (a mode's missing curve row, another mode's,
  // ...): the first message of a kind is followed by its pause, the later ones stand alone.
  // So one unit model pauses at most once for each kind, and one instantiation, which can meet
  // only the first three kinds below and never both forms of a missing region, at most
  // kWorstInstantiationWaitMs (ConfigMessages.hpp); its steps together at most once for a
  // curve row and once for a limit row.
  enum class PauseKind : int {
    OpenFailed,        // Config.csv not opened
    SystemParameter,   // too few SYSTEM_INPUTS numbers
    OperatingRegions,  // no OP_CON X row, or an X row without its Y row
    CurveRow,          // a PERFRM_CRV row asked for and missing
    LimitRow,          // an ENV_CON row asked for and missing
    Count
  };
  bool PausedFor[static_cast<int>(PauseKind::Count)] = {};

 private:
  // Writes the message unless this fault has been reported before, and pauses for the first
  // fault of its kind.
  void ReportMissing(QueryFault fault, long long index, const char* message);
  // Pauses for the given time unless the store has paused for this kind before.
  void PauseOnce(PauseKind kind, long long milliseconds);
};
