// Curves with realistic coefficients, every one of the 28 terms non-zero: the value bit for bit
// against the test's own evaluation in the unit's order of terms, the rated supply temperature
// and design flow, and a full step whose chosen point depends on the return-air terms.

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "model/Psychrometrics.hpp"
#include "model/UnitModel.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fitted curves of a vapour-compression mode (supply temperature, supply relative humidity,
// power in W) and the power of a mode with evaporative pre-cooling, as in the default unit.
const std::vector<double> kSupplyTemp = {
    24.35107697885981,   -0.19037614339091694,  -575.3183543062704,   -0.7319247980532554,
    -166.9372903673302,  -2.8132498917649884,   -10.714587568760571,  0.0014845985918557458,
    8.041971934608611,   0.0002542902455818386, 2.016884416415248,    0.08006683919823614,
    0.20232937071340326, -557.4666983353573,    2.677032424545388,    1896.7937570914353,
    249.2767459697672,   384.95048115494734,    0.016223991655095842, -8.428643975936213,
    0.1229498745033703,  -0.1361134531833838,   13462.482382488586,   188.0114322821292,
    -87.25917300355977,  -3.716309024695501,    5.581701329017647,    3.8217361529526253};
const std::vector<double> kSupplyRelHum = {
    32.97836145534743,    0.27615006961267047,    3207.762523046649,    -1.6561196674181202,
    8112.345566862116,    22.741771665471347,     34.52119756482384,    0.007349257297440291,
    -52.85201828243153,   -0.0022227865873191955, -5.631749415721677,   -0.5315218072267963,
    -0.7661132258079455,  -12381.23759626516,     1.1503837393994658,   -41897.77199876439,
    170.94446135181602,   1567.5577888226562,     0.026855139590542983, -27.42250597811429,
    -0.44063284980233275, 1.061667523822687,      -137939.88114990434,  -30.348471202999008,
    -3633.6491303839207,  -7.415415337410697,     -3.468469018819393,   -35.29053893499847};
const std::vector<double> kPower = {
    -22180.72216905089,  -583.6182359383845,  1049046.8628136183,     1480.628675514645,
    581006.1709947356,   -17906.893340870338, 21713.83016215209,      2.410233008514593,
    1189.101043423102,   1.0320635761439905,  -2724.160260160057,     1008.3026558518761,
    1045.3048242709037,  -8471454.396114537,  -4625.195024285115,     -1179735.2005423282,
    -452422.93269115745, 423447.28129613906,  -23.06539255135119,     31103.891512720595,
    622.4534337026414,   -902.616225869187,   2.2421048801636893e-09, 536876.3499530695,
    -1701186.9666129365, 11458.703660751504,  -16194.61755034299,     -1345.3909522007805};
const std::vector<double> kPrecooledPower = {
    9571.206655697713,       -1008.1261516809752,     2111996.4149230155,
    -99.68836758895763,      -393504.77440605615,     -17153.907236550884,
    -1061.5063261563066,     -1.8471382839210082,     -6868.092660341085,
    10.097276551828998,      39665.60244837531,       1726.8333807881436,
    89.98370557941796,       -16267762.797248457,     -3405.9187199272064,
    -8356367.902379717,      -303432.1314666214,      428708.5659231464,
    -3.3188547504419998e-15, 3.795483105103255e-13,   -4.431254768254524e-14,
    1.0352026656260985e-11,  -3.135817755073705e-09,  -2.2620256479963422e-10,
    -4.660895766025919e-08,  -2.1247866474617276e-12, -2.6096602992942007e-11,
    1.4901097194068076e-11};

// The curve written out term by term in the unit's order: term k = (x_i * x_j) * B[k] for the
// pairs i <= j row by row, each added to the sum so far as term + sum.
double referenceCurve(const std::vector<double>& B, const double x[7]) {
  double s = (x[0] * x[0]) * B[0];
  s = (x[0] * x[1]) * B[1] + s;
  s = (x[0] * x[2]) * B[2] + s;
  s = (x[0] * x[3]) * B[3] + s;
  s = (x[0] * x[4]) * B[4] + s;
  s = (x[0] * x[5]) * B[5] + s;
  s = (x[0] * x[6]) * B[6] + s;
  s = (x[1] * x[1]) * B[7] + s;
  s = (x[1] * x[2]) * B[8] + s;
  s = (x[1] * x[3]) * B[9] + s;
  s = (x[1] * x[4]) * B[10] + s;
  s = (x[1] * x[5]) * B[11] + s;
  s = (x[1] * x[6]) * B[12] + s;
  s = (x[2] * x[2]) * B[13] + s;
  s = (x[2] * x[3]) * B[14] + s;
  s = (x[2] * x[4]) * B[15] + s;
  s = (x[2] * x[5]) * B[16] + s;
  s = (x[2] * x[6]) * B[17] + s;
  s = (x[3] * x[3]) * B[18] + s;
  s = (x[3] * x[4]) * B[19] + s;
  s = (x[3] * x[5]) * B[20] + s;
  s = (x[3] * x[6]) * B[21] + s;
  s = (x[4] * x[4]) * B[22] + s;
  s = (x[4] * x[5]) * B[23] + s;
  s = (x[4] * x[6]) * B[24] + s;
  s = (x[5] * x[5]) * B[25] + s;
  s = (x[5] * x[6]) * B[26] + s;
  s = (x[6] * x[6]) * B[27] + s;
  return s;
}

// Other orders a slip could bring in, to show that the data tell them apart.
double productGroupedTheOtherWay(const std::vector<double>& B, const double x[7]) {
  double s = 0.0;
  int k = 0;
  for (int i = 0; i < 7; ++i) {
    for (int j = i; j < 7; ++j, ++k) s = k == 0 ? x[i] * (x[j] * B[0]) : x[i] * (x[j] * B[k]) + s;
  }
  return s;
}
double summedFromTheLastTerm(const std::vector<double>& B, const double x[7]) {
  const int pairs[28][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6},
                            {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2},
                            {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 3}, {3, 4}, {3, 5},
                            {3, 6}, {4, 4}, {4, 5}, {4, 6}, {5, 5}, {5, 6}, {6, 6}};
  double s = (x[6] * x[6]) * B[27];
  for (int k = 26; k >= 0; --k) s = (x[pairs[k][0]] * x[pairs[k][1]]) * B[k] + s;
  return s;
}

struct AirState {
  const char* name;
  double outdoorTemp, outdoorRelHum, returnTemp, returnRelHum, X, Y;
};

const AirState kAirStates[] = {
    {"hot dry day, full flow", 38.0, 20.0, 26.0, 40.0, 1.0, 0.3},
    {"humid day, part flow", 31.5, 75.0, 24.5, 55.0, 0.62, 0.85},
    {"mild morning, low flow", 21.0, 60.0, 23.0, 45.0, 0.36, 0.12},
};

void variablesOf(const AirState& a, double x[7]) {
  x[0] = 1.0;
  x[1] = a.outdoorTemp;
  x[2] = HumidityRatio(a.outdoorTemp, a.outdoorRelHum / 100, StandardPressure);
  x[3] = a.returnTemp;
  x[4] = HumidityRatio(a.returnTemp, a.returnRelHum / 100, StandardPressure);
  x[5] = a.X;
  x[6] = a.Y;
}

// Three modes with full curves (the rated supply temperature needs row 6 in any case); the
// second mode has the pre-cooled power.
void addFullCurves(CUnitModel& model) {
  for (int mode = 0; mode < 3; ++mode) {
    AddCurve(model, kSupplyTemp);
    AddCurve(model, kSupplyRelHum);
    AddCurve(model, mode == 1 ? kPrecooledPower : kPower);
  }
}

}  // namespace

TEST(FullCurves, EveryOutputOfEveryModeEqualsTheTermByTermSumBitForBit) {
  SeamRecorder seams;
  CUnitModel model;
  addFullCurves(model);
  int groupingDistinguished = 0, orderDistinguished = 0;
  for (const AirState& a : kAirStates) {
    double x[7];
    variablesOf(a, x);
    for (int mode = 0; mode < 3; ++mode) {
      for (int output = 0; output < 3; ++output) {
        SCOPED_TRACE(testing::Message() << a.name << ", mode " << mode << ", output " << output);
        const std::vector<double>& B =
            model.Configuration().BCoefficientCurves[3 * mode + output].Values;
        const double expected = referenceCurve(B, x);
        const double actual =
            model.EvaluateCurve(x[0], x[1], x[2], x[3], x[4], x[5], x[6], mode, output);
        EXPECT_TRUE(sameBits(actual, expected)) << actual << " instead of " << expected;
        if (!sameBits(expected, productGroupedTheOtherWay(B, x))) ++groupingDistinguished;
        if (!sameBits(expected, summedFromTheLastTerm(B, x))) ++orderDistinguished;
      }
    }
  }
  // The data must tell the orders of operations apart.
  EXPECT_GT(groupingDistinguished, 0);
  EXPECT_GT(orderDistinguished, 0);
  EXPECT_EQ(seams.Console(), "");
}

// Each variable reaches its own terms: a slip that passes one variable for another, or
// drops one, changes the value of a curve in which all 28 terms count.
TEST(FullCurves, EachVariableChangesTheValue) {
  CUnitModel model;
  addFullCurves(model);
  double x[7];
  variablesOf(kAirStates[1], x);
  const double base = model.EvaluateCurve(x[0], x[1], x[2], x[3], x[4], x[5], x[6], 0, 0);
  for (int v = 1; v < 7; ++v) {
    SCOPED_TRACE(testing::Message() << "variable x" << v);
    double moved[7];
    std::copy(x, x + 7, moved);
    moved[v] *= 1.01;
    const double value = model.EvaluateCurve(moved[0], moved[1], moved[2], moved[3], moved[4],
                                             moved[5], moved[6], 0, 0);
    EXPECT_TRUE(sameBits(value, referenceCurve(kSupplyTemp, moved)));
    EXPECT_FALSE(sameBits(value, base));
  }
}

// The rated supply temperature is the seventh row at the rated outdoor air (37.78 degrees C,
// 0.010058395 kg/kg), the rated return air (25.55555556 degrees C, 0.0095145622 kg/kg), full
// flow and an outdoor-air fraction of 0.45; the design flow of SizingMethod 0 is SystemSize /
// 1000 times the rated mixed-air temperature (37.78 - 25.56) 0.45 + 25.56 minus it.
TEST(FullCurves, RatedSupplyTemperatureAndTheDesignFlowItSizes) {
  SeamRecorder seams;
  CUnitModel model;
  addFullCurves(model);
  const double rated[7] = {1.0, 37.78, 0.010058395, 25.55555556, 0.0095145622, 1.0, 0.45};
  const double expectedRated = referenceCurve(kSupplyTemp, rated);
  EXPECT_TRUE(sameBits(model.RatedSupplyAirTemp(), expectedRated));
  // The rated return air of the supply temperature is not the 25.56 of the mixed air.
  const double withMixedReturn[7] = {1.0, 37.78, 0.010058395, 25.56, 0.0095145622, 1.0, 0.45};
  ASSERT_FALSE(sameBits(referenceCurve(kSupplyTemp, withMixedReturn), expectedRated));

  const double mixed = (37.78 - 25.56) * 0.45 + 25.56;
  for (double systemSize : {85000.0, 10000.0, 1234.5}) {
    SCOPED_TRACE(systemSize);
    StepInputs in = CoolingStep();
    in.SizingMethod = 0;
    in.SystemSize = systemSize;
    in.SensibleLoad = 0.0;
    RunStep(model, in);
    EXPECT_TRUE(sameBits(model.DesignSupplyFlow, systemSize / 1000 * (mixed - expectedRated)))
        << model.DesignSupplyFlow;
  }
  EXPECT_EQ(seams.Console(), "");
}

// A step of the full model over a few points of two modes with full curves. The expected
// outputs come from the test's own curve sums; the load is chosen so that the chosen point
// changes when the return air's temperature or humidity ratio stands in for the outdoor air's
// in the curves, so the return-air terms decide it.
TEST(FullCurves, AFullStepChoosesThePointTheReturnAirTermsDecide) {
  const std::vector<double> xs0 = {0.5, 0.7, 0.9, 1.0}, ys0 = {0.2, 0.4, 0.3, 0.6};
  const std::vector<double> xs1 = {0.6, 0.8, 1.0}, ys1 = {0.5, 0.25, 0.45};
  const AirState air = {"step", 33.0, 45.0, 25.0, 50.0, 0.0, 0.0};
  StepInputs in = CoolingStep();
  in.OutdoorAirTemp = air.outdoorTemp;
  in.OutdoorAirRelHum = air.outdoorRelHum;
  in.ReturnAirTemp = air.returnTemp;
  in.ReturnAirRelHum = air.returnRelHum;
  in.SystemSize = 7.0;
  in.SizingMethod = 1;
  in.MinVentilationAir = 0.3;
  in.SensibleLoad = -72000.0;

  struct Candidate {
    int mode;
    double X, Y, supplyTemp, relHum, capacity, power;
  };
  // Evaluates every point with the given return-air variables and returns the chosen one.
  auto choose = [&](double x3, double x4, std::vector<Candidate>* all) -> Candidate {
    double x[7];
    variablesOf(air, x);
    x[3] = x3;
    x[4] = x4;
    const std::vector<double>* powers[2] = {&kPower, &kPrecooledPower};
    const std::vector<double>* xsOf[2] = {&xs0, &xs1};
    const std::vector<double>* ysOf[2] = {&ys0, &ys1};
    Candidate best{-1, 0, 0, 0, 0, 0, 1e300};
    for (int mode = 0; mode < 2; ++mode) {
      for (std::size_t i = 0; i < xsOf[mode]->size(); ++i) {
        x[5] = (*xsOf[mode])[i];
        x[6] = (*ysOf[mode])[i];
        const double flow = in.SystemSize * x[5];
        EXPECT_GT(flow * x[6], in.MinVentilationAir);
        Candidate c{mode,
                    x[5],
                    x[6],
                    referenceCurve(kSupplyTemp, x),
                    referenceCurve(kSupplyRelHum, x),
                    0.0,
                    referenceCurve(*powers[mode], x) / 1000};
        EXPECT_GT(c.supplyTemp, 8.0);
        c.capacity = 1.0 * flow * (in.ReturnAirTemp - c.supplyTemp);
        if (all != nullptr) all->push_back(c);
        if (-in.SensibleLoad / 1000 < c.capacity && c.power < best.power) best = c;
      }
    }
    return best;
  };
  double x[7];
  variablesOf(air, x);
  const Candidate chosen = choose(x[3], x[4], nullptr);
  ASSERT_EQ(chosen.mode, 1);
  // Hand check of the choice: of the seven points (capacities 52 to 82 kW) four meet 72 kW;
  // the cheapest of them is X 0.8, Y 0.25 of the pre-cooled mode, about 40.7 kW.
  EXPECT_EQ(chosen.X, 0.8);
  EXPECT_NEAR(chosen.power, 40.73, 0.01);
  // The outdoor temperature or humidity ratio in the return air's places chooses otherwise.
  using Swap = std::tuple<const char*, double, double>;
  for (const auto& [name, x3, x4] : {Swap{"x3 = x1", x[1], x[4]}, Swap{"x4 = x2", x[3], x[2]}}) {
    SCOPED_TRACE(name);
    const Candidate other = choose(x3, x4, nullptr);
    EXPECT_TRUE(other.mode != chosen.mode || other.X != chosen.X || other.Y != chosen.Y);
  }

  SeamRecorder seams;
  CUnitModel model;
  addFullCurves(model);
  AddLimits(model, -20.0, 50.0, 0.0, 1.0);
  AddLimits(model, -20.0, 50.0, 0.0, 1.0);
  AddLimits(model, -20.0, 50.0, 0.0, 1.0);
  model.ModeSolutionSpaces.push_back(SpaceOf(xs0, ys0));
  model.ModeSolutionSpaces.push_back(SpaceOf(xs1, ys1));
  const double flow = in.SystemSize * chosen.X;
  ExpectOutputs(RunStep(model, in), {-chosen.capacity * 1000, 0.0, flow, chosen.supplyTemp,
                                     chosen.relHum, flow * chosen.Y, 1, chosen.power});
  EXPECT_EQ(seams.Console(), "");
}
