// The null-argument and value-reference checks of the variable access functions: the exact
// report (the instance as component, category "error"), fmiError, and the error state.
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

using testmaster::FmuFunctions;

// One variable access function, called with the given references and either real value
// storage or none.
struct AccessCall {
  // The exact name of the exported function. It also builds the expected report texts, names the
  // test instance and, through its "Real" part, picks the reference to refuse, so changing it
  // changes what the tests expect.
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing. With
  // withValues false the wrapper passes a null value array, whatever vr and nvr are.
  fmiStatus (*call)(const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr,
                    std::size_t nvr, bool withValues);
};

const AccessCall kAccessFunctions[] = {
    {"fmiSetReal",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       const fmiReal values[4] = {30.0, 31.0, 32.0, 33.0};
       return f.fmiSetReal(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiSetInteger",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       const fmiInteger values[4] = {1, 2, 3, 4};
       return f.fmiSetInteger(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiSetBoolean",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       const fmiBoolean values[4] = {fmiTrue, fmiFalse, fmiTrue, fmiFalse};
       return f.fmiSetBoolean(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiSetString",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       const fmiString values[4] = {"a", "b", "c", "d"};
       return f.fmiSetString(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiGetReal",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       fmiReal values[4] = {};
       return f.fmiGetReal(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiGetInteger",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       fmiInteger values[4] = {};
       return f.fmiGetInteger(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiGetBoolean",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       fmiBoolean values[4] = {};
       return f.fmiGetBoolean(c, vr, nvr, v ? values : nullptr);
     }},
    {"fmiGetString",
     [](const FmuFunctions& f, fmiComponent c, const fmiValueReference* vr, std::size_t nvr,
        bool v) {
       fmiString values[4] = {};
       return f.fmiGetString(c, vr, nvr, v ? values : nullptr);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AccessCall. Failures then show the function's name instead of raw bytes.
void PrintTo(const AccessCall& c, std::ostream* os) { *os << c.name; }

// The result becomes part of the test's name, so each table entry needs a unique name made of
// letters and digits.
std::string nameOf(const ::testing::TestParamInfo<AccessCall>& info) { return info.param.name; }

class AccessChecksTest : public FmiTest, public ::testing::WithParamInterface<AccessCall> {
 protected:
  // The one report a refused call must have sent, then the error state.
  void expectRefusedWith(fmiComponent c, fmiStatus status, const std::string& message) {
    EXPECT_EQ(status, fmiError);
    EXPECT_EQ(log(),
              (std::vector<testmaster::LogRecord>{record(c, "unit", fmiError, "error", message)}));
    testmaster::clearLog();
    EXPECT_EQ(f.fmiSetDebugLogging(c, fmiFalse), fmiError) << "instance not in its error state";
  }
};

TEST_P(AccessChecksTest, EmptyRequestWithNullArraysIsAccepted) {
  fmiComponent c = instantiate();
  // A count of 0 means neither array is needed, so both may be null, and the instance stays usable
  // afterwards.
  EXPECT_EQ(GetParam().call(f, c, nullptr, 0, false), fmiOK);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(f.fmiSetDebugLogging(c, fmiFalse), fmiOK);
}

TEST_P(AccessChecksTest, NullReferenceArrayIsRefused) {
  fmiComponent c = instantiate();
  testmaster::clearLog();
  // The access call is an argument, so it has finished and logged before the helper's body reads
  // the log. Values are supplied, which leaves the null vr as the only cause.
  expectRefusedWith(c, GetParam().call(f, c, nullptr, 1, true),
                    std::string(GetParam().name) + ": Invalid argument vr[] = NULL.");
}

TEST_P(AccessChecksTest, NullValueArrayIsRefused) {
  fmiComponent c = instantiate();
  // Reference 0 exists only among the reals. For the other types it is illegal too, yet the
  // null-value report is expected, which fixes the order: arrays are checked before references.
  const fmiValueReference vr[] = {0};
  testmaster::clearLog();
  expectRefusedWith(c, GetParam().call(f, c, vr, 1, false),
                    std::string(GetParam().name) + ": Invalid argument value[] = NULL.");
}

// Reference 20 is the first beyond the real variables; 0 is beyond the (no) variables of the
// other types.
TEST_P(AccessChecksTest, ReferenceBeyondTheVariablesIsRefused) {
  const bool isReal = std::string(GetParam().name).find("Real") != std::string::npos;
  const fmiValueReference vr[] = {isReal ? 20u : 0u};
  fmiComponent c = instantiate();
  testmaster::clearLog();
  expectRefusedWith(
      c, GetParam().call(f, c, vr, 1, true),
      std::string(GetParam().name) + ": Illegal value reference " + std::to_string(vr[0]) + ".");
}

// Four tests over eight functions give 32 runs; a new table entry joins them all.
INSTANTIATE_TEST_SUITE_P(AllAccessFunctions, AccessChecksTest,
                         ::testing::ValuesIn(kAccessFunctions), nameOf);

// The entries before a refused reference are handled: 3 is logged and stored, then 20 is
// refused.
TEST_F(FmiTest, SetRealStoresTheEntriesBeforeARefusedReference) {
  fmiComponent c = instantiate("unit", fmiTrue);
  const fmiValueReference vr[] = {3, 20};
  const fmiReal values[] = {30.0, 1.0};
  testmaster::clearLog();
  EXPECT_EQ(f.fmiSetReal(c, vr, 2, values), fmiError);
  EXPECT_EQ(log(),
            (std::vector<testmaster::LogRecord>{
                record(c, "unit", fmiOK, "log", "fmiSetReal: nvr = 2"),
                record(c, "unit", fmiOK, "log", "fmiSetReal: #r3# = 30"),
                record(c, "unit", fmiError, "error", "fmiSetReal: Illegal value reference 20.")}));
  testmaster::clearLog();
  EXPECT_EQ(f.fmiSetDebugLogging(c, fmiFalse), fmiError);
}

// A stored value is visible at once; a later entry for the same reference wins.
TEST_F(FmiTest, SetRealStoresEveryEntryInOrder) {
  fmiComponent c = instantiate();
  // Reference 0 comes twice, with 7.0 and then 2.0, and must read 2.0. Reference 1 is left out and
  // still reads -1.0, as on a fresh instance.
  const fmiValueReference vr[] = {2, 0, 0};
  const fmiReal values[] = {0.5, 7.0, 2.0};
  EXPECT_EQ(f.fmiSetReal(c, vr, 3, values), fmiOK);
  EXPECT_EQ(getReal(c, 0), 2.0);
  EXPECT_EQ(getReal(c, 2), 0.5);
  EXPECT_EQ(getReal(c, 1), -1.0);
}

// What fmiGetReal reports for each kind of variable.
TEST_F(FmiTest, GetRealReportsStoredComputedAndZeroForInputs) {
  fmiComponent c = instantiate();
  EXPECT_EQ(getReal(c, 0), 1.0);
  EXPECT_EQ(getReal(c, 1), -1.0);
  EXPECT_EQ(getReal(c, 2), 1.0);
  // Each input is set to 30 first, so the 0 read back is not just an untouched initial value. With
  // 0 to 2 above and 8 to 15 below, all twenty references are covered.
  for (fmiValueReference input : {3u, 4u, 5u, 6u, 7u, 16u, 17u, 18u, 19u}) {
    SCOPED_TRACE("input " + std::to_string(input));
    setReal(c, input, 30.0);
    EXPECT_EQ(getReal(c, input), 0.0);
  }
  for (fmiValueReference output = 8; output <= 15; ++output) {
    SCOPED_TRACE("output " + std::to_string(output));
    // Each output gets its own value, 108 for reference 8 up to 115 for 15, so a mix-up between
    // neighbours would show.
    setReal(c, output, 100.0 + output);
    EXPECT_EQ(getReal(c, output), 100.0 + output);
  }
}

}  // namespace
