#pragma once
// The order of a performance curve's terms. A curve is a full second-order polynomial in
// seven variables: x0 = 1.0, x1 ... x4 the step's air states (StepAirStates.hpp), x5 and x6
// the point's X and Y. Term k is (x_i * x_j) * B[k] for the pairs i <= j, k counting row by
// row (i ascending, j ascending from i), and the sum is formed in the order of k. The plain
// evaluation (PerformanceCurves.cpp) walks this order; the fast form takes from the tables
// below which terms are constant over a step and which hold only a point's variables.
//
// Only constants and the functions that form them at compile time: the fast form's AVX2 file
// includes this header, and no function of it may be emitted there and shared with code that
// runs on every processor. Code reads the tables, never calls the functions at run time.

#include <cstddef>

#include "model/ModelConstants.hpp"

namespace curve_terms {

inline constexpr std::size_t kVariables = model_constants::kCurveVariables;
inline constexpr std::size_t kTerms = model_constants::kCurveCoefficients;
// x0 and the step's air states: the variables that hold no point value.
inline constexpr std::size_t kStepVariables = 5;

struct TermVariables {
  std::size_t I;
  std::size_t J;
};
struct TermTable {
  TermVariables Variables[kTerms];  // the two variables of term k
  bool Step[kTerms];                // term k holds no point variable: one value per step
  bool Point[kTerms];               // term k holds only x0 and the point's variables
};

constexpr TermTable FormTermTable() {
  TermTable table{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < kVariables; ++i) {
    for (std::size_t j = i; j < kVariables; ++j, ++k) {
      auto pointOrOne = [](std::size_t x) { return x == 0 || x >= kStepVariables; };
      table.Variables[k] = TermVariables{i, j};
      table.Step[k] = j < kStepVariables;
      table.Point[k] = !table.Step[k] && pointOrOne(i) && pointOrOne(j);
    }
  }
  return table;
}
inline constexpr TermTable kTermTable = FormTermTable();

constexpr int CountPointTerms() {
  int n = 0;
  for (bool point : kTermTable.Point) n += point ? 1 : 0;
  return n;
}
// How many terms hold only point variables, and which, in the term order.
inline constexpr int kPointTermCount = CountPointTerms();
struct PointTermIndices {
  std::size_t K[kPointTermCount];
};
constexpr PointTermIndices FormPointTermIndices() {
  PointTermIndices indices{};
  int n = 0;
  for (std::size_t k = 0; k < kTerms; ++k) {
    if (kTermTable.Point[k]) indices.K[n++] = k;
  }
  return indices;
}
inline constexpr PointTermIndices kPointTermIndices = FormPointTermIndices();

static_assert(kVariables * (kVariables + 1) / 2 == kTerms);
static_assert(kTermTable.Variables[kTerms - 1].I == 6 && kTermTable.Variables[kTerms - 1].J == 6);

}  // namespace curve_terms
