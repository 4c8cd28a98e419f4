// The simplified evaluation (SimplifiedModelSwitch exactly 1.0) and the design supply flow
// of both sizing methods.

#include <gtest/gtest.h>

#include <cmath>

#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// Nine curve rows, so that the rated supply temperature (row 6) is there at every step.
void addNineCurves(CUnitModel& model, double ratedSupplyTemp) {
  // The other rows hold 20.0, so a supply temperature taken from the wrong row would not match the
  // 12.0 that the tests below expect.
  for (int row = 0; row < 9; ++row)
    AddCurve(model, ConstantCurve(row == 6 ? ratedSupplyTemp : 20.0));
}

// Cooling loads are negative here. With sizing method 1 the system size of 10.0 is itself the flow
// limit, and it lies above the flow this load needs, so the unadjusted values leave the flow
// unlimited.
StepInputs startValues() {
  StepInputs in = CoolingStep();
  in.OutdoorAirTemp = 34.95;
  in.ReturnAirTemp = 23.94039067;
  in.OutdoorAirRelHum = 78.0;
  in.ReturnAirRelHum = 38.0;
  in.SensibleLoad = -80000.0;
  in.SystemSize = 10.0;
  in.SizingMethod = 1;
  in.MinVentilationAir = 0.1;
  in.SimplifiedModelSwitch = 1.0;
  return in;
}

}  // namespace

TEST(SimplifiedEvaluation, Branches) {
  // Load over temperature difference times 1006: 11.94039067 * 1006 is about 12012, which gives a
  // flow of about 6.66. That is below the start size of 10 and above the 5 of the second case, so
  // only the latter is limited.
  const double startFlow = 80000.0 / ((23.94039067 - 12.0) * 1006);
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each one changes only
    // the inputs passed to it.
    void (*adjust)(StepInputs&);
    StepOutputs expected;
  } cases[] = {
      {"start values: flow sized to the load",
       [](StepInputs&) {},
       {-80000.0, 34.95, startFlow, 12.0, 38.0, 0.1, 2, 10000.0}},
      {"flow limited by a design flow of 5",
       [](StepInputs& in) { in.SystemSize = 5.0; },
       {-80000.0, 34.95, 5.0, 12.0, 38.0, 0.1, 2, 10000.0}},
      {"return air at exactly 12: 0.5, not limited by the design flow",
       [](StepInputs& in) {
         // At 12.0 the temperature difference is zero and the load formula would divide by it, so
         // a fixed 0.5 is expected. The size of 0.1 would show if the limit were applied here.
         in.ReturnAirTemp = 12.0;
         in.SystemSize = 0.1;
       },
       {-80000.0, 34.95, 0.5, 12.0, 38.0, 0.1, 2, 10000.0}},
      {"return air at exactly 12 with more ventilation air than 0.5",
       [](StepInputs& in) {
         // The larger of 0.5 and the ventilation air is expected: 0.8 here, but 0.5 in the case
         // before, where the ventilation air is 0.1.
         in.ReturnAirTemp = 12.0;
         in.MinVentilationAir = 0.8;
       },
       {-80000.0, 34.95, 0.8, 12.0, 38.0, 0.8, 2, 10000.0}},
      {"return air below 12: the ventilation air",
       [](StepInputs& in) { in.ReturnAirTemp = 11.0; },
       {-80000.0, 34.95, 0.1, 12.0, 38.0, 0.1, 2, 10000.0}},
      {"no load: ventilation air at outdoor temperature, nothing else written",
       [](StepInputs& in) { in.SensibleLoad = 0.0; },
       {0.0, 0.0, 0.1, 34.95, 38.0, 0.1, -1, 0.0}},
      {"NaN load counts as no load",
       [](StepInputs& in) { in.SensibleLoad = std::nan(""); },
       {0.0, 0.0, 0.1, 34.95, 38.0, 0.1, -1, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so the checks for an empty console and no waits cover this
    // case alone.
    SeamRecorder seams;
    CUnitModel model;
    addNineCurves(model, 12.0);
    model.Selected.Power = 7.0;  // the step-result block is not the simplified evaluation's
    StepInputs in = startValues();
    c.adjust(in);
    ExpectOutputs(RunStep(model, in), c.expected);
    EXPECT_EQ(model.Selected.Power, 7.0);
    EXPECT_EQ(seams.Console(), "");
    EXPECT_TRUE(seams.Waits().empty());
  }
}

TEST(SimplifiedEvaluation, WithoutCurveRowsEveryStepStillAsksForTheRatedRow) {
  SeamRecorder seams;
  CUnitModel model;
  const StepOutputs out = RunStep(model, startValues());
  EXPECT_EQ(out.FMUmode, 2);
  // The whole text and the whole list are compared, so a second message or a second wait would
  // fail as well.
  EXPECT_EQ(seams.Console(), "error in call to request B coefficient curve\n");
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{100000}));
}

TEST(DesignSupplyFlow, FromBothSizingMethods) {
  // 12.22 * 0.45 + 25.56 = 31.059, so size 1000 gives 31.059 - 12 = 19.059 and size 2500 gives 2.5
  // times that, 47.6475.
  const double ratedMixed = (37.78 - 25.56) * 0.45 + 25.56;
  const struct {
    const char* name;
    int sizingMethod;
    double systemSize;
    double expected;
  } cases[] = {
      {"method 1: the system size is the flow", 1, 4.5, 4.5},
      {"method 0: from the rated temperatures", 0, 1000.0, ratedMixed - 12.0},
      {"method 0 scales with the size", 0, 2500.0, 2.5 * (ratedMixed - 12.0)},
      {"method 2 like method 0", 2, 2500.0, 2.5 * (ratedMixed - 12.0)},
      {"method -1 like method 0", -1, 2500.0, 2.5 * (ratedMixed - 12.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUnitModel model;
    // The 12.0 put in row 6 is the temperature subtracted in the expected flows; the two must
    // change together.
    addNineCurves(model, 12.0);
    StepInputs in = startValues();
    in.SizingMethod = c.sizingMethod;
    in.SystemSize = c.systemSize;
    RunStep(model, in);
    // This is an exact comparison of doubles, so the expected expressions depend on their order of
    // operations, not just on their mathematical value.
    EXPECT_EQ(model.DesignSupplyFlow, c.expected);
    EXPECT_EQ(model.MinVentilationFlow, 0.1);
  }
}
