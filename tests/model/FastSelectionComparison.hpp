#pragma once
// Steps one configuration with the plain selection and with the fast selection on every
// instruction set the processor has, each on its own model built alike, and compares all
// that a step leaves behind to the bit: the eight outputs, the console text, the waits, every
// mark and the step-result block. Failures name the step's inputs.

#include <functional>
#include <string>
#include <vector>

#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

// What a run went through, by the plain form's outcome of each step.
struct DifferentialCounts {
  unsigned long long Steps = 0;
  unsigned long long Units = 0;
  unsigned long long PlainUnits = 0;     // units whose configuration the fast form does not cover
  unsigned long long Met = 0;            // a point met the load
  unsigned long long Fallback = 0;       // none did; the largest capacity was used
  unsigned long long NoCandidate = 0;    // "Model was not able to provide cooling."
  unsigned long long OutsideLimits = 0;  // the used point's mode ran outside its limits
  unsigned long long NoLoad = 0;
  unsigned long long Simplified = 0;
  unsigned long long Stopped = 0;        // a solution space with lists of unequal length
  unsigned long long PlainFallback = 0;  // steps the fast form handed to the plain form
  unsigned long long Avx2Steps = 0;      // steps also compared with the AVX2 scan
  std::string Summary() const;
};

class FormComparison {
 public:
  FormComparison(const std::function<void(CUnitModel&)>& build, SeamRecorder& seams);
  FormComparison(const FormComparison&) = delete;
  FormComparison& operator=(const FormComparison&) = delete;

  // One step on every model; returns the plain form's outputs.
  StepOutputs Step(const StepInputs& in, DifferentialCounts& counts);

  CUnitModel& Plain() { return plain_; }
  CUnitModel& FastSse2() { return sse2_; }
  // Every model of the comparison, for changing them alike between steps.
  std::vector<CUnitModel*> Models();

 private:
  SeamRecorder& seams_;
  CUnitModel plain_;
  CUnitModel sse2_;
  CUnitModel avx2_;
  bool hasAvx2_;
};
