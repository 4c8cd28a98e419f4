// Calls from several threads at once, as masters make them that step their slaves in parallel
// (libcosim does). The unit keeps one unit model for the whole process, shared by every
// instance; its lock serialises the calls that touch it, so that whatever the threads do the
// heap stays whole and every step publishes either the result worked out by hand for its own
// inputs or, where another thread's terminate has just taken the unit model away, the
// initial outputs of a step without a model (zeros, FMUmode -1). Never a mixture, never
// another thread's result.
//
// The slave's sources are linked in, so that the unit's console and pauses go through this
// process's seams. The test command runs these tests under ThreadSanitizer as well as under
// AddressSanitizer; ThreadSanitizer must find no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/UnitModelLock.hpp"
#include "fmi/fmiFunctions.h"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"
#include "tests/fmi/TestMaster.hpp"
#include "tests/fmi/ThreeModeUnit.hpp"

namespace {

// ---- A master's callbacks that may be called from any thread ---------------------------

std::mutex recordsMutex;
std::vector<std::string> errorReports;
std::string console;

void recordingLogger(fmiComponent, fmiString, fmiStatus status, fmiString, fmiString message, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, message);
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
  if (status != fmiError) return;
  const std::lock_guard<std::mutex> hold(recordsMutex);
  errorReports.emplace_back(text);
}

void recordConsole(const char* text) {
  const std::lock_guard<std::mutex> hold(recordsMutex);
  console += text;
}

fmiCallbackFunctions callbacks() {
  return fmiCallbackFunctions{&recordingLogger, &std::calloc, &std::free, nullptr};
}

// ---- Steps and their results -----------------------------------------------------------

// What a step publishes when no unit model is current.
const Outputs kNoModel{0, 0, 0, 0, 0, 0, -1, 0};

bool sameOutputs(const Outputs& a, const Outputs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two loads whose results tell the threads apart: 85 kW is met at X = 0.72 of mode 1, 200 kW
// is met by no point and falls back to the largest capacity, mode 1 at full flow.
struct LoadCase {
  double sensibleLoad;
  Outputs expected;
};
const LoadCase kLoads[2] = {{-85000, chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000)},
                            {-200000, chosenPoint(1, 35, 1, 12.0, 55.0, 1000, 5000)}};

fmiComponent startInstance(const std::string& location, const char* name) {
  fmiComponent c = Quillmere_fmiInstantiateSlave(name, kUnitGuid, location.c_str(), "", 0.0,
                                                 fmiFalse, fmiFalse, callbacks(), fmiFalse);
  if (c != nullptr && Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 0.0) != fmiOK) return nullptr;
  return c;
}

// The full model at outdoor air 30 degC and 40 %, return air 24 degC and 50 %, a design flow
// of 10 kg/s and 0.1 kg/s of outdoor air at least, with the load of the case.
bool setInputs(fmiComponent c, const LoadCase& load) {
  const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
  const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, load.sensibleLoad, 0.0, 10.0, 1.0, 0.1};
  return Quillmere_fmiSetReal(c, vr, 9, value) == fmiOK;
}

// One step; false unless it answered fmiOK with one of the outputs it may publish.
bool stepGivesOneOf(fmiComponent c, double time, const Outputs& expected, bool modelMayBeGone) {
  if (Quillmere_fmiDoStep(c, time, 300.0, fmiTrue) != fmiOK) return false;
  const fmiValueReference vr[] = {8, 9, 10, 11, 12, 13, 14, 15};
  fmiReal v[8] = {};
  if (Quillmere_fmiGetReal(c, vr, 8, v) != fmiOK) return false;
  const Outputs got{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return sameOutputs(got, expected) || (modelMayBeGone && sameOutputs(got, kNoModel));
}

bool finishInstance(fmiComponent c) {
  if (Quillmere_fmiTerminateSlave(c) != fmiOK) return false;
  Quillmere_fmiFreeSlaveInstance(c);
  return true;
}

class ThreadedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errorReports.clear();
    console.clear();
    previousWriter_ = platform::SetConsoleWriter(&recordConsole);
    previousWaiter_ = platform::SetWaiter(&countPause);
    pauses = 0;
  }
  void TearDown() override {
    platform::SetConsoleWriter(previousWriter_);
    platform::SetWaiter(previousWaiter_);
  }

  static void countPause(long long) { ++pauses; }
  static std::atomic<int> pauses;

  testmaster::UnitFolder threeModes{kThreeModeUnit};

 private:
  platform::ConsoleWriter previousWriter_ = nullptr;
  platform::Waiter previousWaiter_ = nullptr;
};

std::atomic<int> ThreadedCallsTest::pauses{0};

// Runs body(k) on one thread per k at once and waits for all of them.
template <typename Body>
void onThreads(int count, Body body) {
  std::vector<std::thread> threads;
  for (int k = 0; k < count; ++k) threads.emplace_back(body, k);
  for (std::thread& thread : threads) thread.join();
}

constexpr int kStepsPerThread = 150;

TEST_F(ThreadedCallsTest, TwoInstancesSteppedAtOnceEachPublishTheirOwnResult) {
  fmiComponent instances[2] = {startInstance(threeModes.location(), "first"),
                               startInstance(threeModes.location(), "second")};
  ASSERT_NE(instances[0], nullptr);
  ASSERT_NE(instances[1], nullptr);
  std::atomic<int> wrong{0};
  onThreads(2, [&](int k) {
    for (int step = 0; step < kStepsPerThread; ++step) {
      // Inputs are set before every step, so that a step that read the other instance's
      // inputs, or published into it, shows.
      const bool right = setInputs(instances[k], kLoads[k]) &&
                         stepGivesOneOf(instances[k], 300.0 * step, kLoads[k].expected, false);
      if (!right) ++wrong;
    }
  });
  EXPECT_EQ(wrong, 0);
  for (fmiComponent c : instances) EXPECT_TRUE(finishInstance(c));
  EXPECT_TRUE(errorReports.empty());
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(console.find("error"), std::string::npos) << console;
}

TEST_F(ThreadedCallsTest, TwoThreadsEachInstantiateStepAndTerminate) {
  // Either thread's terminate takes away the unit model that both use, and either thread's
  // instantiation makes a new one: a step finds the whole model or none.
  std::atomic<int> wrong{0};
  onThreads(2, [&](int k) {
    for (int round = 0; round < 12; ++round) {
      fmiComponent c = startInstance(threeModes.location(), k == 0 ? "first" : "second");
      if (c == nullptr || !setInputs(c, kLoads[k])) {
        ++wrong;
        continue;
      }
      for (int step = 0; step < 6; ++step) {
        if (!stepGivesOneOf(c, 300.0 * step, kLoads[k].expected, true)) ++wrong;
      }
      if (!finishInstance(c)) ++wrong;
    }
  });
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(errorReports.empty());
  EXPECT_EQ(pauses, 0);
}

TEST_F(ThreadedCallsTest, OneThreadStepsWhileAnotherInstantiatesAndTerminates) {
  fmiComponent stepping = startInstance(threeModes.location(), "stepping");
  ASSERT_NE(stepping, nullptr);
  ASSERT_TRUE(setInputs(stepping, kLoads[0]));
  std::atomic<int> wrong{0};
  onThreads(2, [&](int k) {
    if (k == 0) {
      for (int step = 0; step < kStepsPerThread; ++step) {
        if (!stepGivesOneOf(stepping, 300.0 * step, kLoads[0].expected, true)) ++wrong;
      }
      return;
    }
    for (int round = 0; round < 25; ++round) {
      fmiComponent c = startInstance(threeModes.location(), "coming and going");
      if (c == nullptr || !finishInstance(c)) ++wrong;
    }
  });
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(finishInstance(stepping));
  EXPECT_TRUE(errorReports.empty());
}

// While a thread pauses for a broken configuration, the unit model's lock is free: another
// thread instantiates, steps and terminates a whole unit meanwhile. The paused call has
// written its messages by then; it returns only after its pauses.
std::string wholeUnitLocation;
std::atomic<int> pausesWithTheLockFree{0};
std::atomic<int> pausesWithTheLockHeld{0};
std::atomic<int> cyclesDuringPauses{0};

void pauseThatChecksTheLock(long long) {
  bool free = false;
  std::thread other([&] {
    free = UnitModelMutex().try_lock();
    if (free) UnitModelMutex().unlock();
  });
  other.join();
  if (!free) {
    ++pausesWithTheLockHeld;
    return;  // another call would wait for this pause; do not make one
  }
  ++pausesWithTheLockFree;
  std::thread cycle([] {
    fmiComponent c = startInstance(wholeUnitLocation, "meanwhile");
    if (c != nullptr && setInputs(c, kLoads[0]) &&
        stepGivesOneOf(c, 0.0, kLoads[0].expected, false) && finishInstance(c)) {
      ++cyclesDuringPauses;
    }
  });
  cycle.join();
}

TEST_F(ThreadedCallsTest, APauseDoesNotHoldTheUnitModel) {
  testmaster::UnitFolder missing;
  ASSERT_EQ(std::remove((missing.location() + "/resources/BrackwaterConfig/Config.csv").c_str()),
            0);
  wholeUnitLocation = threeModes.location();
  platform::SetWaiter(&pauseThatChecksTheLock);
  // No file: "tried to open and failed" and its pause, then the system parameters and the
  // operating regions, each with its pause.
  fmiComponent c =
      Quillmere_fmiInstantiateSlave("paused", kUnitGuid, missing.location().c_str(), "", 0.0,
                                    fmiFalse, fmiFalse, callbacks(), fmiFalse);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pausesWithTheLockHeld, 0);
  EXPECT_EQ(pausesWithTheLockFree, 3);
  EXPECT_EQ(cyclesDuringPauses, 3);
  EXPECT_NE(console.find("tried to open and failed"), std::string::npos);
  ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
  EXPECT_TRUE(finishInstance(c));
  EXPECT_TRUE(errorReports.empty());
}

}  // namespace
