#include "model/fast/FastSelectionTables.hpp"

#include <algorithm>
#include <cstring>

#include "model/UnitModel.hpp"
#include "model/rule/CurveTerms.hpp"

namespace {

std::size_t paddedLength(std::size_t count) {
  return (count + kFastChunkPoints - 1) / kFastChunkPoints * kFastChunkPoints;
}

FastModePoints takePoints(const CModeSolutionSpace& space) {
  FastModePoints points;
  points.SourceX = space.PointX.data();
  points.SourceY = space.PointY.data();
  points.SourceSize = space.PointY.size();
  points.Count = space.PointY.empty() ? 0 : space.PointY.size() - 1;
  const std::size_t length = paddedLength(points.Count);
  points.X.assign(length, 0.0);
  points.Y.assign(length, 0.0);
  std::copy(space.PointX.begin(), space.PointX.begin() + static_cast<long>(points.Count),
            points.X.begin());
  std::copy(space.PointY.begin(), space.PointY.begin() + static_cast<long>(points.Count),
            points.Y.begin());
  return points;
}

}  // namespace

void FormPointTerms(double X, double Y, const double (&B)[28], double (&terms)[kPointTerms]) {
  const double x[curve_terms::kVariables] = {1.0, 0.0, 0.0, 0.0, 0.0, X, Y};
  for (int j = 0; j < kPointTerms; ++j) {
    const std::size_t k = curve_terms::kPointTermIndices.K[j];
    const curve_terms::TermVariables v = curve_terms::kTermTable.Variables[k];
    terms[j] = (x[v.I] * x[v.J]) * B[k];
  }
}

void FastSelectionTablesRelease::operator()(FastSelectionTables* tables) const { delete tables; }

std::unique_ptr<FastSelectionTables, FastSelectionTablesRelease> MakeFastSelectionTables() {
  return std::unique_ptr<FastSelectionTables, FastSelectionTablesRelease>(new FastSelectionTables);
}

bool FastSelectionTables::takenFrom(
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

// All or nothing: the new tables are built beside the old ones and take their place only
// once every list is there (swapping lists allocates nothing and cannot fail). Before that the
// old tables are dropped, so an allocation that fails half-way leaves none: the next step
// finds the tables not taken from its spaces and builds them afresh.
void FastSelectionTables::Update(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) {
  if (takenFrom(spaces)) return;
  Modes.clear();
  std::vector<FastModePoints> modes;
  modes.reserve(spaces.size());
  for (const std::unique_ptr<CModeSolutionSpace>& space : spaces) {
    modes.push_back(takePoints(*space));
  }
  std::vector<FastModeStep> steps(modes.size(), FastModeStep{});
  std::size_t longest = 0;
  for (const FastModePoints& points : modes) longest = std::max(longest, points.X.size());
  ScanList<double> capacity(longest, 0.0);
  ScanList<double> power(longest, 0.0);
  ScanList<int> meetLanes(longest, 0);  // one per block; blocks are one lane at the least
  ScanList<int> unmetLanes(longest, 0);

  Steps.swap(steps);
  Capacity.swap(capacity);
  Power.swap(power);
  MeetLanes.swap(meetLanes);
  UnmetLanes.swap(unmetLanes);
  Modes.swap(modes);  // last: whole tables are what takenFrom recognises
}

// All or nothing as well: the terms are formed into new lists, which take the place of the
// old ones only when all five are complete; until then the curve counts as not formed.
void FastSelectionTables::UpdatePointTerms(std::size_t mode, int curve, const double (&B)[28]) {
  FastModePoints& points = Modes[mode];
  const std::size_t c = static_cast<std::size_t>(curve);
  if (points.TermsFormed[c] && std::memcmp(points.FormedWith[c], B, sizeof B) == 0) return;
  points.TermsFormed[c] = false;
  ScanList<double> formed[kPointTerms];
  for (ScanList<double>& terms : formed) terms.assign(points.X.size(), 0.0);
  for (std::size_t i = 0; i < points.Count; ++i) {
    double terms[kPointTerms];
    FormPointTerms(points.X[i], points.Y[i], B, terms);
    for (int j = 0; j < kPointTerms; ++j) formed[j][i] = terms[j];
  }
  for (int j = 0; j < kPointTerms; ++j) points.Terms[c][j].swap(formed[j]);
  std::memcpy(points.FormedWith[c], B, sizeof B);
  points.TermsFormed[c] = true;
}

std::size_t FastSelectionTables::PointTermBytes() const {
  std::size_t values = 0;
  for (const FastModePoints& points : Modes) {
    values += points.X.size() + points.Y.size();
    for (const auto& curve : points.Terms) {
      for (const ScanList<double>& terms : curve) values += terms.size();
    }
  }
  return values * sizeof(double);
}

std::size_t FastSelectionTables::ScratchBytes() const {
  return (Capacity.size() + Power.size()) * sizeof(double) +
         (MeetLanes.size() + UnmetLanes.size()) * sizeof(int);
}
