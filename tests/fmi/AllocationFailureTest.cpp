// Heap allocations inside the unit failing one by one. The slave's sources are linked in and
// this program replaces the global operator new, so that the n-th allocation after a chosen
// point throws std::bad_alloc. Whatever allocation fails, the unit never crashes or leaks,
// and a unit model that lacks modes never passes as whole: the console says it is incomplete
// and the master's logger receives an error report.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fmi/Boundary.hpp"
#include "fmi/Guid.hpp"
#include "fmi/fmiFunctions.h"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

// 0: no failure; otherwise the 1-based number of the allocation to refuse, counted from
// armFailure(). Suspended while the test's own callbacks record what they are given.
long long allocationsUntilFailure = 0;
bool failureSuspended = false;
bool failureHappened = false;

void armFailure(long long n) {
  allocationsUntilFailure = n;
  failureHappened = false;
}
void disarmFailure() { allocationsUntilFailure = 0; }

void* allocate(std::size_t size) {
  if (allocationsUntilFailure > 0 && !failureSuspended && --allocationsUntilFailure == 0) {
    failureHappened = true;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

struct Suspend {
  Suspend() : was(failureSuspended) { failureSuspended = true; }
  ~Suspend() { failureSuspended = was; }
  bool was;
};

std::string console;
long long waits = 0;
std::vector<std::string> errors;

void recordConsole(const char* text) {
  Suspend suspend;
  console += text;
}
void countWait(long long) { ++waits; }

void recordLogger(fmiComponent, fmiString, fmiStatus status, fmiString category,
                  fmiString message, ...) {
  Suspend suspend;
  char text[1024];
  va_list arguments;
  va_start(arguments, message);
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
  if (status == fmiError && std::string(category) == "error") errors.push_back(text);
}

fmiCallbackFunctions callbacks() {
  return fmiCallbackFunctions{&recordLogger, &std::calloc, &std::free, nullptr};
}

// Two modes; the third curve of mode 1 is missing, so that the selection's first report of
// it allocates while a step runs.
const char* const kTwoModeUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,10,85,5\n"
    "PERFRM_CRV_0_0,Mode0,14\n"
    "PERFRM_CRV_0_1,Mode0,40\n"
    "PERFRM_CRV_0_2,Mode0,3000\n"
    "PERFRM_CRV_1_0,Mode1,12\n"
    "PERFRM_CRV_1_1,Mode1,55\n"
    "OP_CON_X0,Mode0,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y0,Mode0,0.0,0.0,1.0,1.0\n"
    "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
    "ENV_CON_0,Mode0,-20,60,0,1\n"
    "ENV_CON_1,Mode1,-20,60,0,1\n";

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousWriter_ = platform::SetConsoleWriter(&recordConsole);
    previousWaiter_ = platform::SetWaiter(&countWait);
  }
  void TearDown() override {
    disarmFailure();
    platform::SetConsoleWriter(previousWriter_);
    platform::SetWaiter(previousWaiter_);
  }
  void clear() {
    console.clear();
    errors.clear();
    waits = 0;
  }
  fmiComponent instantiate() {
    return Quillmere_fmiInstantiateSlave("unit", kUnitGuid, unit.location().c_str(), "", 0.0,
                                         fmiFalse, fmiFalse, callbacks(), fmiFalse);
  }
  // Brings an instance in whatever state through to its end and gives it back.
  void release(fmiComponent c) {
    if (c == nullptr) return;
    if (static_cast<SlaveInstance*>(c)->state == StateInstantiated) {
      EXPECT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
    }
    EXPECT_EQ(Quillmere_fmiTerminateSlave(c), fmiOK);
    Quillmere_fmiFreeSlaveInstance(c);
  }

  testmaster::UnitFolder unit{kTwoModeUnit};

 private:
  platform::ConsoleWriter previousWriter_ = nullptr;
  platform::Waiter previousWaiter_ = nullptr;
};

const std::string kIncomplete = "unit model incomplete: out of memory while ";
const std::string kGridNotAllocated = "An exception occurred in Tessellate. Exception Nr. 6\n";

// Every allocation of an instantiation is refused in turn, until one runs through without
// meeting its refusal: then the model is whole and nothing may say otherwise.
TEST_F(AllocationFailureTest, EveryFailedAllocationOfInstantiationIsReported) {
  long long failedRuns = 0;
  for (long long n = 1; n < 100000; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    clear();
    armFailure(n);
    fmiComponent c = instantiate();
    disarmFailure();
    const bool saysIncomplete = console.find(kIncomplete) != std::string::npos ||
                                console.find(kGridNotAllocated) != std::string::npos;
    const std::vector<std::string> expectedErrors = {
        "fmiInstantiateSlave: unit model incomplete: out of memory"};
    if (!failureHappened) {
      EXPECT_FALSE(saysIncomplete) << console;
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(waits, 0);
      release(c);
      EXPECT_GT(failedRuns, 10) << "an instantiation of two modes allocates more than that";
      return;
    }
    ++failedRuns;
    ASSERT_NE(c, nullptr) << "the instance comes from the master's allocator, not the heap";
    EXPECT_TRUE(saysIncomplete) << console;
    EXPECT_EQ(errors, expectedErrors);
    release(c);
  }
  FAIL() << "instantiation never ran through";
}

TEST_F(AllocationFailureTest, ReportNamesTheModeBeingBuilt) {
  // The failing allocation that hits mode 1 is found by searching from the first on; the
  // report then names that mode.
  bool sawMode1 = false;
  bool sawReading = false;
  for (long long n = 1; n < 100000 && !(sawMode1 && sawReading); ++n) {
    clear();
    armFailure(n);
    fmiComponent c = instantiate();
    disarmFailure();
    release(c);
    if (!failureHappened) break;
    sawMode1 = sawMode1 || console.find(kIncomplete + "building mode 1\n") != std::string::npos;
    sawReading = sawReading ||
                 console.find(kIncomplete + "reading the configuration\n") != std::string::npos;
  }
  EXPECT_TRUE(sawMode1);
  EXPECT_TRUE(sawReading);
}

TEST_F(AllocationFailureTest, AStepCutShortAnswersErrorAndSaysWhy) {
  clear();
  fmiComponent c = instantiate();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
  const fmiValueReference switchReference = 16;
  const fmiReal fullModel = 0.0;
  ASSERT_EQ(Quillmere_fmiSetReal(c, &switchReference, 1, &fullModel), fmiOK);
  clear();
  // The first report of the missing curve remembers the fault, which takes an allocation.
  armFailure(1);
  EXPECT_EQ(Quillmere_fmiDoStep(c, 0.0, 60.0, fmiTrue), fmiError);
  disarmFailure();
  EXPECT_TRUE(failureHappened);
  EXPECT_EQ(errors, std::vector<std::string>{"fmiDoStep: out of memory"});
  // The outputs are the step's initial places: FMUmode -1.
  const fmiValueReference modeReference = 14;
  fmiReal mode = 0.0;
  ASSERT_EQ(Quillmere_fmiGetReal(c, &modeReference, 1, &mode), fmiOK);
  EXPECT_EQ(mode, -1.0);
  // With memory to spare the same step runs through.
  clear();
  EXPECT_EQ(Quillmere_fmiDoStep(c, 60.0, 60.0, fmiTrue), fmiOK);
  EXPECT_TRUE(errors.empty());
  release(c);
}

// The guard around every exported body: what it catches becomes the function's failure
// result and an error report naming the function, through the instance's logger.
struct GuardCase {
  const char* behaviour;
  void (*thrower)();
  std::vector<std::string> reports;
};

const GuardCase kGuardCases[] = {
    {"an exhausted memory", [] { throw std::bad_alloc(); }, {"fmiDoStep: out of memory"}},
    {"anything else", [] { throw 42; }, {"fmiDoStep: unexpected internal failure"}},
    {"nothing thrown, nothing reported", [] {}, {}},
};

TEST(BoundaryGuard, ReportsWhatItCatchesThroughTheLogger) {
  for (const GuardCase& row : kGuardCases) {
    SCOPED_TRACE(row.behaviour);
    errors.clear();
    SlaveInstance instance{};
    instance.functions = callbacks();
    instance.instanceName = "unit";
    const fmiStatus status = guarded(&instance, "fmiDoStep", fmiError, [&] {
      row.thrower();
      return fmiOK;
    });
    EXPECT_EQ(status, row.reports.empty() ? fmiOK : fmiError);
    EXPECT_EQ(errors, row.reports);
  }
}

TEST(BoundaryGuard, WithoutAnInstanceItReportsNothing) {
  errors.clear();
  const fmiStatus status = guarded(static_cast<SlaveInstance*>(nullptr), "fmiDoStep", fmiError,
                                   []() -> fmiStatus { throw std::bad_alloc(); });
  EXPECT_EQ(status, fmiError);
  EXPECT_TRUE(errors.empty());
}

TEST(BoundaryGuard, InstantiationReportsThroughTheCallbacksItWasGiven) {
  errors.clear();
  const fmiCallbackFunctions functions = callbacks();
  const fmiComponent c = guardedWithLogger<fmiComponent>(
      &functions, "unit", "fmiInstantiateSlave", nullptr,
      []() -> fmiComponent { throw std::bad_alloc(); });
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"fmiInstantiateSlave: out of memory"});
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
