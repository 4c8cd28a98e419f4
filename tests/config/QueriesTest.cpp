// The unit model's questions to the store: results, messages and waits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

// Stores are filled from a few rows of text and queried, and each answer is compared together with
// the console text and the waits it caused. The recorder takes the place of console and sleeping;
// it is cleared after the fixture's reading and after each comparison, so a report belongs to the
// calls since then. The store remembers which faults it has reported, so the order of the calls
// within a test decides what is expected.
const char kNoSystemParameters[] = "error no SystemPerformanceParameters read from config file \n";
const char kNoCurve[] = "error in call to request B coefficient curve\n";
const char kNoEnvironment[] = "error in call to request environmental constraint\n";
const char kNoConstraints[] = "error no operational contraints read from config file \n";
const char kXWithoutY[] = "error operational constraint X row without Y row in config file \n";
const std::vector<long long> kNoWait{};
const std::vector<long long> kOneQueryWait{100000};

class ConfigQueries : public ::testing::Test {
 protected:
  // The header goes in front because the first line of the text is not taken as data. Clearing
  // drops anything the reading reported, so the tests see the reports of the queries alone.
  void Read(const std::string& rows) {
    ReadConfigText(store, "DataKey,ModeName,Values\n" + rows);
    seams.Clear();
  }
  // Clears after comparing, so one call covers the queries since the previous one; several queries
  // before it are compared as one joined text.
  void ExpectReport(const std::string& console, const std::vector<long long>& waits) {
    EXPECT_EQ(seams.Console(), console);
    EXPECT_EQ(seams.Waits(), waits);
    seams.Clear();
  }

  SeamRecorder seams;
  ConfigFile store;
};

TEST_F(ConfigQueries, SystemParameterIsAnsweredWhenThereAreEnoughNumbers) {
  Read("SYSTEM_INPUTS,P,5,6,7\n");
  EXPECT_EQ(store.GetSystemParameter(2), 7.0);
  EXPECT_EQ(store.GetSystemParameter(0), 5.0);
  ExpectReport("", kNoWait);
}

// A second missing index is a fault of its own and writes its message, but its kind has
// paused already.
TEST_F(ConfigQueries, MissingSystemParameterReportsWaitsAndGivesZero) {
  Read("SYSTEM_INPUTS,P,5,6\n");
  EXPECT_EQ(store.GetSystemParameter(2), 0.0);
  ExpectReport(kNoSystemParameters, kOneQueryWait);
  EXPECT_EQ(store.GetSystemParameter(-1), 0.0);
  ExpectReport(kNoSystemParameters, kNoWait);
}

TEST_F(ConfigQueries, CurveRowIsTheStoredRowAtItsPosition) {
  std::string rows;
  for (int i = 0; i < 9; ++i)
    rows += "PERFRM_CRV_" + std::to_string(i) + ",M," + std::to_string(i) + ",1\n";
  Read(rows);
  const ConfigDataItem* ninth = store.GetBCoefficientCurve(8);
  // Comparing addresses shows that the store hands out its own row, not a copy; the assertion also
  // keeps the lines below from dereferencing null.
  ASSERT_EQ(ninth, &store.BCoefficientCurves[8]);
  EXPECT_EQ(ninth->Name, "PERFRM_CRV_8");
  EXPECT_EQ(ninth->Values, (std::vector<double>{8, 1}));
  ExpectReport("", kNoWait);
  EXPECT_EQ(store.GetBCoefficientCurve(9), nullptr);
  ExpectReport(kNoCurve, kOneQueryWait);
  EXPECT_EQ(store.GetBCoefficientCurve(-1), nullptr);
  ExpectReport(kNoCurve, kNoWait);
}

TEST_F(ConfigQueries, NoCurveRowsFailEveryCallButReportEachIndexOnceAndPauseOnce) {
  Read("");
  EXPECT_EQ(store.GetBCoefficientCurve(0), nullptr);
  EXPECT_EQ(store.GetBCoefficientCurve(0), nullptr);
  ExpectReport(kNoCurve, kOneQueryWait);
  EXPECT_EQ(store.GetBCoefficientCurve(1), nullptr);
  ExpectReport(kNoCurve, kNoWait);
  EXPECT_EQ(store.GetBCoefficientCurve(0), nullptr);
  EXPECT_EQ(store.GetBCoefficientCurve(1), nullptr);
  ExpectReport("", kNoWait);
}

// One fault is one query failing for one index: it writes its message the first time only.
// Each kind of fault (system parameter, curve row, limits row) pauses once, at its first
// fault. The calls run in order on one store; each row says what that call alone reports.
struct FaultCall {
  const char* behaviour;
  int query;  // 0 system parameter, 1 curve, 2 limits row, 3 lower limit, 4 upper limit
  int index;
  const char* console;
  bool pauses;
};

// The rows depend on their order: parameter 4 is expected without a pause because parameter 3 has
// paused before it. Queries 2, 3 and 4 share one fault for the same index, whichever of them comes
// first.
const FaultCall kFaultCalls[] = {
    {"first missing system parameter reports and pauses", 0, 3, kNoSystemParameters, true},
    {"the same parameter again is silent", 0, 3, "", false},
    {"another parameter is another fault, of a kind that paused", 0, 4, kNoSystemParameters, false},
    {"a negative parameter index is a fault of its own", 0, -1, kNoSystemParameters, false},
    {"first missing curve reports and pauses: another kind", 1, 5, kNoCurve, true},
    {"the same curve again is silent", 1, 5, "", false},
    {"a missing curve is not the parameter's fault", 1, 3, kNoCurve, false},
    {"first missing limits row reports and pauses, through the lower limit", 3, 7, kNoEnvironment,
     true},
    {"the upper limit of the same row is the same fault", 4, 7, "", false},
    {"the row itself is the same fault", 2, 7, "", false},
    {"another mode's row is another fault", 4, 8, kNoEnvironment, false},
    {"the present row never reports", 3, 0, "", false},
};

TEST_F(ConfigQueries, EachDistinctFaultReportsAndPausesOnce) {
  Read("SYSTEM_INPUTS,P,5,6,7\nPERFRM_CRV_0,M,1\nENV_CON_0,M,10,40,0.1,0.9\n");
  for (const FaultCall& call : kFaultCalls) {
    SCOPED_TRACE(call.behaviour);
    switch (call.query) {
      case 0:
        EXPECT_EQ(store.GetSystemParameter(call.index), 0.0);
        break;
      case 1:
        EXPECT_EQ(store.GetBCoefficientCurve(call.index), nullptr);
        break;
      case 2:
        EXPECT_EQ(store.GetEnvironmentalConstraint(call.index), nullptr);
        break;
      case 3:
        EXPECT_EQ(store.GetEnvironmentalMin(0, call.index), call.index == 0 ? 10.0 : 0.0);
        break;
      default:
        EXPECT_EQ(store.GetEnvironmentalMax(0, call.index), 0.0);
        break;
    }
    ExpectReport(call.console, call.pauses ? kOneQueryWait : kNoWait);
  }
}

// What has been reported is kept in each store and not shared between stores, so the second one
// starts anew.
TEST_F(ConfigQueries, AnotherStoreReportsTheSameFaultAgain) {
  Read("");
  EXPECT_EQ(store.GetBCoefficientCurve(2), nullptr);
  EXPECT_EQ(store.GetBCoefficientCurve(2), nullptr);
  ExpectReport(kNoCurve, kOneQueryWait);
  ConfigFile next;
  ReadConfigText(next, "H\n");
  seams.Clear();
  EXPECT_EQ(next.GetBCoefficientCurve(2), nullptr);
  ExpectReport(kNoCurve, kOneQueryWait);
}

// The first argument picks the pair, the second the row; pair c has its lower limit at position 2c
// and its upper at 2c + 1. GetEnvironmentalMin(1, 1) thus reads position 2 of row ENV_CON_1, which
// is 0.2.
TEST_F(ConfigQueries, EnvironmentalLimitsArePairsOfTheModesRow) {
  Read("ENV_CON_0,M,10,40,0.1,0.9\nENV_CON_1,M,5,45,0.2,0.8\n");
  EXPECT_EQ(store.GetEnvironmentalMin(1, 1), 0.2);
  EXPECT_EQ(store.GetEnvironmentalMax(0, 0), 40.0);
  EXPECT_EQ(store.GetEnvironmentalMin(0, 1), 5.0);
  EXPECT_EQ(store.GetEnvironmentalMax(1, 1), 0.8);
  EXPECT_EQ(store.GetEnvironmentalConstraint(1), &store.EnvironmentalConstraints[1]);
  ExpectReport("", kNoWait);
}

TEST_F(ConfigQueries, MissingEnvironmentalRowReportsWaitsAndGivesZero) {
  Read("ENV_CON_0,M,10,40,0.1,0.9\nENV_CON_1,M,5,45,0.2,0.8\n");
  // Both indices run on one store, so -1 is a new fault with its own message but meets a kind that
  // has paused.
  for (int m : {2, -1}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(store.GetEnvironmentalConstraint(m), nullptr);
    ExpectReport(kNoEnvironment, m == 2 ? kOneQueryWait : kNoWait);
    // The same row asked for again, through the limits: the same fault, reported already.
    EXPECT_EQ(store.GetEnvironmentalMin(0, m), 0.0);
    EXPECT_EQ(store.GetEnvironmentalMax(0, m), 0.0);
    ExpectReport("", kNoWait);
  }
}

// The row exists, so this is not the missing-row fault: pair 1 has its lower limit 0.1 at position
// 2 and nothing at position 3. A negative pair number is answered the same way, with 0 and in
// silence.
TEST_F(ConfigQueries, ShortEnvironmentalRowGivesZeroBeyondItsEndWithoutReport) {
  Read("ENV_CON_0,M,10,40,0.1\n");
  EXPECT_EQ(store.GetEnvironmentalMin(1, 0), 0.1);
  EXPECT_EQ(store.GetEnvironmentalMax(1, 0), 0.0);
  EXPECT_EQ(store.GetEnvironmentalMin(2, 0), 0.0);
  EXPECT_EQ(store.GetEnvironmentalMax(-1, 0), 0.0);
  EXPECT_EQ(store.GetEnvironmentalMin(-1, 0), 0.0);
  ExpectReport("", kNoWait);
}

struct PassCase {
  const char* behaviour;
  std::string rows;
  std::vector<std::vector<double>> pairs;  // x0, y0, x1, y1, ... handed out in this order
  std::string endConsole;                  // what the call ending the pass reports
  std::vector<long long> endWaits;
};

// The expected pairs follow from two lists in key order, one of X rows and one of Y rows, matched
// by position: with X1, X2 against Y2, Y3, the first X meets Y2 and the second Y3.
const PassCase kPassCases[] = {
    {"pairs in key order",
     "OP_CON_X2,M,2\nOP_CON_Y2,M,-2\nOP_CON_X1,M,1\nOP_CON_Y1,M,-1\n",
     {{1}, {-1}, {2}, {-2}},
     "",
     {}},
    {"pairing is by position, not by key text",
     "OP_CON_X1,M,1\nOP_CON_X2,M,2\nOP_CON_Y2,M,-2\nOP_CON_Y3,M,-3\n",
     {{1}, {-2}, {2}, {-3}},
     "",
     {}},
    {"surplus Y rows are never handed out",
     "OP_CON_X1,M,1\nOP_CON_X2,M,2\nOP_CON_Y1,M,-1\nOP_CON_Y2,M,-2\nOP_CON_Y3,M,-3\n",
     {{1}, {-1}, {2}, {-2}},
     "",
     {}},
    {"a row in both maps pairs with itself", "OP_CON_XY,M,7,8\n", {{7, 8}, {7, 8}}, "", {}},
    {"fewer Y rows end the pass at the first X row without one",
     "OP_CON_X1,M,1\nOP_CON_X2,M,2\nOP_CON_X3,M,3\nOP_CON_Y1,M,-1\n",
     {{1}, {-1}},
     kXWithoutY,
     {100000}},
    {"no Y rows at all", "OP_CON_X1,M,1\n", {}, kXWithoutY, {100000}},
};

TEST_F(ConfigQueries, OperationalConstraintPassHandsOutOnePairPerCall) {
  for (const PassCase& row : kPassCases) {
    SCOPED_TRACE(row.behaviour);
    // Each case has a store of its own, since a fault reported in one case would be silent in the
    // next.
    ConfigFile fresh;
    ReadConfigText(fresh, "H\n" + row.rows);
    seams.Clear();
    // Two passes: the false that ends the first one starts the next from the first pair.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first pass" : "second pass");
      // No case contains these values, so a failing call that wrote to the lists would show, even
      // when no pair came before it.
      std::vector<double> x{99};
      std::vector<double> y{98};
      for (std::size_t i = 0; i + 1 < row.pairs.size(); i += 2) {
        ASSERT_TRUE(fresh.NextOperationalConstraint(x, y));
        EXPECT_EQ(x, row.pairs[i]);
        EXPECT_EQ(y, row.pairs[i + 1]);
        // The counter starts at 1 and goes up with each pair: i = 0 gives 2, i = 2 gives 3.
        EXPECT_EQ(fresh.ConstraintCounter, static_cast<int>(i / 2 + 2));
        ExpectReport("", kNoWait);
      }
      const std::vector<double> xBefore = x;
      const std::vector<double> yBefore = y;
      EXPECT_FALSE(fresh.NextOperationalConstraint(x, y));
      EXPECT_EQ(x, xBefore);
      EXPECT_EQ(y, yBefore);
      // A fault that ends the pass is reported by the first pass only.
      if (pass == 0) {
        ExpectReport(row.endConsole, row.endWaits);
      } else {
        ExpectReport("", kNoWait);
      }
      // The call that returned false has also rewound both cursors and the counter; without that
      // the second pass would not start at the first pair.
      EXPECT_TRUE(fresh.XCursor == fresh.OperationalConstraintsX.cbegin());
      EXPECT_TRUE(fresh.YCursor == fresh.OperationalConstraintsY.cbegin());
      EXPECT_EQ(fresh.ConstraintCounter, 1);
    }
  }
}

TEST_F(ConfigQueries, NoOperationalConstraintsReportWaitAndLeaveTheListsAlone) {
  Read("OP_CON_Y1,M,1\n");  // a Y row alone makes no mode
  std::vector<double> x{1};
  std::vector<double> y{2};
  EXPECT_FALSE(store.NextOperationalConstraint(x, y));
  EXPECT_EQ(x, std::vector<double>{1});
  EXPECT_EQ(y, std::vector<double>{2});
  ExpectReport(kNoConstraints, kOneQueryWait);
  // This fault has no index, so a repeated call is the same fault and stays silent.
  EXPECT_FALSE(store.NextOperationalConstraint(x, y));
  ExpectReport("", kNoWait);
}

// Read is not called here, so nothing has cleared the recorder: the comparison also shows that
// building the store reports nothing.
TEST_F(ConfigQueries, AStoreNeverReadHasNoOperationalConstraints) {
  std::vector<double> x;
  std::vector<double> y;
  EXPECT_FALSE(store.NextOperationalConstraint(x, y));
  ExpectReport(kNoConstraints, kOneQueryWait);
}

}  // namespace
