// The limit on the grid points of a whole unit model: the capacities of all modes together
// may reach kMaxTotalGridPoints and no more; the mode that would pass it is refused with
// Tessellate's number 7, and initialisation stops there with the modes built before.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

// The unit square at the step of 0.02 has the capacity 52 x 52 = 2704.
const std::vector<double> kSquareX{0.0, 1.0, 1.0, 0.0};
const std::vector<double> kSquareY{0.0, 0.0, 1.0, 1.0};
constexpr long long kSquareCapacity = 52 * 52;

// A mode built before, standing for any number of them: only its list length counts.
std::unique_ptr<CModeSolutionSpace> spaceOfCapacity(long long capacity) {
  auto space = std::make_unique<CModeSolutionSpace>();
  space->PointX.assign(static_cast<std::size_t>(capacity), 0.0);
  space->PointY.assign(static_cast<std::size_t>(capacity), 0.0);
  space->PointMark.assign(static_cast<std::size_t>(capacity), 0.0);
  return space;
}

struct LimitCase {
  const char* behaviour;
  std::vector<long long> before;  // capacities of the modes built before
  bool refused;
};

const LimitCase kLimitCases[] = {
    {"a first mode is far below the limit", {}, false},
    {"a mode that fills the limit exactly is built",
     {kMaxTotalGridPoints - kSquareCapacity},
     false},
    {"the same across several modes", {1000000, 1000000 - kSquareCapacity}, false},
    {"one point more is refused", {kMaxTotalGridPoints - kSquareCapacity + 1}, true},
    {"a model already full refuses any mode", {kMaxTotalGridPoints}, true},
};

TEST(TotalGridPoints, AModeThatWouldPassTheLimitIsRefusedWithNumber7) {
  for (const LimitCase& row : kLimitCases) {
    SCOPED_TRACE(row.behaviour);
    CUnitModel model;
    model.ResolutionX = 0.02;
    model.ResolutionY = 0.02;
    for (long long capacity : row.before)
      model.ModeSolutionSpaces.push_back(spaceOfCapacity(capacity));
    if (row.refused) {
      try {
        model.Tessellate(kSquareX, kSquareY);
        ADD_FAILURE() << "not refused";
      } catch (const TessellationError& error) {
        EXPECT_EQ(error.Number, 7);
      }
    } else {
      const std::unique_ptr<CModeSolutionSpace> space = model.Tessellate(kSquareX, kSquareY);
      EXPECT_EQ(space->PointX.size(), static_cast<std::size_t>(kSquareCapacity));
    }
  }
}

// Eight modes over the square 0 ... 10: each has the capacity (500 + 2) x (500 + 2) =
// 252 004, give or take the rounding of 10 / 0.02, so seven (1 764 028) fit and the eighth
// (2 016 032) would pass the limit.
TEST(TotalGridPoints, InitializationStopsAtTheModeThatWouldPassTheLimit) {
  std::string config = "H\nSYSTEM_INPUTS,P,1,2,3\n";
  for (int m = 0; m < 8; ++m) {
    config += "OP_CON_X" + std::to_string(m) + ",M,0,10,10,0\n";
    config += "OP_CON_Y" + std::to_string(m) + ",M,0,0,10,10\n";
  }
  TemporaryUnitFolder unit(config);
  SeamRecorder seams;
  CUnitModel model;
  model.Initialize(unit.Path().c_str());
  ASSERT_EQ(model.ModeSolutionSpaces.size(), 7u);
  long long total = 0;
  for (const auto& space : model.ModeSolutionSpaces) {
    EXPECT_EQ(space->PointX.size(), 252004u);
    total += static_cast<long long>(space->PointX.size());
  }
  EXPECT_LE(total, kMaxTotalGridPoints);
  EXPECT_EQ(seams.Console(), "An exception occurred in Tessellate. Exception Nr. 7\n");
  EXPECT_TRUE(seams.Waits().empty());
  EXPECT_EQ(model.StartUpFailure, nullptr) << "a refused mode is the configuration's fault";
}

}  // namespace
