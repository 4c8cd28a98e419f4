// A master may pass any integer as the status kind of the five status queries. Every one of
// them answers fmiError, names the kind "unknown" in its log line, sends the error report
// "<function>: Illegal fmiStatusKind <number>." (logging on or off) and leaves the master's
// value alone; under the sanitizers an out-of-range kind must not be undefined behaviour on
// its way in.
#include <climits>
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

using testmaster::FmuFunctions;

// Asks one status query with a value that must come back untouched.
template <typename Value>
fmiStatus askWithMark(fmiStatus (*query)(fmiComponent, fmiStatusKind, Value*), fmiComponent c,
                      fmiStatusKind kind, Value mark, bool& untouched) {
  Value value = mark;
  const fmiStatus result = query(c, kind, &value);
  untouched = value == mark;
  return result;
}

struct QueryCase {
  const char* name;
  fmiStatus (*call)(const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched);
};

const QueryCase kQueries[] = {
    {"fmiGetStatus",
     [](const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched) {
       return askWithMark(f.fmiGetStatus, c, kind, fmiPending, untouched);
     }},
    {"fmiGetRealStatus",
     [](const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched) {
       return askWithMark(f.fmiGetRealStatus, c, kind, -7.5, untouched);
     }},
    {"fmiGetIntegerStatus",
     [](const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched) {
       return askWithMark(f.fmiGetIntegerStatus, c, kind, 4242, untouched);
     }},
    {"fmiGetBooleanStatus",
     [](const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched) {
       return askWithMark<fmiBoolean>(f.fmiGetBooleanStatus, c, kind, 7, untouched);
     }},
    {"fmiGetStringStatus",
     [](const FmuFunctions& f, fmiComponent c, fmiStatusKind kind, bool& untouched) {
       return askWithMark<fmiString>(f.fmiGetStringStatus, c, kind, "mark", untouched);
     }},
};

const int kOutOfRangeKinds[] = {-1, 3, 1000, INT_MIN, INT_MAX};

TEST_F(FmiTest, AnyIntegerStatusKindIsRefusedAsUnknown) {
  fmiComponent c = initialized("unit", fmiTrue);
  for (const bool logging : {true, false}) {
    ASSERT_EQ(f.fmiSetDebugLogging(c, logging ? fmiTrue : fmiFalse), fmiOK);
    for (const QueryCase& query : kQueries) {
      for (const int number : kOutOfRangeKinds) {
        SCOPED_TRACE(std::string(query.name) + " with kind " + std::to_string(number) +
                     (logging ? ", logging" : ", not logging"));
        testmaster::clearLog();
        bool untouched = false;
        EXPECT_EQ(query.call(f, c, static_cast<fmiStatusKind>(number), untouched), fmiError);
        EXPECT_TRUE(untouched);
        std::vector<testmaster::LogRecord> expected;
        if (logging) {
          expected.push_back(record(c, "unit", fmiOK, "log",
                                    std::string(query.name) + ": fmiStatusKind = unknown"));
        }
        expected.push_back(record(
            nullptr, "unit", fmiError, "error",
            std::string(query.name) + ": Illegal fmiStatusKind " + std::to_string(number) + "."));
        EXPECT_EQ(log(), expected);
      }
    }
  }
  // The refusals leave the instance as it was: it still steps.
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  release(c);
}

}  // namespace
