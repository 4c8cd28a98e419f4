#pragma once
// The scan of the fast operating-point selection, written once for any vector width. V is a
// set of lane operations (see FastSelectionSse2.cpp, FastSelectionAvx2.cpp and the scalar set
// in FastOperatingPointSelection.cpp); each lane does exactly the operations the plain
// selection does for one point, in the same order, so every width gives the same bits.
//
// Only templates here: each including file instantiates them with its own lane operations,
// declared in an unnamed namespace, so every instantiation stays inside its file. This matters
// for the AVX2 file, whose code must never be picked for a processor without AVX2.

#include <cstddef>

#include "model/FastSelectionData.hpp"

// One curve at L points: the 28 terms in the plain order, the sum formed as term + sum. The
// terms without a point variable come from the step (PrefixSum and Step[k]); every term with
// one is (x_i * x_j) * B[k] as the plain evaluation forms it, where x0 * x5 = 1.0 * X = X and
// x0 * x6 = Y exactly, and X * X, X * Y, Y * Y were formed once per point.
template <class V>
typename V::Reg FastCurveAt(const FastCurveStep& c, typename V::Reg to, typename V::Reg wo,
                            typename V::Reg tr, typename V::Reg wr, typename V::Reg x,
                            typename V::Reg y, typename V::Reg xx, typename V::Reg xy,
                            typename V::Reg yy) {
  using R = typename V::Reg;
  auto coefficient = [&c](int k) { return V::Set(c.B[k]); };
  auto step = [&c](int k) { return V::Set(c.Step[k]); };
  R sum = V::Set(c.PrefixSum);
  sum = V::Add(V::Mul(x, coefficient(5)), sum);
  sum = V::Add(V::Mul(y, coefficient(6)), sum);
  sum = V::Add(step(7), sum);
  sum = V::Add(step(8), sum);
  sum = V::Add(step(9), sum);
  sum = V::Add(step(10), sum);
  sum = V::Add(V::Mul(V::Mul(to, x), coefficient(11)), sum);
  sum = V::Add(V::Mul(V::Mul(to, y), coefficient(12)), sum);
  sum = V::Add(step(13), sum);
  sum = V::Add(step(14), sum);
  sum = V::Add(step(15), sum);
  sum = V::Add(V::Mul(V::Mul(wo, x), coefficient(16)), sum);
  sum = V::Add(V::Mul(V::Mul(wo, y), coefficient(17)), sum);
  sum = V::Add(step(18), sum);
  sum = V::Add(step(19), sum);
  sum = V::Add(V::Mul(V::Mul(tr, x), coefficient(20)), sum);
  sum = V::Add(V::Mul(V::Mul(tr, y), coefficient(21)), sum);
  sum = V::Add(step(22), sum);
  sum = V::Add(V::Mul(V::Mul(wr, x), coefficient(23)), sum);
  sum = V::Add(V::Mul(V::Mul(wr, y), coefficient(24)), sum);
  sum = V::Add(V::Mul(xx, coefficient(25)), sum);
  sum = V::Add(V::Mul(xy, coefficient(26)), sum);
  sum = V::Add(V::Mul(yy, coefficient(27)), sum);
  return sum;
}

// One block of L points of a mode: the ventilation test, the supply temperature and its test,
// the sensible capacity and the load test, exactly as the plain selection forms them; the
// marks; the power only where a point meets the load. The records are compared lane by lane in
// position order, and only when some lane can change them: the selected power only falls and
// the best unmet capacity only rises, so a lane that cannot beat the value at the start of the
// block cannot beat a later one.
template <class V>
void FastScanBlock(const FastStepInputs& in, const FastModeStep& mode, int m, std::size_t b,
                   FastScanResult& r) {
  using R = typename V::Reg;
  using M = typename V::Mask;
  constexpr std::size_t L = V::kLanes;

  const std::size_t lanesLeft = mode.Count - b;
  const int valid = lanesLeft >= L ? (1 << L) - 1 : (1 << lanesLeft) - 1;

  const R x = V::Load(mode.X + b);
  const R y = V::Load(mode.Y + b);
  const R supplyFlow = V::Mul(V::Set(in.DesignSupplyFlow), x);
  const R ventilationFlow = V::Mul(supplyFlow, y);
  const M ventilated = V::Less(V::Set(in.MinVentilationFlow), ventilationFlow);
  const int ventilatedLanes = V::Bits(ventilated) & valid;
  if (ventilatedLanes == 0) return;

  const R to = V::Set(in.OutdoorAirTemp);
  const R wo = V::Set(in.OutdoorHumidityRatio);
  const R tr = V::Set(in.ReturnAirTemp);
  const R wr = V::Set(in.ReturnHumidityRatio);
  const R xx = V::Load(mode.XX + b);
  const R xy = V::Load(mode.XY + b);
  const R yy = V::Load(mode.YY + b);

  const R supplyTemp = FastCurveAt<V>(mode.Curves[0], to, wo, tr, wr, x, y, xx, xy, yy);
  const R capacity =
      V::Mul(V::Mul(V::Set(in.AirSpecificHeat), supplyFlow), V::Sub(tr, supplyTemp));
  const M warmEnough = V::And(ventilated, V::Less(V::Set(in.MinSupplyAirTemp), supplyTemp));
  const M meets = V::And(warmEnough, V::Less(V::Set(in.RequiredCapacity), capacity));
  const int meetLanes = V::Bits(meets) & valid;

  // Marks: 1.0 where the ventilation test passed, 2.0 where the load is met; others keep theirs.
  const R newMarks = V::Select(meets, V::Set(2.0), V::Set(1.0));
  if (lanesLeft >= L) {
    V::Store(mode.Marks + b, V::Select(ventilated, newMarks, V::Load(mode.Marks + b)));
  } else {
    double lanes[L];
    V::Store(lanes, newMarks);
    for (std::size_t l = 0; l < lanesLeft; ++l) {
      if (ventilatedLanes & (1 << l)) mode.Marks[b + l] = lanes[l];
    }
  }

  if (meetLanes != 0) {
    const R power =
        V::Div(FastCurveAt<V>(mode.Curves[2], to, wo, tr, wr, x, y, xx, xy, yy), V::Set(1000.0));
    const int lowerLanes = V::Bits(V::Less(power, V::Set(r.SelectedPower))) & meetLanes;
    if (lowerLanes != 0) {
      double lanes[L];
      V::Store(lanes, power);
      for (std::size_t l = 0; l < L; ++l) {
        if ((lowerLanes & (1 << l)) && r.SelectedPower > lanes[l]) {
          r.SelectedPower = lanes[l];
          r.HasSelected = true;
          r.SelectedMode = m;
          r.SelectedPosition = b + l;
        }
      }
    }
  }

  const int unmetLanes = V::Bits(warmEnough) & valid & ~meetLanes;
  if (unmetLanes != 0) {
    const int largerLanes =
        V::Bits(V::Less(V::Set(r.BestUnmetCapacity), capacity)) & unmetLanes;
    if (largerLanes != 0) {
      double lanes[L];
      V::Store(lanes, capacity);
      for (std::size_t l = 0; l < L; ++l) {
        if ((largerLanes & (1 << l)) && r.BestUnmetCapacity < lanes[l]) {
          r.BestUnmetCapacity = lanes[l];
          r.HasFallback = true;
          r.FallbackMode = m;
          r.FallbackPosition = b + l;
        }
      }
    }
  }
}

// Every mode in list order, every visited position in ascending order.
template <class V>
void FastScan(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
              FastScanResult& r) {
  for (int m = 0; m < modeCount; ++m) {
    const FastModeStep& mode = modes[m];
    for (std::size_t b = 0; b < mode.Count; b += V::kLanes) FastScanBlock<V>(in, mode, m, b, r);
  }
}
