// The fast selection's scan two points at a time with SSE2, which every x86-64 processor has.
// Elsewhere it runs one point at a time with the same code.

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionScan.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace {

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "lists aligned for whole SSE2 blocks");

struct Sse2Lanes {
  using Reg = __m128d;
  using Mask = __m128d;
  static constexpr std::size_t kLanes = 2;
  static Reg Set(double v) { return _mm_set1_pd(v); }
  // Aligned, so that the compiler can take the operand of an addition or product straight
  // from memory: every list the scan reads comes from operator new, whose alignment is 16
  // bytes, and every block starts at an even position.
  static Reg Load(const double* p) { return _mm_load_pd(p); }
  static void Store(double* p, Reg v) { _mm_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
  static Reg Div(Reg a, Reg b) { return _mm_div_pd(a, b); }
  // Ordered: false where either side is NaN, as the plain form's comparisons.
  static Mask Less(Reg a, Reg b) { return _mm_cmplt_pd(a, b); }
  static Mask And(Mask a, Mask b) { return _mm_and_pd(a, b); }
  static int Bits(Mask m) { return _mm_movemask_pd(m); }
  static Reg Select(Mask m, Reg a, Reg b) {
    return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b));
  }
};

// Blocks whose supply temperatures are formed together, as independent chains.
constexpr std::size_t kChunkBlocks = 4;

}  // namespace

void FastScanSse2(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
                  FastScanResult& result) {
  FastScan<Sse2Lanes, kChunkBlocks>(in, modes, modeCount, result);
}

#else
#include "model/fast/FastSelectionOneLane.hpp"

void FastScanSse2(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
                  FastScanResult& result) {
  FastScan<OneLane, 1>(in, modes, modeCount, result);
}

#endif
