// Worked regions of the tessellation with their counts, capacities and first and last
// points, and the regions it refuses with their error numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// The nominal grid points of the worked cases come out of sums of steps: equal to within a
// few units in the last place.
constexpr double kPointTolerance = 1e-12;

// The index counts points in the order they are generated, row after row along the sweep.
struct SpotPoint {
  std::size_t index;
  double x;
  double y;
};

// The expected corners are in the sweep's frame, not the region's: cornerX is the cross axis and
// cornerY the sweep axis. For a sweep along X the two axes swap and the corners run in reverse, so
// the second rectangle is listed as its corners four, three, two, one.
struct WorkedCase {
  const char* name;
  std::vector<double> xvals;
  std::vector<double> yvals;
  std::vector<double> cornerX;
  std::vector<double> cornerY;
  // Capacity is the product of (extent / step + 2) over both axes, while count is the number of
  // points really generated. For the first rectangle that is (50 + 2) * (35 + 2) = 1924 entries
  // for 51 * 36 = 1836 points.
  std::size_t capacity;
  std::size_t count;
  std::vector<SpotPoint> spots;  // the last generated point among them
};

// Returns the model it was given, so the call can be chained; the resolution has to be set before
// Tessellate runs.
CUnitModel& gridModel(CUnitModel& model) {
  model.ResolutionX = 0.02;
  model.ResolutionY = 0.02;
  return model;
}

// The corners are read from the model and the points from the space, so call this before the same
// model tessellates another region, which replaces its corners.
void expectWorkedCase(CUnitModel& model, const CModeSolutionSpace& space, const WorkedCase& c) {
  EXPECT_EQ(space.PointX.size(), c.capacity);
  EXPECT_EQ(space.PointY.size(), c.capacity);
  EXPECT_EQ(space.PointMark.size(), c.capacity);
  EXPECT_EQ(GeneratedCount(space), c.count);
  for (const SpotPoint& spot : c.spots) {
    SCOPED_TRACE(testing::Message() << "point " << spot.index);
    // Stops before an index past the lists is read; the size checks above are only EXPECTs and let
    // the function go on.
    ASSERT_LT(spot.index, space.PointX.size());
    EXPECT_NEAR(space.PointX[spot.index], spot.x, kPointTolerance);
    EXPECT_NEAR(space.PointY[spot.index], spot.y, kPointTolerance);
  }
  // The lists are longer than the number of points, and the unused entries at the end must stay
  // zero.
  for (std::size_t i = c.count; i < space.PointX.size(); ++i) {
    ASSERT_EQ(space.PointX[i], 0.0) << i;
    ASSERT_EQ(space.PointY[i], 0.0) << i;
  }
  for (double mark : space.PointMark) ASSERT_EQ(mark, 0.0);
  // The corners are compared exactly, unlike the points, because they are the input numbers
  // rearranged and not sums of steps.
  EXPECT_EQ(model.CornerX, c.cornerX);
  EXPECT_EQ(model.CornerY, c.cornerY);
}

// The spots sit where rows change. In the first case a row has 36 points, so index 35 ends the row
// at X = 0.3 + 35 * 0.02 = 1.0 and index 36 starts the next at Y = 0.02. In the second a column
// has 51 points, so index 51 opens the column X = 0.32.
const WorkedCase kWorkedCases[] = {
    {"rectangle from its lowest-left corner, swept along Y",
     {0.3, 1.0, 1.0, 0.3},
     {0.0, 0.0, 1.0, 1.0},
     {0.3, 1.0, 1.0, 0.3},
     {0.0, 0.0, 1.0, 1.0},
     52 * 37,
     51 * 36,
     {{0, 0.3, 0.0}, {35, 1.0, 0.0}, {36, 0.3, 0.02}, {51 * 36 - 1, 1.0, 1.0}}},
    {"the same rectangle from its lowest-right corner, swept along X from the fourth corner",
     {1.0, 1.0, 0.3, 0.3},
     {0.0, 1.0, 1.0, 0.0},
     {0.0, 1.0, 1.0, 0.0},
     {0.3, 0.3, 1.0, 1.0},
     52 * 37,
     36 * 51,
     {{0, 0.3, 0.0}, {50, 0.3, 1.0}, {51, 0.32, 0.0}, {36 * 51 - 1, 1.0, 1.0}}},
    {"a line of constant outdoor-air fraction",
     {0.2, 1.0, 1.0, 0.2},
     {1.0, 1.0, 1.0, 1.0},
     {1.0, 1.0, 1.0, 1.0},
     {0.2, 0.2, 1.0, 1.0},
     84,
     41,
     {{0, 0.2, 1.0}, {1, 0.22, 1.0}, {40, 1.0, 1.0}}},
    {"four equal corners",
     {1.0, 1.0, 1.0, 1.0},
     {0.5, 0.5, 0.5, 0.5},
     {0.5, 0.5, 0.5, 0.5},
     {1.0, 1.0, 1.0, 1.0},
     4,
     1,
     {{0, 1.0, 0.5}}},
};

}  // namespace

TEST(Tessellation, WorkedRegions) {
  for (const WorkedCase& c : kWorkedCases) {
    SCOPED_TRACE(c.name);
    CUnitModel model;
    const auto space = gridModel(model).Tessellate(c.xvals, c.yvals);
    ASSERT_NE(space, nullptr);
    expectWorkedCase(model, *space, c);
  }
}

TEST(Tessellation, NumbersAfterTheFourthChangeNothing) {
  for (const WorkedCase& c : kWorkedCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> xvals = c.xvals, yvals = c.yvals;
    // Leaves six X and five Y numbers, so lists of unequal length are accepted too, as long as
    // each has at least four.
    xvals.insert(xvals.end(), {5.0, -3.0});
    yvals.push_back(7.0);
    CUnitModel model;
    const auto space = gridModel(model).Tessellate(xvals, yvals);
    expectWorkedCase(model, *space, c);
  }
}

// Near a corner a row reaches past the region by one row's worth of the old slope: the high
// edge leaves the corner (1.0, 0.6) one row late, 0.035 too far out, and keeps that offset up
// to the top corner (0.3, 1.0), where the last row still holds three points, 0.3 ... 0.335.
TEST(Tessellation, ARowNearACornerReachesPastTheRegion) {
  CUnitModel model;
  // The high edge runs from (1.0, 0.6) to (0.3, 1.0), a slope of -0.7 / 0.4, which is 0.035 per
  // row of 0.02. The last row is therefore 0.035 wide: 1.75 steps, rounded to 2, make three
  // points.
  const auto space = gridModel(model).Tessellate({0.3, 1.0, 1.0, 0.3}, {0.0, 0.0, 0.6, 1.0});
  EXPECT_EQ(space->PointX.size(), 52u * 37u);
  const std::size_t count = GeneratedCount(*space);
  // The indices below are unsigned, so count - 4 would wrap round to a huge number if fewer points
  // came out.
  ASSERT_GE(count, 4u);
  for (std::size_t i = count - 3; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(space->PointY[i], 1.0, kPointTolerance);
  }
  // The point before the last three must belong to the row below, near Y = 0.98, which proves that
  // the top row holds exactly three.
  EXPECT_LT(space->PointY[count - 4], 1.0 - 0.01);
  EXPECT_NEAR(space->PointX[count - 3], 0.3, kPointTolerance);
  EXPECT_NEAR(space->PointX[count - 1], 0.335, kPointTolerance);
}

TEST(Tessellation, EachRegionOfOneModelGetsItsOwnGrid) {
  CUnitModel model;
  gridModel(model);
  const WorkedCase& first = kWorkedCases[0];
  const auto firstSpace = model.Tessellate(first.xvals, first.yvals);
  // Extents of 0.4 and 0.2 are 20 and 10 steps: capacity 22 * 12 = 264, count 21 * 11 = 231.
  const WorkedCase second = {"second region",
                             {0.5, 0.9, 0.9, 0.5},
                             {0.2, 0.2, 0.4, 0.4},
                             {0.5, 0.9, 0.9, 0.5},
                             {0.2, 0.2, 0.4, 0.4},
                             264,
                             231,
                             {{0, 0.5, 0.2}, {230, 0.9, 0.4}}};
  const auto secondSpace = model.Tessellate(second.xvals, second.yvals);
  expectWorkedCase(model, *secondSpace, second);
  // Checked only after the second call, so that a grid sharing its lists with the model or with
  // the later grid would be noticed.
  EXPECT_EQ(firstSpace->PointX.size(), first.capacity);
  EXPECT_EQ(GeneratedCount(*firstSpace), first.count);
}

TEST(Tessellation, RegionsOutsideTheGridsDataModelEndWithTheirErrorNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<double> xvals;
    std::vector<double> yvals;
    double resolution;
    // As the cases show, 1 is a list with fewer than four numbers, 3 a clockwise listing and 4
    // more points than the capacity. Number 5 covers corners that are not finite, a zero
    // resolution and extents too large to count in steps: 1e12 / 0.02 is 5e13, beyond a 32-bit
    // int.
    int number;
  } cases[] = {
      {"three X numbers", {0.3, 1.0, 1.0}, {0.0, 0.0, 1.0, 1.0}, 0.02, 1},
      {"no Y numbers", {0.3, 1.0, 1.0, 0.3}, {}, 0.02, 1},
      {"first corner far beyond the others along the sweep",
       {0.3, 1.0, 1.0, 0.3},
       {0.5, 0.0, 1.0, 1.0},
       0.02,
       2},
      {"rectangle listed clockwise", {0.3, 0.3, 1.0, 1.0}, {0.0, 1.0, 1.0, 0.0}, 0.02, 3},
      {"steep edges carried past their corners overrun the capacity",
       {0.38, 0.545, 0.51, 0.28},
       {0.39, 0.40, 0.49, 0.48},
       0.02,
       4},
      {"NaN corner", {0.3, 1.0, 1.0, 0.3}, {0.0, nan, 1.0, 1.0}, 0.02, 5},
      {"infinite corner", {0.3, 1.0, inf, 0.3}, {0.0, 0.0, 1.0, 1.0}, 0.02, 5},
      {"corners 1e12 apart", {0.3, 1.0, 1.0, 0.3}, {0.0, 0.0, 1e12, 1e12}, 0.02, 5},
      {"corners 1e12 apart across the sweep",
       {0.0, 1e12, 1e12, 0.0},
       {0.0, 0.0, 1.0, 1.0},
       0.02,
       5},
      {"zero resolution", {0.3, 1.0, 1.0, 0.3}, {0.0, 0.0, 1.0, 1.0}, 0.0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUnitModel model;
    model.ResolutionX = c.resolution;
    model.ResolutionY = c.resolution;
    try {
      model.Tessellate(c.xvals, c.yvals);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test through GoogleTest itself.
      ADD_FAILURE() << "no error number";
    } catch (const TessellationError& error) {
      EXPECT_EQ(error.Number, c.number);
    }
  }
}
