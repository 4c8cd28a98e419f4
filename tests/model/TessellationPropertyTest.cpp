// Random convex counter-clockwise quadrilaterals, listed from any of their corners: the tessellation
// either ends with one of its error numbers or gives finite points in row order, inside the
// region's bounding box widened by the overshoot allowed near a corner, with the entries after
// the points left zero. A seeded generator keeps every run the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

constexpr double kStep = 0.02;

struct Quadrilateral {
  std::vector<double> x;
  std::vector<double> y;
};

// Four corners at increasing angles on an ellipse: a convex quadrilateral listed
// counter-clockwise, then listed from a random corner. Convex, because the sweep follows the
// two boundary chains from the first corner; a region with a reflex corner has chains that
// turn back along the sweep and is outside what the grid describes.
Quadrilateral randomCounterClockwise(std::mt19937& random) {
  std::uniform_real_distribution<double> centre(0.3, 0.7), radius(0.02, 0.5),
      angle(0.0, 6.283185307179586);
  double angles[4];
  for (double& a : angles) a = angle(random);
  std::sort(angles, angles + 4);
  const double cx = centre(random), cy = centre(random);
  const double rx = radius(random), ry = radius(random);
  Quadrilateral q;
  const int first = std::uniform_int_distribution<int>(0, 3)(random);
  for (int n = 0; n < 4; ++n) {
    const double a = angles[(first + n) % 4];
    q.x.push_back(cx + rx * std::cos(a));
    q.y.push_back(cy + ry * std::sin(a));
  }
  return q;
}

// One row's worth of the steepest edge (a sweep step is at most one and a half grid steps),
// for each of the two corners a boundary chain passes, plus rounding slack. The slope is the
// cross-axis change per sweep-axis change; the model's corners tell which axis was swept.
double overshootAllowance(const Quadrilateral& q, const CUnitModel& model) {
  const bool sweptAlongX =
      std::is_permutation(model.CornerY.begin(), model.CornerY.end(), q.x.begin());
  const std::vector<double>& sweep = sweptAlongX ? q.x : q.y;
  const std::vector<double>& cross = sweptAlongX ? q.y : q.x;
  double steepest = 0.0;
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4;
    steepest = std::max(steepest, std::fabs((cross[next] - cross[i]) / (sweep[next] - sweep[i])));
  }
  return 2.0 * 1.5 * kStep * steepest + 1e-9;
}

bool lexicographicallyOrdered(const std::vector<double>& major, const std::vector<double>& minor,
                              std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if (major[i] < major[i - 1]) return false;
    if (major[i] == major[i - 1] && !(minor[i] > minor[i - 1])) return false;
  }
  return true;
}

}  // namespace

TEST(TessellationProperty, EndsWithPointsInsideTheWidenedRegionOrAnErrorNumber) {
  std::mt19937 random(20240611u);
  int refused = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const Quadrilateral q = randomCounterClockwise(random);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " X " << q.x[0] << ", " << q.x[1]
                                    << ", " << q.x[2] << ", " << q.x[3] << " Y " << q.y[0] << ", "
                                    << q.y[1] << ", " << q.y[2] << ", " << q.y[3]);
    CUnitModel model;
    model.ResolutionX = kStep;
    model.ResolutionY = kStep;
    std::unique_ptr<CModeSolutionSpace> space;
    try {
      space = model.Tessellate(q.x, q.y);
    } catch (const TessellationError& error) {
      EXPECT_GE(error.Number, 1);
      EXPECT_LE(error.Number, 6);
      ++refused;
      continue;
    }
    ASSERT_NE(space, nullptr);
    const std::size_t N = space->PointX.size();
    ASSERT_EQ(space->PointY.size(), N);
    ASSERT_EQ(space->PointMark.size(), N);
    const std::size_t count = GeneratedCount(*space);

    const double widen = overshootAllowance(q, model);
    const auto [xMin, xMax] = std::minmax_element(q.x.begin(), q.x.end());
    const auto [yMin, yMax] = std::minmax_element(q.y.begin(), q.y.end());
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(std::isfinite(space->PointX[i]) && std::isfinite(space->PointY[i])) << i;
      ASSERT_GE(space->PointX[i], *xMin - widen) << i;
      ASSERT_LE(space->PointX[i], *xMax + widen) << i;
      ASSERT_GE(space->PointY[i], *yMin - widen) << i;
      ASSERT_LE(space->PointY[i], *yMax + widen) << i;
    }
    for (double mark : space->PointMark) ASSERT_EQ(mark, 0.0);
    ASSERT_TRUE(lexicographicallyOrdered(space->PointY, space->PointX, count) ||
                lexicographicallyOrdered(space->PointX, space->PointY, count));
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 3000);
}
