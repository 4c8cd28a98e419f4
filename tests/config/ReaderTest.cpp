// The reader: Config.csv text in, store contents out.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/ConfigFile.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

using Rows = std::vector<std::pair<std::string, std::vector<double>>>;

// What a ConfigFile should hold after a read, as plain values. Members left out of a braced
// initializer are empty, so a case whose expectation is {} demands that nothing was stored
// anywhere.
struct StoreContents {
  std::vector<double> systemParameters;
  Rows curves;
  Rows constraintsX;  // in map order
  Rows constraintsY;  // in map order
  Rows environment;
};

// Keeps the order and the duplicates of the list, so that comparing the result checks both: rows
// named PERFRM_CRV_2, PERFRM_CRV_1, PERFRM_CRV_2 stay three rows in that order.
Rows itemsOf(const std::vector<ConfigDataItem>& items) {
  Rows rows;
  for (const ConfigDataItem& item : items) rows.emplace_back(item.Name, item.Values);
  return rows;
}

// Copies the entries in the map's own iteration order, so an equality check covers the sorting of
// the keys as well as their numbers. OP_CON_X10 comes before OP_CON_X2 because '1' is less than
// '2' at the ninth character.
Rows entriesOf(const ConstraintMap& map) { return Rows(map.begin(), map.end()); }

// The text is a std::string and not a C string, so that a case can hold a zero byte without being
// cut off there.
struct ReaderCase {
  const char* behaviour;
  std::string text;
  StoreContents expected;
};

// Every non-empty text starts with a line that the reader discards as the header. Numbers begin
// after the second comma and are split at commas: in "ENV_CON,M,1\rENV_CON,M,2" the pieces are
// "1\rENV_CON", "M" and "2", which give 1, 0 and 2. The case with a zero byte passes its length,
// 16, since a literal without one would end at that byte.
const ReaderCase kReaderCases[] = {
    {"empty file", "", {}},
    {"header only, no line feed", "DataKey,ModeName,Values", {}},
    {"header only, with line feed", "DataKey,ModeName,Values\n", {}},
    {"a header that looks like data is skipped",
     "SYSTEM_INPUTS,x,1,2,3\nSYSTEM_INPUTS,P,4\n",
     {{4}, {}, {}, {}, {}}},
    {"SYSTEM_INPUTS rows concatenate",
     "H\nSYSTEM_INPUTS,Parameters,1.5,2,3\nSYSTEM_INPUTS,More,4\n",
     {{1.5, 2, 3, 4}, {}, {}, {}, {}}},
    {"trailing comma adds a zero",
     "H\nPERFRM_CRV_1,Mode1,1,2,\n",
     {{}, {{"PERFRM_CRV_1", {1, 2, 0}}}, {}, {}, {}}},
    {"one comma: the mode name is also the number text",
     "H\nPERFRM_CRV,Mode1\nENV_CON,7.5\n",
     {{}, {{"PERFRM_CRV", {0}}}, {}, {}, {{"ENV_CON", {7.5}}}}},
    {"no comma: key, mode name and numbers are the whole line",
     "H\nENV_CON\n3ENV_CON\n",
     {{}, {}, {}, {}, {{"ENV_CON", {0}}, {"3ENV_CON", {3}}}}},
    {"leading number of a piece, text gives zero",
     "H\nENV_CON,Mode1, 12abc ,x\n",
     {{}, {}, {}, {}, {{"ENV_CON", {12, 0}}}}},
    {"keywords match with exact case only",
     "H\nop_con_X1,M,1\nsystem_inputs,M,1\nEnv_Con,M,1\n",
     {}},
    {"keywords match anywhere in the key, spaces kept",
     "H\n my ENV_CON row ,M,1\n",
     {{}, {}, {}, {}, {{" my ENV_CON row ", {1}}}}},
    {"a key with two keywords is stored under both",
     "H\nSYSTEM_INPUTS_ENV_CON,M,1,2\n",
     {{1, 2}, {}, {}, {}, {{"SYSTEM_INPUTS_ENV_CON", {1, 2}}}}},
    {"OP_CON rows with X, Y, both and neither",
     "H\nOP_CON_X1,M,1,2\nOP_CON_Y1,M,3\nOP_CON_XY,M,5\nOP_CON_1,M,9\n",
     {{},
      {},
      {{"OP_CON_X1", {1, 2}}, {"OP_CON_XY", {5}}},
      {{"OP_CON_XY", {5}}, {"OP_CON_Y1", {3}}},
      {}}},
    {"a later duplicate key replaces the earlier numbers",
     "H\nOP_CON_X1,M,1\nOP_CON_X1,M,2,3\n",
     {{}, {}, {{"OP_CON_X1", {2, 3}}}, {}, {}}},
    {"keys sort bytewise: X10 before X2, a prefix first",
     "H\nOP_CON_X2,M,2\nOP_CON_X10,M,10\nOP_CON_X1,M,1\n",
     {{}, {}, {{"OP_CON_X1", {1}}, {"OP_CON_X10", {10}}, {"OP_CON_X2", {2}}}, {}, {}}},
    {"bytes above 127 sort after ASCII",
     "H\nOP_CON_X\xE9,M,1\nOP_CON_XA,M,2\n",
     {{}, {}, {{"OP_CON_XA", {2}}, {"OP_CON_X\xE9", {1}}}, {}, {}}},
    {"list sections keep file order and duplicates",
     "H\nPERFRM_CRV_2,M,2\nPERFRM_CRV_1,M,1\nPERFRM_CRV_2,M,3\n",
     {{}, {{"PERFRM_CRV_2", {2}}, {"PERFRM_CRV_1", {1}}, {"PERFRM_CRV_2", {3}}}, {}, {}, {}}},
    {"CR LF line ends: the CR is not part of the line",
     "H\r\nPERFRM_CRV,M,1,2\r\nENV_CON\r\n",
     {{}, {{"PERFRM_CRV", {1, 2}}}, {}, {}, {{"ENV_CON", {0}}}}},
    {"a CR that is not before the line feed stays",
     "H\nENV_CON\r,M,1\n",
     {{}, {}, {}, {}, {{"ENV_CON\r", {1}}}}},
    {"a last line ending in a bare CR keeps it",
     "H\nENV_CON,M,1\nENV_CON\r",
     {{}, {}, {}, {}, {{"ENV_CON", {1}}, {"ENV_CON\r", {0}}}}},
    {"a CR at the end of a last line's numbers is ignored",
     "H\nPERFRM_CRV,M,4,5\r",
     {{}, {{"PERFRM_CRV", {4, 5}}}, {}, {}, {}}},
    {"only the CR just before the line feed goes",
     "H\nENV_CON\r\r\nENV_CON,M,3\r\n",
     {{}, {}, {}, {}, {{"ENV_CON\r", {0}}, {"ENV_CON", {3}}}}},
    {"a bare CR does not end a line",
     "H\nENV_CON,M,1\rENV_CON,M,2\n",
     {{}, {}, {}, {}, {{"ENV_CON", {1, 0, 2}}}}},
    {"a bare CR does not end the header", "H\rENV_CON,M,1\n", {{}, {}, {}, {}, {}}},
    {"a last line without line feed is stored",
     "H\nENV_CON,M,1\nENV_CON,M,2",
     {{}, {}, {}, {}, {{"ENV_CON", {1}}, {"ENV_CON", {2}}}}},
    {"empty lines among rows are dropped",
     "H\n\nENV_CON,M,1\n\n\n",
     {{}, {}, {}, {}, {{"ENV_CON", {1}}}}},
    {"double quotes are ordinary characters",
     "H\n\"ENV_CON\",M,\"1\",2\n",
     {{}, {}, {}, {}, {{"\"ENV_CON\"", {0, 2}}}}},
    {"a zero byte is an ordinary character",
     std::string("H\nENV_CON\0A,M,1\n", 16),
     {{}, {}, {}, {}, {{std::string("ENV_CON\0A", 9), {1}}}}},
};

// Compares all five sections for every case, so a row that lands in a wrong section as well as the
// right one fails too.
TEST(ConfigReader, StoresEveryRowWhereItsKeyBelongs) {
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.behaviour);
    SeamRecorder seams;
    // A new store for each case keeps the rows of one text out of the expectations of the next.
    ConfigFile store;
    ReadConfigText(store, row.text);
    EXPECT_EQ(store.SystemPerformanceParameters, row.expected.systemParameters);
    EXPECT_EQ(itemsOf(store.BCoefficientCurves), row.expected.curves);
    EXPECT_EQ(entriesOf(store.OperationalConstraintsX), row.expected.constraintsX);
    EXPECT_EQ(entriesOf(store.OperationalConstraintsY), row.expected.constraintsY);
    EXPECT_EQ(itemsOf(store.EnvironmentalConstraints), row.expected.environment);
    // Unknown keys, text in place of numbers and empty lines are all accepted without a message or
    // a wait.
    EXPECT_EQ(seams.Console(), "");
    EXPECT_TRUE(seams.Waits().empty());
  }
}

// X2 stands before X1 in the text but after it in the map, so a cursor set to the first row read,
// and not to the first entry, would fail here.
TEST(ConfigReader, SetsTheCursorsToTheFirstEntriesAndLeavesTheCounter) {
  ConfigFile store;
  // Differs from the 1 that construction gives, so a read that reset the counter would show.
  store.ConstraintCounter = 5;
  ReadConfigText(store, "H\nOP_CON_X2,M,2\nOP_CON_X1,M,1\nOP_CON_Y1,M,3\n");
  // ASSERT ends the test on a mismatch, before the lines below dereference a cursor that points
  // elsewhere.
  ASSERT_TRUE(store.XCursor == store.OperationalConstraintsX.cbegin());
  ASSERT_TRUE(store.YCursor == store.OperationalConstraintsY.cbegin());
  EXPECT_EQ(store.XCursor->first, "OP_CON_X1");
  EXPECT_EQ(store.YCursor->first, "OP_CON_Y1");
  EXPECT_EQ(store.ConstraintCounter, 5);
}

// The starting state before any read: no section holds anything, and the counter begins at 1, not
// 0.
TEST(ConfigReader, ConstructionLeavesTheStoreEmptyWithTheCounterAtOne) {
  const ConfigFile store;
  EXPECT_TRUE(store.SystemPerformanceParameters.empty());
  EXPECT_TRUE(store.BCoefficientCurves.empty());
  EXPECT_TRUE(store.OperationalConstraintsX.empty());
  EXPECT_TRUE(store.OperationalConstraintsY.empty());
  EXPECT_TRUE(store.EnvironmentalConstraints.empty());
  EXPECT_EQ(store.ConstraintCounter, 1);
}

TEST(ConfigReader, SectionValuesAreAppendedOnlyWhenTheKeywordOccurs) {
  // The 9 already there shows both that a refused call leaves the vector alone and that an
  // accepted one appends without clearing it.
  std::vector<double> destination{9};
  EXPECT_FALSE(ConfigFile::ParseSectionValues("ENV_CON", "OP_CON", "1,2", destination));
  EXPECT_EQ(destination, std::vector<double>{9});
  // The keyword may stand anywhere in the key. Three commas make four pieces, "1", "", "2" and "",
  // and an empty piece counts as 0, so 1, 0, 2, 0 follow the 9.
  EXPECT_TRUE(ConfigFile::ParseSectionValues("xOP_CONx", "OP_CON", "1,,2,", destination));
  EXPECT_EQ(destination, (std::vector<double>{9, 1, 0, 2, 0}));
}

}  // namespace
