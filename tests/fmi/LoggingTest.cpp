// What the unit sends to the master's logger: log lines only while logging is on, error and
// warning reports always, each with its exact text, component, status and category.
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

using testmaster::FmuFunctions;

// Checks the exact stream of reports that calls on the unit send to the master's logger. Each
// table row holds an action on one instance and the messages it should cause, tagged by kind; the
// parameterised test runs it with logging on and again with logging off, and turns the kinds into
// full log records. The log is cleared between preparing the instance and running the action, so
// only the action's own reports are compared. Separate tests cover what the table can't express:
// the report of instantiation itself, switching logging during an instance's life, and several
// instances sharing one logger.
enum class Kind { Log, Error, Warning };

// Leaves out component, status and category, which the test body derives from the kind.
struct Expected {
  Kind kind;
  const char* message;
};

struct LoggingCase {
  const char* name;
  // True starts the action on an initialised instance, as stepping and resetting need; false
  // starts it on one that is only instantiated.
  bool needsInitialized;
  // A plain function pointer, so the lambdas in the table can't capture anything: all they use
  // comes from f, c and file-level constants.
  void (*action)(const FmuFunctions& f, fmiComponent c);
  // Listed in the order sent, as if logging were on; the test drops the Log entries for the run
  // with logging off.
  std::vector<Expected> expected;
};

void PrintTo(const LoggingCase& c, std::ostream* os) { *os << c.name; }

// Read by the GetRealNoNvrLine row, whose expected lines follow this order.
const fmiValueReference kRefs[] = {0, 1, 2, 4, 16};

const std::vector<LoggingCase>& cases() {
  static const std::vector<LoggingCase> table = {
      {"SetRealStartValues",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         const fmiValueReference vr[] = {4, 16};
         const fmiReal values[] = {23.94039067, 1.0};
         f.fmiSetReal(c, vr, 2, values);
       },
       {{Kind::Log, "fmiSetReal: nvr = 2"},
        {Kind::Log, "fmiSetReal: #r4# = 23.94039067"},
        {Kind::Log, "fmiSetReal: #r16# = 1"}}},
      {"SetRealSixteenDigits",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         const fmiValueReference vr[] = {8};
         // One third has no finite decimal form, so the text shows where the digits are cut:
         // sixteen 3s after the point.
         const fmiReal values[] = {1.0 / 3.0};
         f.fmiSetReal(c, vr, 1, values);
       },
       {{Kind::Log, "fmiSetReal: nvr = 1"}, {Kind::Log, "fmiSetReal: #r8# = 0.3333333333333333"}}},
      // Values that need all sixteen significant digits, exponents of three digits, a
      // denormal; reference 1 is computed, -(value 2) x (value 0). Expected texts printed with
      // Python's '%.16g' formatting.
      {"SetAndGetRealAllDigits",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         const fmiValueReference vr[] = {0, 2, 8, 9, 10, 11, 12};
         // Reference 1 is not set but read back: -(-2.5e-300) x 1234567.891011121 =
         // 3.086419727527802e-294. The seventeenth digit onwards is rounded away, so
         // 123456789012345678 appears as 1.234567890123457e+17, and 5e-324 appears as
         // 4.940656458412465e-324, the smallest denormal.
         const fmiReal values[] = {
             1234567.891011121,      -2.5e-300, 2.0 / 3.0, 123456789012345678.0, 5e-324,
             -9.87654321098765e-300, 1e21};
         f.fmiSetReal(c, vr, 7, values);
         // Eight references for seven values set, because the computed reference 1 is read as
         // well. The getter sends one line for each in this order.
         const fmiValueReference read[] = {0, 1, 2, 8, 9, 10, 11, 12};
         fmiReal got[8];
         f.fmiGetReal(c, read, 8, got);
       },
       {{Kind::Log, "fmiSetReal: nvr = 7"},
        {Kind::Log, "fmiSetReal: #r0# = 1234567.891011121"},
        {Kind::Log, "fmiSetReal: #r2# = -2.5e-300"},
        {Kind::Log, "fmiSetReal: #r8# = 0.6666666666666666"},
        {Kind::Log, "fmiSetReal: #r9# = 1.234567890123457e+17"},
        {Kind::Log, "fmiSetReal: #r10# = 4.940656458412465e-324"},
        {Kind::Log, "fmiSetReal: #r11# = -9.876543210987651e-300"},
        {Kind::Log, "fmiSetReal: #r12# = 1e+21"},
        {Kind::Log, "fmiGetReal: #r0# = 1234567.891011121"},
        {Kind::Log, "fmiGetReal: #r1# = 3.086419727527802e-294"},
        {Kind::Log, "fmiGetReal: #r2# = -2.5e-300"},
        {Kind::Log, "fmiGetReal: #r8# = 0.6666666666666666"},
        {Kind::Log, "fmiGetReal: #r9# = 1.234567890123457e+17"},
        {Kind::Log, "fmiGetReal: #r10# = 4.940656458412465e-324"},
        {Kind::Log, "fmiGetReal: #r11# = -9.876543210987651e-300"},
        {Kind::Log, "fmiGetReal: #r12# = 1e+21"}}},
      {"GetRealNoNvrLine",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         // A fresh instance, so the expected lines show start values: 1, -1, 1, 0 and 0.
         fmiReal values[5];
         f.fmiGetReal(c, kRefs, 5, values);
       },
       {{Kind::Log, "fmiGetReal: #r0# = 1"},
        {Kind::Log, "fmiGetReal: #r1# = -1"},
        {Kind::Log, "fmiGetReal: #r2# = 1"},
        {Kind::Log, "fmiGetReal: #r4# = 0"},
        {Kind::Log, "fmiGetReal: #r16# = 0"}}},
      {"EmptySettersLogNvr",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         // With a count of 0 the null arrays are accepted. The three setters still log their
         // count, while fmiGetInteger logs nothing.
         f.fmiSetInteger(c, nullptr, 0, nullptr);
         f.fmiSetBoolean(c, nullptr, 0, nullptr);
         f.fmiSetString(c, nullptr, 0, nullptr);
         f.fmiGetInteger(c, nullptr, 0, nullptr);
       },
       {{Kind::Log, "fmiSetInteger: nvr = 0"},
        {Kind::Log, "fmiSetBoolean: nvr = 0"},
        {Kind::Log, "fmiSetString: nvr = 0"}}},
      {"Initialize",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         // Keeps the location line, which initialisation writes to standard output, out of the
         // test's own output.
         testmaster::StdoutCapture quiet;
         f.fmiInitializeSlave(c, 0.0, fmiTrue, 10.0);
       },
       {{Kind::Log, "fmiInitializeSlave: toleranceControlled=0 relativeTolerance=0"}}},
      {"DoStep",
       true,
       [](const FmuFunctions& f, fmiComponent c) {
         // The second step starts at 0.5 + 0.25 = 0.75, where the first one ended, and has size 0.
         // The flag is logged by name, not as a number.
         f.fmiDoStep(c, 0.5, 0.25, fmiTrue);
         f.fmiDoStep(c, 0.75, 0.0, fmiFalse);
       },
       {{Kind::Log,
         "fmiDoStep: currentCommunicationPoint = 0.5, communicationStepSize = 0.25, newStep = fmiTrue"},
        {Kind::Log,
         "fmiDoStep: currentCommunicationPoint = 0.75, communicationStepSize = 0, newStep = fmiFalse"}}},
      {"TerminateAndFree",
       true,
       [](const FmuFunctions& f, fmiComponent c) {
         f.fmiTerminateSlave(c);
         // The instance is gone after this, so the test body may only use c as a value to compare
         // with.
         f.fmiFreeSlaveInstance(c);
       },
       {{Kind::Log, "fmiTerminateSlave"}, {Kind::Log, "fmiFreeSlaveInstance"}}},
      // Freed without fmiTerminateSlave, as EnergyPlus frees: the free's own line alone.
      {"FreeWithoutTerminate",
       true,
       [](const FmuFunctions& f, fmiComponent c) { f.fmiFreeSlaveInstance(c); },
       {{Kind::Log, "fmiFreeSlaveInstance"}}},
      {"Reset",
       true,
       [](const FmuFunctions& f, fmiComponent c) { f.fmiResetSlave(c); },
       {{Kind::Log, "fmiResetSlave"}}},
      {"CancelStep",
       true,
       [](const FmuFunctions& f, fmiComponent c) { f.fmiCancelStep(c); },
       {{Kind::Log, "fmiCancelStep"},
        {Kind::Error,
         "fmiCancelStep: Can be called when fmiDoStep returned fmiPending. This is not the case."}}},
      {"StatusQueries",
       false,
       [](const FmuFunctions& f, fmiComponent c) {
         // Only the reports are compared: the results and returned statuses of these queries are
         // not looked at.
         fmiStatus s = fmiOK;
         fmiReal r = 0.0;
         fmiInteger i = 0;
         fmiBoolean b = fmiFalse;
         fmiString t = nullptr;
         f.fmiGetStatus(c, fmiDoStepStatus, &s);
         f.fmiGetRealStatus(c, fmiLastSuccessfulTime, &r);
         f.fmiGetIntegerStatus(c, fmiPendingStatus, &i);
         f.fmiGetBooleanStatus(c, fmiLastSuccessfulTime, &b);
         // The enumerators have the values 0 to 2, so 3 is the first number outside them.
         f.fmiGetStringStatus(c, static_cast<fmiStatusKind>(3), &t);
       },
       {{Kind::Log, "fmiGetStatus: fmiStatusKind = fmiDoStepStatus"},
        {Kind::Error,
         "fmiGetStatus: Can be called with fmiDoStepStatus when fmiDoStep returned fmiPending. "
         "This is not the case."},
        {Kind::Log, "fmiGetRealStatus: fmiStatusKind = fmiLastSuccessfulTime"},
        {Kind::Error,
         "fmiGetRealStatus: Can be called with fmiLastSuccessfulTime when fmiDoStep returned "
         "fmiDiscard. This is not the case."},
        {Kind::Log, "fmiGetIntegerStatus: fmiStatusKind = fmiPendingStatus"},
        {Kind::Error,
         "fmiGetIntegerStatus: Can be called with fmiPendingStatus when fmiDoStep returned "
         "fmiPending. This is not the case."},
        {Kind::Log, "fmiGetBooleanStatus: fmiStatusKind = fmiLastSuccessfulTime"},
        {Kind::Error,
         "fmiGetBooleanStatus: Can be called with fmiLastSuccessfulTime when fmiDoStep returned "
         "fmiDiscard. This is not the case."},
        // A kind outside FMI 1.0's three is named "unknown" and refused with its number.
        {Kind::Log, "fmiGetStringStatus: fmiStatusKind = unknown"},
        {Kind::Error, "fmiGetStringStatus: Illegal fmiStatusKind 3."}}},
      {"Derivatives",
       true,
       [](const FmuFunctions& f, fmiComponent c) {
         // Both calls are ignored with a warning instead of a result. The texts have "nvr= 3"
         // where fmiSetReal writes "nvr = 2"; the comparison is exact, so the spacing counts.
         const fmiValueReference vr[] = {8, 9, 10};
         const fmiInteger order[] = {1, 1, 1};
         fmiReal values[] = {1.0, 2.0, 3.0};
         f.fmiSetRealInputDerivatives(c, vr, 3, order, values);
         f.fmiGetRealOutputDerivatives(c, vr, 3, order, values);
       },
       {{Kind::Log, "fmiSetRealInputDerivatives: nvr= 3"},
        {Kind::Warning,
         "fmiSetRealInputDerivatives: ignoring function call. This model cannot interpolate "
         "inputs: canInterpolateInputs=\"fmiFalse\""},
        {Kind::Log, "fmiGetRealOutputDerivatives: nvr= 3"},
        {Kind::Warning,
         "fmiGetRealOutputDerivatives: ignoring function call. This model cannot compute "
         "derivatives of outputs: MaxOutputDerivativeOrder=\"0\""}}},
  };
  return table;
}

// The parameter is a pair of table row and logging flag; FmiTest supplies the unit's functions and
// the instance helpers.
class LoggingTest : public FmiTest,
                    public ::testing::WithParamInterface<std::tuple<LoggingCase, bool>> {};

// The same actions with logging on and off: off keeps exactly the error and warning reports.
TEST_P(LoggingTest, SendsExactlyTheExpectedReports) {
  const auto& [testCase, loggingOn] = GetParam();
  fmiComponent c = testCase.needsInitialized ? initialized("unit", loggingOn ? fmiTrue : fmiFalse)
                                             : instantiate("unit", loggingOn ? fmiTrue : fmiFalse);
  // Removes what preparing the instance sent; with logging on, the GUID line of instantiation
  // would otherwise come first.
  testmaster::clearLog();
  testCase.action(f, c);

  std::vector<testmaster::LogRecord> expected;
  for (const auto& e : testCase.expected) {
    // Only this kind depends on the flag, and only this kind carries the component.
    if (e.kind == Kind::Log && loggingOn)
      expected.push_back(record(c, "unit", fmiOK, "log", e.message));
    if (e.kind == Kind::Error)
      expected.push_back(record(nullptr, "unit", fmiError, "error", e.message));
    // A warning differs from an error in its category alone: its status is fmiError too.
    if (e.kind == Kind::Warning) {
      expected.push_back(record(nullptr, "unit", fmiError, "warning", e.message));
    }
  }
  // Compares number, order and every field, so an extra report fails as surely as a missing one.
  // For CancelStep that means two records with logging on and one with it off.
  EXPECT_EQ(log(), expected);
}

// Pairs each row with false and true, giving names such as DoStep_LoggingOff and DoStep_LoggingOn.
INSTANTIATE_TEST_SUITE_P(Actions, LoggingTest,
                         ::testing::Combine(::testing::ValuesIn(cases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LoggingTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_LoggingOn" : "_LoggingOff");
                         });

TEST_F(FmiTest, InstantiationLogsTheGuidWithoutComponentOnlyWhenAskedTo) {
  // The quiet instance comes first, so that the empty log is checked before the loud one adds its
  // line.
  fmiComponent quiet = instantiate("quiet", fmiFalse);
  EXPECT_TRUE(log().empty());
  fmiComponent loud = instantiate("loud", fmiTrue);
  // The component is null although instantiation succeeds, unlike the log lines of later calls,
  // which carry it.
  EXPECT_EQ(
      log(),
      (std::vector<testmaster::LogRecord>{record(
          nullptr, "loud", fmiOK, "log", std::string("fmiInstantiateSlave: GUID=") + kUnitGuid)}));
  EXPECT_NE(quiet, nullptr);
  EXPECT_NE(loud, nullptr);
}

TEST_F(FmiTest, SwitchingLoggingOffIsLoggedAndSwitchingItOnIsNot) {
  fmiComponent c = instantiate("unit", fmiTrue);
  testmaster::clearLog();
  // Whether the call is logged depends on the setting before it, so switching off still leaves a
  // line.
  EXPECT_EQ(f.fmiSetDebugLogging(c, fmiFalse), fmiOK);
  // Refused because the instance was never initialised. This report carries the component, whereas
  // the Error entries of the table have none.
  EXPECT_EQ(f.fmiResetSlave(c), fmiError);  // refused: its report is not a log line
  EXPECT_EQ(log(),
            (std::vector<testmaster::LogRecord>{
                record(c, "unit", fmiOK, "log", "fmiSetDebugLogging: loggingOn=0"),
                record(c, "unit", fmiError, "error", "fmiResetSlave: Illegal call sequence.")}));

  fmiComponent silent = instantiate("silent", fmiFalse);
  testmaster::clearLog();
  // Logging is still off when this call arrives, so it succeeds without leaving a line.
  EXPECT_EQ(f.fmiSetDebugLogging(silent, fmiTrue), fmiOK);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(f.fmiSetDebugLogging(silent, fmiTrue), fmiOK);  // now on before the call
  EXPECT_EQ(log(), (std::vector<testmaster::LogRecord>{
                       record(silent, "silent", fmiOK, "log", "fmiSetDebugLogging: loggingOn=1")}));
}

// Several instances share the master's callbacks; every report names its own instance.
TEST_F(FmiTest, ReportsOfSeveralInstancesNameTheirOwnInstance) {
  fmiComponent a = initialized("first", fmiTrue);
  fmiComponent b = initialized("second", fmiTrue);
  testmaster::clearLog();
  // The second instance steps first, so the expected order follows the calls and not the order of
  // creation. A mix-up of names or components between the two would show.
  EXPECT_EQ(f.fmiDoStep(b, 0.0, 0.0, fmiFalse), fmiOK);
  EXPECT_EQ(f.fmiDoStep(a, 0.0, 0.0, fmiTrue), fmiOK);
  EXPECT_EQ(log(),
            (std::vector<testmaster::LogRecord>{
                record(b, "second", fmiOK, "log",
                       "fmiDoStep: currentCommunicationPoint = 0, communicationStepSize = 0, "
                       "newStep = fmiFalse"),
                record(a, "first", fmiOK, "log",
                       "fmiDoStep: currentCommunicationPoint = 0, communicationStepSize = 0, "
                       "newStep = fmiTrue")}));
  release(a);
  release(b);
  // Once both instances are released, no block obtained through the master's allocator may remain.
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

}  // namespace
