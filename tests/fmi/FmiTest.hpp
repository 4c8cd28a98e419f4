#pragma once
// The common fixture of the FMI-level tests: a fresh allocator and log for every test, a
// unit folder with a complete configuration, and short ways to bring an instance into a
// state.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace testmaster {

inline bool operator==(const LogRecord& a, const LogRecord& b) {
  return a.component == b.component && a.instanceName == b.instanceName && a.status == b.status &&
         a.category == b.category && a.message == b.message;
}

inline void PrintTo(const LogRecord& r, std::ostream* os) {
  *os << "{component " << r.component << ", \"" << r.instanceName << "\", status " << r.status
      << ", \"" << r.category << "\", \"" << r.message << "\"}";
}

}  // namespace testmaster

class FmiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmaster::resetAllocator();
    testmaster::clearLog();
  }
  // Whatever the unit left with the master (an instance whose free was refused) goes back.
  void TearDown() override { testmaster::resetAllocator(); }

  // Instantiates with the fixture's unit folder; the location line is kept off the console.
  fmiComponent instantiate(const char* name = "unit", fmiBoolean loggingOn = fmiFalse) {
    testmaster::StdoutCapture quiet;
    return f.fmiInstantiateSlave(name, kUnitGuid, unit.location().c_str(), "application/x-fmu", 0.0,
                                 fmiFalse, fmiFalse, testmaster::callbacks(), loggingOn);
  }

  fmiComponent initialized(const char* name = "unit", fmiBoolean loggingOn = fmiFalse) {
    fmiComponent c = instantiate(name, loggingOn);
    testmaster::StdoutCapture quiet;
    EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
    return c;
  }

  // Terminates and frees an initialised instance.
  void release(fmiComponent c) {
    EXPECT_EQ(f.fmiTerminateSlave(c), fmiOK);
    f.fmiFreeSlaveInstance(c);
  }

  fmiReal getReal(fmiComponent c, fmiValueReference vr) {
    fmiReal value = -12345.0;
    EXPECT_EQ(f.fmiGetReal(c, &vr, 1, &value), fmiOK) << "reading reference " << vr;
    return value;
  }

  void setReal(fmiComponent c, fmiValueReference vr, fmiReal value) {
    EXPECT_EQ(f.fmiSetReal(c, &vr, 1, &value), fmiOK) << "setting reference " << vr;
  }

  static std::vector<testmaster::LogRecord> log() { return testmaster::logRecords(); }

  static testmaster::LogRecord record(fmiComponent c, const std::string& name, fmiStatus status,
                                      const std::string& category, const std::string& message) {
    return {c, name, status, category, message};
  }

  const testmaster::FmuFunctions& f = testmaster::fmu();
  testmaster::UnitFolder unit;
};
