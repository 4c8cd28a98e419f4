// A mode's operating region, a quadrilateral in the plane of supply-air flow fraction X and
// outdoor-air fraction Y, becomes a grid of candidate points. The region is swept along one
// axis (the sweep axis, P below) in steps of about ResolutionY; at every sweep position a row
// of points runs along the other axis (the cross axis, S below) from the low edge StartX to
// the high edge EndX in steps of about ResolutionX. The edges follow the two boundary chains
// from the first corner of the sweep, changing slope where a chain passes a corner. The edge
// positions are carried from row to row, never re-anchored at a corner, so near a corner a
// row can reach past the region by one row's worth of the old slope; the grid keeps that.

#include <cmath>
#include <new>

#include "model/Tessellation.hpp"
#include "model/UnitModel.hpp"

namespace {

// A count of grid steps as a 32-bit integer; refused when it is not a whole number of
// representable size (see the table in Tessellation.hpp).
int countOf(double roundedSteps) {
  if (!std::isfinite(roundedSteps) || std::fabs(roundedSteps) > kMaxGridCount) {
    throw TessellationError{kCountOutOfRange};
  }
  return static_cast<int>(roundedSteps);
}

}  // namespace

std::unique_ptr<CModeSolutionSpace> CUnitModel::Tessellate(const std::vector<double>& Xvals,
                                                           const std::vector<double>& Yvals) {
  // 1. The four corners; numbers after the fourth are ignored.
  if (Xvals.size() < 4 || Yvals.size() < 4) throw TessellationError{kTooFewCorners};
  const double X0 = Xvals[0], X1 = Xvals[1], X2 = Xvals[2], X3 = Xvals[3];
  const double Y0 = Yvals[0], Y1 = Yvals[1], Y2 = Yvals[2], Y3 = Yvals[3];

  // 2. The frame: sweep along the region's X (cases A and B, points exchanged at the end) or
  // along its Y (case C).
  const bool cond = (Y0 <= Y1 && Y2 <= Y1) || (Y1 >= Y2 && Y3 >= Y2);
  bool exchange;
  if (cond && X0 > X3) {
    const std::vector<double> vecX{X3, X2, X1, X0};
    const std::vector<double> vecY{Y3, Y2, Y1, Y0};
    CornerY = vecX;
    CornerX = vecY;
    exchange = true;
  } else if (cond) {
    const std::vector<double> vecX{X0, X3, X2, X1};
    const std::vector<double> vecY{Y0, Y3, Y2, Y1};
    CornerY = vecX;
    CornerX = vecY;
    exchange = true;
  } else {
    const std::vector<double> vecX{X0, X1, X2, X3};
    const std::vector<double> vecY{Y0, Y1, Y2, Y3};
    CornerX = vecX;
    CornerY = vecY;
    exchange = false;
  }
  const std::vector<double>& P = CornerY;
  const std::vector<double>& S = CornerX;

  // 3. The corners in ascending order of P; corner 0 starts the sweep and is not compared.
  // The tests are strict: among equal values corner 2 comes before corner 1, corner 3 last.
  int AscendingOrder[4];
  AscendingOrder[0] = 0;
  if (P[2] > P[1]) {
    AscendingOrder[1] = 1;
    AscendingOrder[2] = 2;
  } else {
    AscendingOrder[1] = 2;
    AscendingOrder[2] = 1;
  }
  if (P[AscendingOrder[1]] > P[3]) {
    AscendingOrder[3] = AscendingOrder[2];
    AscendingOrder[2] = AscendingOrder[1];
    AscendingOrder[1] = 3;
  } else if (P[AscendingOrder[2]] > P[3]) {
    AscendingOrder[3] = AscendingOrder[2];
    AscendingOrder[2] = 3;
  } else {
    AscendingOrder[3] = 3;
  }
  const int a1 = AscendingOrder[1], a2 = AscendingOrder[2], a3 = AscendingOrder[3];

  // 4. The three sweep segments between the ordered corners.
  double StartY[3], EndY[3], RangeY[3], StepY[3];
  int nY[3];
  for (int s = 0; s < 3; ++s) {
    StartY[s] = P[AscendingOrder[s]];
    EndY[s] = P[AscendingOrder[s + 1]];
    RangeY[s] = EndY[s] - StartY[s];
    nY[s] = countOf(RoundHalfUp(RangeY[s] / ResolutionY));
    StepY[s] = nY[s] != 0 ? RangeY[s] / nY[s] : 0.0;
  }
  if (nY[0] < -1) throw TessellationError{kSweepStartsBeyondCorner};

  // 5. The capacity: the sweep's and the cross axis's extent in steps, each plus two.
  double Smin = S[0], Smax = S[0];
  for (int i = 1; i < 4; ++i) {
    if (S[i] < Smin) Smin = S[i];
    if (S[i] > Smax) Smax = S[i];
  }
  const double capacity =
      ((P[a3] - P[AscendingOrder[0]]) / ResolutionY + 2.0) * ((Smax - Smin) / ResolutionX + 2.0);
  if (!(capacity >= 0.0 && capacity <= kMaxGridCount)) throw TessellationError{kCountOutOfRange};
  const long long N = static_cast<long long>(capacity);
  long long pointsBefore = 0;
  for (const std::unique_ptr<CModeSolutionSpace>& built : ModeSolutionSpaces) {
    pointsBefore += static_cast<long long>(built->PointX.size());
  }
  if (N > kMaxTotalGridPoints - pointsBefore) throw TessellationError{kTotalGridPointsExceeded};

  // 6. The lists, sized once and zero-filled; generation writes by position. Rows are
  // bounded by the capacity check above (about N / 2 at most).
  const int rows = nY[0] + nY[1] + nY[2] + 1;
  std::unique_ptr<CModeSolutionSpace> space;
  std::vector<double> StartX, EndX, RangeX, StepX;
  std::vector<int> nX;
  try {
    space = std::make_unique<CModeSolutionSpace>();
    space->PointX.assign(static_cast<std::size_t>(N), 0.0);
    space->PointY.assign(static_cast<std::size_t>(N), 0.0);
    space->PointMark.assign(static_cast<std::size_t>(N), 0.0);
    StartX.assign(static_cast<std::size_t>(rows) + 1, 0.0);
    EndX.assign(static_cast<std::size_t>(rows) + 1, 0.0);
    RangeX.assign(static_cast<std::size_t>(rows), 0.0);
    StepX.assign(static_cast<std::size_t>(rows), 0.0);
    nX.assign(static_cast<std::size_t>(rows), 0);
  } catch (const std::bad_alloc&) {
    throw TessellationError{kGridNotAllocated};
  }
  std::vector<double>& PointX = space->PointX;
  std::vector<double>& PointY = space->PointY;
  long long j = 0;

  // 7. Start of the sweep: the low chain 0 -> 3 -> 2 -> 1 (StartX, slopeA) and the high chain
  // 0 -> 1 -> 2 -> 3 (EndX, slopeB) leave corner 0, or an edge across the sweep at its start.
  double slopeA, slopeB;
  if (P[a1] == P[0]) {
    StartX[0] = S[0];
    EndX[0] = S[a1];
    slopeA = (S[3] - S[0]) / (P[3] - P[0]);
    slopeB = (S[2] - S[1]) / (P[2] - P[1]);
  } else {
    StartX[0] = S[0];
    EndX[0] = S[0];
    slopeA = (S[3] - S[0]) / (P[3] - P[0]);
    slopeB = (S[1] - S[0]) / (P[1] - P[0]);
  }

  // 8. Row k of segment s with offset o: its points from StartX to EndX, then the edges moved
  // on by one sweep step. Products first, then the start value added.
  auto row = [&](int k, int s, int o) {
    const std::size_t r = static_cast<std::size_t>(k);
    if (!std::isfinite(StartX[r]) || !std::isfinite(EndX[r])) {
      throw TessellationError{kEdgeNotFinite};
    }
    RangeX[r] = EndX[r] - StartX[r];
    nX[r] = countOf(RoundHalfUp(RangeX[r] / ResolutionX));
    StepX[r] = nX[r] != 0 ? RangeX[r] / nX[r] : 0.0;
    // nX + 1 points; none when nX is negative.
    if (nX[r] >= 0 && static_cast<long long>(nX[r]) + 1 > N - j) {
      throw TessellationError{kMorePointsThanCapacity};
    }
    const double sweepPosition = static_cast<double>(k - o) * StepY[s] + StartY[s];
    for (int l = 0; l <= nX[r]; ++l, ++j) {
      PointX[static_cast<std::size_t>(j)] = static_cast<double>(l) * StepX[r] + StartX[r];
      PointY[static_cast<std::size_t>(j)] = sweepPosition;
    }
    StartX[r + 1] = slopeA * StepY[s] + StartX[r];
    EndX[r + 1] = slopeB * StepY[s] + EndX[r];
  };

  // 9. Segment 0: rows 0 ... nY[0] (none when nY[0] is -1).
  for (int k = 0; k <= nY[0]; ++k) row(k, 0, 0);

  // 10. At the second corner of the sweep.
  if (P[a2] == P[a1]) {
    slopeA = (S[2] - S[3]) / (P[2] - P[3]);
    slopeB = (S[2] - S[1]) / (P[2] - P[1]);
  } else if (a1 == 1) {
    slopeB = (S[2] - S[1]) / (P[2] - P[1]);
  } else {
    slopeA = (S[2] - S[3]) / (P[2] - P[3]);
  }

  // 11. Segment 1.
  for (int k = nY[0] + 1; k <= nY[0] + nY[1]; ++k) row(k, 1, nY[0]);

  // 12. At the third corner of the sweep.
  if (P[a3] == P[a2]) {
    slopeA = 0.0;
    slopeB = 0.0;
  } else if (a3 == 1) {
    slopeA = (S[1] - S[2]) / (P[1] - P[2]);
  } else if (a3 == 3) {
    slopeB = (S[3] - S[2]) / (P[3] - P[2]);
  } else if (a2 == 1) {
    slopeB = (S[2] - S[1]) / (P[2] - P[1]);
  } else {
    slopeA = (S[2] - S[3]) / (P[2] - P[3]);
  }

  // 13. Segment 2.
  for (int k = nY[0] + nY[1] + 1; k <= nY[0] + nY[1] + nY[2]; ++k) row(k, 2, nY[0] + nY[1]);

  // 14. Back to the region's axes when the sweep ran along X: the generated points' two
  // coordinates are exchanged in place (the same values a scratch list would give); the zero
  // entries after them stay as they are.
  if (exchange) {
    for (long long i = 0; i < j; ++i) {
      const std::size_t p = static_cast<std::size_t>(i);
      const double swept = PointX[p];
      PointX[p] = PointY[p];
      PointY[p] = swept;
    }
  }
  return space;
}
