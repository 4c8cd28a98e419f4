// Which configurations the fast selection covers and which it hands to the plain form, one
// per row, each compared to the plain form to the bit (FormComparison) and counted; and the
// choice of the instruction set.

#include <gtest/gtest.h>

#include <string>

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionTables.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/FastSelectionComparison.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// Three modes of one point each (X 1.0 or 0.875, Y 0.5), every curve a constant (a row of one
// number: short rows): 14 degrees C, humidity 0.6, 5000 W, limits that hold the step's outdoor
// air. With the default step (return air 24 degrees C, 10 kg/s, load 80 kW) mode 0's point
// has 100 kW and is selected.
void threeModes(CUnitModel& model) {
  const double xs[] = {1.0, 0.875, 0.875};
  for (double x : xs) {
    model.ModeSolutionSpaces.push_back(SpaceOf({x}, {0.5}));
    AddCurve(model, ConstantCurve(14.0));
    AddCurve(model, ConstantCurve(0.6));
    AddCurve(model, ConstantCurve(5000.0));
    AddLimits(model, -50.0, 60.0, 0.0, 1.0);
  }
}
const StepOutputs kModeZeroPoint = {-100000.0, 0.0, 10.0, 14.0, 0.6, 5.0, 0, 5.0};
const StepOutputs kUntouched = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1, 0.0};

struct CoverageCase {
  const char* name;
  void (*build)(CUnitModel&);
  void (*adjust)(StepInputs&);
  StepOutputs expected;
  unsigned long long handedToPlain;  // of the two steps each row runs
};

void noAdjustment(StepInputs&) {}

const CoverageCase kCases[] = {
    {"short curve rows (missing coefficients count as 0.0) are covered", threeModes, noAdjustment,
     kModeZeroPoint, 0},
    {"full rows of 28 numbers with zeros are covered",
     [](CUnitModel& m) {
       threeModes(m);
       for (ConfigDataItem& row : m.EditConfiguration().BCoefficientCurves)
         row.Values.resize(28, 0.0);
     },
     noAdjustment, kModeZeroPoint, 0},
    {"a mode with positions but without its ENV_CON row goes to the plain form",
     [](CUnitModel& m) {
       threeModes(m);
       m.EditConfiguration().EnvironmentalConstraints.pop_back();
     },
     noAdjustment, kModeZeroPoint, 2},
    {"a mode with positions but without its power row goes to the plain form",
     [](CUnitModel& m) {
       threeModes(m);
       m.EditConfiguration().BCoefficientCurves.pop_back();
     },
     // The plain form reports the missing row and takes the power as 0.0, the lowest.
     noAdjustment,
     {-87500.0, 0.0, 8.75, 14.0, 0.6, 4.375, 2, 0.0},
     2},
    {"a mode without positions needs no rows and is covered",
     [](CUnitModel& m) {
       threeModes(m);
       m.ModeSolutionSpaces.push_back(SpaceOf({}, {}));
     },
     noAdjustment, kModeZeroPoint, 0},
    {"lists of unequal length go to the plain form, which stops with its message",
     [](CUnitModel& m) {
       threeModes(m);
       m.ModeSolutionSpaces[1]->PointY.push_back(0.0);
     },
     noAdjustment, kUntouched, 2},
    {"a step without a load has nothing to select and is not counted", threeModes,
     [](StepInputs& in) { in.SensibleLoad = 0.0; }, kUntouched, 0},
};

TEST(FastSelectionCoverage, EachConfigurationIsCoveredOrHandedToThePlainForm) {
  for (const CoverageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SeamRecorder seams;
    FormComparison comparison(c.build, seams);
    DifferentialCounts counts;
    StepInputs in = CoolingStep();
    c.adjust(in);
    ExpectOutputs(comparison.Step(in, counts), c.expected);
    comparison.Step(in, counts);  // the second step reads the tables formed by the first
    EXPECT_EQ(comparison.FastSse2().FastTables->PlainFallbackSteps, c.handedToPlain);
  }
}

// A step stopped by unequal lists leaves the step-result block filled; the next step, even
// with the lists mended, starts from that block in the plain form, and so goes there.
TEST(FastSelectionCoverage, AStepAfterAStopGoesToThePlainForm) {
  SeamRecorder seams;
  FormComparison comparison(
      [](CUnitModel& m) {
        threeModes(m);
        m.ModeSolutionSpaces[1]->PointX.push_back(0.0);
      },
      seams);
  DifferentialCounts counts;
  ExpectOutputs(comparison.Step(CoolingStep(), counts), kUntouched);
  for (CUnitModel* model : comparison.Models()) {
    EXPECT_FALSE(model->StepResultsIdle());
    model->ModeSolutionSpaces[1]->PointX.pop_back();
  }
  comparison.Step(CoolingStep(), counts);
  EXPECT_EQ(comparison.FastSse2().FastTables->PlainFallbackSteps, 2u);
  EXPECT_TRUE(comparison.FastSse2().StepResultsIdle());
  // From the idle block on, the fast form runs again.
  ExpectOutputs(comparison.Step(CoolingStep(), counts), kModeZeroPoint);
  EXPECT_EQ(comparison.FastSse2().FastTables->PlainFallbackSteps, 2u);
}

// Lists replaced after a step (another length) are noticed, and the products formed anew.
TEST(FastSelectionCoverage, ReplacedListsAreFormedAnew) {
  SeamRecorder seams;
  FormComparison comparison(threeModes, seams);
  DifferentialCounts counts;
  ExpectOutputs(comparison.Step(CoolingStep(), counts), kModeZeroPoint);
  for (CUnitModel* model : comparison.Models()) {
    *model->ModeSolutionSpaces[0] = *SpaceOf({0.5, 0.75}, {0.5, 0.5});
  }
  // Mode 0 now has 50 and 75 kW; the 87.5 kW point of mode 1 is the one that meets the load.
  ExpectOutputs(comparison.Step(CoolingStep(), counts),
                {-87500.0, 0.0, 8.75, 14.0, 0.6, 4.375, 1, 5.0});
}

TEST(FastSelectionDispatch, AvailableInstructionSetsCanBeForcedAndOthersAreRefused) {
  const InstructionSet before = ActiveInstructionSet();
  EXPECT_TRUE(ForceInstructionSet(InstructionSet::Sse2));
  EXPECT_EQ(ActiveInstructionSet(), InstructionSet::Sse2);
  EXPECT_EQ(ActiveFastScan(), &FastScanSse2);
  EXPECT_EQ(ForceInstructionSet(InstructionSet::Avx2), ProcessorHasAvx2());
  EXPECT_EQ(ActiveInstructionSet(),
            ProcessorHasAvx2() ? InstructionSet::Avx2 : InstructionSet::Sse2);
  ForceInstructionSet(before);
  // At load time the best the processor has was chosen.
  EXPECT_EQ(before, ProcessorHasAvx2() ? InstructionSet::Avx2 : InstructionSet::Sse2);
}

}  // namespace
