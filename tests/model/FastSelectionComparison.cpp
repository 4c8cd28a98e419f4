/*
 * Runs each step first on a plain-form model, whose results become the reference, and then on one
 * or two fast-form models, reporting a bit difference as a test failure that names the inputs. The
 * models are built by the same callback and keep their state between steps, so a change made to
 * one between steps has to be made to the others too. They share one recorder, which is cleared
 * before each run so that console text and waits belong to a single model. The reference outcome
 * then decides which counters go up.
 */
#include "tests/model/FastSelectionComparison.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionTables.hpp"

namespace {

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN that has the same bits on both sides.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string describe(const StepInputs& in) {
  char text[400];
  // %a writes the exact binary value in hexadecimal, so a failing step can be repeated without
  // rounding its inputs.
  std::snprintf(text, sizeof text,
                "outdoor %a C %a %%, return %a C %a %%, load %a W, size %a method %d, "
                "ventilation %a, switch %a",
                in.OutdoorAirTemp, in.OutdoorAirRelHum, in.ReturnAirTemp, in.ReturnAirRelHum,
                in.SensibleLoad, in.SystemSize, in.SizingMethod, in.MinVentilationAir,
                in.SimplifiedModelSwitch);
  return text;
}

std::vector<double> outputsOf(const StepOutputs& out) {
  return {out.QSensible,
          out.QLatent,
          out.SupplyAirMassFlow,
          out.SupplyAirTemp,
          out.SupplyAirRelHum,
          out.VentilationAir,
          static_cast<double>(out.FMUmode),
          out.ElectricalPowerUse};
}

// Flags and modes are widened to double so that one list comparison covers them all; a reported
// position is an index into this order.
std::vector<double> stepResultsOf(const CUnitModel& m) {
  return {m.Selected.Power,
          m.Fallback.Power,
          double(m.Selected.WithinLimits),
          double(m.Fallback.WithinLimits),
          double(m.LoadMet),
          double(m.Selected.Mode),
          m.Selected.SupplyFlow,
          m.Selected.SensibleCapacity,
          m.Selected.VentilationFlow,
          m.Selected.SupplyRelHum,
          m.Selected.SupplyTemp,
          m.Fallback.SupplyFlow,
          m.Fallback.SensibleCapacity,
          m.Fallback.VentilationFlow,
          double(m.Fallback.Mode),
          m.Fallback.SupplyRelHum,
          m.Fallback.SupplyTemp,
          m.CandidateSupplyTemp,
          m.CandidateSupplyRelHum};
}

// The first position where the two lists differ in their bits, or -1.
long long firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  // Lists of unequal length count as different from position 0, which also keeps the loop within
  // b.
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameBits(a[i], b[i])) return static_cast<long long>(i);
  }
  return -1;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Steps stands for the SSE2 count as well, because every step runs that form, while AVX2 has its
// own counter. Step leaves Units and PlainUnits untouched.
std::string DifferentialCounts::Summary() const {
  std::ostringstream text;
  text << "steps " << Steps << ", units " << Units << " (" << PlainUnits
       << " not covered by the fast form): met " << Met << ", fallback " << Fallback
       << ", no candidate " << NoCandidate << ", outside limits " << OutsideLimits << ", no load "
       << NoLoad << ", simplified " << Simplified << ", stopped " << Stopped
       << ", handed to the plain form " << PlainFallback << "; compared with SSE2 " << Steps
       << ", with AVX2 " << Avx2Steps;
  return text.str();
}

FormComparison::FormComparison(const std::function<void(CUnitModel&)>& build, SeamRecorder& seams)
    : seams_(seams), hasAvx2_(ProcessorHasAvx2()) {
  // The two forms whatever the build's default (a build with QUILLMERE_PLAIN_SELECTION
  // defaults to the plain one).
  plain_.Selection = SelectionForm::Plain;
  sse2_.Selection = SelectionForm::Fast;
  avx2_.Selection = SelectionForm::Fast;
  build(plain_);
  build(sse2_);
  // Without AVX2 this model stays unbuilt, and Models and Step leave it out.
  if (hasAvx2_) build(avx2_);
  seams_.Clear();
}

std::vector<CUnitModel*> FormComparison::Models() {
  std::vector<CUnitModel*> models = {&plain_, &sse2_};
  if (hasAvx2_) models.push_back(&avx2_);
  return models;
}

StepOutputs FormComparison::Step(const StepInputs& in, DifferentialCounts& counts) {
  seams_.Clear();
  const StepOutputs expected = RunStep(plain_, in);
  // Copied now because the recorder is cleared again before each fast run.
  const std::string console = seams_.Console();
  const std::vector<long long> waits = seams_.Waits();

  struct Form {
    CUnitModel* model;
    InstructionSet set;
    const char* name;
  };
  std::vector<Form> forms = {{&sse2_, InstructionSet::Sse2, "SSE2"}};
  if (hasAvx2_) forms.push_back({&avx2_, InstructionSet::Avx2, "AVX2"});

  bool handedToPlain = false;
  for (const Form& form : forms) {
    // Both fast models have the same Selection, so this call alone decides which scan runs and
    // must come before RunStep.
    EXPECT_TRUE(ForceInstructionSet(form.set));
    // The counter accumulates over steps, so only its change across RunStep shows a handover.
    // FastTables must exist before the step.
    const unsigned long long plainSteps = form.model->FastTables->PlainFallbackSteps;
    seams_.Clear();
    const StepOutputs actual = RunStep(*form.model, in);
    handedToPlain = form.model->FastTables->PlainFallbackSteps != plainSteps;
    const std::string where = std::string(form.name) + " at step " + std::to_string(counts.Steps) +
                              " (" + describe(in) + ")";

    const long long output = firstDifference(outputsOf(actual), outputsOf(expected));
    EXPECT_EQ(output, -1) << "output " << output << ", " << where;
    EXPECT_EQ(seams_.Console(), console) << where;
    EXPECT_EQ(seams_.Waits(), waits) << where;
    EXPECT_EQ(firstDifference(stepResultsOf(*form.model), stepResultsOf(plain_)), -1)
        << "step-result member, " << where;
    EXPECT_EQ(form.model->ModeSolutionSpaces.size(), plain_.ModeSolutionSpaces.size()) << where;
    // EXPECT_EQ does not stop the test, so unequal counts must skip the mark loop, which indexes
    // both lists.
    if (form.model->ModeSolutionSpaces.size() != plain_.ModeSolutionSpaces.size()) continue;
    for (std::size_t m = 0; m < plain_.ModeSolutionSpaces.size(); ++m) {
      EXPECT_EQ(firstDifference(form.model->ModeSolutionSpaces[m]->PointMark,
                                plain_.ModeSolutionSpaces[m]->PointMark),
                -1)
          << "mark of mode " << m << ", " << where;
    }
  }

  ++counts.Steps;
  if (hasAvx2_) ++counts.Avx2Steps;
  if (handedToPlain) ++counts.PlainFallback;
  // The order matters: a simplified step counts as such whatever its load.
  if (in.SimplifiedModelSwitch == 1.0) {
    // Negated so that a NaN load counts as no load, along with zero and positive ones.
    ++counts.Simplified;
  } else if (!(in.SensibleLoad < 0)) {
    ++counts.NoLoad;
  } else if (contains(console, "mose ")) {
    ++counts.Stopped;
  } else if (contains(console, "Model was not able to provide cooling.")) {
    // Cooling is negative: for a load of -85000 W, a published -86400 W is below it and counts as
    // met, while -80000 W goes to fallback.
    ++counts.NoCandidate;
  } else if (expected.QSensible < in.SensibleLoad) {
    ++counts.Met;
  } else {
    ++counts.Fallback;
  }
  // Counted on top of the outcome chosen above, so the counters can add up to more than Steps.
  if (in.SimplifiedModelSwitch != 1.0 && in.SensibleLoad < 0 &&
      !contains(console, "Model was not able to provide cooling.") &&
      contains(console, "Environmental conditions exceeded model limits./n")) {
    ++counts.OutsideLimits;
  }
  return expected;
}
