#pragma once
// Which scan the fast selection runs: SSE2, the x86-64 baseline, or AVX2 where the processor
// and the operating system support it. The choice is made once, when the library is loaded;
// both give the same bits.

#include "model/fast/FastSelectionData.hpp"

enum class InstructionSet { Sse2, Avx2 };

// The scans, one per instruction set. FastScanAvx2 exists only where the build has the AVX2
// file (x86-64); call it only through the dispatch below.
void FastScanSse2(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
                  FastScanResult& result);
#if defined(QUILLMERE_HAVE_AVX2_SCAN)
void FastScanAvx2(const FastStepInputs& in, const FastModeStep* modes, int modeCount,
                  FastScanResult& result);
#endif

// Whether this processor can run the AVX2 scan: cpuid's AVX2 flag, and the operating system
// saving the vector registers (OSXSAVE and XCR0's SSE and AVX state).
bool ProcessorHasAvx2();

// The scan chosen at load time, and which instruction set it uses.
FastScanFunction ActiveFastScan();
InstructionSet ActiveInstructionSet();

// For tests and benchmarks, to run both scans on one machine: makes the given instruction set
// the active one. Refused (false, nothing changed) when the processor cannot run it.
bool ForceInstructionSet(InstructionSet set);
