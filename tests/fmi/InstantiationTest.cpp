// fmiInstantiateSlave's refusals and the two location lines on standard output, which are
// written whatever the outcome of instantiation and before initialisation's own check.
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

// Checks which arguments make instantiation fail and what the master sees when it does. Each table
// row pairs arguments for fmiInstantiateSlave with the exact log records expected; the
// parameterised test passes them to the unit while standard output is captured, then compares the
// location line, the null result, the log and the count of memory requests. The GUID variants are
// built from the unit's own GUID during static initialisation, and the table keeps pointers into
// them. Two further tests use instances that were created: one follows the location line through
// two initialisations, the other reads the start values.
struct Refusal {
  const char* name;
  const char* instanceName;
  const char* guid;
  // A function rather than a stored struct, so the callbacks are made when the test body calls it.
  fmiCallbackFunctions (*functions)();
  // The whole log in order; an empty list means that nothing may reach the logger.
  std::vector<testmaster::LogRecord> expected;
};

// GoogleTest finds this overload through the namespace of Refusal; without it a failing row would
// be printed as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// With no logger there is nowhere to send a report, so this refusal shows only in the null result.
fmiCallbackFunctions withoutLogger() {
  fmiCallbackFunctions f = testmaster::callbacks();
  f.logger = nullptr;
  return f;
}
// The logger stays set, so the missing callback can still be reported.
fmiCallbackFunctions withoutAllocate() {
  fmiCallbackFunctions f = testmaster::callbacks();
  f.allocateMemory = nullptr;
  return f;
}
fmiCallbackFunctions withoutFree() {
  fmiCallbackFunctions f = testmaster::callbacks();
  f.freeMemory = nullptr;
  return f;
}

// The strings below are derived from this one in the order they are written, so its definition
// must stay ahead of theirs.
const std::string kExpectedGuid = kUnitGuid;
// Texts that differ from the unit's GUID at its end, in its length or in the case of one letter.
const std::string kGuidPrefix = kExpectedGuid.substr(0, kExpectedGuid.size() - 1);
const std::string kGuidWithSuffix = kExpectedGuid + "0";
// Drops the first and the last character: "{AB}" has size 4, and substr(1, 2) gives "AB".
const std::string kGuidWithoutBraces = kExpectedGuid.substr(1, kExpectedGuid.size() - 2);
const std::string kGuidMixedCase = [] {
  std::string text = kExpectedGuid;
  // Needs at least one lower-case letter a to f in the GUID, since the index is used unchecked. A
  // 'c' becomes 'c' - 'a' + 'A', which is 'C'.
  const std::size_t letter = text.find_last_of("abcdef");
  text[letter] = static_cast<char>(text[letter] - 'a' + 'A');
  return text;
}();

// The report of a GUID other than the unit's.
std::vector<testmaster::LogRecord> wrongGuid(const std::string& given) {
  // The component is null because no instance exists yet. An empty text leaves nothing between
  // "GUID " and the full stop.
  return {{nullptr, "unit", fmiError, "error",
           "fmiInstantiateSlave: Wrong GUID " + given + ". Expected " + kExpectedGuid + "."}};
}

const std::vector<Refusal>& refusals() {
  // Rows hold c_str() pointers into the kGuid strings above, so those must outlive the table and
  // stay unchanged.
  static const std::vector<Refusal> table = {
      {"NullLogger", "unit", kUnitGuid, withoutLogger, {}},
      {"NullInstanceName",
       nullptr,
       kUnitGuid,
       testmaster::callbacks,
       {{nullptr, "?", fmiError, "error", "fmiInstantiateSlave: Missing instance name."}}},
      {"EmptyInstanceName",
       "",
       kUnitGuid,
       testmaster::callbacks,
       {{nullptr, "?", fmiError, "error", "fmiInstantiateSlave: Missing instance name."}}},
      {"NullAllocate",
       "unit",
       kUnitGuid,
       withoutAllocate,
       {{nullptr, "unit", fmiError, "error", "fmiInstantiateSlave: Missing callback function."}}},
      {"NullFree",
       "unit",
       kUnitGuid,
       withoutFree,
       {{nullptr, "unit", fmiError, "error", "fmiInstantiateSlave: Missing callback function."}}},
      {"WrongGuid",
       "unit",
       "{F506FF34-720D-4606-A0FC-7F7AA585E94D}",
       testmaster::callbacks,
       {{nullptr, "unit", fmiError, "error",
         "fmiInstantiateSlave: Wrong GUID {F506FF34-720D-4606-A0FC-7F7AA585E94D}. Expected " +
             kExpectedGuid + "."}}},
      {"EmptyGuid", "unit", "", testmaster::callbacks, wrongGuid("")},
      {"GuidWithoutItsClosingBrace", "unit", kGuidPrefix.c_str(), testmaster::callbacks,
       wrongGuid(kGuidPrefix)},
      {"GuidWithASuffix", "unit", kGuidWithSuffix.c_str(), testmaster::callbacks,
       wrongGuid(kGuidWithSuffix)},
      {"GuidWithoutBraces", "unit", kGuidWithoutBraces.c_str(), testmaster::callbacks,
       wrongGuid(kGuidWithoutBraces)},
      {"GuidInMixedCase", "unit", kGuidMixedCase.c_str(), testmaster::callbacks,
       wrongGuid(kGuidMixedCase)},
      {"NullGuid",
       "unit",
       nullptr,
       testmaster::callbacks,
       {{nullptr, "unit", fmiError, "error",
         "fmiInstantiateSlave: Wrong GUID (null). Expected " + kExpectedGuid + "."}}},
  };
  return table;
}

class RefusedInstantiationTest : public FmiTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedInstantiationTest, ReturnsNullReportsAndStillWritesTheLocation) {
  const Refusal& r = GetParam();
  testmaster::StdoutCapture output;
  // Logging is requested, so a "GUID=" line like the one a successful instantiation sends would
  // show up in the log comparison below.
  fmiComponent c = f.fmiInstantiateSlave(r.instanceName, r.guid, unit.location().c_str(), "", 0.0,
                                         fmiFalse, fmiFalse, r.functions(), fmiTrue);
  EXPECT_EQ(output.finish(), "fmiInstantiateSlave: fmuLocation= " + unit.location());
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(log(), r.expected);
  // A refusal must come before any memory is requested through the master's callbacks.
  EXPECT_EQ(testmaster::allocatorState().requests, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedInstantiationTest, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           // GoogleTest builds the test's name from this, so row names must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(FmiTest, LocationLinesOfInstantiationAndInitialisation) {
  testmaster::StdoutCapture instantiation;
  fmiComponent c = f.fmiInstantiateSlave("unit", kUnitGuid, unit.location().c_str(), "", 0.0,
                                         fmiFalse, fmiFalse, testmaster::callbacks(), fmiFalse);
  EXPECT_EQ(instantiation.finish(), "fmiInstantiateSlave: fmuLocation= " + unit.location());
  ASSERT_NE(c, nullptr);

  testmaster::StdoutCapture first;
  EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
  EXPECT_EQ(first.finish(), "fmiInitializeSlave: fmuLocation= " + unit.location());

  // A second initialisation still writes the line, then is refused.
  testmaster::clearLog();
  testmaster::StdoutCapture second;
  EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiError);
  EXPECT_EQ(second.finish(), "fmiInitializeSlave: fmuLocation= " + unit.location());
  // Logging is off for this instance, yet the report arrives. It carries the component, unlike the
  // reports of a refused instantiation.
  EXPECT_EQ(log(),
            (std::vector<testmaster::LogRecord>{record(
                c, "unit", fmiError, "error", "fmiInitializeSlave: Illegal call sequence.")}));
  // The refused initialisation has changed the instance's state: this call would return fmiOK on a
  // freshly instantiated one.
  EXPECT_EQ(f.fmiSetDebugLogging(c, fmiFalse), fmiError) << "instance not in its error state";
}

TEST_F(FmiTest, FreshInstanceIsInstantiatedWithTheStartValues) {
  fmiComponent c = instantiate();
  EXPECT_EQ(getReal(c, 0), 1.0);
  // Computed, not stored: -(value 2) x (value 0) = -(1 x 1) = -1.
  EXPECT_EQ(getReal(c, 1), -1.0);
  EXPECT_EQ(getReal(c, 2), 1.0);
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiError);  // not yet initialised
}

}  // namespace
