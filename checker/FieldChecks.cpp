// What each line says as written: fields that are not numbers, decimal commas, rows the
// store drops, over-long lines, and bytes that are not text.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "checker/CheckContext.hpp"
#include "config/DecimalNumber.hpp"
#include "config/ConfigFileSource.hpp"
#include "config/ConfigReader.hpp"

namespace checker {
namespace {

// An empty string counts as blank, since all_of is true over nothing. checkNumbers relies on this
// twice: for a field with no content, and for the tail after a number, where nothing or only white
// space may follow.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// How many numbers of the row the unit uses; SIZE_MAX for the SYSTEM_INPUTS rows, which are
// joined and read by position.
std::size_t numbersUsed(const std::string& key) {
  // The order of these tests decides for a key that holds more than one section word: the first
  // match wins. SIZE_MAX lets the caller's std::min fall back to the row's own length, so every
  // field of a system row is looked at.
  if (key.find(kSystemKeyword) != std::string::npos) return SIZE_MAX;
  if (key.find(kCurveKeyword) != std::string::npos) return kCoefficientsPerCurve;
  if (key.find(kRegionKeyword) != std::string::npos) return kCornersPerRegion;
  // Reached for limit rows only, because CheckFields calls checkNumbers after inASection has
  // accepted the key.
  return kLimitsPerRow;
}

// The section word may stand anywhere in the key, but its case must match exactly.
bool inASection(const std::string& key) {
  for (const char* keyword : {kSystemKeyword, kCurveKeyword, kRegionKeyword, kLimitKeyword}) {
    if (key.find(keyword) != std::string::npos) return true;
  }
  return false;
}

// A piece that could be the whole-number part of a number written with a decimal comma (digits
// with an optional sign, a spreadsheet's opening quote allowed), and one that could be its
// fraction (digits only, a closing quote allowed).
bool wholePart(const std::string& piece) {
  std::size_t i = 0;
  if (i < piece.size() && piece[i] == '"') ++i;
  if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i]))) ++i;
  return i > digits && i == piece.size();
}

bool fractionPart(const std::string& piece) {
  std::size_t i = 0;
  while (i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i]))) ++i;
  const std::size_t digits = i;
  if (i < piece.size() && piece[i] == '"') ++i;
  return digits > 0 && i == piece.size();
}

std::string withoutQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

// A row of a fixed count with more numbers than the unit uses, where each extra number can be
// told as the second half of one written with a decimal comma ("2722,950131215144"): an error,
// for every later number of the row is shifted into the place of another (the curve's
// coefficients, the corners, the limits). Named by the line and the column of the first such
// comma.
void checkDecimalComma(const ConfigRow& row, FindingList& findings) {
  const std::size_t used = numbersUsed(row.Parts.DataKey);
  if (used == SIZE_MAX || row.Pieces.size() <= used) return;
  const std::size_t extra = row.Pieces.size() - used;
  // A pair counts when quoted as a spreadsheet quotes such a number, or when the row writes its
  // other numbers with a decimal point or an exponent, so that two bare whole numbers stand out.
  bool pointed = false;
  for (const std::string& piece : row.Pieces) {
    pointed = pointed || piece.find_first_of(".eE") != std::string::npos;
  }
  const auto candidate = [&](std::size_t i) {
    const std::string& a = row.Pieces[i];
    const std::string& b = row.Pieces[i + 1];
    if (!wholePart(a) || !fractionPart(b)) return false;
    const bool quoted = a.front() == '"' && b.back() == '"';
    return quoted || (pointed && a.front() != '"' && b.back() != '"');
  };
  std::size_t pairs = 0;
  for (std::size_t i = 0; i + 1 < row.Pieces.size(); ++i) {
    if (candidate(i)) {
      ++pairs;
      ++i;
    }
  }
  if (pairs < extra) return;
  // The pair named is the likeliest: a fraction with a leading zero (no whole number is written
  // so), else the longest fraction.
  std::size_t first = SIZE_MAX, best = 0;
  for (std::size_t i = 0; i + 1 < row.Pieces.size(); ++i) {
    if (!candidate(i)) continue;
    const std::string fraction = withoutQuotes(row.Pieces[i + 1]);
    const std::size_t score =
        (fraction.size() > 1 && fraction[0] == '0' ? 1000 : 0) + fraction.size();
    if (first == SIZE_MAX || score > best) {
      first = i;
      best = score;
    }
  }
  // The column of the comma inside the pair: the key, the name, their two commas, the pieces
  // before it and their commas, 1-based.
  std::size_t column = row.Parts.DataKey.size() + 1 + row.Parts.ModeName.size() + 1;
  for (std::size_t i = 0; i <= first; ++i) column += row.Pieces[i].size() + (i ? 1 : 0);
  column += 1;
  const std::string whole = withoutQuotes(row.Pieces[first]);
  const std::string fraction = withoutQuotes(row.Pieces[first + 1]);
  findings.Add(&row, std::nullopt, Severity::Error, "decimal-comma",
               "column " + std::to_string(column) + ": numbers " + std::to_string(first + 1) +
                   " and " + std::to_string(first + 2) + " (\"" + whole + "\" and \"" + fraction +
                   "\") look like " + whole + "." + fraction +
                   " written with a decimal comma: the row has " +
                   std::to_string(row.Pieces.size()) + " numbers where the unit uses " +
                   std::to_string(used) +
                   ", so every number after it moves into the next one's place; write the "
                   "number with a decimal point");
}

// One finding per row for its fields that do not read as what they say.
void checkNumbers(const ConfigRow& row, FindingList& findings) {
  const std::size_t used = std::min(numbersUsed(row.Parts.DataKey), row.Pieces.size());
  std::string empty;
  std::string notNumbers;
  std::size_t emptyCount = 0, notNumberCount = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::string& piece = row.Pieces[i];
    const std::string position = std::to_string(i + 1);
    if (isBlank(piece)) {
      empty += (emptyCount++ ? ", " : "") + position;
      continue;
    }
    const DecimalScan scan = ScanLeadingDecimal(piece);
    if (!scan.Found) {
      if (notNumberCount++ < 5) {
        notNumbers += (notNumbers.empty() ? "" : ", ") + position + " \"" + piece + "\" reads as 0";
      }
    } else if (!isBlank(piece.substr(scan.End))) {
      if (notNumberCount++ < 5) {
        notNumbers += (notNumbers.empty() ? "" : ", ") + position + " \"" + piece + "\" reads as " +
                      NumberText(scan.Value);
      }
    }
  }
  if (notNumberCount > 0) {
    findings.Add(&row, std::nullopt, Severity::Warning, "non-numeric",
                 std::to_string(notNumberCount) + " number(s) of the row are not plain numbers: " +
                     notNumbers + (notNumberCount > 5 ? ", ..." : "") +
                     "; the unit reads the leading number of a field, or 0 when there is none");
  }
  if (emptyCount > 0) {
    findings.Add(&row, std::nullopt, Severity::Warning, "empty-field",
                 "number(s) " + empty + " of the row are empty; the unit reads them as 0");
  }
  if (used != SIZE_MAX && row.Pieces.size() > numbersUsed(row.Parts.DataKey) &&
      row.Parts.DataKey.find(kSystemKeyword) == std::string::npos) {
    findings.Add(&row, std::nullopt, Severity::Warning, "extra-numbers",
                 "the row has " + std::to_string(row.Pieces.size()) +
                     " numbers; the unit uses the first " +
                     std::to_string(numbersUsed(row.Parts.DataKey)) +
                     " and ignores the rest (a decimal comma splits one number into two)");
  }
}

}  // namespace

void CheckFields(const ScannedFile& file, FindingList& findings) {
  if (file.ReadError) {
    findings.Error(std::nullopt, std::nullopt, std::nullopt, "read-error",
                   "reading the file failed part way; the unit writes \"error reading config "
                   "file, rows after this point lost\" and keeps only the rows before");
  }
  if (file.BeyondLimit) {
    std::size_t lastLine = 1;  // the last line the unit reads: a row, a skipped line or the header
    if (!file.Rows.empty()) lastLine = std::max(lastLine, file.Rows.back().Line);
    if (!file.TooLongLines.empty()) lastLine = std::max(lastLine, file.TooLongLines.back());
    findings.Error(std::nullopt, std::nullopt, std::nullopt, "file-too-large",
                   "the file is larger than the " + std::to_string(kMaxConfigFileBytes) +
                       " bytes (1 MiB) the unit reads; the unit writes \"error config file "
                       "larger than 1 MiB, rows after this point ignored\" and keeps only the "
                       "lines up to line " +
                       std::to_string(lastLine));
  }
  for (const std::size_t line : file.TooLongLines) {
    findings.Warning(line, std::nullopt, std::nullopt, "line-too-long",
                     "the line is longer than " + std::to_string(kMaxLineLength) +
                         " characters; the unit skips it whole with \"error line longer than "
                         "1999 characters skipped in config file\"");
  }
  if (file.ControlBytes > 0) {
    findings.Warning(std::nullopt, std::nullopt, std::nullopt, "binary-content",
                     "the file holds " + std::to_string(file.ControlBytes) +
                         " control byte(s); it does not look like a text file");
  }
  std::map<std::string, std::size_t> regionKeyLines;
  for (const ConfigRow& row : file.Rows) {
    const std::string& key = row.Parts.DataKey;
    if (!inASection(key)) {
      const std::string upperKey = upper(key);
      for (const char* keyword : {kSystemKeyword, kCurveKeyword, kRegionKeyword, kLimitKeyword}) {
        if (upperKey.find(keyword) != std::string::npos) {
          findings.Add(
              &row, std::nullopt, Severity::Warning, "unread-row",
              std::string("the key looks like a ") + keyword +
                  " row but the unit matches section words in capitals only; it drops the row");
          break;
        }
      }
      continue;
    }
    checkNumbers(row, findings);
    checkDecimalComma(row, findings);
    if (row.Parts.NumberText.find('"') != std::string::npos ||
        row.Parts.NumberText.find(';') != std::string::npos) {
      findings.Add(&row, std::nullopt, Severity::Warning, "comma-decimal",
                   "the numbers hold quotes or semicolons, as a spreadsheet writes numbers with a "
                   "decimal comma; the unit splits every field at its commas and reads numbers "
                   "with a decimal point only");
    }
    if (key.find(kRegionKeyword) != std::string::npos) {
      if (key.find('X') == std::string::npos && key.find('Y') == std::string::npos) {
        findings.Add(&row, std::nullopt, Severity::Warning, "region-key-without-axis",
                     "an OP_CON key needs the capital letter X or Y to say which corner "
                     "coordinates it holds; the unit drops this row");
      }
      const auto earlier = regionKeyLines.find(key);
      if (earlier != regionKeyLines.end()) {
        findings.Add(&row, std::nullopt, Severity::Warning, "duplicate-key",
                     "the key stands on line " + std::to_string(earlier->second) +
                         " too; the unit keeps only this later row");
      }
      regionKeyLines[key] = row.Line;
    }
  }
}

}  // namespace checker
