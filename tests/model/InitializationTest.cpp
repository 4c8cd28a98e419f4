// Initialisation from a unit folder: the failure paths with their messages and waits in
// order, the stop at a refused region, and the modes in key order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// Each unit text below starts with this header row. The constants for rows and regions carry their
// own line ends, so the pieces can be joined with + into whole rows; without them two rows would
// run together.
const std::string kHeader = "DataKey,ModeName,Values\n";
// The third number is the one the tests find again as SystemParameter2 (7.0).
const std::string kSystemInputs = "SYSTEM_INPUTS,Unit,5,6,7\n";
// The rectangle X 0.3 ... 1.0, Y 0 ... 1 (1836 points) and a smaller one (231 points).
const std::string kLargeRegion = "0.3,1.0,1.0,0.3\n";
// Paired with the X row by position: corners (0.3, 0), (1, 0), (1, 1), (0.3, 1),
// counter-clockwise. At a resolution of 0.02 that gives 36 x 51 = 1836 points.
const std::string kLargeRegionY = "0.0,0.0,1.0,1.0\n";
const std::string kSmallRegion = "0.5,0.9,0.9,0.5\n";
// 0.4 by 0.2 at a resolution of 0.02: 21 x 11 = 231 points.
const std::string kSmallRegionY = "0.2,0.2,0.4,0.4\n";

// No line end here, so the next message follows on the same console line. The texts are compared
// character for character, including the space before a line end.
const char* const kOpenFailed = "tried to open and failed";
const char* const kNoSystemParameters =
    "error no SystemPerformanceParameters read from config file \n";
const char* const kNoConstraints = "error no operational contraints read from config file \n";

}  // namespace

// No failure ends the initialisation early: a file that can't be opened still leads to both later
// messages, with one wait for each of the three.
TEST(Initialization, WithoutAFileEveryStepReportsAndWaitsInOrder) {
  const struct {
    const char* name;
    const char* location;
  } cases[] = {{"a folder without the file", "/nonexistent/quillmere-unit"},
               {"a null location, taken as empty text", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRecorder seams;
    CUnitModel model;
    model.Initialize(c.location);
    EXPECT_EQ(seams.Console(), std::string(kOpenFailed) + kNoSystemParameters + kNoConstraints);
    EXPECT_EQ(seams.Waits(), (std::vector<long long>{40000, 100000, 100000}));
    EXPECT_TRUE(model.ModeSolutionSpaces.empty());
    EXPECT_EQ(model.SystemParameter2, 0.0);
    EXPECT_EQ(model.ResolutionX, 0.02);
    EXPECT_EQ(model.ResolutionY, 0.02);
  }
}

// Two numbers instead of three count as none read: the message is the same as without a file, and
// SystemParameter2 stays 0.0 although 5 and 6 were given.
TEST(Initialization, TooFewSystemParametersReportButTheModesAreBuilt) {
  SeamRecorder seams;
  TemporaryUnitFolder unit(kHeader + "SYSTEM_INPUTS,Unit,5,6\n" + "OP_CON_X1,M," + kSmallRegion +
                           "OP_CON_Y1,M," + kSmallRegionY);
  CUnitModel model;
  model.Initialize(unit.Path().c_str());
  EXPECT_EQ(seams.Console(), kNoSystemParameters);
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
  EXPECT_EQ(model.SystemParameter2, 0.0);
  EXPECT_EQ(model.ModeSolutionSpaces.size(), 1u);
}

// An ENV_CON row alone does not count as an operating constraint. The system inputs are still
// taken over, as the 7.0 shows.
TEST(Initialization, WithoutOperatingConstraintsThereAreNoModes) {
  SeamRecorder seams;
  TemporaryUnitFolder unit(kHeader + kSystemInputs + "ENV_CON_1,M,10,40,0.1,0.9\n");
  CUnitModel model;
  model.Initialize(unit.Path().c_str());
  EXPECT_EQ(seams.Console(), kNoConstraints);
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
  EXPECT_TRUE(model.ModeSolutionSpaces.empty());
  EXPECT_EQ(model.SystemParameter2, 7.0);
}

TEST(Initialization, ARefusedRegionStopsWithItsNumberAndKeepsTheModesBefore) {
  const struct {
    const char* name;
    // The second of three regions; the first and third are valid in both cases, so exactly one
    // mode left proves the stop.
    std::string middleX;
    std::string middleY;
    const char* message;
  } cases[] = {
      {"rectangle listed clockwise", "0.3,0.3,1.0,1.0\n", "0.0,1.0,1.0,0.0\n",
       "An exception occurred in Tessellate. Exception Nr. 3\n"},
      {"three corners", "0.3,0.3,1.0\n", "0.0,1.0,1.0,0.0\n",
       "An exception occurred in Tessellate. Exception Nr. 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRecorder seams;
    TemporaryUnitFolder unit(kHeader + kSystemInputs +  //
                             "OP_CON_X1,M," + kLargeRegion + "OP_CON_Y1,M," + kLargeRegionY +
                             "OP_CON_X2,M," + c.middleX + "OP_CON_Y2,M," + c.middleY +
                             "OP_CON_X3,M," + kSmallRegion + "OP_CON_Y3,M," + kSmallRegionY);
    CUnitModel model;
    model.Initialize(unit.Path().c_str());
    EXPECT_EQ(seams.Console(), c.message);
    EXPECT_TRUE(seams.Waits().empty());
    // ASSERT, because the next line indexes the first mode.
    ASSERT_EQ(model.ModeSolutionSpaces.size(), 1u);
    EXPECT_EQ(GeneratedCount(*model.ModeSolutionSpaces[0]), 1836u);
    // Two pairs handed out; the third was never asked for.
    EXPECT_EQ(model.Configuration().ConstraintCounter, 3);
    // The cursor has already moved past the refused pair to the next X row. It is compared with
    // the end first, since the end must not be dereferenced.
    ASSERT_NE(model.Configuration().XCursor, model.Configuration().OperationalConstraintsX.cend());
    EXPECT_EQ(model.Configuration().XCursor->first, "OP_CON_X3");
  }
}

TEST(Initialization, TwoModesInTheKeyOrderOfTheirRows) {
  SeamRecorder seams;
  // OP_CON_X10 sorts before OP_CON_X2, whatever the order in the file.
  TemporaryUnitFolder unit(kHeader + kSystemInputs +  //
                           "OP_CON_X2,M," + kLargeRegion + "OP_CON_Y2,M," + kLargeRegionY +
                           "OP_CON_X10,M," + kSmallRegion + "OP_CON_Y10,M," + kSmallRegionY);
  CUnitModel model;
  model.Initialize(unit.Path().c_str());
  EXPECT_EQ(seams.Console(), "");
  EXPECT_TRUE(seams.Waits().empty());
  EXPECT_EQ(model.SystemParameter2, 7.0);
  ASSERT_EQ(model.ModeSolutionSpaces.size(), 2u);
  // The lists are longer than the generated points, by one in each direction: (21 + 1) x (11 + 1)
  // = 264 against 231, and 52 x 37 against 51 x 36 for the larger region.
  EXPECT_EQ(model.ModeSolutionSpaces[0]->PointX.size(), 264u);
  EXPECT_EQ(GeneratedCount(*model.ModeSolutionSpaces[0]), 231u);
  EXPECT_EQ(model.ModeSolutionSpaces[1]->PointX.size(), 52u * 37u);
  EXPECT_EQ(GeneratedCount(*model.ModeSolutionSpaces[1]), 1836u);
  // The corners of the last region tessellated.
  EXPECT_EQ(model.CornerX, (std::vector<double>{0.3, 1.0, 1.0, 0.3}));
}

TEST(Initialization, AFileUriLocationIsReadLikeAPlainPath) {
  SeamRecorder seams;
  TemporaryUnitFolder unit(kHeader + kSystemInputs + "OP_CON_X1,M," + kSmallRegion +
                           "OP_CON_Y1,M," + kSmallRegionY);
  CUnitModel model;
  // The joined string is a temporary that lives until the end of this statement, so the pointer
  // stays valid throughout the call.
  model.Initialize(("file://" + unit.Path()).c_str());
  EXPECT_EQ(seams.Console(), "");
  EXPECT_EQ(model.ModeSolutionSpaces.size(), 1u);
}
