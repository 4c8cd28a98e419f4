// The communication step, reset and free: the slave's own state integration in ten explicit
// Euler sub-steps, what reset puts back and what it keeps, and that an instance is released
// only once it has been terminated.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct EulerCase {
  const char* name;
  fmiReal state;
  fmiReal coefficient;
  fmiReal stepSize;
  int steps;
};

void PrintTo(const EulerCase& c, std::ostream* os) { *os << c.name; }

const EulerCase kEulerCases[] = {
    {"StartValuesOneUnitStep", 1.0, 1.0, 1.0, 1},
    {"HalfCoefficientTwoUnitSteps", 2.0, 0.5, 2.0, 1},
    {"ThreeShortSteps", 1.0, 3.0, 0.1, 3},
    {"NegativeStepIsNotRefused", 1.0, 1.0, -0.5, 1},
};

class EulerStepTest : public FmiTest, public ::testing::WithParamInterface<EulerCase> {};

// The expected state is computed here with the same operations in the same order:
// h = step / 10, then ten times s = s + h * (-(coefficient) * s).
TEST_P(EulerStepTest, StateIsTenEulerSubStepsBitForBit) {
  const EulerCase& p = GetParam();
  fmiComponent c = initialized();
  setReal(c, 0, p.state);
  setReal(c, 2, p.coefficient);

  fmiReal expected = p.state;
  fmiReal point = 0.0;
  for (int step = 0; step < p.steps; ++step) {
    ASSERT_EQ(f.fmiDoStep(c, point, p.stepSize, fmiTrue), fmiOK);
    point += p.stepSize;
    const fmiReal h = p.stepSize / 10.0;
    for (int k = 0; k < 10; ++k) expected = expected + h * (-p.coefficient * expected);
  }
  EXPECT_EQ(bitsOf(getReal(c, 0)), bitsOf(expected));
  EXPECT_EQ(bitsOf(getReal(c, 1)), bitsOf(-p.coefficient * expected));
  EXPECT_EQ(getReal(c, 2), p.coefficient);
  release(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, EulerStepTest, ::testing::ValuesIn(kEulerCases),
                         [](const ::testing::TestParamInfo<EulerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FmiTest, OneUnitStepFromTheStartValuesIsAboutNinePercentToTheTenth) {
  fmiComponent c = initialized();
  ASSERT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiFalse), fmiOK);
  // Against the closed form, with a tolerance: the sub-steps round differently.
  EXPECT_NEAR(getReal(c, 0), 0.3486784401, 1e-12);
  EXPECT_EQ(getReal(c, 1), -getReal(c, 0));
  release(c);
}

class StepAndResetTest : public FmiTest {
 protected:
  std::vector<std::uint64_t> everyVariable(fmiComponent c) {
    std::vector<std::uint64_t> bits;
    for (fmiValueReference vr = 0; vr < 20; ++vr) bits.push_back(bitsOf(getReal(c, vr)));
    return bits;
  }
  std::vector<std::uint64_t> outputs(fmiComponent c) {
    std::vector<std::uint64_t> bits;
    for (fmiValueReference vr = 8; vr <= 15; ++vr) bits.push_back(bitsOf(getReal(c, vr)));
    return bits;
  }
};

TEST_F(StepAndResetTest, StepOfSizeZeroChangesNothing) {
  fmiComponent c = initialized();
  setReal(c, 0, 0.75);
  ASSERT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  const auto before = everyVariable(c);
  EXPECT_EQ(f.fmiDoStep(c, 5.0, 0.0, fmiTrue), fmiOK);
  EXPECT_EQ(everyVariable(c), before);
  release(c);
}

// The master's memory is filled with a byte pattern, so the outputs hold something no
// start value could give; reset must keep them as they are.
TEST_F(StepAndResetTest, ResetRestoresStartValuesAndKeepsOutputs) {
  testmaster::resetAllocator({testmaster::FillMode::Pattern, 0x5A, 0, false});
  fmiComponent c = initialized();
  setReal(c, 0, 2.0);
  setReal(c, 2, 0.5);
  ASSERT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  const auto outputsBefore = outputs(c);
  EXPECT_EQ(f.fmiResetSlave(c), fmiOK);
  EXPECT_EQ(getReal(c, 0), 1.0);
  EXPECT_EQ(getReal(c, 2), 1.0);
  EXPECT_EQ(getReal(c, 1), -1.0);
  EXPECT_EQ(outputs(c), outputsBefore);
  // Reset leads back to the instantiated state: initialise again and step on.
  {
    testmaster::StdoutCapture quiet;
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
  }
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  release(c);
}

TEST_F(StepAndResetTest, ResetAfterTerminateIsRefused) {
  fmiComponent c = initialized();
  ASSERT_EQ(f.fmiTerminateSlave(c), fmiOK);
  testmaster::clearLog();
  EXPECT_EQ(f.fmiResetSlave(c), fmiError);
  EXPECT_EQ(log(), (std::vector<testmaster::LogRecord>{record(
                       c, "unit", fmiError, "error", "fmiResetSlave: Illegal call sequence.")}));
}

TEST_F(StepAndResetTest, CancelStepLeavesTheInstanceStepping) {
  fmiComponent c = initialized();
  EXPECT_EQ(f.fmiCancelStep(c), fmiError);
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  release(c);
}

TEST_F(StepAndResetTest, StatusQueriesLeaveTheMastersValueUntouched) {
  fmiComponent c = initialized();
  fmiStatus status = fmiPending;
  fmiReal real = 42.0;
  fmiInteger integer = 42;
  fmiBoolean boolean = 42;
  fmiString text = "untouched";
  EXPECT_EQ(f.fmiGetStatus(c, fmiDoStepStatus, &status), fmiError);
  EXPECT_EQ(f.fmiGetRealStatus(c, fmiLastSuccessfulTime, &real), fmiError);
  EXPECT_EQ(f.fmiGetIntegerStatus(c, fmiPendingStatus, &integer), fmiError);
  EXPECT_EQ(f.fmiGetBooleanStatus(c, fmiDoStepStatus, &boolean), fmiError);
  EXPECT_EQ(f.fmiGetStringStatus(c, fmiDoStepStatus, &text), fmiError);
  EXPECT_EQ(status, fmiPending);
  EXPECT_EQ(real, 42.0);
  EXPECT_EQ(integer, 42);
  EXPECT_EQ(boolean, 42);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);  // the state is not changed
  release(c);
}

TEST_F(StepAndResetTest, OutputDerivativesAreZeroedAndANullArrayIsLeftAlone) {
  fmiComponent c = initialized();
  const fmiValueReference vr[] = {8, 9, 10};
  const fmiInteger order[] = {1, 1, 1};
  fmiReal values[] = {1.0, 2.0, 3.0, 4.0};
  EXPECT_EQ(f.fmiGetRealOutputDerivatives(c, vr, 3, order, values), fmiWarning);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 0.0);
  EXPECT_EQ(values[3], 4.0);
  testmaster::clearLog();
  EXPECT_EQ(f.fmiGetRealOutputDerivatives(c, vr, 3, order, nullptr), fmiWarning);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].category, "warning");
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  release(c);
}

// As if terminated first: every block goes back, and nothing is reported.
TEST_F(StepAndResetTest, FreeBeforeTerminateReleasesEverything) {
  fmiComponent c = initialized();
  const auto& memory = testmaster::allocatorState();
  const std::size_t live = memory.liveBlocks.size();
  ASSERT_GT(live, 0u);
  testmaster::clearLog();
  f.fmiFreeSlaveInstance(c);
  EXPECT_EQ(memory.releases, live);
  EXPECT_TRUE(memory.liveBlocks.empty());
  EXPECT_TRUE(log().empty());
}

TEST_F(StepAndResetTest, TerminatedInstanceStillAnswersGetReal) {
  fmiComponent c = initialized();
  ASSERT_EQ(f.fmiTerminateSlave(c), fmiOK);
  EXPECT_EQ(getReal(c, 2), 1.0);
  f.fmiFreeSlaveInstance(c);
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

TEST_F(FmiTest, LibraryDescribesItself) {
  EXPECT_STREQ(f.fmiGetTypesPlatform(), "standard32");
  EXPECT_STREQ(f.fmiGetVersion(), "1.0");
}

}  // namespace
