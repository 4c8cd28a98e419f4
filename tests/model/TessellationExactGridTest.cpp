// Exact grids of non-rectangular regions: every point compared bit for bit with the test's own
// tessellation (ReferenceTessellation.cpp), hand-worked grids at a step of 0.1, and random
// regions, ties and refusals included, against the same reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "tests/model/ModelTestSupport.hpp"
#include "tests/model/ReferenceTessellation.hpp"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Tessellates with the unit and compares with the reference: the error number of a refusal,
// or the capacity, every generated point bit for bit, the zero entries after them and the
// frame's corners.
void expectUnitEqualsReference(const std::vector<double>& xvals, const std::vector<double>& yvals,
                               double resolution) {
  const ReferenceGrid reference = ReferenceTessellate(xvals, yvals, resolution, resolution);
  CUnitModel model;
  model.ResolutionX = resolution;
  model.ResolutionY = resolution;
  std::unique_ptr<CModeSolutionSpace> space;
  int refusal = 0;
  try {
    space = model.Tessellate(xvals, yvals);
  } catch (const TessellationError& error) {
    refusal = error.Number;
  }
  ASSERT_EQ(refusal, reference.refusal);
  if (refusal != 0) return;
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(space->PointX.size(), reference.capacity);
  ASSERT_EQ(space->PointY.size(), reference.capacity);
  ASSERT_EQ(space->PointMark.size(), reference.capacity);
  const std::size_t count = reference.x.size();
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(sameBits(space->PointX[i], reference.x[i]))
        << "X of point " << i << ": " << space->PointX[i] << " instead of " << reference.x[i];
    ASSERT_TRUE(sameBits(space->PointY[i], reference.y[i]))
        << "Y of point " << i << ": " << space->PointY[i] << " instead of " << reference.y[i];
  }
  for (std::size_t i = count; i < reference.capacity; ++i) {
    ASSERT_TRUE(sameBits(space->PointX[i], 0.0) && sameBits(space->PointY[i], 0.0)) << i;
  }
  for (double mark : space->PointMark) ASSERT_EQ(mark, 0.0);
  EXPECT_EQ(model.CornerX, reference.cornerX);
  EXPECT_EQ(model.CornerY, reference.cornerY);
}

// ---- Hand-worked grids ------------------------------------------------------------------

// One row of a hand-worked grid: its sweep position, where it starts and ends on the cross
// axis, and its number of points (nX + 1). In the region's axes: rows of constant Y when the
// sweep runs along Y, columns of constant X when it runs along X.
struct HandRow {
  double sweep;
  double from;
  double to;
  int points;
};

struct HandWorkedGrid {
  const char* name;
  std::vector<double> xvals;
  std::vector<double> yvals;
  bool sweptAlongX;
  std::size_t capacity;
  std::vector<HandRow> rows;
};

// At a step of 0.1. The edges move on by one sweep step after every row and only then take
// the slope of the next segment, so the row after a corner of the sweep repeats the corner's
// row: the second row spans the first row's width.
const HandWorkedGrid kHandWorkedGrids[] = {
    // Trapezoid (0,0) (1,0) (0.8,0.4) (0.2,0.4), swept along Y: the edges run in by 0.05 per
    // row from the row Y = 0.1 on. N = (0.4/0.1 + 2) (1/0.1 + 2) = 72.
    {"trapezoid narrowing upwards",
     {0.0, 1.0, 0.8, 0.2},
     {0.0, 0.0, 0.4, 0.4},
     false,
     72,
     {{0.0, 0.0, 1.0, 11},
      {0.1, 0.0, 1.0, 11},
      {0.2, 0.05, 0.95, 10},
      {0.3, 0.1, 0.9, 9},
      {0.4, 0.15, 0.85, 8}}},
    // Trapezoid (1,0) (1,0.4) (0.6,0.3) (0.6,0.1) listed from its lowest-right corner, swept
    // along X from the fourth corner: columns X = 0.6 ... 1.0, the low edge falling and the
    // high edge rising by 0.025 per column from X = 0.7 on. A column 0.25 long has
    // RoundHalfUp(2.5) = 3 steps, one 0.35 long 4 steps. N = (0.4/0.1 + 2) (0.4/0.1 + 2) = 36.
    {"trapezoid widening to the right, listed from its lowest-right corner",
     {1.0, 1.0, 0.6, 0.6},
     {0.0, 0.4, 0.3, 0.1},
     true,
     36,
     {{0.6, 0.1, 0.3, 3},
      {0.7, 0.1, 0.3, 3},
      {0.8, 0.075, 0.325, 4},
      {0.9, 0.05, 0.35, 4},
      {1.0, 0.025, 0.375, 5}}},
};

TEST(TessellationExactGrid, HandWorkedGridsAtATenthStep) {
  for (const HandWorkedGrid& grid : kHandWorkedGrids) {
    SCOPED_TRACE(grid.name);
    CUnitModel model;
    model.ResolutionX = 0.1;
    model.ResolutionY = 0.1;
    const auto space = model.Tessellate(grid.xvals, grid.yvals);
    ASSERT_EQ(space->PointX.size(), grid.capacity);
    std::size_t i = 0;
    for (const HandRow& row : grid.rows) {
      const double step = row.points > 1 ? (row.to - row.from) / (row.points - 1) : 0.0;
      for (int l = 0; l < row.points; ++l, ++i) {
        SCOPED_TRACE(testing::Message() << "row at " << row.sweep << ", point " << l);
        ASSERT_LT(i, space->PointX.size());
        const double cross = row.from + l * step;
        EXPECT_NEAR(space->PointX[i], grid.sweptAlongX ? row.sweep : cross, 1e-12);
        EXPECT_NEAR(space->PointY[i], grid.sweptAlongX ? cross : row.sweep, 1e-12);
      }
    }
    EXPECT_EQ(GeneratedCount(*space), i);
    expectUnitEqualsReference(grid.xvals, grid.yvals, 0.1);
  }
}

// ---- Exact grids at the unit's step ---------------------------------------------------------

struct ExactGridCase {
  const char* name;
  std::vector<double> xvals;
  std::vector<double> yvals;
  // Worked out by hand from the corners: the corners in ascending sweep order, the sweep steps
  // of the three segments, and whether the points fill the lists to their last entry.
  int order[4];
  int nY[3];
  bool fillsTheLists;
};

const ExactGridCase kExactGridCases[] = {
    {"trapezoid swept along Y",
     {0.2, 1.0, 0.8, 0.4},
     {0.0, 0.0, 0.6, 0.6},
     {0, 1, 2, 3},
     {0, 30, 0},
     false},
    {"trapezoid swept along X from the fourth corner",
     {1.0, 1.0, 0.3, 0.3},
     {0.0, 1.0, 0.8, 0.2},
     {0, 1, 2, 3},
     {0, 35, 0},
     false},
    {"triangle with a corner on its top edge, swept along X from the first corner",
     {0.3, 1.0, 0.8, 0.3},
     {0.0, 0.6, 0.6, 0.6},
     {0, 1, 2, 3},
     {0, 25, 10},
     false},
    // No ties: the left corner lies below the right one, so the low edge turns at corner 3,
    // the high edge at corner 1, and the low edge again from corner 2's side at the top.
    {"quadrilateral whose left corner lies below its right",
     {0.5, 0.9, 0.6, 0.1},
     {0.0, 0.5, 1.0, 0.3},
     {0, 3, 1, 2},
     {15, 10, 25},
     false},
    // Corners 1 and 3 tie in Y: corner 3 comes after corner 1, and segment 1 is empty.
    {"kite, its side corners tied in Y",
     {0.6, 0.9, 0.6, 0.3},
     {0.1, 0.4, 1.0, 0.4},
     {0, 1, 3, 2},
     {15, 0, 30},
     false},
    {"corners 0 and 1 and corners 2 and 3 tied in Y",
     {0.3, 1.0, 0.8, 0.5},
     {0.2, 0.2, 0.7, 0.7},
     {0, 1, 2, 3},
     {0, 25, 0},
     false},
    // Swept along X: corners tied in X tie along the sweep. The last two tie, so the third
    // segment is empty and both edges stop.
    {"corners tied in X along the sweep",
     {1.0, 1.0, 0.5, 0.3},
     {0.0, 1.0, 0.9, 0.1},
     {0, 1, 2, 3},
     {10, 25, 0},
     false},
    {"first two corners tied in X across the sweep",
     {0.4, 0.4, 1.0, 0.7},
     {0.0, 0.0, 0.5, 0.9},
     {0, 1, 2, 3},
     {0, 25, 20},
     false},
    // Swept along X from the leftmost corner; the region's second corner, frame corner 1, is
    // the last along the sweep, so the low edge turns towards it at the third corner.
    {"swept along X, the second corner last along the sweep",
     {0.4, 0.45, 0.7, 0.85},
     {0.35, 0.1, 0.0, 0.6},
     {0, 3, 2, 1},
     {2, 12, 8},
     false},
    // All four corners tie along the sweep: corner 2 comes before corner 1, so the one row
    // runs from corner 0 to corner 2, the whole line (31 points), not to corner 1.
    {"a line of constant flow fraction, its corners tied in X",
     {0.5, 0.5, 0.5, 0.5},
     {0.2, 0.8, 0.8, 0.2},
     {0, 2, 1, 3},
     {0, 0, 0},
     false},
    // The first corner lies 1.5 steps above the second: nY[0] = RoundHalfUp(-1.5) = -1, segment
    // 0 has no row, and its edges never open: one point per row from Y = 0.02 up.
    {"first row count -1",
     {0.3, 1.0, 1.0, 0.3},
     {0.03, 0.0, 1.0, 1.0},
     {0, 1, 2, 3},
     {-1, 50, 0},
     false},
    {"rows that fill the lists exactly, 1024 points",
     {0.6, 1.0, 1.0, 0.4},
     {0.1, 0.15, 0.7, 0.7},
     {0, 1, 2, 3},
     {2, 27, 0},
     true},
    {"rows that fill the lists exactly, 544 points",
     {0.15, 0.7, 0.75, 0.3},
     {0.45, 0.5, 0.75, 0.75},
     {0, 1, 2, 3},
     {2, 13, 0},
     true},
};

TEST(TessellationExactGrid, EveryPointEqualsTheReferenceBitForBit) {
  for (const ExactGridCase& c : kExactGridCases) {
    SCOPED_TRACE(c.name);
    const ReferenceGrid reference = ReferenceTessellate(c.xvals, c.yvals, 0.02, 0.02);
    ASSERT_EQ(reference.refusal, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reference.order[i], c.order[i]) << "order " << i;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(reference.nY[s], c.nY[s]) << "segment " << s;
    EXPECT_EQ(reference.x.size() == reference.capacity, c.fillsTheLists);
    expectUnitEqualsReference(c.xvals, c.yvals, 0.02);
  }
}

// ---- Random regions ------------------------------------------------------------------------

// Convex regions listed counter-clockwise from any corner, and corners drawn from a coarse
// lattice in any order, so that ties in X and in Y, degenerate and refused regions all occur.
TEST(TessellationExactGrid, RandomRegionsEqualTheReferenceOrAreRefusedWithItsNumber) {
  std::mt19937 random(7031u);
  std::uniform_real_distribution<double> centre(0.3, 0.7), radius(0.02, 0.5),
      angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> lattice(0, 20), firstCorner(0, 3);
  std::map<int, int> outcomes;  // 0: a grid; otherwise the error number
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<double> x(4), y(4);
    if (trial % 2 == 0) {
      double angles[4];
      for (double& a : angles) a = angle(random);
      std::sort(angles, angles + 4);
      const double cx = centre(random), cy = centre(random);
      const double rx = radius(random), ry = radius(random);
      const int first = firstCorner(random);
      for (int n = 0; n < 4; ++n) {
        x[n] = cx + rx * std::cos(angles[(first + n) % 4]);
        y[n] = cy + ry * std::sin(angles[(first + n) % 4]);
      }
    } else {
      for (int n = 0; n < 4; ++n) {
        x[n] = lattice(random) * 0.05;
        y[n] = lattice(random) * 0.05;
      }
    }
    SCOPED_TRACE(testing::Message()
                 << "trial " << trial << " X " << x[0] << ", " << x[1] << ", " << x[2] << ", "
                 << x[3] << " Y " << y[0] << ", " << y[1] << ", " << y[2] << ", " << y[3]);
    ++outcomes[ReferenceTessellate(x, y, 0.02, 0.02).refusal];
    expectUnitEqualsReference(x, y, 0.02);
    if (HasFatalFailure()) return;
  }
  std::cout << "random regions:";
  for (const auto& [outcome, count] : outcomes) {
    std::cout << (outcome == 0 ? " grids " : " refused with " + std::to_string(outcome) + ": ")
              << count;
  }
  std::cout << "\n";
  // Both grids and every refusal that lattice corners can reach must occur.
  EXPECT_GT(outcomes[0], 1000);
  EXPECT_GT(outcomes[2], 0);
  EXPECT_GT(outcomes[3], 0);
  EXPECT_GT(outcomes[4], 0);
}

}  // namespace
