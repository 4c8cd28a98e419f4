/*
 * Cuts a configuration line at its commas by position alone, with no trimming and no treatment of
 * quotes.
 */
#include "config/ConfigLineParts.hpp"

ConfigLineParts SplitConfigLine(const std::string& line) {
  ConfigLineParts parts;
  const std::size_t firstComma = line.find(',');
  parts.DataKey = line.substr(0, firstComma);
  // "K,M,1.5,2" leaves "M,1.5,2" here, then number text "1.5,2", which SplitNumberPieces cuts into
  // "1.5" and "2".
  const std::string rest = firstComma == std::string::npos ? line : line.substr(firstComma + 1);
  const std::size_t secondComma = rest.find(',');
  parts.ModeName = rest.substr(0, secondComma);
  parts.NumberText = secondComma == std::string::npos ? rest : rest.substr(secondComma + 1);
  return parts;
}

std::vector<std::string> SplitNumberPieces(const std::string& numberText) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = numberText.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back(numberText.substr(start));
      return pieces;
    }
    pieces.push_back(numberText.substr(start, comma - start));
    start = comma + 1;
  }
}
