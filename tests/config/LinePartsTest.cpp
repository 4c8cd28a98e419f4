// The pieces other readers of Config.csv share with the store: the line loop's line numbers,
// the parts of a line and the end of a scanned number.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigLineParts.hpp"
#include "config/ConfigReader.hpp"
#include "config/DecimalNumber.hpp"
#include "tests/config/ConfigTestSupport.hpp"

// Tables of inputs are run through the line loop, the line splitter and the number scanner, each
// called directly and without a store. The line loop hands out its results through two callbacks,
// which the first test gathers into lists: one for lines within the length limit, one for the
// numbers of longer lines. The last test tries out the open-file helper before, while and after a
// stream holds the file.
TEST(ConfigLines, EveryDataLineComesWithItsLineNumberCountingTheHeaderAsOne) {
  const std::string longLine(kMaxLineLength + 1, 'x');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> lines;
    std::vector<std::size_t> tooLong;
  } cases[] = {
      {"a final line feed gives a last empty line",
       "H\nA,1\nB,2\n",
       {{2, "A,1"}, {3, "B,2"}, {4, ""}},
       {}},
      {"a last line without line feed", "H\r\nA,1\r\nB,2", {{2, "A,1"}, {3, "B,2"}}, {}},
      {"an over-long line keeps its number and the next line the one after",
       "H\nA\n" + longLine + "\nB",
       {{2, "A"}, {4, "B"}},
       {3}},
      {"the header alone", "H", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream input(c.text);
    std::vector<std::pair<std::size_t, std::string>> lines;
    std::vector<std::size_t> tooLong;
    ConfigLineVisitor visitor;
    visitor.Line = [&](std::size_t number, const std::string& line) {
      lines.emplace_back(number, line);
    };
    visitor.TooLong = [&](std::size_t number) { tooLong.push_back(number); };
    // An over-long line does not count as an early end: reading goes on behind it and still
    // reports Whole. The expected lists also show the carriage return of "A,1\r\n" taken off.
    EXPECT_EQ(ReadConfigLines(input, visitor), LinesRead::Whole);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(tooLong, c.tooLong);
  }
}

// The number text starts after the second comma; where that comma is absent the last field serves
// again, so "ENV_CON" alone is key, name and number text at once. A trailing comma gives one more,
// empty piece.
TEST(ConfigLines, ALineFallsIntoKeyNameAndNumberPieces) {
  const struct {
    const char* line;
    const char* key;
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"PERFRM_CRV_1,Mode1,1,2,", "PERFRM_CRV_1", "Mode1", {"1", "2", ""}},
      {"PERFRM_CRV,Mode1", "PERFRM_CRV", "Mode1", {"Mode1"}},
      {"ENV_CON", "ENV_CON", "ENV_CON", {"ENV_CON"}},
      {"ENV_CON,Mode1, 12abc ,x", "ENV_CON", "Mode1", {" 12abc ", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ConfigLineParts parts = SplitConfigLine(c.line);
    EXPECT_EQ(parts.DataKey, c.key);
    EXPECT_EQ(parts.ModeName, c.name);
    EXPECT_EQ(SplitNumberPieces(parts.NumberText), c.pieces);
  }
}

// End counts from the start of the piece, blanks included: in " 12abc " the number stops at index
// 3. In "2e" the exponent has no digit, so just the 2 counts and End is 1.
TEST(ConfigLines, AScannedNumberTellsWhereItEnds) {
  const struct {
    const char* piece;
    double value;
    std::size_t end;
    bool found;
  } cases[] = {
      {"1.5", 1.5, 3, true},  {" 12abc ", 12.0, 3, true}, {"2e3x", 2000.0, 3, true},
      {"2e", 2.0, 1, true},   {"abc", 0.0, 0, false},     {"", 0.0, 0, false},
      {"-.5", -0.5, 3, true}, {"\"0", 0.0, 0, false},     {"nan", 0.0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    const DecimalScan scan = ScanLeadingDecimal(c.piece);
    EXPECT_EQ(scan.Value, c.value);
    EXPECT_EQ(scan.End, c.end);
    EXPECT_EQ(scan.Found, c.found);
    EXPECT_EQ(ParseLeadingDecimal(c.piece), c.value);
  }
}

TEST(ConfigLines, AFileIsSeenHeldOpenWhileAStreamHasIt) {
  // The check the reader tests use to see that the reader let go of its file.
  TemporaryUnitFolder unit("H\n");
  EXPECT_FALSE(ProcessHoldsOpen(unit.ConfigPath()));
  {
    std::ifstream held(unit.ConfigPath());
    ASSERT_TRUE(held.is_open());
    EXPECT_TRUE(ProcessHoldsOpen(unit.ConfigPath()));
  }
  // Leaving the block destroyed the stream and closed its descriptor, so the helper must now
  // answer no.
  EXPECT_FALSE(ProcessHoldsOpen(unit.ConfigPath()));
}
