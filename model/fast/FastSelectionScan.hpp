#pragma once
// The scan of the fast operating-point selection, written once for any vector width. V is a
// set of lane operations (see FastSelectionSse2.cpp, FastSelectionAvx2.cpp and the scalar set
// in FastSelectionOneLane.hpp); each lane does exactly the operations the plain
// selection does for one point, in the same order, so every width gives the same bits.
//
// Only templates here: each including file instantiates them with its own lane operations,
// declared in an unnamed namespace, so every instantiation stays inside its file. This matters
// for the AVX2 file, whose code must never be picked for a processor without AVX2.

#include <cstddef>
#include <limits>
#include <utility>

#include "model/fast/FastSelectionData.hpp"

// The scan's pieces are inlined into one loop body, so that the blocks' values stay in
// vector registers instead of passing through memory at every call.
#if defined(__GNUC__)
#define QUILLMERE_SCAN_INLINE inline __attribute__((always_inline))
#define QUILLMERE_SCAN_LAMBDA __attribute__((always_inline))
#else
#define QUILLMERE_SCAN_INLINE inline
#define QUILLMERE_SCAN_LAMBDA
#endif

// Runs f(0), f(1), ..., f(G - 1), written out, so that the G blocks of a chunk are
// independent chains the processor can overlap.
template <class F, std::size_t... g>
QUILLMERE_SCAN_INLINE void ForEachBlockOf(F&& f, std::index_sequence<g...>) {
  (f(g), ...);
}
template <std::size_t G, class F>
QUILLMERE_SCAN_INLINE void ForEachBlock(F&& f) {
  ForEachBlockOf(f, std::make_index_sequence<G>{});
}

// The step's air states, one per lane.
template <class V>
struct FastAir {
  typename V::Reg to, wo, tr, wr;
};

// G blocks of points from position at: X, Y and where the curve's point terms stand.
template <class V, std::size_t G>
struct FastBlocks {
  typename V::Reg x[G], y[G];
  const double* const* terms;  // kPointTerms lists
  std::size_t at;
};

template <class V, std::size_t G>
QUILLMERE_SCAN_INLINE FastBlocks<V, G> FastBlocksAt(const FastModeStep& mode,
                                                    const double* const* terms, std::size_t b) {
  FastBlocks<V, G> p;
  p.terms = terms;
  p.at = b;
  ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA {
    p.x[g] = V::Load(mode.X + b + g * V::kLanes);
    p.y[g] = V::Load(mode.Y + b + g * V::kLanes);
  });
  return p;
}

// A curve's step values, each already in every lane, so that the scan's additions and
// products take them straight from memory. Term[k] is Step[k] for the terms without a point
// variable and B[k] for the others; which terms those are follows from the curves' term
// order (curve_terms::kTermTable).
template <class V>
struct FastCurveLanes {
  typename V::Reg PrefixSum;
  typename V::Reg Term[28];
};

template <class V>
QUILLMERE_SCAN_INLINE void FastCurveLanesOf(const FastCurveStep& c, FastCurveLanes<V>& lanes) {
  lanes.PrefixSum = V::Set(c.PrefixSum);
  for (std::size_t k = 0; k < curve_terms::kTerms; ++k) {
    lanes.Term[k] = V::Set(curve_terms::kTermTable.Step[k] ? c.Step[k] : c.B[k]);
  }
}

// One curve at G blocks of L points: the 28 terms in the plain order (model/rule/CurveTerms.hpp,
// written out below term by term), the sum formed as
// term + sum. The terms without a point variable come from the step (PrefixSum, the sum of
// terms 0 ... 4, and Step[k]), those with only point variables were formed once per point,
// and the others are (x_i * x_j) * B[k] with the step's air value x_i, as the plain
// evaluation forms them.
template <class V, std::size_t G>
QUILLMERE_SCAN_INLINE void FastCurveAt(const FastCurveLanes<V>& c, const FastAir<V>& a,
                                       const FastBlocks<V, G>& p, typename V::Reg (&result)[G]) {
  using R = typename V::Reg;
  constexpr std::size_t L = V::kLanes;
  // A local sum, so that the compiler keeps it in registers (result may alias the inputs).
  R sum[G];
  auto add = [&sum](auto term) QUILLMERE_SCAN_LAMBDA {
    ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA { sum[g] = V::Add(term(g), sum[g]); });
  };
  auto step = [&add, &c](int k) QUILLMERE_SCAN_LAMBDA {
    add([&c, k](std::size_t) QUILLMERE_SCAN_LAMBDA { return c.Term[k]; });
  };
  auto point = [&add, &p](int j) QUILLMERE_SCAN_LAMBDA {
    add([&p, j](std::size_t g)
            QUILLMERE_SCAN_LAMBDA { return V::Load(p.terms[j] + p.at + g * L); });
  };
  auto mixed = [&add, &c](R air, const R(&v)[G], int k) QUILLMERE_SCAN_LAMBDA {
    add([air, &v, &c, k](std::size_t g)
            QUILLMERE_SCAN_LAMBDA { return V::Mul(V::Mul(air, v[g]), c.Term[k]); });
  };
  ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA { sum[g] = c.PrefixSum; });
  point(0);  // k = 5
  point(1);  // k = 6
  step(7);
  step(8);
  step(9);
  step(10);
  mixed(a.to, p.x, 11);
  mixed(a.to, p.y, 12);
  step(13);
  step(14);
  step(15);
  mixed(a.wo, p.x, 16);
  mixed(a.wo, p.y, 17);
  step(18);
  step(19);
  mixed(a.tr, p.x, 20);
  mixed(a.tr, p.y, 21);
  step(22);
  mixed(a.wr, p.x, 23);
  mixed(a.wr, p.y, 24);
  point(2);  // k = 25
  point(3);  // k = 26
  point(4);  // k = 27
  ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA { result[g] = sum[g]; });
}

// The scan of one mode runs in three passes, so that no branch waits for a curve's long chain
// of additions (a mispredicted one would throw away the overlapping work of the next points):
//  1. without branches, every block of L points: the ventilation test, the supply temperature
//     and its test, the sensible capacity and the load test, exactly as the plain selection
//     forms them; the marks; the capacity and the lanes that meet or fail the load, kept in
//     the scratch lists;
//  2. the power, only for blocks where a point meets the load, again without a branch on a
//     curve's value, into the scratch lists;
//  3. the records, chunk by chunk in position order: the lanes compared one by one in
//     position order, and only where some lane can change a record. The selected power only
//     falls and the best unmet capacity only rises, so a lane that cannot beat the value at
//     the start of its chunk cannot beat a later one.

// The step's inputs, each in every lane; formed once per step so that the loops need not
// read them again after every store.
template <class V>
struct FastStepLanes {
  FastAir<V> air;
  typename V::Reg designSupplyFlow, airSpecificHeat, minVentilationFlow, minSupplyAirTemp,
      requiredCapacity;
};

// Pass 1 for G consecutive blocks from position b; valid is the lanes of the last block that
// hold positions (all lanes but in a mode's last block).
template <class V, std::size_t G>
QUILLMERE_SCAN_INLINE void FastFirstPass(const FastStepLanes<V>& in, const FastModeStep& mode,
                                         const FastCurveLanes<V>& supplyTempCurve, std::size_t b,
                                         int lastValid) {
  using R = typename V::Reg;
  using M = typename V::Mask;
  constexpr std::size_t L = V::kLanes;
  constexpr int kAllLanes = (1 << L) - 1;

  const FastBlocks<V, G> p = FastBlocksAt<V, G>(mode, mode.SupplyTempTerms, b);
  R supplyTemp[G];
  FastCurveAt<V, G>(supplyTempCurve, in.air, p, supplyTemp);

  ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA {
    const std::size_t at = b + g * L;
    const int valid = g + 1 == G ? lastValid : kAllLanes;
    const R supplyFlow = V::Mul(in.designSupplyFlow, p.x[g]);
    const R ventilationFlow = V::Mul(supplyFlow, p.y[g]);
    const M ventilated = V::Less(in.minVentilationFlow, ventilationFlow);
    const R capacity =
        V::Mul(V::Mul(in.airSpecificHeat, supplyFlow), V::Sub(in.air.tr, supplyTemp[g]));
    const M warmEnough = V::And(ventilated, V::Less(in.minSupplyAirTemp, supplyTemp[g]));
    const M meets = V::And(warmEnough, V::Less(in.requiredCapacity, capacity));
    const int meetLanes = V::Bits(meets) & valid;

    V::Store(mode.Capacity + at, capacity);
    mode.MeetLanes[at / L] = meetLanes;
    mode.UnmetLanes[at / L] = V::Bits(warmEnough) & valid & ~meetLanes;

    // Marks: 1.0 where the ventilation test passed, 2.0 where the load is met; others keep
    // theirs.
    const R newMarks = V::Select(meets, V::Set(2.0), V::Set(1.0));
    if (valid == kAllLanes) {
      V::Store(mode.Marks + at, V::Select(ventilated, newMarks, V::Load(mode.Marks + at)));
    } else {
      const int ventilatedLanes = V::Bits(ventilated) & valid;
      double lanes[L];
      V::Store(lanes, newMarks);
      for (std::size_t l = 0; l < L; ++l) {
        if (ventilatedLanes & (1 << l)) mode.Marks[at + l] = lanes[l];
      }
    }
  });
}

// Pass 2, first half, for G consecutive blocks from position b: the power curve's value, where
// a point of them meets the load, into the scratch list.
template <class V, std::size_t G>
QUILLMERE_SCAN_INLINE void FastPowerPass(const FastStepLanes<V>& in, const FastModeStep& mode,
                                         const FastCurveLanes<V>& powerCurve, std::size_t b) {
  using R = typename V::Reg;
  constexpr std::size_t L = V::kLanes;
  int anyMeets = 0;
  ForEachBlock<G>([&](std::size_t g)
                      QUILLMERE_SCAN_LAMBDA { anyMeets |= mode.MeetLanes[b / L + g]; });
  if (anyMeets == 0) return;
  const FastBlocks<V, G> p = FastBlocksAt<V, G>(mode, mode.PowerTerms, b);
  R power[G];
  FastCurveAt<V, G>(powerCurve, in.air, p, power);
  ForEachBlock<G>([&](std::size_t g)
                      QUILLMERE_SCAN_LAMBDA { V::Store(mode.Power + b + g * L, power[g]); });
}

// Pass 3 for G consecutive blocks from position b: the records. The lanes that might change a
// record are found for all G blocks at once, and lane by lane work is done only where there
// are any.
//
// The power is the curve value / 1000. Rounding is monotonic, so value / 1000 can be below
// SelectedPower = (selected value) / 1000 only where value is below the selected value; until
// a point is selected every lane that meets the load is a candidate (a value below infinity).
// The division is formed, and the exact plain comparison made, only for the candidates.
template <class V, std::size_t G>
QUILLMERE_SCAN_INLINE void FastRecordPass(const FastModeStep& mode, int m, std::size_t b,
                                          FastScanResult& r) {
  constexpr std::size_t L = V::kLanes;
  const typename V::Reg selectedValue =
      V::Set(r.HasSelected ? r.SelectedCurveValue : std::numeric_limits<double>::infinity());
  const typename V::Reg bestUnmet = V::Set(r.BestUnmetCapacity);
  int lowerLanes[G], largerLanes[G];
  int any = 0;
  ForEachBlock<G>([&](std::size_t g) QUILLMERE_SCAN_LAMBDA {
    const std::size_t at = b + g * L;
    lowerLanes[g] =
        V::Bits(V::Less(V::Load(mode.Power + at), selectedValue)) & mode.MeetLanes[at / L];
    largerLanes[g] =
        V::Bits(V::Less(bestUnmet, V::Load(mode.Capacity + at))) & mode.UnmetLanes[at / L];
    any |= lowerLanes[g] | largerLanes[g];
  });
  if (any == 0) return;

  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t l = 0; l < L; ++l) {
      const std::size_t at = b + g * L + l;
      if (lowerLanes[g] & (1 << l)) {
        const double power = mode.Power[at] / 1000;
        if (r.SelectedPower > power) {
          r.SelectedPower = power;
          r.SelectedCurveValue = mode.Power[at];
          r.HasSelected = true;
          r.SelectedMode = m;
          r.SelectedPosition = at;
        }
      }
      if ((largerLanes[g] & (1 << l)) && r.BestUnmetCapacity < mode.Capacity[at]) {
        r.BestUnmetCapacity = mode.Capacity[at];
        r.HasFallback = true;
        r.FallbackMode = m;
        r.FallbackPosition = at;
      }
    }
  }
}

// Every mode in list order, every visited position in ascending order; pass 1 takes G blocks
// at a time, as independent chains.
template <class V, std::size_t G>
void FastScan(const FastStepInputs& stepInputs, const FastModeStep* modes, int modeCount,
              FastScanResult& r) {
  constexpr std::size_t L = V::kLanes;
  constexpr int kAllLanes = (1 << L) - 1;
  static_assert(kFastChunkPoints % (G * L) == 0, "tables padded to whole chunks");
  const FastStepLanes<V> in{
      {V::Set(stepInputs.OutdoorAirTemp), V::Set(stepInputs.OutdoorHumidityRatio),
       V::Set(stepInputs.ReturnAirTemp), V::Set(stepInputs.ReturnHumidityRatio)},
      V::Set(stepInputs.DesignSupplyFlow),
      V::Set(stepInputs.AirSpecificHeat),
      V::Set(stepInputs.MinVentilationFlow),
      V::Set(stepInputs.MinSupplyAirTemp),
      V::Set(stepInputs.RequiredCapacity)};
  for (int m = 0; m < modeCount; ++m) {
    const FastModeStep mode = modes[m];
    if (mode.Count == 0) continue;
    // The supply temperature and the power; the supply humidity is formed only for the final
    // points (FastOperatingPointSelection.cpp).
    FastCurveLanes<V> supplyTempCurve, powerCurve;
    FastCurveLanesOf<V>(mode.Curves[0], supplyTempCurve);
    FastCurveLanesOf<V>(mode.Curves[2], powerCurve);

    // Whole chunks of G blocks, then the blocks left one by one; lanes past Count are padding
    // and count for nothing.
    const std::size_t chunkPoints = G * L;
    const std::size_t wholeChunks = mode.Count / chunkPoints * chunkPoints;
    std::size_t b = 0;
    for (; b < wholeChunks; b += chunkPoints) {
      FastFirstPass<V, G>(in, mode, supplyTempCurve, b, kAllLanes);
    }
    for (; b < mode.Count; b += L) {
      const std::size_t left = mode.Count - b;
      FastFirstPass<V, 1>(in, mode, supplyTempCurve, b, left >= L ? kAllLanes : (1 << left) - 1);
    }
    for (b = 0; b < wholeChunks; b += chunkPoints) FastPowerPass<V, G>(in, mode, powerCurve, b);
    for (; b < mode.Count; b += L) FastPowerPass<V, 1>(in, mode, powerCurve, b);
    for (b = 0; b < wholeChunks; b += chunkPoints) FastRecordPass<V, G>(mode, m, b, r);
    for (; b < mode.Count; b += L) FastRecordPass<V, 1>(mode, m, b, r);
  }
}
