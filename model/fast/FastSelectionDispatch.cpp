// The choice of the fast selection's scan, made once when the library is loaded. Compiled for
// the x86-64 baseline like everything but FastSelectionAvx2.cpp, so that the check itself runs
// on any processor.

#include "model/fast/FastSelectionDispatch.hpp"

#if defined(QUILLMERE_HAVE_AVX2_SCAN)
#include <cpuid.h>
#endif

bool ProcessorHasAvx2() {
#if defined(QUILLMERE_HAVE_AVX2_SCAN)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool osSavesVectors = (ecx & (1u << 27)) != 0;  // OSXSAVE
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!osSavesVectors || !avx) return false;
  // XCR0 bits 1 and 2: the operating system saves the SSE and the upper AVX register halves.
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0u));
  if ((xcr0Low & 0x6u) != 0x6u) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & (1u << 5)) != 0;  // AVX2
#else
  return false;
#endif
}

namespace {

InstructionSet bestInstructionSet() {
  return ProcessorHasAvx2() ? InstructionSet::Avx2 : InstructionSet::Sse2;
}

InstructionSet activeSet = bestInstructionSet();

}  // namespace

FastScanFunction ActiveFastScan() {
#if defined(QUILLMERE_HAVE_AVX2_SCAN)
  if (activeSet == InstructionSet::Avx2) return &FastScanAvx2;
#endif
  return &FastScanSse2;
}

InstructionSet ActiveInstructionSet() { return activeSet; }

bool ForceInstructionSet(InstructionSet set) {
  if (set == InstructionSet::Avx2 && !ProcessorHasAvx2()) return false;
  activeSet = set;
  return true;
}
