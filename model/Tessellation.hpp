#pragma once
// Why Tessellate refuses a region: one error number per cause. Tessellate throws a
// TessellationError; Initialize catches it, reports the number and stops (see Initialization.cpp).
//
//  Nr  cause
//   1  Xvals or Yvals holds fewer than four numbers (the four corners); CornerX and CornerY
//      then keep the previous region's corners.
//   2  nY[0] below -1: the first listed corner lies beyond another corner along the sweep by
//      more than one and a half steps, so the sweep would run backwards.
//   3  a row's StartX or EndX is not finite: an edge whose slope has a zero denominator was
//      carried into a row (e.g. a rectangle listed clockwise), or a corner is not finite.
//   4  the rows would generate more points than the capacity N of the lists.
//   5  a count (nY, nX) or the capacity N is not finite or beyond kMaxGridCount in magnitude,
//      so it cannot become an integer: NaN or infinite corners, corners absurdly far apart,
//      or a resolution of zero.
//   6  the lists of the grid could not be allocated.
//   7  the grid would take the unit model past kMaxTotalGridPoints, counting the capacities
//      of the modes built before it; this mode and all later ones are refused.

#include <cstdint>

struct TessellationError {
  int Number;
};

enum TessellationErrorNumber : int {
  kTooFewCorners = 1,
  kSweepStartsBeyondCorner = 2,
  kEdgeNotFinite = 3,
  kMorePointsThanCapacity = 4,
  kCountOutOfRange = 5,
  kGridNotAllocated = 6,
  kTotalGridPointsExceeded = 7,
};

// The largest count of steps and the largest capacity a grid may have: a region 20 x 20
// (X and Y are fractions of 0 ... 1) at the step of 0.02 needs about 1 000 000 points, far
// more than any unit's region; the lists then take some 24 MB.
inline constexpr double kMaxGridCount = 1000000.0;

// The most grid points (the capacities N of all modes together) a unit model may hold. Every
// step walks every point of every mode and evaluates up to three curves there, so the total
// sets both the memory and the time of a step: at this limit the lists take about 48 MB and
// the fast selection's per-point terms some 190 MB more (peak resident size of the process
// about 245 MB), and a full-model step takes about 10 ms on a current desktop core, some 5 ns a
// point (0.22 s, 110 ns a point, with the step-by-step form). A unit's modes hold a few
// thousand points each (the default unit's four modes 7 200 together), so the limit leaves
// room for large and finely drawn units while 200 oversized modes can no longer take
// gigabytes and minutes.
inline constexpr long long kMaxTotalGridPoints = 2000000;
