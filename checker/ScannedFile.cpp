// The second reading of the file, for line numbers and the fields as written. It goes through
// the unit's own line loop and line splitting, so every row here is a row the store saw.

#include <istream>

#include "checker/CheckContext.hpp"
#include "config/ConfigFileSource.hpp"
#include "config/ConfigReader.hpp"

namespace checker {

ScannedFile ScanConfigLines(const std::string& path) {
  ScannedFile file;
  // The unit's rules for its file, by the unit's own opening: a regular file only, at most
  // kMaxConfigFileBytes of it.
  ConfigFileSource source(path);
  if (!source.IsOpen()) return file;
  std::istream input(&source);
  file.Opened = true;

  ConfigLineVisitor visitor;
  visitor.Line = [&file](std::size_t lineNumber, const std::string& line) {
    for (const char c : line) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 && c != '\t' && c != '\r') ++file.ControlBytes;
    }
    ConfigRow row{lineNumber, SplitConfigLine(line), {}};
    row.Pieces = SplitNumberPieces(row.Parts.NumberText);
    file.Rows.push_back(std::move(row));
  };
  visitor.TooLong = [&file](std::size_t lineNumber) { file.TooLongLines.push_back(lineNumber); };
  const LinesRead end = ReadConfigLines(input, visitor, kMaxConfigFileBytes);
  file.ReadError = end == LinesRead::ReadError;
  file.BeyondLimit = end == LinesRead::BeyondLimit;
  return file;
}

RowIndex IndexRows(const ScannedFile& file) {
  RowIndex index;
  for (const ConfigRow& row : file.Rows) {
    const std::string& key = row.Parts.DataKey;
    if (key.find(kSystemKeyword) != std::string::npos) index.SystemInputs.push_back(&row);
    if (key.find(kCurveKeyword) != std::string::npos) index.Curves.push_back(&row);
    if (key.find(kRegionKeyword) != std::string::npos) {
      if (key.find('X') != std::string::npos) index.X[key] = &row;
      if (key.find('Y') != std::string::npos) index.Y[key] = &row;
    }
    if (key.find(kLimitKeyword) != std::string::npos) index.Limits.push_back(&row);
  }
  return index;
}

}  // namespace checker
