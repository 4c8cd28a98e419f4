// A mode's operating region: the quadrilateral of its OP_CON X and Y rows, and the grid the
// unit's tessellation laid over it.

#include <algorithm>
#include <cmath>
#include <string>

#include "checker/CheckContext.hpp"
#include "model/Tessellation.hpp"

namespace checker {
namespace {

// Below this the corners count as enclosing no area, or an edge as making no turn.
constexpr double kGeometryTolerance = 1e-12;
// A grid point further than one grid step outside the region is reported; rows near a
// corner may reach past the region by up to a step.
constexpr double kOutsideTolerance = model_constants::kGridStep + 1e-9;

struct Point {
  double X, Y;
};

// Twice the signed area of the triangle o, a, b: positive when the path o to a to b turns left,
// negative when it turns right, 0 when the three lie on one line. For (0,0), (1,0), (1,1) it gives
// 1 * 1 - 0 * 1 = 1.
double cross(Point o, Point a, Point b) {
  return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Projects p onto the line through a and b and clamps the foot to the segment, so a point past an
// end is measured to that end. With a = (0,0), b = (1,0) and p = (2,1), t is 2, clamped to 1, and
// the distance is hypot(1, 1), about 1.41. A segment of no length takes t = 0, which avoids the
// division and measures to a.
double distanceToSegment(Point p, Point a, Point b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Even-odd test: counts the edges crossed by a ray from p towards larger X, and an odd count means
// inside. It works for either corner order. A point exactly on an edge may come out either way,
// which does no harm in CheckRegion because its distance to that edge is then 0.
bool inside(Point p, const Point (&c)[4]) {
  bool in = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    // An edge counts only if one end is above p and the other is not. A horizontal edge thus fails
    // the test before the division by the difference of the Y values, and a corner shared by two
    // edges is not counted twice on a crossing.
    if ((c[i].Y > p.Y) != (c[j].Y > p.Y) &&
        p.X < (c[j].X - c[i].X) * (p.Y - c[i].Y) / (c[j].Y - c[i].Y) + c[i].X) {
      in = !in;
    }
  }
  return in;
}

std::string cornersText(const Point (&c)[4]) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text += (i ? ", (" : "(") + NumberText(c[i].X) + ", " + NumberText(c[i].Y) + ")";
  }
  return text;
}

}  // namespace

std::string TessellationErrorText(int number) {
  switch (number) {
    case kTooFewCorners:
      return "a row holds fewer than four corners";
    case kSweepStartsBeyondCorner:
      return "the first corner lies beyond another corner along the sweep, so the sweep would run backwards";
    case kEdgeNotFinite:
      return "an edge's slope has a zero denominator (for instance corners listed clockwise) or a corner is not finite";
    case kMorePointsThanCapacity:
      return "the rows would generate more points than the grid's capacity";
    case kCountOutOfRange:
      return "a count of grid steps is not finite or too large (corners not finite or absurdly far apart)";
    case kGridNotAllocated:
      return "the grid's lists could not be allocated";
    case kTotalGridPointsExceeded:
      return "with the modes before it the grids would hold more than " +
             std::to_string(kMaxTotalGridPoints) + " points in all";
    default:
      return "a cause this checker does not know";
  }
}

// The checks run in an order that later ones rely on: four corners must exist before they are
// copied, they must be finite before their shape is judged, and the grid is looked at only if the
// tessellation accepted the region. The shape checks are independent of the tessellation's
// verdict, so one region can collect several findings.
void CheckRegion(ModeSummary& mode, FindingList& findings) {
  const std::optional<std::size_t> line = mode.XLine;
  const std::string& key = mode.XKey;
  const std::string stops = std::string(
                                ": the unit writes \"An exception occurred in Tessellate. "
                                "Exception Nr. ") +
                            std::to_string(mode.TessellationError) +
                            "\" and stops initialising, so this mode and every later mode have "
                            "no operating points";
  if (mode.CornersX.size() < kCornersPerRegion || mode.CornersY.size() < kCornersPerRegion) {
    // The finding goes to the X row when that one is short, even if both are, and otherwise to the
    // Y row. With 4 X and 3 Y values it points to the Y row and tells of 3 corners.
    findings.Error(
        mode.CornersX.size() < kCornersPerRegion ? line : mode.YLine,
        mode.CornersX.size() < kCornersPerRegion ? key : mode.YKey, mode.Mode, "few-corners",
        "the region has " + std::to_string(std::min(mode.CornersX.size(), mode.CornersY.size())) +
            " corner coordinate(s) in a row, fewer than four" + stops);
    // The copy below reads indices 0 to 3 of both lists, so a short row must not get past here.
    return;
  }
  // There is no return here: the shape checks below still run and can show why the region was
  // refused, for instance corners running clockwise.
  if (mode.TessellationError != 0) {
    findings.Error(line, key, mode.Mode, "tessellation-refused",
                   "the unit's tessellation refuses the region with error number " +
                       std::to_string(mode.TessellationError) + " (" +
                       TessellationErrorText(mode.TessellationError) + ")" + stops);
  }

  Point c[4];
  for (int i = 0; i < 4; ++i) c[i] = {mode.CornersX[i], mode.CornersY[i]};
  // With NaN or infinite corners the areas and turns below would mean nothing, since comparisons
  // with NaN are false, so such a region gets no shape or grid findings.
  bool finite = true;
  for (const Point& p : c) finite = finite && std::isfinite(p.X) && std::isfinite(p.Y);
  if (!finite) return;

  // Shoelace sum over the closed outline, with % 4 joining the last corner to the first: positive
  // for counter-clockwise corners, negative for clockwise. The unit square gives 2
  // counter-clockwise and -2 clockwise.
  double twiceArea = 0.0;
  for (int i = 0; i < 4; ++i) twiceArea += c[i].X * c[(i + 1) % 4].Y - c[(i + 1) % 4].X * c[i].Y;
  // A convex outline turns one way at every corner, so a left and a right turn together mean a
  // dent or crossing edges. Turns within the tolerance count as neither, which lets a corner lie
  // on a straight edge.
  bool leftTurn = false, rightTurn = false;
  for (int i = 0; i < 4; ++i) {
    const double turn = cross(c[i], c[(i + 1) % 4], c[(i + 2) % 4]);
    leftTurn = leftTurn || turn > kGeometryTolerance;
    rightTurn = rightTurn || turn < -kGeometryTolerance;
  }

  if (twiceArea < -kGeometryTolerance) {
    findings.Error(line, key, mode.Mode, "clockwise",
                   "the corners " + cornersText(c) +
                       " do not go counter-clockwise (they run "
                       "clockwise); the unit expects them counter-clockwise from the corner of "
                       "smallest X and smallest Y, and lays its grid wrongly or refuses the "
                       "region otherwise");
  } else if (std::fabs(twiceArea) <= kGeometryTolerance && !(leftTurn && rightTurn)) {
    // Corners on one line. (A bow-tie's two halves also add up to no area, but it has an area
    // on each side; it is told as non-convex below.)
    findings.Warning(line, key, mode.Mode, "degenerate",
                     "the corners " + cornersText(c) +
                         " enclose no area; the unit lays its "
                         "points along a line or at a single point");
  }
  if (leftTurn && rightTurn) {
    findings.Warning(line, key, mode.Mode, "non-convex",
                     "the region " + cornersText(c) +
                         " is not convex (or its edges cross); the "
                         "unit's grid follows two straight edges from the first corner, so it "
                         "covers only part of such a region or yields points outside it");
  }
  // Edges of the unit square are allowed: exactly 0 or 1 passes, and no tolerance is applied
  // beyond them.
  bool outside = false;
  for (const Point& p : c) outside = outside || p.X < 0.0 || p.X > 1.0 || p.Y < 0.0 || p.Y > 1.0;
  if (outside) {
    findings.Warning(line, key, mode.Mode, "outside-unit-square",
                     "the region " + cornersText(c) +
                         " reaches outside 0 <= X, Y <= 1; a flow "
                         "fraction or outdoor-air fraction there is not physical, yet the unit "
                         "evaluates its curves there");
  }

  if (mode.TessellationError != 0) return;
  // Capacity > 0 also ensures that equal sizes mean a non-empty list, which back() needs.
  if (mode.Capacity > 0 && static_cast<long long>(mode.Points.size()) == mode.Capacity) {
    const auto& last = mode.Points.back();
    findings.Warning(line, key, mode.Mode, "capacity-full",
                     "the grid's " + std::to_string(mode.Points.size()) +
                         " points fill its capacity exactly; the unit never evaluates the last "
                         "entry of the list, so the point (" +
                         NumberText(last[0]) + ", " + NumberText(last[1]) +
                         ") is never considered");
  }
  long long outsideCount = 0;
  std::array<double, 2> worst{0.0, 0.0};
  double worstDistance = 0.0;
  for (const auto& point : mode.Points) {
    const Point p{point[0], point[1]};
    if (inside(p, c)) continue;
    // Distance to the outline is the least over its four edges: the first edge starts the minimum,
    // the loop takes the other three, and % 4 closes the last edge back to corner 0.
    double distance = distanceToSegment(p, c[0], c[1]);
    for (int i = 1; i < 4; ++i)
      distance = std::min(distance, distanceToSegment(p, c[i], c[(i + 1) % 4]));
    if (distance <= kOutsideTolerance) continue;
    ++outsideCount;
    // The strict comparison keeps the first of several equally distant points as the one reported.
    if (distance > worstDistance) {
      worstDistance = distance;
      worst = point;
    }
  }
  if (outsideCount > 0) {
    findings.Warning(line, key, mode.Mode, "points-outside",
                     std::to_string(outsideCount) + " of the grid's " +
                         std::to_string(mode.Points.size()) +
                         " points lie more than one grid step outside the region, the furthest (" +
                         NumberText(worst[0]) + ", " + NumberText(worst[1]) + ") by " +
                         NumberText(worstDistance) + "; the unit evaluates them as candidates");
  }
}

}  // namespace checker
