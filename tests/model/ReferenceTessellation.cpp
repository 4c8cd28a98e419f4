#include "tests/model/ReferenceTessellation.hpp"

#include <array>
#include <cmath>

namespace {

// The refusals: 1 too few corners, 2 the sweep would start more than one and a half steps
// beyond the second corner, 3 an edge that is not finite reaches a row, 4 more points than
// the capacity, 5 a count or the capacity that cannot be a whole number of bounded size.
constexpr double kLargestCount = 1000000.0;

struct Refused {
  int number;
};

int wholeSteps(double v) {
  const double rounded = std::floor(v + 0.5);
  if (!(std::fabs(rounded) <= kLargestCount)) throw Refused{5};  // NaN fails too
  return static_cast<int>(rounded);
}

double slope(double s1, double s0, double p1, double p0) { return (s1 - s0) / (p1 - p0); }

void build(ReferenceGrid& g, const std::vector<double>& X, const std::vector<double>& Y,
           double resX, double resY) {
  if (X.size() < 4 || Y.size() < 4) throw Refused{1};

  // The frame. When the region's Y has its top at corner 1 or its bottom at corner 2 the
  // sweep runs along the region's X, starting at corner 3 (X0 > X3) or corner 0.
  const bool alongX = (Y[0] <= Y[1] && Y[2] <= Y[1]) || (Y[1] >= Y[2] && Y[3] >= Y[2]);
  std::array<double, 4> P, S;
  if (alongX && X[0] > X[3]) {
    P = {X[3], X[2], X[1], X[0]};
    S = {Y[3], Y[2], Y[1], Y[0]};
  } else if (alongX) {
    P = {X[0], X[3], X[2], X[1]};
    S = {Y[0], Y[3], Y[2], Y[1]};
  } else {
    P = {Y[0], Y[1], Y[2], Y[3]};
    S = {X[0], X[1], X[2], X[3]};
  }
  g.cornerY.assign(P.begin(), P.end());
  g.cornerX.assign(S.begin(), S.end());

  // Corner 0 first, never compared; then 1 and 2 by a strict test (2 first on a tie); then 3
  // inserted by strict tests (after every corner it ties with).
  int o[4] = {0, 1, 2, 3};
  if (!(P[2] > P[1])) {
    o[1] = 2;
    o[2] = 1;
  }
  if (P[o[1]] > P[3]) {
    o[3] = o[2];
    o[2] = o[1];
    o[1] = 3;
  } else if (P[o[2]] > P[3]) {
    o[3] = o[2];
    o[2] = 3;
  }
  for (int i = 0; i < 4; ++i) g.order[i] = o[i];

  double startY[3], stepY[3];
  for (int s = 0; s < 3; ++s) {
    startY[s] = P[o[s]];
    const double range = P[o[s + 1]] - P[o[s]];
    g.nY[s] = wholeSteps(range / resY);
    stepY[s] = g.nY[s] == 0 ? 0.0 : range / g.nY[s];
  }
  if (g.nY[0] < -1) throw Refused{2};

  double sLow = S[0], sHigh = S[0];
  for (double s : S) {
    if (s < sLow) sLow = s;
    if (s > sHigh) sHigh = s;
  }
  const double capacity = ((P[o[3]] - P[0]) / resY + 2.0) * ((sHigh - sLow) / resX + 2.0);
  if (!(capacity >= 0.0 && capacity <= kLargestCount)) throw Refused{5};
  g.capacity = static_cast<std::size_t>(capacity);

  // The two edges of the current row and their slopes per unit of sweep.
  double low, high, slopeLow, slopeHigh;
  low = S[0];
  slopeLow = slope(S[3], S[0], P[3], P[0]);
  if (P[o[1]] == P[0]) {
    high = S[o[1]];
    slopeHigh = slope(S[2], S[1], P[2], P[1]);
  } else {
    high = S[0];
    slopeHigh = slope(S[1], S[0], P[1], P[0]);
  }

  int rowInSegment = 0;
  auto emitRow = [&](int s) {
    if (!std::isfinite(low) || !std::isfinite(high)) throw Refused{3};
    const double width = high - low;
    const int steps = wholeSteps(width / resX);
    const double step = steps == 0 ? 0.0 : width / steps;
    if (steps >= 0 && g.x.size() + static_cast<std::size_t>(steps) + 1 > g.capacity) {
      throw Refused{4};
    }
    const double at = static_cast<double>(rowInSegment) * stepY[s] + startY[s];
    for (int l = 0; l <= steps; ++l) {
      g.x.push_back(static_cast<double>(l) * step + low);
      g.y.push_back(at);
    }
    low = slopeLow * stepY[s] + low;
    high = slopeHigh * stepY[s] + high;
  };

  // Segment 0 has rows 0 ... nY[0]; segments 1 and 2 continue the row numbering, their first
  // row one step into the segment.
  for (rowInSegment = 0; rowInSegment <= g.nY[0]; ++rowInSegment) emitRow(0);

  if (P[o[2]] == P[o[1]]) {
    slopeLow = slope(S[2], S[3], P[2], P[3]);
    slopeHigh = slope(S[2], S[1], P[2], P[1]);
  } else if (o[1] == 1) {
    slopeHigh = slope(S[2], S[1], P[2], P[1]);
  } else {
    slopeLow = slope(S[2], S[3], P[2], P[3]);
  }
  for (rowInSegment = 1; rowInSegment <= g.nY[1]; ++rowInSegment) emitRow(1);

  if (P[o[3]] == P[o[2]]) {
    slopeLow = 0.0;
    slopeHigh = 0.0;
  } else if (o[3] == 1) {
    slopeLow = slope(S[1], S[2], P[1], P[2]);
  } else if (o[3] == 3) {
    slopeHigh = slope(S[3], S[2], P[3], P[2]);
  } else if (o[2] == 1) {
    slopeHigh = slope(S[2], S[1], P[2], P[1]);
  } else {
    slopeLow = slope(S[2], S[3], P[2], P[3]);
  }
  for (rowInSegment = 1; rowInSegment <= g.nY[2]; ++rowInSegment) emitRow(2);

  if (alongX) g.x.swap(g.y);
}

}  // namespace

ReferenceGrid ReferenceTessellate(const std::vector<double>& xvals,
                                  const std::vector<double>& yvals, double resolutionX,
                                  double resolutionY) {
  ReferenceGrid grid;
  try {
    build(grid, xvals, yvals, resolutionX, resolutionY);
  } catch (const Refused& refused) {
    grid.refusal = refused.number;
    grid.x.clear();
    grid.y.clear();
  }
  return grid;
}
