// A master that passes no unit location. These tests link the slave's sources directly
// instead of loading the library, so that the console and the blocking waits of the unit
// model's start-up go through seams of this process: the unit model may try to read a
// configuration from nowhere, and its waits are recorded here, never slept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/fmiFunctions.h"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

std::string console;
std::vector<long long> waits;

void recordConsole(const char* text) { console += text; }
void recordWait(long long milliseconds) { waits.push_back(milliseconds); }

class NullLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testmaster::resetAllocator();
    testmaster::clearLog();
    console.clear();
    waits.clear();
    previousWriter_ = platform::SetConsoleWriter(&recordConsole);
    previousWaiter_ = platform::SetWaiter(&recordWait);
  }
  void TearDown() override {
    platform::SetConsoleWriter(previousWriter_);
    platform::SetWaiter(previousWaiter_);
    testmaster::resetAllocator();
  }

 private:
  platform::ConsoleWriter previousWriter_ = nullptr;
  platform::Waiter previousWaiter_ = nullptr;
};

const std::string kInstantiationLine = "fmiInstantiateSlave: fmuLocation= ";

// A missing location is written as empty text and copied as nothing; the instance works.
TEST_F(NullLocationTest, IsWrittenAsEmptyTextAndTheInstanceWorks) {
  fmiComponent c = Quillmere_fmiInstantiateSlave("unit", kUnitGuid, nullptr, "", 0.0, fmiFalse,
                                                 fmiFalse, testmaster::callbacks(), fmiFalse);
  ASSERT_NE(c, nullptr);
  // Whatever the unit model reports about its configuration follows the line.
  EXPECT_EQ(console.substr(0, kInstantiationLine.size()), kInstantiationLine);
  EXPECT_EQ(testmaster::allocatorState().requests, 7u) << "record, four arrays, two texts";

  console.clear();
  EXPECT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
  EXPECT_EQ(console, "fmiInitializeSlave: fmuLocation= ");

  EXPECT_EQ(Quillmere_fmiTerminateSlave(c), fmiOK);
  Quillmere_fmiFreeSlaveInstance(c);
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
  EXPECT_EQ(testmaster::allocatorState().unknownReleases, 0u);
}

// A refused instantiation with neither location nor GUID still writes its line.
TEST_F(NullLocationTest, RefusedInstantiationWritesTheLineToo) {
  EXPECT_EQ(Quillmere_fmiInstantiateSlave("unit", nullptr, nullptr, "", 0.0, fmiFalse, fmiFalse,
                                          testmaster::callbacks(), fmiTrue),
            nullptr);
  EXPECT_EQ(console.substr(0, kInstantiationLine.size()), kInstantiationLine);
  ASSERT_EQ(testmaster::logRecords().size(), 1u);
  EXPECT_EQ(testmaster::logRecords()[0].message,
            std::string("fmiInstantiateSlave: Wrong GUID (null). Expected ") + kUnitGuid + ".");
}

}  // namespace
