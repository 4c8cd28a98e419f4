#include "config/ConfigFile.hpp"

#include <algorithm>
#include <cstring>
#include <istream>
#include <optional>

#include "config/ConfigFileSource.hpp"
#include "config/ConfigLineParts.hpp"
#include "config/ConfigMessages.hpp"
#include "config/ConfigReader.hpp"
#include "config/DecimalNumber.hpp"
#include "config/UnitLocation.hpp"
#include "platform/Console.hpp"
#include "platform/OpenObserver.hpp"

bool UnsignedByteOrder::operator()(const std::string& a, const std::string& b) const {
  // memcmp compares as unsigned char, independent of the signedness of char.
  const std::size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return order < 0 || (order == 0 && a.size() < b.size());
}

ConfigFile::ConfigFile() : XCursor(), YCursor(), ConstraintCounter(1) {}

// The file is opened for reading only, its bytes read as they stand (so that a carriage return
// before a line feed is removed the same way on every platform): a unit unpacked into a
// read-only folder, or a Config.csv without write permission, must still be read. See
// UnitLocation.hpp for how the location becomes a path; a location that names nothing to open
// counts as a file that failed to open, and so does anything but a regular file, as the
// opened file says of itself (see ConfigFileSource.hpp). At most kMaxConfigFileBytes are read.
void ConfigFile::ReadConfigFile(const std::string& location) {
  const std::optional<std::string> path = ConfigFilePathForLocation(location);
  std::optional<ConfigFileSource> file;
  if (path) {
    platform::NoteOpen(path->c_str());
    file.emplace(*path);
  }
  if (!file || !file->IsOpen()) {
    platform::WriteConsole(config_messages::kOpenFailed);
    PauseOnce(PauseKind::OpenFailed, config_messages::kOpenFailedWaitMs);
    return;
  }
  std::istream input(&*file);
  ReadConfigStream(input, kMaxConfigFileBytes);
}

void ConfigFile::ReadConfigStream(std::istream& input, std::size_t maxBytes) {
  ConfigLineVisitor visitor;
  visitor.Line = [this](std::size_t, const std::string& line) { ParseConfigLine(line); };
  visitor.TooLong = [](std::size_t) { platform::WriteConsole(config_messages::kLineTooLong); };
  const LinesRead end = ReadConfigLines(input, visitor, maxBytes);
  if (end == LinesRead::ReadError) {
    platform::WriteConsole(config_messages::kReadError);
    input.setstate(std::ios::badbit);
  } else if (end == LinesRead::BeyondLimit) {
    platform::WriteConsole(config_messages::kBeyondSizeLimit);
  }

  XCursor = OperationalConstraintsX.begin();
  YCursor = OperationalConstraintsY.begin();
}

void ConfigFile::ParseConfigLine(const std::string& line) {
  // ModeName is not used.
  const ConfigLineParts parts = SplitConfigLine(line);
  const std::string& dataKey = parts.DataKey;
  const std::string& numberText = parts.NumberText;

  // The keywords are tried independently: a key holding two of them is stored under both.
  ParseSectionValues(dataKey, "SYSTEM_INPUTS", numberText, SystemPerformanceParameters);

  std::vector<double> curve;
  if (ParseSectionValues(dataKey, "PERFRM_CRV", numberText, curve)) {
    BCoefficientCurves.push_back(ConfigDataItem{dataKey, curve});
  }

  std::vector<double> constraint;
  if (ParseSectionValues(dataKey, "OP_CON", numberText, constraint)) {
    if (dataKey.find('X') != std::string::npos) OperationalConstraintsX[dataKey] = constraint;
    if (dataKey.find('Y') != std::string::npos) OperationalConstraintsY[dataKey] = constraint;
  }

  std::vector<double> limits;
  if (ParseSectionValues(dataKey, "ENV_CON", numberText, limits)) {
    EnvironmentalConstraints.push_back(ConfigDataItem{dataKey, limits});
  }
}

bool ConfigFile::ParseSectionValues(const std::string& dataKey, const char* keyword,
                                    const std::string& numberText,
                                    std::vector<double>& destination) {
  if (dataKey.find(keyword) == std::string::npos) return false;
  for (const std::string& piece : SplitNumberPieces(numberText)) {
    destination.push_back(ParseLeadingDecimal(piece));
  }
  return true;
}
