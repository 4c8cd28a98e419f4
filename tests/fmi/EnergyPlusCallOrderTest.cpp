// The unit driven in EnergyPlus's own call order: EnergyPlus never calls fmiTerminateSlave. It
// instantiates, initialises and steps the unit through each of its six warm-up days and then
// the run period, each zone step reading the outputs (fmiGetReal), setting the inputs
// (fmiSetReal) and stepping (fmiDoStep), and frees the initialised instance at the end of
// each, seven times in one process. Every free must give back all that the instance took,
// with no report, and leave the library ready for the next instantiation.
#include <cstring>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

const fmiValueReference kOutputs[] = {8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::size_t kOutputCount = sizeof kOutputs / sizeof kOutputs[0];

// OutdoorAirTemp, ReturnAirTemp, OutdoorAirRelHum, ReturnAirRelHum, SensibleLoad,
// SimplifiedModelSwitch, SystemSize, SizingMethod, MinVentilationAir: a 30 kW cooling load on
// the full model with a design flow of 7 kg/s and 0.5 kg/s of outdoor air. With the fixture's
// unit (three modes over X 0.3 to 1.0, Y 0 to 1, constant curves: mode 0 at 12 degC and
// 3000 W, modes 1 and 2 warmer and dearer) a point of mode 0 delivers 7 X (24 - 12) = 84 X kW,
// so those from X = 0.36 meet the load, all at 3 kW: mode 0 is chosen, at 3 kW. Its limits
// hold a relative humidity below 5 %, so every step says the outdoor air is outside them.
const fmiValueReference kInputs[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
const fmiReal kInputValues[] = {32.0, 24.0, 40.0, 50.0, -30000.0, 0.0, 7.0, 1.0, 0.5};
constexpr std::size_t kInputCount = sizeof kInputs / sizeof kInputs[0];

constexpr int kDays = 7;            // six warm-up days and the run period
constexpr int kStepsPerDay = 4;     // a few zone steps are enough for the call order
constexpr fmiReal kStepSize = 600;  // 10 minutes

using Outputs = std::vector<fmiReal>;

bool sameBits(const Outputs& a, const Outputs& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(fmiReal)) == 0;
}

class EnergyPlusCallOrderTest : public FmiTest {
 protected:
  // One day as EnergyPlus runs it, from instantiation to the free; the outputs read at the
  // start of every step (those of the step before).
  std::vector<Outputs> runDay() {
    std::vector<Outputs> read;
    fmiComponent c = initialized("EnergyPlusFMU");
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return read;
    for (int step = 0; step < kStepsPerDay; ++step) {
      Outputs outputs(kOutputCount, -12345.0);
      EXPECT_EQ(f.fmiGetReal(c, kOutputs, kOutputCount, outputs.data()), fmiOK);
      read.push_back(outputs);
      EXPECT_EQ(f.fmiSetReal(c, kInputs, kInputCount, kInputValues), fmiOK);
      testmaster::StdoutCapture console;
      EXPECT_EQ(f.fmiDoStep(c, step * kStepSize, kStepSize, fmiTrue), fmiOK);
      EXPECT_EQ(console.finish(), "Environmental conditions exceeded model limits./n")
          << "step " << step;
    }
    f.fmiFreeSlaveInstance(c);
    return read;
  }
};

TEST_F(EnergyPlusCallOrderTest, SevenDaysFreedWithoutTerminateLeaveNothingBehind) {
  std::vector<Outputs> firstDay;
  for (int day = 0; day < kDays; ++day) {
    SCOPED_TRACE(testing::Message() << "day " << day);
    testmaster::resetAllocator();
    testmaster::clearLog();
    const std::vector<Outputs> read = runDay();

    // No report at all (logging is off): neither the free nor anything before it.
    EXPECT_TRUE(log().empty());
    // Every block the instance took went back, each once.
    const testmaster::AllocatorState& memory = testmaster::allocatorState();
    EXPECT_TRUE(memory.liveBlocks.empty());
    EXPECT_EQ(memory.unknownReleases, 0u);
    EXPECT_GT(memory.releases, 0u);
    std::size_t granted = 0;
    for (const auto& request : memory.requestLog) granted += request.granted ? 1 : 0;
    EXPECT_EQ(memory.releases, granted);

    // The unit worked all day: from the second step on, the outputs read are those of the
    // step before, mode 0 at 3 kW delivering more than the 30 kW asked for.
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kStepsPerDay));
    for (int step = 1; step < kStepsPerDay; ++step) {
      SCOPED_TRACE(testing::Message() << "outputs read at step " << step);
      const Outputs& o = read[static_cast<std::size_t>(step)];
      EXPECT_EQ(o[6], 0.0);       // FMUmode
      EXPECT_EQ(o[7], 3.0);       // ElectricalPowerUse, kW
      EXPECT_EQ(o[3], 12.0);      // SupplyAirTemp
      EXPECT_EQ(o[1], 0.0);       // QLatent
      EXPECT_LT(o[0], -30000.0);  // QSensible
    }
    // And every day the same, to the bit: each instantiation after a free starts afresh.
    if (day == 0) {
      firstDay = read;
    } else {
      for (std::size_t step = 1; step < read.size(); ++step) {
        EXPECT_TRUE(sameBits(read[step], firstDay[step])) << "step " << step;
      }
    }
  }

  // The standard order still works after it all.
  testmaster::resetAllocator();
  testmaster::clearLog();
  fmiComponent c = initialized();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(f.fmiDoStep(c, 0.0, kStepSize, fmiTrue), fmiOK);
  release(c);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

// A free without fmiTerminateSlave does what the terminate would have done first: the one
// unit model of the process goes, so another instance stepping afterwards finds none, exactly
// as after a terminate followed by the free. The same holds for a free from the error state
// (here after a refused second fmiInitializeSlave, which EnergyPlus meets when a run is set up
// twice): the instance was initialised, so its free releases the shared unit model too, and
// the other instance does not go on stepping on it.
TEST_F(EnergyPlusCallOrderTest, FreeWithoutTerminateEndsTheSharedUnitModelAsATerminateWould) {
  enum class Ending { TerminateThenFree, FreeInitialised, FreeInTheErrorState };
  auto otherInstanceAfter = [&](Ending ending) {
    fmiComponent freed = initialized("freed");
    fmiComponent other = initialized("other");
    EXPECT_EQ(f.fmiSetReal(other, kInputs, kInputCount, kInputValues), fmiOK);
    {
      testmaster::StdoutCapture quiet;
      EXPECT_EQ(f.fmiDoStep(other, 0.0, kStepSize, fmiTrue), fmiOK);
    }
    if (ending == Ending::TerminateThenFree) {
      EXPECT_EQ(f.fmiTerminateSlave(freed), fmiOK);
    }
    if (ending == Ending::FreeInTheErrorState) {
      {
        testmaster::StdoutCapture quiet;
        EXPECT_EQ(f.fmiInitializeSlave(freed, 0.0, fmiFalse, 0.0), fmiError);
      }
      EXPECT_EQ(log().size(), 1u);  // the call-sequence report, and nothing else
      testmaster::clearLog();
    }
    f.fmiFreeSlaveInstance(freed);
    testmaster::StdoutCapture console;
    EXPECT_EQ(f.fmiDoStep(other, kStepSize, kStepSize, fmiTrue), fmiOK);
    EXPECT_EQ(console.finish(), "");
    Outputs outputs(kOutputCount, -12345.0);
    EXPECT_EQ(f.fmiGetReal(other, kOutputs, kOutputCount, outputs.data()), fmiOK);
    release(other);
    return outputs;
  };
  const Outputs afterTerminateAndFree = otherInstanceAfter(Ending::TerminateThenFree);
  EXPECT_EQ(afterTerminateAndFree, (Outputs{0, 0, 0, 0, 0, 0, -1, 0}));  // no model evaluated
  for (const Ending ending : {Ending::FreeInitialised, Ending::FreeInTheErrorState}) {
    SCOPED_TRACE(ending == Ending::FreeInitialised ? "freed initialised" : "freed in error");
    EXPECT_TRUE(sameBits(otherInstanceAfter(ending), afterTerminateAndFree));
  }
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

}  // namespace
