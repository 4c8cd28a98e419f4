/*
 * Copies each mode's candidate points into zero-padded lists and keeps, per curve, the part of its
 * polynomial that depends only on the point. Update has to run before UpdatePointTerms, which
 * indexes the modes it built. Both return early when their source is unchanged, so repeated calls
 * cost only a comparison.
 */
#include "model/FastSelectionTables.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Rounds up to whole blocks: with blocks of 8, 17 points would take 24 entries; 0 stays 0.
std::size_t paddedLength(std::size_t count) {
  return (count + kFastChunkPoints - 1) / kFastChunkPoints * kFastChunkPoints;
}

FastModePoints takePoints(const CModeSolutionSpace& space) {
  FastModePoints points;
  points.SourceX = space.PointX.data();
  points.SourceY = space.PointY.data();
  points.SourceSize = space.PointY.size();
  // The last entry is left out; the empty test keeps the unsigned size - 1 from wrapping.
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

// The indices fit an upper triangle stored by rows over seven variables, a constant first, X and Y
// last: rows 0 to 4 fill 7 + 6 + 5 + 4 + 3 = 25 places, so X * X is at 25. Regrouping the factors
// could change the last bit.
void FormPointTerms(double X, double Y, const double (&B)[28], double (&terms)[kPointTerms]) {
  const double x0 = 1.0;
  terms[0] = (x0 * X) * B[5];
  terms[1] = (x0 * Y) * B[6];
  terms[2] = (X * X) * B[25];
  terms[3] = (X * Y) * B[26];
  terms[4] = (Y * Y) * B[27];
}

// Compares addresses and length, not values, so numbers changed in place go unnoticed.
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

void FastSelectionTables::Update(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) {
  if (takenFrom(spaces)) return;
  Modes.clear();
  for (const std::unique_ptr<CModeSolutionSpace>& space : spaces) {
    Modes.push_back(takePoints(*space));
  }
  Steps.assign(Modes.size(), FastModeStep{});
  // The modes share one scratch set, so the longest padded list sets its size.
  std::size_t longest = 0;
  for (const FastModePoints& points : Modes) longest = std::max(longest, points.X.size());
  Capacity.assign(longest, 0.0);
  Power.assign(longest, 0.0);
  MeetLanes.assign(longest, 0);  // one per block; blocks are one lane at the least
  UnmetLanes.assign(longest, 0);
}

void FastSelectionTables::UpdatePointTerms(std::size_t mode, int curve, const double (&B)[28]) {
  FastModePoints& points = Modes[mode];
  const std::size_t c = static_cast<std::size_t>(curve);
  // Bitwise comparison: identical NaN coefficients count as unchanged, while 0.0 against -0.0
  // forms the terms again.
  if (points.TermsFormed[c] && std::memcmp(points.FormedWith[c], B, sizeof B) == 0) return;
  // Entries from Count on stay zero as padding.
  for (ScanList<double>& terms : points.Terms[c]) terms.assign(points.X.size(), 0.0);
  for (std::size_t i = 0; i < points.Count; ++i) {
    double terms[kPointTerms];
    FormPointTerms(points.X[i], points.Y[i], B, terms);
    for (int j = 0; j < kPointTerms; ++j) points.Terms[c][j][i] = terms[j];
  }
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

// Steps is not counted here.
std::size_t FastSelectionTables::ScratchBytes() const {
  return (Capacity.size() + Power.size()) * sizeof(double) +
         (MeetLanes.size() + UnmetLanes.size()) * sizeof(int);
}
