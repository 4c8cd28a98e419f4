// The unit from end to end through the built library: instantiation reads a unit folder and
// builds the unit model, every step hands the inputs to it and publishes its eight results,
// and termination of any instance takes the one shared unit model away.
#include <string>

#include "tests/fmi/FmiTest.hpp"
#include "tests/fmi/ThreeModeUnit.hpp"

namespace {

class UnitModelBridgeTest : public FmiTest {
 protected:
  fmiComponent start(const testmaster::UnitFolder& folder, const char* name) {
    testmaster::StdoutCapture quiet;
    fmiComponent c = f.fmiInstantiateSlave(name, kUnitGuid, folder.location().c_str(), "", 0.0,
                                           fmiFalse, fmiFalse, testmaster::callbacks(), fmiFalse);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
    EXPECT_EQ(quiet.finish().find("error"), std::string::npos)
        << "the unit folder must be complete";
    return c;
  }

  void setInputs(fmiComponent c, double sensibleLoad, double simplifiedSwitch) {
    const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
    const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, sensibleLoad, simplifiedSwitch,
                             10.0, 1.0,  0.1};
    ASSERT_EQ(f.fmiSetReal(c, vr, 9, value), fmiOK);
  }

  Outputs outputs(fmiComponent c) {
    const fmiValueReference vr[] = {8, 9, 10, 11, 12, 13, 14, 15};
    fmiReal v[8] = {};
    EXPECT_EQ(f.fmiGetReal(c, vr, 8, v), fmiOK);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  }

  static void expectOutputs(const Outputs& got, const Outputs& want) {
    EXPECT_EQ(got.QSensible, want.QSensible);
    EXPECT_EQ(got.QLatent, want.QLatent);
    EXPECT_EQ(got.SupplyAirMassFlow, want.SupplyAirMassFlow);
    EXPECT_EQ(got.SupplyAirTemp, want.SupplyAirTemp);
    EXPECT_EQ(got.SupplyAirRelHum, want.SupplyAirRelHum);
    EXPECT_EQ(got.VentilationAir, want.VentilationAir);
    EXPECT_EQ(got.FMUmode, want.FMUmode);
    EXPECT_EQ(got.ElectricalPowerUse, want.ElectricalPowerUse);
  }

  testmaster::UnitFolder threeModes{kThreeModeUnit};
};

struct StepCase {
  const char* name;
  double sensibleLoad;
  double simplifiedSwitch;
  Outputs expected;
  const char* console;
};

TEST_F(UnitModelBridgeTest, StepPublishesTheOperatingPointTheSelectionChooses) {
  const double simplifiedFlow = 85000 / ((24.0 - 12.0) * 1006);
  const StepCase cases[] = {
      {"load met: the cheapest point of all modes", -85000, 0.0,
       chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000), ""},
      {"load too large: the largest capacity, at full flow", -200000, 0.0,
       chosenPoint(1, 35, 1, 12.0, 55.0, 1000, 5000), ""},
      {"no load: nothing runs", 0.0, 0.0, {0, 0, 0, 0, 0, 0, -1, 0}, ""},
      {"simplified evaluation",
       -85000,
       1.0,
       {-85000, 30.0, simplifiedFlow, 12.0, 50.0, 0.1, 2, 85000 / 8.0},
       ""},
  };
  fmiComponent c = start(threeModes, "unit");
  for (const StepCase& row : cases) {
    SCOPED_TRACE(row.name);
    setInputs(c, row.sensibleLoad, row.simplifiedSwitch);
    testmaster::StdoutCapture console;
    ASSERT_EQ(f.fmiDoStep(c, 0.0, 300.0, fmiTrue), fmiOK);
    EXPECT_EQ(console.finish(), row.console);
    expectOutputs(outputs(c), row.expected);
  }
  release(c);
}

TEST_F(UnitModelBridgeTest, AStepOfSizeZeroDoesNotCallTheUnitModel) {
  fmiComponent c = start(threeModes, "unit");
  setInputs(c, -85000, 0.0);
  ASSERT_EQ(f.fmiDoStep(c, 0.0, 300.0, fmiTrue), fmiOK);
  setInputs(c, 0.0, 0.0);
  ASSERT_EQ(f.fmiDoStep(c, 300.0, 0.0, fmiTrue), fmiOK);
  expectOutputs(outputs(c), chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000));
  release(c);
}

TEST_F(UnitModelBridgeTest, InstancesShareTheUnitModelUntilAnyOfThemTerminates) {
  fmiComponent first = start(threeModes, "first");
  fmiComponent second = start(threeModes, "second");
  const Outputs chosen = chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000);
  for (fmiComponent c : {first, second}) {
    setInputs(c, -85000, 0.0);
    ASSERT_EQ(f.fmiDoStep(c, 0.0, 300.0, fmiTrue), fmiOK);
    expectOutputs(outputs(c), chosen);
  }

  // Terminating one instance destroys the shared unit model: the other one keeps stepping
  // and publishes the initial values of an evaluation that found no unit model.
  ASSERT_EQ(f.fmiTerminateSlave(first), fmiOK);
  testmaster::StdoutCapture console;
  ASSERT_EQ(f.fmiDoStep(second, 300.0, 300.0, fmiTrue), fmiOK);
  EXPECT_EQ(console.finish(), "");
  expectOutputs(outputs(second), {0, 0, 0, 0, 0, 0, -1, 0});

  f.fmiFreeSlaveInstance(first);
  release(second);
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

TEST_F(UnitModelBridgeTest, TheLatestInstantiationDecidesWhichUnitEveryInstanceUses) {
  // The default fixture's modes all run at 12 to 14 degC with 3 to 5 kW; the three-mode unit
  // above is created last and replaces it for the first instance too.
  fmiComponent first = start(unit, "first");
  fmiComponent second = start(threeModes, "second");
  setInputs(first, -85000, 0.0);
  ASSERT_EQ(f.fmiDoStep(first, 0.0, 300.0, fmiTrue), fmiOK);
  expectOutputs(outputs(first), chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000));
  release(first);
  release(second);
}

}  // namespace
