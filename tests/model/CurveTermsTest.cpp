// The curves' term order as the fast form reads it (model/rule/CurveTerms.hpp), against the
// order written out by hand: term k of row i runs over j = i ... 6, so row 0 holds terms
// 0 ... 6, row 1 terms 7 ... 12, row 2 terms 13 ... 17, row 3 terms 18 ... 21, row 4 terms
// 22 ... 24, row 5 terms 25 and 26, row 6 term 27.

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <set>

#include "model/rule/CurveTerms.hpp"

namespace {

using curve_terms::kTerms;
using curve_terms::kTermTable;

}  // namespace

TEST(CurveTerms, EachTermHasTheVariablesOfItsRowAndColumn) {
  struct Case {
    std::size_t k, i, j;
  };
  const Case cases[] = {{0, 0, 0},  {4, 0, 4},  {5, 0, 5},  {6, 0, 6},  {7, 1, 1},
                        {12, 1, 6}, {13, 2, 2}, {17, 2, 6}, {18, 3, 3}, {21, 3, 6},
                        {22, 4, 4}, {24, 4, 6}, {25, 5, 5}, {26, 5, 6}, {27, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(kTermTable.Variables[c.k].I, c.i);
    EXPECT_EQ(kTermTable.Variables[c.k].J, c.j);
  }
}

// The terms without x5 or x6 are those of the step; those with only x0, x5 and x6 are the
// point's: (x0 x5), (x0 x6), (x5 x5), (x5 x6), (x6 x6).
TEST(CurveTerms, StepAndPointTermsAreTheHandWorkedSets) {
  const std::set<std::size_t> step = {0, 1, 2, 3, 4, 7, 8, 9, 10, 13, 14, 15, 18, 19, 22};
  const std::set<std::size_t> point = {5, 6, 25, 26, 27};
  for (std::size_t k = 0; k < kTerms; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(kTermTable.Step[k], step.count(k) == 1);
    EXPECT_EQ(kTermTable.Point[k], point.count(k) == 1);
  }
  ASSERT_EQ(curve_terms::kPointTermCount, 5);
  for (int n = 0; n < curve_terms::kPointTermCount; ++n) {
    EXPECT_EQ(curve_terms::kPointTermIndices.K[n], *std::next(point.begin(), n));
  }
}
