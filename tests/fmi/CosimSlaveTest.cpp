// The core of the FMI 2.0 and 3.0 slaves, linked in: the unit location taken from each
// standard's resource location, and the reports handed to FMI 2.0's printf-style logger.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fmi/cosim/SlaveCore.hpp"
#include "fmi/fmi2/Fmi2Declarations.h"
#include "fmi/fmi3/Fmi3Declarations.h"

namespace {

using quillmere::cosim::unitLocationOf;

TEST(CosimSlave, TheUnitLocationIsTheFolderThatHoldsTheResources) {
  struct Case {
    const char* resources;
    const char* unit;
  };
  const Case cases[] = {
      // FMI 2.0: a file URI, with or without the trailing slash.
      {"file:///tmp/unit/resources", "file:///tmp/unit"},
      {"file:///tmp/unit/resources/", "file:///tmp/unit"},
      {"file:////tmp/unit/resources", "file:////tmp/unit"},
      {"file:///C:/Users/me%20x/unit/resources/", "file:///C:/Users/me%20x/unit"},
      {"file:///resources/", "file:///"},
      // FMI 3.0: a path with its trailing separator.
      {"/tmp/unit/resources/", "/tmp/unit"},
      {"/resources/", "/"},
      {"C:\\Users\\me\\unit\\resources\\", "C:\\Users\\me\\unit"},
      {"C:\\resources\\", "C:\\"},
      {"\\\\server\\share\\unit\\resources\\", "\\\\server\\share\\unit"},
      // Not a resources folder: handed on as it is.
      {"/tmp/unit/myresources/", "/tmp/unit/myresources/"},
      {"/tmp/unit", "/tmp/unit"},
      {"resources", "resources"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unitLocationOf(c.resources), c.unit) << c.resources;
}

std::vector<std::string> formatted;

void formattingLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String,
                      fmi2String message, ...) {
  char text[1024];
  std::va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text, message, args);
  va_end(args);
  formatted.push_back(text);
}

std::string resources() { return std::string("file://") + QUILLMERE_SOURCE_DIR + "/resources"; }

// A text of the master's with printf conversions in it reaches a master that formats the
// message (as FMI 2.0 asks) as it was, and nothing reads arguments that are not there.
TEST(CosimSlave, Fmi2ReportsReadTheSameThroughAFormattingLogger) {
  formatted.clear();
  const fmi2CallbackFunctions callbacks = {&formattingLogger, &std::calloc, &std::free, nullptr,
                                           nullptr};
  EXPECT_EQ(fmi2Instantiate("unit", fmi2CoSimulation, "{100%s %d %n}", resources().c_str(),
                            &callbacks, fmi2False, fmi2False),
            nullptr);
  ASSERT_EQ(formatted.size(), 1u);
  EXPECT_EQ(formatted[0].rfind("fmi2Instantiate: Wrong GUID {100%s %d %n}. Expected {", 0), 0u)
      << formatted[0];
}

std::vector<std::string> messages;

void plainLogger(fmi3InstanceEnvironment, fmi3Status, fmi3String category, fmi3String message) {
  messages.push_back(std::string(category) + ": " + message);
}

TEST(CosimSlave, Fmi3RefusesWhatTheUnitDoesNotOfferAndResetMakesItUsableAgain) {
  messages.clear();
  const std::string path = std::string(QUILLMERE_SOURCE_DIR) + "/resources/";
  fmi3Instance unit = fmi3InstantiateCoSimulation("unit", "{f506ff34-720d-4606-a0fc-7f7aa585e94d}",
                                                  path.c_str(), false, false, false, false, nullptr,
                                                  0, nullptr, &plainLogger, nullptr);
  ASSERT_NE(unit, nullptr);
  const fmi3ValueReference load[] = {7};
  const double value[] = {-30000.0};
  // Each refused in its turn; after the first the instance is in the error state, so the
  // later ones are refused as call sequence faults.
  EXPECT_EQ(fmi3EnterEventMode(unit), fmi3Error);
  EXPECT_EQ(fmi3SetFloat64(unit, load, 1, value, 1), fmi3Error);
  EXPECT_EQ(fmi3Reset(unit), fmi3OK);
  EXPECT_EQ(fmi3SetFloat64(unit, load, 1, value, 2), fmi3Error);  // two values for one
  EXPECT_EQ(fmi3Reset(unit), fmi3OK);
  EXPECT_EQ(fmi3EnterInitializationMode(unit, false, 0.0, 0.0, false, 0.0), fmi3OK);
  EXPECT_EQ(fmi3SetFloat64(unit, load, 1, value, 1), fmi3OK);
  double back = 0.0;
  EXPECT_EQ(fmi3GetFloat64(unit, load, 1, &back, 1), fmi3OK);
  EXPECT_EQ(back, -30000.0);
  fmi3FreeInstance(unit);
  const std::vector<std::string> expected = {
      "logStatusError: fmi3EnterEventMode: This unit has no event mode: hasEventMode=\"false\".",
      "logStatusError: fmi3SetFloat64: Illegal call sequence.",
      "logStatusError: fmi3SetFloat64: Invalid argument nValues = 2; the 1 scalar variables "
      "asked for have 1 values.",
  };
  EXPECT_EQ(messages, expected);
}

}  // namespace
