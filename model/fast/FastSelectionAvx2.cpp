// The fast selection's scan four points at a time with AVX2. This file alone is compiled with
// AVX2 enabled; its only entry, FastScanAvx2, is called only after the processor and the
// operating system were found to support it (FastSelectionDispatch.cpp). Everything else here
// sits in an unnamed namespace or is instantiated with its types, so no function compiled
// with AVX2 can stand in for one of the same name elsewhere. FMA stays off: no instruction
// here fuses a product into a sum.

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionScan.hpp"

#if defined(QUILLMERE_HAVE_AVX2_SCAN)
#include <immintrin.h>

namespace {

struct Avx2Lanes {
  using Reg = __m256d;
  using Mask = __m256d;
  static constexpr std::size_t kLanes = 4;
  static Reg Set(double v) { return _mm256_set1_pd(v); }
  static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm256_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
  static Reg Div(Reg a, Reg b) { return _mm256_div_pd(a, b); }
  // Ordered and quiet: false where either side is NaN, as the plain form's comparisons.
  static Mask Less(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static int Bits(Mask m) { return _mm256_movemask_pd(m); }
  static Reg Select(Mask m, Reg a, Reg b) { return _mm256_blendv_pd(b, a, m); }
};

// Blocks whose supply temperatures are formed together, as independent chains.
constexpr std::size_t kChunkBlocks = 4;

}  // namespace

void FastScanAvx2(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
                  FastScanResult& result) {
  FastScan<Avx2Lanes, kChunkBlocks>(in, modes, modeCount, result);
}

#endif
