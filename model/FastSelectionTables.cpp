#include "model/FastSelectionTables.hpp"

namespace {

std::size_t paddedLength(std::size_t count) {
  return (count + kFastBlockPoints - 1) / kFastBlockPoints * kFastBlockPoints;
}

// The products are those the plain curve evaluation forms for x5 * x5, x5 * x6 and x6 * x6.
FastModePoints formPoints(const CModeSolutionSpace& space) {
  FastModePoints points;
  points.SourceX = space.PointX.data();
  points.SourceY = space.PointY.data();
  points.SourceSize = space.PointY.size();
  points.Count = space.PointY.empty() ? 0 : space.PointY.size() - 1;
  const std::size_t length = paddedLength(points.Count);
  points.X.assign(length, 0.0);
  points.Y.assign(length, 0.0);
  points.XX.assign(length, 0.0);
  points.XY.assign(length, 0.0);
  points.YY.assign(length, 0.0);
  for (std::size_t i = 0; i < points.Count; ++i) {
    const double X = space.PointX[i];
    const double Y = space.PointY[i];
    points.X[i] = X;
    points.Y[i] = Y;
    points.XX[i] = X * X;
    points.XY[i] = X * Y;
    points.YY[i] = Y * Y;
  }
  return points;
}

}  // namespace

bool FastSelectionTables::formedFrom(
    const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) const {
  if (Modes.size() != spaces.size()) return false;
  for (std::size_t m = 0; m < spaces.size(); ++m) {
    const CModeSolutionSpace& space = *spaces[m];
    const FastModePoints& points = Modes[m];
    if (points.SourceX != space.PointX.data() || points.SourceY != space.PointY.data() ||
        points.SourceSize != space.PointY.size()) {
      return false;
    }
  }
  return true;
}

void FastSelectionTables::Update(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) {
  if (formedFrom(spaces)) return;
  Modes.clear();
  for (const std::unique_ptr<CModeSolutionSpace>& space : spaces) {
    Modes.push_back(formPoints(*space));
  }
  Steps.assign(Modes.size(), FastModeStep{});
}

std::size_t FastSelectionTables::PointTermBytes() const {
  std::size_t bytes = 0;
  for (const FastModePoints& points : Modes) {
    bytes += (points.X.size() + points.Y.size() + points.XX.size() + points.XY.size() +
              points.YY.size()) *
             sizeof(double);
  }
  return bytes;
}
