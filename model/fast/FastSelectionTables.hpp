#pragma once
// The per-point terms of the fast operating-point selection, formed once per solution space
// and curve, and the per-step scratch it hands to the scan. Owned by the unit model.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "model/fast/FastSelectionData.hpp"
#include "model/ModeSolutionSpace.hpp"

// Lists of the scan start on a cache line, so that no block of four values straddles two.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::size_t kAlignment = 64;
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kAlignment)));
  }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(kAlignment)); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const CacheLineAllocator<U>&) const {
    return false;
  }
};
template <class T>
using ScanList = std::vector<T, CacheLineAllocator<T>>;

// The point terms of one curve at the point (X, Y), as the plain curve evaluation forms them:
// (1.0 * X) * B[5], (1.0 * Y) * B[6], (X * X) * B[25], (X * Y) * B[26], (Y * Y) * B[27].
void FormPointTerms(double X, double Y, const double (&B)[28], double (&terms)[kPointTerms]);

// One mode's visited positions (all entries of the lists but the last) as the scan reads them,
// each list padded with zeros to a whole number of chunks: X, Y, and the point terms of the
// supply-temperature curve (output 0) and of the power curve (output 2).
struct FastModePoints {
  std::size_t Count = 0;
  ScanList<double> X, Y;
  ScanList<double> Terms[2][kPointTerms];
  // The coefficients the terms were formed with, and whether they were.
  double FormedWith[2][28] = {};
  bool TermsFormed[2] = {false, false};
  // The lists the points were taken from, to notice when a mode's lists were replaced.
  const double* SourceX = nullptr;
  const double* SourceY = nullptr;
  std::size_t SourceSize = 0;
};

class FastSelectionTables {
 public:
  // Takes the points again when the solution spaces are not those they were taken from
  // (another number of modes, or a mode's lists replaced or resized). The unit's spaces never
  // change after initialisation, so this happens once. The spaces' lists must be of equal
  // length (the fast selection checks that first). All or nothing: when an allocation fails
  // on the way, the tables are left empty (unbuilt), never half built, and the next call
  // builds them again.
  void Update(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces);

  // Forms the point terms of a mode's curve (0: supply temperature, 1: power) unless they were
  // formed with these very coefficients; the store's rows never change after reading, so
  // this too happens once. All or nothing, as Update: a failure leaves the curve unformed.
  void UpdatePointTerms(std::size_t mode, int curve, const double (&B)[28]);

  // Bytes of the per-point lists, and of the scan's scratch, for the memory figures.
  std::size_t PointTermBytes() const;
  std::size_t ScratchBytes() const;

  std::vector<FastModePoints> Modes;
  std::vector<FastModeStep> Steps;  // one per mode, refilled every step
  // The scan's scratch, long enough for the longest mode (modes are scanned one by one).
  ScanList<double> Capacity;
  ScanList<double> Power;
  ScanList<int> MeetLanes;
  ScanList<int> UnmetLanes;

  // Steps that the fast selection handed to the plain form because it does not cover the
  // configuration (see FastOperatingPointSelection.cpp).
  unsigned long long PlainFallbackSteps = 0;

 private:
  bool takenFrom(const std::vector<std::unique_ptr<CModeSolutionSpace>>& spaces) const;
};
