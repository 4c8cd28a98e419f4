// The operating-point selection, one rule per row: hand-made modes (curve rows, limit rows
// and solution spaces written into the model directly) and one step of the full model. Every
// table runs on both forms of the selection: the plain form is the rule, and the product runs
// it for a mode the fast form does not cover (no curve or limit row, lists of unequal length),
// so a slip in either form shows here on the row it breaks, ties included.

#include <gtest/gtest.h>

#include <cmath>

#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

// With the default step inputs (return air 24 degrees C, design flow 10 kg/s, load 80 kW) a
// supply temperature of 14 gives a point with X the sensible capacity 100 X kW.
struct Mode {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> supplyTemp = ConstantCurve(14.0);
  std::vector<double> supplyRelHum = ConstantCurve(0.6);
  std::vector<double> power = ConstantCurve(5000.0);  // W
  bool insideLimits = true;
};

void build(CUnitModel& model, const std::vector<Mode>& modes) {
  for (const Mode& mode : modes) {
    AddCurve(model, mode.supplyTemp);
    AddCurve(model, mode.supplyRelHum);
    AddCurve(model, mode.power);
    if (mode.insideLimits) {
      AddLimits(model, -50.0, 60.0, 0.0, 1.0);
    } else {
      AddLimits(model, -50.0, 0.0, 0.0, 1.0);  // the outdoor air of 30 degrees C is too warm
    }
    model.ModeSolutionSpaces.push_back(SpaceOf(mode.xs, mode.ys));
  }
  // The rated supply temperature needs row 6 at every step.
  while (model.Configuration().BCoefficientCurves.size() < 9) AddCurve(model, ConstantCurve(20.0));
}

const char* const kNothing = "";
const char* const kLimits = "Environmental conditions exceeded model limits./n";
const char* const kNoCoolingAtAll =
    "Model was not able to provide cooling.Environmental conditions exceeded model limits./n";

// What a step gives when no point reached either record.
const StepOutputs kNoCandidate = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0.0};
// What the caller's places hold when the step writes nothing.
const StepOutputs kUntouched = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1, 0.0};
// The point X = 1.0, Y = 0.5 of a mode at 14 degrees C and 5000 W, mode 0.
const StepOutputs kFullFlowPoint = {-100000.0, 0.0, 10.0, 14.0, 0.6, 5.0, 0, 5.0};

// Both forms, each named for the trace of a failing row.
const struct {
  SelectionForm form;
  const char* name;
} kForms[] = {{SelectionForm::Plain, "plain form"}, {SelectionForm::Fast, "fast form"}};

std::vector<double> marksOf(const CUnitModel& model, std::size_t mode) {
  return model.ModeSolutionSpaces[mode]->PointMark;
}

struct SelectionCase {
  const char* name;
  void (*setup)(CUnitModel&);
  void (*adjust)(StepInputs&);
  StepOutputs expected;
  const char* console;
  bool resetsStepResults;
  void (*alsoCheck)(const CUnitModel&);
};

void noAdjustment(StepInputs&) {}
void noCheck(const CUnitModel&) {}

const SelectionCase kCases[] = {
    {"the only point that meets the load is selected; the other is only the fallback",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); }, noAdjustment, kFullFlowPoint,
     kNothing, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{2.0, 1.0, 0.0})); }},
    {"a ventilation flow equal to the minimum fails the ventilation test",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.MinVentilationAir = 5.0; }, kNoCandidate, kNoCoolingAtAll, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{0.0, 0.0, 0.0})); }},
    {"a negative minimum lets points without outdoor air pass",
     [](CUnitModel& m) { build(m, {Mode{{1.0}, {0.0}}}); },
     [](StepInputs& in) { in.MinVentilationAir = -0.1; },
     {-100000.0, 0.0, 10.0, 14.0, 0.6, 0.0, 0, 5.0},
     kNothing,
     true,
     noCheck},
    {"a supply temperature of exactly 8.0 is not considered, but the points are marked",
     [](CUnitModel& m) {
       Mode mode{{1.0, 0.5}, {0.5, 0.5}};
       mode.supplyTemp = ConstantCurve(8.0);
       build(m, {mode});
     },
     noAdjustment, kNoCandidate, kNoCoolingAtAll, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{1.0, 1.0, 0.0})); }},
    {"no point meets the load: the largest capacity is the fallback",
     [](CUnitModel& m) { build(m, {Mode{{0.5, 0.75, 0.625}, {0.5, 0.5, 0.5}}}); },
     noAdjustment,
     {-75000.0, 0.0, 7.5, 14.0, 0.6, 3.75, 0, 5.0},
     kNothing,
     true,
     noCheck},
    {"the fallback spans the modes and brings its mode",
     [](CUnitModel& m) { build(m, {Mode{{0.5}, {0.5}}, Mode{{0.75}, {0.5}}}); },
     noAdjustment,
     {-75000.0, 0.0, 7.5, 14.0, 0.6, 3.75, 1, 5.0},
     kNothing,
     true,
     noCheck},
    {"a capacity equal to the required one does not meet the load",
     [](CUnitModel& m) { build(m, {Mode{{1.0}, {0.5}}}); },
     [](StepInputs& in) { in.SensibleLoad = -100000.0; }, kFullFlowPoint, kNothing, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{1.0, 0.0})); }},
    {"equal power in two modes: the earlier mode stays",
     [](CUnitModel& m) { build(m, {Mode{{1.0}, {0.5}}, Mode{{0.875}, {0.5}}}); }, noAdjustment,
     kFullFlowPoint, kNothing, true, noCheck},
    {"equal power within a mode: the lower position stays",
     [](CUnitModel& m) { build(m, {Mode{{0.875, 1.0}, {0.5, 0.5}}}); },
     noAdjustment,
     {-87500.0, 0.0, 8.75, 14.0, 0.6, 4.375, 0, 5.0},
     kNothing,
     true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{2.0, 2.0, 0.0})); }},
    {"strictly lower power in a later mode wins",
     [](CUnitModel& m) {
       Mode cheaper{{0.875}, {0.5}};
       cheaper.power = ConstantCurve(4000.0);
       build(m, {Mode{{1.0}, {0.5}}, cheaper});
     },
     noAdjustment,
     {-87500.0, 0.0, 8.75, 14.0, 0.6, 4.375, 1, 4.0},
     kNothing,
     true,
     noCheck},
    {"strictly lower power later in the same mode wins",
     [](CUnitModel& m) {
       Mode mode{{0.875, 1.0}, {0.5, 0.5}};
       mode.power = std::vector<double>{10000.0, 0.0, 0.0, 0.0, 0.0, -5000.0};  // 10000 - 5000 X
       build(m, {mode});
     },
     noAdjustment, kFullFlowPoint, kNothing, true, noCheck},
    {"a selected point outside its mode's limits is used and reported",
     [](CUnitModel& m) {
       Mode mode{{1.0, 0.5}, {0.5, 0.5}};
       mode.insideLimits = false;
       build(m, {mode});
     },
     noAdjustment, kFullFlowPoint, kLimits, true, noCheck},
    {"no modes at all", [](CUnitModel& m) { build(m, {}); }, noAdjustment, kNoCandidate,
     kNoCoolingAtAll, true, noCheck},
    {"a fallback above 100000 kW counts as no cooling, its power becomes 0",
     [](CUnitModel& m) {
       Mode mode{{0.5}, {0.5}};
       mode.power = ConstantCurve(2e8);
       build(m, {mode});
     },
     noAdjustment,
     {-50000.0, 0.0, 5.0, 14.0, 0.6, 2.5, 0, 0.0},
     "Model was not able to provide cooling.",
     true,
     noCheck},
    {"a negative design flow lets no point pass the ventilation test",
     [](CUnitModel& m) {
       build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}});
       m.EditConfiguration().BCoefficientCurves[6].Values =
           ConstantCurve(40.0);  // above the rated mix of 31.059
     },
     [](StepInputs& in) {
       in.SizingMethod = 0;
       in.SystemSize = 1000.0;
     },
     kNoCandidate, kNoCoolingAtAll, true, noCheck},
    {"NaN outdoor temperature: no curve value passes",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.OutdoorAirTemp = std::nan(""); }, kNoCandidate, kNoCoolingAtAll, true,
     noCheck},
    {"NaN return temperature: no capacity",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.ReturnAirTemp = std::nan(""); }, kNoCandidate, kNoCoolingAtAll, true,
     noCheck},
    {"NaN load is no load", [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.SensibleLoad = std::nan(""); }, kUntouched, kNothing, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{0.0, 0.0, 0.0})); }},
    {"no load", [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.SensibleLoad = 0.0; }, kUntouched, kNothing, true, noCheck},
    {"a switch just below 1.0 runs the selection",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.SimplifiedModelSwitch = 0.99; }, kFullFlowPoint, kNothing, true,
     noCheck},
    {"a NaN switch runs the selection",
     [](CUnitModel& m) { build(m, {Mode{{1.0, 0.5}, {0.5, 0.5}}}); },
     [](StepInputs& in) { in.SimplifiedModelSwitch = std::nan(""); }, kFullFlowPoint, kNothing,
     true, noCheck},
    {"the last entry of the lists is never visited",
     [](CUnitModel& m) {
       build(m, {Mode{{}, {}}});
       m.ModeSolutionSpaces[0]->PointX = {1.0};
       m.ModeSolutionSpaces[0]->PointY = {0.5};
       m.ModeSolutionSpaces[0]->PointMark = {0.0};
     },
     noAdjustment, kNoCandidate, kNoCoolingAtAll, true,
     [](const CUnitModel& m) { EXPECT_EQ(marksOf(m, 0), (std::vector<double>{0.0})); }},
    {"lists without entries give no positions",
     [](CUnitModel& m) {
       build(m, {Mode{{}, {}}, Mode{{1.0}, {0.5}}});
       m.ModeSolutionSpaces[0]->PointX.clear();
       m.ModeSolutionSpaces[0]->PointY.clear();
       m.ModeSolutionSpaces[0]->PointMark.clear();
     },
     noAdjustment,
     {-100000.0, 0.0, 10.0, 14.0, 0.6, 5.0, 1, 5.0},
     kNothing,
     true,
     noCheck},
    {"PointX longer than PointY ends the step with the caller's values, without a reset",
     [](CUnitModel& m) {
       build(m, {Mode{{1.0}, {0.5}}, Mode{{0.875}, {0.5}}});
       m.ModeSolutionSpaces[1]->PointX.push_back(0.0);
     },
     noAdjustment, kUntouched, "Error in CModeSolutionSpace for mose ", false,
     [](const CUnitModel& m) {
       EXPECT_EQ(m.Selected.Power, 5.0);  // mode 0 was recorded before the stop
       EXPECT_TRUE(m.LoadMet);
     }},
    {"PointMark shorter than PointY is inconsistent as well",
     [](CUnitModel& m) {
       build(m, {Mode{{1.0}, {0.5}}});
       m.ModeSolutionSpaces[0]->PointMark.pop_back();
     },
     noAdjustment, kUntouched, "Error in CModeSolutionSpace for mose ", false, noCheck},
};

}  // namespace

TEST(OperatingPointSelection, OneRulePerRow) {
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const SelectionCase& c : kCases) {
      SCOPED_TRACE(c.name);
      SeamRecorder seams;
      CUnitModel model;
      model.Selection = form.form;
      c.setup(model);
      StepInputs in = CoolingStep();
      c.adjust(in);
      ExpectOutputs(RunStep(model, in), c.expected);
      EXPECT_EQ(seams.Console(), c.console);
      EXPECT_TRUE(seams.Waits().empty());
      if (c.resetsStepResults) {
        EXPECT_EQ(model.Selected.Power, 1e11);
        EXPECT_EQ(model.Fallback.Power, 1e11);
        EXPECT_FALSE(model.LoadMet);
      }
      c.alsoCheck(model);
    }
  }
}

// Messages of consecutive steps run together; the marks of one step stay for the next.
TEST(OperatingPointSelection, ConsecutiveStepsStartFromTheIdleBlock) {
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    SeamRecorder seams;
    CUnitModel model;
    model.Selection = form.form;
    build(model, {Mode{{1.0, 0.5}, {0.5, 0.5}}});
    StepInputs met = CoolingStep();
    ExpectOutputs(RunStep(model, met), kFullFlowPoint);
    StepInputs ventilated = met;
    ventilated.MinVentilationAir = 10.0;
    ExpectOutputs(RunStep(model, ventilated), kNoCandidate);
    ExpectOutputs(RunStep(model, ventilated), kNoCandidate);
    EXPECT_EQ(seams.Console(), std::string(kNoCoolingAtAll) + kNoCoolingAtAll);
    EXPECT_EQ(marksOf(model, 0), (std::vector<double>{2.0, 1.0, 0.0}));
    ExpectOutputs(RunStep(model, met), kFullFlowPoint);
  }
}

namespace {

// Limits that the default step's outdoor air (30 degrees C, 40 %) lies inside, and rows that
// it lies outside of for one reason each.
const double kInside[4] = {-50.0, 60.0, 0.0, 1.0};
const double kTooCold[4] = {35.0, 60.0, 0.0, 1.0};
const double kTooWarm[4] = {-50.0, 25.0, 0.0, 1.0};
const double kTooHumid[4] = {-50.0, 60.0, 0.0, 0.3};

struct PerModeLimitsCase {
  const char* name;
  std::vector<Mode> modes;
  std::vector<const double*> limits;  // one row per mode, in mode order
  int chosenMode;
  bool reported;
};

Mode withPower(Mode mode, double watts) {
  mode.power = ConstantCurve(watts);
  return mode;
}

}  // namespace

// Every mode has its own limits; the message tells whether the chosen point's own mode was
// outside them, whichever the other modes' limits are.
TEST(OperatingPointSelection, TheChosenPointsOwnModeLimitsAreReported) {
  const Mode full{{1.0}, {0.5}};                                 // 100 kW, meets the load
  const Mode cheaper = withPower(Mode{{0.875}, {0.5}}, 4000.0);  // 87.5 kW at 4 kW
  const Mode cheapest = withPower(Mode{{0.9}, {0.5}}, 3000.0);   // 90 kW at 3 kW
  const Mode small{{0.5}, {0.5}};                                // 50 kW, only a fallback
  const Mode smaller{{0.25}, {0.5}};                             // 25 kW
  const PerModeLimitsCase cases[] = {
      {"selected in mode 1, outside its own limits", {full, cheaper}, {kInside, kTooCold}, 1, true},
      {"selected in mode 1, inside its own limits", {full, cheaper}, {kTooCold, kInside}, 1, false},
      {"selected in mode 2, too humid for it alone",
       {full, cheaper, cheapest},
       {kInside, kInside, kTooHumid},
       2,
       true},
      {"selected in mode 2, the only mode inside",
       {full, cheaper, cheapest},
       {kTooWarm, kTooHumid, kInside},
       2,
       false},
      {"selected in mode 0, the later modes outside",
       {cheapest, full, cheaper},
       {kInside, kTooCold, kTooWarm},
       0,
       false},
      {"fallback in mode 1, outside its own limits",
       {smaller, small},
       {kInside, kTooWarm},
       1,
       true},
      {"fallback in mode 1, inside its own limits",
       {smaller, small},
       {kTooWarm, kInside},
       1,
       false},
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const PerModeLimitsCase& c : cases) {
      SCOPED_TRACE(c.name);
      SeamRecorder seams;
      CUnitModel model;
      model.Selection = form.form;
      for (std::size_t m = 0; m < c.modes.size(); ++m) {
        const Mode& mode = c.modes[m];
        AddCurve(model, mode.supplyTemp);
        AddCurve(model, mode.supplyRelHum);
        AddCurve(model, mode.power);
        AddLimits(model, c.limits[m][0], c.limits[m][1], c.limits[m][2], c.limits[m][3]);
        model.ModeSolutionSpaces.push_back(SpaceOf(mode.xs, mode.ys));
      }
      while (model.Configuration().BCoefficientCurves.size() < 9)
        AddCurve(model, ConstantCurve(20.0));
      const StepOutputs out = RunStep(model, CoolingStep());
      EXPECT_EQ(out.FMUmode, c.chosenMode);
      EXPECT_EQ(seams.Console(), c.reported ? kLimits : kNothing);
      EXPECT_TRUE(seams.Waits().empty());
    }
  }
}

// A fallback whose power is above 100000 kW counts as no cooling: the message and a power
// of 0. At 100000 kW and below it is used as it is; a point that meets the load is used
// whatever its power.
TEST(OperatingPointSelection, TheNoCoolingBoundOnBothSides) {
  const struct {
    const char* name;
    double x;      // 0.5: a 50 kW fallback; 1.0: meets the 80 kW load
    double watts;  // the constant power curve
    double expectedPower;
    const char* console;
  } cases[] = {
      {"just above the bound", 0.5, 100000.0001e3, 0.0, "Model was not able to provide cooling."},
      {"on the bound", 0.5, 100000e3, 100000.0, kNothing},
      {"just below the bound", 0.5, 99999.9999e3, 99999.9999e3 / 1000, kNothing},
      {"far above, but the load is met", 1.0, 2e8, 2e8 / 1000, kNothing},
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SeamRecorder seams;
      CUnitModel model;
      model.Selection = form.form;
      Mode mode{{c.x}, {0.5}};
      mode.power = ConstantCurve(c.watts);
      build(model, {mode});
      const StepOutputs out = RunStep(model, CoolingStep());
      EXPECT_EQ(out.ElectricalPowerUse, c.expectedPower);
      EXPECT_EQ(out.QSensible, -c.x * 100000.0);
      EXPECT_EQ(out.FMUmode, 0);
      EXPECT_EQ(seams.Console(), c.console);
    }
  }
}
