// The performance curves: which row a mode's output uses, which product each coefficient
// multiplies, the order of the sum, short, long and missing rows, and the rated values.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// Variables that tell the products apart: no two pairs share a product.
const double kx[7] = {1.0, 2.0, 3.0, 5.0, 7.0, 11.0, 13.0};

double curveAt(CUnitModel& model, int mode, int output) {
  return model.EvaluateCurve(kx[0], kx[1], kx[2], kx[3], kx[4], kx[5], kx[6], mode, output);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(PerformanceCurves, ModeTimesThreePlusOutputNamesTheRow) {
  SeamRecorder seams;
  CUnitModel model;
  for (int row = 0; row < 9; ++row) AddCurve(model, ConstantCurve(100.0 + row));
  for (int mode = 0; mode < 3; ++mode) {
    for (int output = 0; output < 3; ++output) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " output " << output);
      EXPECT_EQ(curveAt(model, mode, output), 100.0 + 3 * mode + output);
    }
  }
  EXPECT_EQ(seams.Console(), "");
}

TEST(PerformanceCurves, EachCoefficientMultipliesItsOwnProduct) {
  // The numbering of the 28 terms: row by row, i ascending, j ascending from i.
  const struct {
    int k;
    int i;
    int j;
  } cases[] = {{0, 0, 0},  {1, 0, 1},  {5, 0, 5},  {6, 0, 6},  {7, 1, 1},  {8, 1, 2},
               {12, 1, 6}, {13, 2, 2}, {17, 2, 6}, {18, 3, 3}, {21, 3, 6}, {22, 4, 4},
               {24, 4, 6}, {25, 5, 5}, {26, 5, 6}, {27, 6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "B[" << c.k << "]");
    CUnitModel model;
    std::vector<double> row(28, 0.0);
    row[static_cast<std::size_t>(c.k)] = 0.5;
    AddCurve(model, row);
    EXPECT_EQ(curveAt(model, 0, 0), kx[c.i] * kx[c.j] * 0.5);
  }
}

TEST(PerformanceCurves, LinearTermWithUnitConstantVariable) {
  CUnitModel model;
  std::vector<double> row(28, 0.0);
  row[5] = 2.0;
  AddCurve(model, row);
  EXPECT_EQ(model.EvaluateCurve(1.0, 9.0, 9.0, 9.0, 9.0, 0.5, 9.0, 0, 0), 1.0);
}

TEST(PerformanceCurves, TermsAreSummedInTheOrderOfTheirNumberAsTermPlusSum) {
  // Coefficients whose terms cancel only when added in the unit's order.
  std::vector<double> B(28, 0.0);
  B[0] = 1e16;
  B[1] = 0.5;  // term 1.0
  B[2] = -1e16 / 3.0;
  B[13] = 1.0 / 3.0;
  B[27] = 1e-3;
  CUnitModel model;
  AddCurve(model, B);

  const int pairs[28][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6},
                            {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2},
                            {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 3}, {3, 4}, {3, 5},
                            {3, 6}, {4, 4}, {4, 5}, {4, 6}, {5, 5}, {5, 6}, {6, 6}};
  double forward = (kx[0] * kx[0]) * B[0];
  for (int k = 1; k < 28; ++k) forward = (kx[pairs[k][0]] * kx[pairs[k][1]]) * B[k] + forward;
  double backward = (kx[6] * kx[6]) * B[27];
  for (int k = 26; k >= 0; --k) backward = (kx[pairs[k][0]] * kx[pairs[k][1]]) * B[k] + backward;
  ASSERT_FALSE(sameBits(forward, backward)) << "the data must tell the orders apart";

  EXPECT_TRUE(sameBits(curveAt(model, 0, 0), forward));
}

TEST(PerformanceCurves, NumbersAfterTheTwentyEighthAreIgnored) {
  std::vector<double> row;
  for (int k = 0; k < 28; ++k) row.push_back(0.25 * (k + 1));
  CUnitModel plain;
  AddCurve(plain, row);
  row.insert(row.end(), {1e300, -7.0, 3.0});
  CUnitModel longer;
  AddCurve(longer, row);
  EXPECT_TRUE(sameBits(curveAt(longer, 0, 0), curveAt(plain, 0, 0)));
}

// A short row counts its missing coefficients as 0.0: the value of the row padded with zeros.
TEST(PerformanceCurves, AShortRowCountsItsMissingCoefficientsAsZero) {
  const std::vector<std::vector<double>> shortRows = {{}, {4.0}, {4.0, 0.5, -0.25}};
  for (const auto& shortRow : shortRows) {
    SCOPED_TRACE(shortRow.size());
    CUnitModel model;
    AddCurve(model, shortRow);
    std::vector<double> padded = shortRow;
    padded.resize(28, 0.0);
    CUnitModel reference;
    AddCurve(reference, padded);
    EXPECT_TRUE(sameBits(curveAt(model, 0, 0), curveAt(reference, 0, 0)));
  }
  CUnitModel threeNumbers;
  AddCurve(threeNumbers, {4.0, 0.5, -0.25});
  EXPECT_EQ(curveAt(threeNumbers, 0, 0), 4.0 + 0.5 * kx[1] - 0.25 * kx[2]);
}

// No row for the index: the store reports and waits, and the curve is 0.0.
TEST(PerformanceCurves, AMissingRowIsReportedAndGivesZero) {
  SeamRecorder seams;
  CUnitModel model;
  AddCurve(model, ConstantCurve(5.0));
  AddCurve(model, ConstantCurve(6.0));
  EXPECT_EQ(curveAt(model, 1, 0), 0.0);
  EXPECT_EQ(seams.Console(), "error in call to request B coefficient curve\n");
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
}

TEST(PerformanceCurves, RatedMixedAirTempIsTheRatedMixOfOutdoorAndReturnAir) {
  CUnitModel model;  // no configuration needed
  const double expected = (37.78 - 25.56) * 0.45 + 25.56;
  EXPECT_TRUE(sameBits(model.RatedMixedAirTemp(), expected));
  EXPECT_NEAR(model.RatedMixedAirTemp(), 31.059, 1e-12);
}

TEST(PerformanceCurves, RatedSupplyAirTempIsTheSeventhRowAtRatedConditions) {
  CUnitModel model;
  for (int row = 0; row < 9; ++row) AddCurve(model, ConstantCurve(row == 6 ? 13.5 : 99.0));
  EXPECT_EQ(model.RatedSupplyAirTemp(), 13.5);

  // Linear in the outdoor temperature and the outdoor-air fraction.
  std::vector<double> row(28, 0.0);
  row[1] = 1.0;
  row[6] = 10.0;
  model.EditConfiguration().BCoefficientCurves[6].Values = row;
  EXPECT_EQ(model.RatedSupplyAirTemp(), 10.0 * 0.45 + 37.78 * 1.0);
  model.EditConfiguration().BCoefficientCurves[5].Values = ConstantCurve(-1.0);
  model.EditConfiguration().BCoefficientCurves[7].Values = ConstantCurve(-1.0);
  EXPECT_EQ(model.RatedSupplyAirTemp(), 10.0 * 0.45 + 37.78 * 1.0);
}
