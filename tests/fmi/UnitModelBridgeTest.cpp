// The unit from end to end through the built library: instantiation reads a unit folder and
// builds the unit model, every step hands the inputs to it and publishes its eight results,
// and termination of any instance takes the one shared unit model away.
#include <string>

#include "tests/fmi/FmiTest.hpp"

namespace {

// Three modes over the same rectangle, X 0.3 to 1.0 and Y 0.0 to 1.0 (a grid of 36 by 51
// points), with a constant supply temperature and a power that rises with the flow fraction
// X (B[0] + B[5] X). At a design flow of 10 kg/s and a return air of 24 degC the sensible
// capacity of a point is 10 X (24 - T) kW:
//   mode 0: 14 degC, 3000 + 2000 X W -> meets 85 kW from X = 0.86 at 4720 W
//   mode 1: 12 degC, 1000 + 5000 X W -> meets 85 kW from X = 0.72 at 4600 W (the cheapest)
//   mode 2: 16 degC                  -> at most 80 kW, never meets 85 kW
// Points of one column have equal power, so the first of them that passes the ventilation
// test (the row Y = 0.02) is the one kept.
const char* const kThreeModeUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,10,85,5\n"
    "PERFRM_CRV_0_0,Mode0,14\n"
    "PERFRM_CRV_0_1,Mode0,40\n"
    "PERFRM_CRV_0_2,Mode0,3000,0,0,0,0,2000\n"
    "PERFRM_CRV_1_0,Mode1,12\n"
    "PERFRM_CRV_1_1,Mode1,55\n"
    "PERFRM_CRV_1_2,Mode1,1000,0,0,0,0,5000\n"
    "PERFRM_CRV_2_0,Mode2,16\n"
    "PERFRM_CRV_2_1,Mode2,60\n"
    "PERFRM_CRV_2_2,Mode2,500\n"
    "OP_CON_X0,Mode0,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y0,Mode0,0.0,0.0,1.0,1.0\n"
    "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
    "OP_CON_X2,Mode2,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y2,Mode2,0.0,0.0,1.0,1.0\n"
    "ENV_CON_0,Mode0,-20,60,0,1\n"
    "ENV_CON_1,Mode1,-20,60,0,1\n"
    "ENV_CON_2,Mode2,-20,60,0,1\n";

// The grid coordinates exactly as the tessellation forms them: column l of a row from 0.3
// to 1.0 in 35 steps, row k from 0.0 to 1.0 in 50 steps.
double gridX(int l) { return l * ((1.0 - 0.3) / 35) + 0.3; }
double gridY(int k) { return k * ((1.0 - 0.0) / 50) + 0.0; }

struct Outputs {
  double QSensible, QLatent, SupplyAirMassFlow, SupplyAirTemp, SupplyAirRelHum, VentilationAir,
      FMUmode, ElectricalPowerUse;
};

// What the step must publish for a chosen point of a mode with a constant supply
// temperature and relative humidity and the power B0 + B5 X, at a design flow of 10 kg/s
// and a return air of 24 degC; the operations in the order the unit performs them.
Outputs chosenPoint(int mode, int l, int k, double supplyTemp, double relHum, double b0,
                    double b5) {
  const double x = gridX(l);
  const double flow = 10.0 * x;
  const double capacity = 1.0 * flow * (24.0 - supplyTemp);
  return {-capacity * 1000, 0.0, flow, supplyTemp, relHum, flow * gridY(k),
          static_cast<double>(mode), (x * b5 + b0) / 1000};
}

class UnitModelBridgeTest : public FmiTest {
 protected:
  fmiComponent start(const testmaster::UnitFolder& folder, const char* name) {
    testmaster::StdoutCapture quiet;
    fmiComponent c = f.fmiInstantiateSlave(name, kUnitGuid, folder.location().c_str(), "", 0.0,
                                           fmiFalse, fmiFalse, testmaster::callbacks(), fmiFalse);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
    EXPECT_EQ(quiet.finish().find("error"), std::string::npos) << "the unit folder must be complete";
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
      {"simplified evaluation", -85000, 1.0,
       {-85000, 30.0, simplifiedFlow, 12.0, 50.0, 0.1, 2, 85000 / 8.0}, ""},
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
