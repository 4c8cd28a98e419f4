// Every function that takes a component, in every state an instance can be in: accepted
// where the unit's state table allows it, otherwise refused with the call-sequence report,
// which leaves the instance in its error state.
#include <string>

#include "tests/fmi/FmiTest.hpp"

namespace {

// Crosses a table of component-taking calls with the four states of an instance. A helper drives a
// new instance into the state, the table's lambda makes the call, and the state's bit in the
// entry's mask decides whether acceptance or refusal is expected. Since some accepted calls return
// fmiError too, a refusal is told apart by its log record and by a follow-up call that shows the
// error state. That follow-up clears the log, so records are compared before it. A second suite
// passes a null component to the same lambdas.
enum StateBit { Instantiated = 1, Initialized = 2, Terminated = 4, Error = 8 };

struct FunctionCase {
  const char* name;
  fmiStatus (*call)(const testmaster::FmuFunctions& f, fmiComponent c);
  // StateBit values joined by OR and tested with AND: fmiSetReal has 1 | 2 = 3, so Initialized (3
  // & 2 = 2) is accepted and Terminated (3 & 4 = 0) is refused.
  int allowedStates;
  fmiStatus acceptedResult;  // what an accepted call returns (refused: always fmiError)
};

// Calls with empty or harmless arguments, so that only the call sequence decides.
const FunctionCase kFunctions[] = {
    {"fmiSetDebugLogging",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetDebugLogging(c, fmiFalse);
     },
     Instantiated | Initialized | Terminated, fmiOK},
    {"fmiSetReal",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetReal(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized, fmiOK},
    {"fmiSetInteger",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetInteger(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized, fmiOK},
    {"fmiSetBoolean",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetBoolean(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized, fmiOK},
    {"fmiSetString",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetString(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized, fmiOK},
    {"fmiGetReal",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiGetReal(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized | Terminated, fmiOK},
    {"fmiGetInteger",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiGetInteger(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized | Terminated, fmiOK},
    {"fmiGetBoolean",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiGetBoolean(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized | Terminated, fmiOK},
    {"fmiGetString",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiGetString(c, nullptr, 0, nullptr);
     },
     Instantiated | Initialized | Terminated, fmiOK},
    {"fmiInitializeSlave",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       // Initialisation writes its location line to standard output even when it is refused, so
       // the line is captured here.
       testmaster::StdoutCapture quiet;
       return f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0);
     },
     Instantiated, fmiOK},
    {"fmiTerminateSlave",
     [](const testmaster::FmuFunctions& f, fmiComponent c) { return f.fmiTerminateSlave(c); },
     Initialized, fmiOK},
    {"fmiResetSlave",
     [](const testmaster::FmuFunctions& f, fmiComponent c) { return f.fmiResetSlave(c); },
     Initialized, fmiOK},
    // Also initialised and never terminated, or after a refusal: EnergyPlus frees that way.
    {"fmiFreeSlaveInstance",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       f.fmiFreeSlaveInstance(c);
       // The free returns nothing, so this constant only fits it to the table; whether it was
       // refused has to be read from the allocator and the log.
       return fmiOK;
     },
     Initialized | Terminated | Error, fmiOK},
    {"fmiDoStep",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiDoStep(c, 0.0, 0.5, fmiTrue);
     },
     Initialized, fmiOK},
    {"fmiCancelStep",
     [](const testmaster::FmuFunctions& f, fmiComponent c) { return f.fmiCancelStep(c); },
     Initialized, fmiError},
    {"fmiGetStatus",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       // A real address for the result, so that a null pointer cannot be the cause of the fmiError
       // expected from an accepted query; the value itself is not examined.
       fmiStatus value = fmiOK;
       return f.fmiGetStatus(c, fmiDoStepStatus, &value);
     },
     Instantiated | Initialized, fmiError},
    {"fmiGetRealStatus",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       fmiReal value = 0.0;
       return f.fmiGetRealStatus(c, fmiLastSuccessfulTime, &value);
     },
     Instantiated | Initialized, fmiError},
    {"fmiGetIntegerStatus",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       fmiInteger value = 0;
       return f.fmiGetIntegerStatus(c, fmiPendingStatus, &value);
     },
     Instantiated | Initialized, fmiError},
    {"fmiGetBooleanStatus",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       fmiBoolean value = fmiFalse;
       return f.fmiGetBooleanStatus(c, fmiDoStepStatus, &value);
     },
     Instantiated | Initialized, fmiError},
    {"fmiGetStringStatus",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       fmiString value = nullptr;
       return f.fmiGetStringStatus(c, fmiDoStepStatus, &value);
     },
     Instantiated | Initialized, fmiError},
    {"fmiSetRealInputDerivatives",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiSetRealInputDerivatives(c, nullptr, 0, nullptr, nullptr);
     },
     Initialized, fmiWarning},
    {"fmiGetRealOutputDerivatives",
     [](const testmaster::FmuFunctions& f, fmiComponent c) {
       return f.fmiGetRealOutputDerivatives(c, nullptr, 0, nullptr, nullptr);
     },
     Initialized, fmiWarning},
};

void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

const StateBit kStates[] = {Instantiated, Initialized, Terminated, Error};

std::string stateName(StateBit state) {
  switch (state) {
    case Instantiated:
      return "Instantiated";
    case Initialized:
      return "Initialized";
    case Terminated:
      return "Terminated";
    case Error:
      return "Error";
  }
  return "?";
}

class CallSequenceTest : public FmiTest,
                         public ::testing::WithParamInterface<std::tuple<FunctionCase, StateBit>> {
 protected:
  // Reaches the state through the unit's own calls; Terminated passes through Initialized first,
  // because fmiTerminateSlave is accepted only there. The checks are EXPECT, since the fatal
  // ASSERT macros need a function returning void, so the test itself must stop on a null instance.
  fmiComponent instanceIn(StateBit state) {
    fmiComponent c = instantiate();
    if (state == Initialized || state == Terminated) {
      testmaster::StdoutCapture quiet;
      EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
    }
    if (state == Terminated) {
      EXPECT_EQ(f.fmiTerminateSlave(c), fmiOK);
    }
    if (state == Error) {
      // Stepping before initialisation is itself an illegal call, and its refusal leaves the error
      // state. It also leaves a record in the log, which the test clears before its own call.
      EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiError);
    }
    return c;
  }

  // An instance in StateError refuses even fmiSetDebugLogging, which every other state takes.
  bool isInErrorState(fmiComponent c) {
    // Drops earlier records so that size() == 1 counts this probe alone. In a state that accepts
    // the probe, it only switches off logging that is already off.
    testmaster::clearLog();
    const fmiStatus status = f.fmiSetDebugLogging(c, fmiFalse);
    return status == fmiError && log().size() == 1 &&
           log()[0].message == "fmiSetDebugLogging: Illegal call sequence.";
  }
};

TEST_P(CallSequenceTest, AcceptedOnlyInTheAllowedStates) {
  const auto& [function, state] = GetParam();
  fmiComponent c = instanceIn(state);
  ASSERT_NE(c, nullptr);
  testmaster::clearLog();

  const fmiStatus status = function.call(f, c);
  const bool isFree = std::string(function.name) == "fmiFreeSlaveInstance";

  if ((function.allowedStates & state) != 0) {
    EXPECT_EQ(status, function.acceptedResult);
    for (const auto& r : log()) {
      EXPECT_NE(r.message, std::string(function.name) + ": Illegal call sequence.");
    }
    if (isFree) {
      EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
    } else {
      EXPECT_FALSE(isInErrorState(c));
    }
  } else {
    if (isFree) {
      EXPECT_EQ(testmaster::allocatorState().releases, 0u) << "a refused free released memory";
    } else {
      EXPECT_EQ(status, fmiError);
    }
    EXPECT_EQ(log(), (std::vector<testmaster::LogRecord>{
                         record(c, "unit", fmiError, "error",
                                std::string(function.name) + ": Illegal call sequence.")}));
    EXPECT_TRUE(isInErrorState(c));
  }
}

INSTANTIATE_TEST_SUITE_P(AllFunctionsAllStates, CallSequenceTest,
                         ::testing::Combine(::testing::ValuesIn(kFunctions),
                                            ::testing::ValuesIn(kStates)),
                         [](const ::testing::TestParamInfo<CallSequenceTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_in_" +
                                  stateName(std::get<1>(info.param));
                         });

class NullComponentTest : public FmiTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(NullComponentTest, ReturnsErrorWithoutAnyReportOrOutput) {
  testmaster::StdoutCapture output;
  const fmiStatus status = GetParam().call(f, nullptr);
  EXPECT_EQ(output.finish(), "");
  // The free is left out because its lambda returns fmiOK whatever happens.
  if (std::string(GetParam().name) != "fmiFreeSlaveInstance") {
    EXPECT_EQ(status, fmiError);
  }
  // Unlike a refusal on a live instance, a null component leaves no record.
  EXPECT_TRUE(log().empty());
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, NullComponentTest, ::testing::ValuesIn(kFunctions),
                         [](const ::testing::TestParamInfo<FunctionCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
