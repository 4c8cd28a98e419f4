// What reaches the unit model from the FMI side: a step on the start values alone, the
// SizingMethod input as the model receives it, and the texts the instance copies, read back
// through an allocator that never hands out zeroed memory.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

// Three modes over the rectangle X 0.3 ... 1.0, Y 0.0 ... 1.0 with constant curves. The
// seventh row, the rated supply temperature, is 30.5 degrees C: with SizingMethod 0 the design
// flow is SystemSize / 1000 x (31.059 - 30.5), small enough to limit the simplified flow. The
// limits hold the outdoor start values (34.95 degrees C, 78 %) closely.
const char* const kSizedUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,1,2,3\n"
    "PERFRM_CRV_0_0,Mode0,12\n"
    "PERFRM_CRV_0_1,Mode0,61\n"
    "PERFRM_CRV_0_2,Mode0,4200\n"
    "PERFRM_CRV_1_0,Mode1,13\n"
    "PERFRM_CRV_1_1,Mode1,62\n"
    "PERFRM_CRV_1_2,Mode1,4100\n"
    "PERFRM_CRV_2_0,Mode2,30.5\n"
    "PERFRM_CRV_2_1,Mode2,63\n"
    "PERFRM_CRV_2_2,Mode2,4000\n"
    "OP_CON_X0,Mode0,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y0,Mode0,0.0,0.0,1.0,1.0\n"
    "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
    "OP_CON_X2,Mode2,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y2,Mode2,0.0,0.0,1.0,1.0\n"
    "ENV_CON_0,Mode0,34.9,35.0,0.779,0.781\n"
    "ENV_CON_1,Mode1,34.9,35.0,0.779,0.781\n"
    "ENV_CON_2,Mode2,34.9,35.0,0.779,0.781\n";

const double kRatedMixedAirTemp = (37.78 - 25.56) * 0.45 + 25.56;

// The design flow of a SizingMethod other than 1.
double designFlowFromCapacity(double systemSize) {
  return systemSize / 1000 * (kRatedMixedAirTemp - 30.5);
}

class InputHandOverTest : public FmiTest {
 protected:
  fmiComponent start(const char* name = "unit") {
    testmaster::StdoutCapture quiet;
    fmiComponent c = f.fmiInstantiateSlave(name, kUnitGuid, sized.location().c_str(), "", 0.0,
                                           fmiFalse, fmiFalse, testmaster::callbacks(), fmiFalse);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
    EXPECT_EQ(quiet.finish().find("error"), std::string::npos);
    return c;
  }

  std::vector<double> outputs(fmiComponent c) {
    const fmiValueReference vr[] = {8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<double> v(8);
    EXPECT_EQ(f.fmiGetReal(c, vr, 8, v.data()), fmiOK);
    return v;
  }

  std::string step(fmiComponent c) {
    testmaster::StdoutCapture console;
    EXPECT_EQ(f.fmiDoStep(c, 0.0, 300.0, fmiTrue), fmiOK);
    return console.finish();
  }

  testmaster::UnitFolder sized{kSizedUnit};
};

const char* const kOutputNames[] = {"QSensible",     "QLatent",           "SupplyAirMassFlow",
                                    "SupplyAirTemp", "SupplyAirRelHum",   "VentilationAir",
                                    "FMUmode",       "ElectricalPowerUse"};

void expectOutputs(const std::vector<double>& actual, const std::vector<double>& expected) {
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(actual[i], expected[i]) << kOutputNames[i];
}

// Nothing set: every input is its start value. The switch (1) runs the simplified
// evaluation of the load of 80 kW at a return air of 23.94039067 degrees C: 80000 / ((23.94039067
// - 12) x 1006) = 6.66 kg/s, more than the design flow of SizingMethod 0 with SystemSize 10000,
// 10 x (31.059 - 30.5) = 5.59 kg/s, which therefore limits it. Then with only the switch set
// to 0 the selection runs on the same start values: its largest capacity lies at full flow in
// the first row whose outdoor air at full flow exceeds the minimum of 0.1 kg/s, Y = 0.02, in
// mode 0 (12 degrees C); no point meets 80 kW, and the outdoor start air lies inside the close
// limits, so nothing is reported.
TEST_F(InputHandOverTest, AStepOnTheStartValuesAloneGivesTheWorkedResult) {
  fmiComponent c = start();
  EXPECT_EQ(step(c), "");
  const double designFlow = designFlowFromCapacity(10000.0);
  ASSERT_LT(designFlow, 80000 / ((23.94039067 - 12.0) * 1006));
  expectOutputs(outputs(c), {-80000.0, 34.95, designFlow, 12.0, 38.0, 0.1, 2.0, 80000 / 8.0});

  setReal(c, 16, 0.0);
  EXPECT_EQ(step(c), "");
  const double fullFlowX = 35 * ((1.0 - 0.3) / 35) + 0.3;
  const double rowY = 1 * ((1.0 - 0.0) / 50) + 0.0;
  const double flow = designFlow * fullFlowX;
  ASSERT_GT(flow * rowY, 0.1);
  const double capacity = 1.0 * flow * (23.94039067 - 12.0);
  ASSERT_LT(capacity, 80.0);
  expectOutputs(outputs(c), {-capacity * 1000, 0.0, flow, 12.0, 61.0, flow * rowY, 0.0, 4.2});
  release(c);
}

// SizingMethod reaches the model truncated toward zero, NaN as 0 and a value beyond the
// integers as the largest one: only 1 sizes the design flow as SystemSize itself. The
// simplified step shows the design flow as its supply flow, since it is below the 6.66 kg/s
// the load asks for.
TEST_F(InputHandOverTest, SizingMethodIsTruncatedTowardZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double sizingMethod;
    bool byFlow;
  } cases[] = {
      {"1", 1.0, true},
      {"0.9", 0.9, false},
      {"1.5", 1.5, true},
      {"1.9", 1.9, true},
      {"2", 2.0, false},
      {"-0.5", -0.5, false},
      {"-1", -1.0, false},
      {"1e10", 1e10, false},
      {"-1e10", -1e10, false},
      {"NaN", nan, false},
      {"infinity", std::numeric_limits<double>::infinity(), false},
  };
  fmiComponent c = start();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    setReal(c, 17, 5.0);  // SystemSize
    setReal(c, 18, row.sizingMethod);
    setReal(c, 19, 0.0);  // MinVentilationAir
    EXPECT_EQ(step(c), "");
    const double expectedFlow = row.byFlow ? 5.0 : designFlowFromCapacity(5.0);
    EXPECT_EQ(outputs(c)[2], expectedFlow);
  }
  release(c);
}

// The instance keeps copies of its name and location in blocks of the master's allocator,
// which here are filled with 0xA5 and never zeroed: a copy that misses its terminating zero
// reads on into the pattern. Names and locations of many lengths, so that the copies end at
// every offset of a word. The location names the same folder with more and more slashes.
TEST_F(InputHandOverTest, CopiedTextsReadBackExactlyFromAPatternFilledAllocator) {
  testmaster::resetAllocator({testmaster::FillMode::Pattern, 0xA5, 0, false});
  for (std::size_t length = 1; length <= 18; ++length) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    const std::string location = sized.location() + std::string(length, '/');
    SCOPED_TRACE(testing::Message() << "length " << length);
    fmiComponent c;
    {
      testmaster::StdoutCapture quiet;
      c = f.fmiInstantiateSlave(name.c_str(), kUnitGuid, location.c_str(), "", 0.0, fmiFalse,
                                fmiFalse, testmaster::callbacks(), fmiFalse);
    }
    ASSERT_NE(c, nullptr);
    testmaster::StdoutCapture initialisation;
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
    EXPECT_EQ(initialisation.finish(), "fmiInitializeSlave: fmuLocation= " + location);
    testmaster::clearLog();
    // Refused, since initialised already: the report names the instance, the console line
    // its location.
    testmaster::StdoutCapture second;
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiError);
    EXPECT_EQ(second.finish(), "fmiInitializeSlave: fmuLocation= " + location);
    EXPECT_EQ(log(),
              (std::vector<testmaster::LogRecord>{record(
                  c, name, fmiError, "error", "fmiInitializeSlave: Illegal call sequence.")}));
    testmaster::resetAllocator({testmaster::FillMode::Pattern, 0xA5, 0, false});
  }
}

}  // namespace
