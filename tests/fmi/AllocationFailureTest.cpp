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
#include "tests/fmi/ThreeModeUnit.hpp"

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

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (allocationsUntilFailure > 0 && !failureSuspended && --allocationsUntilFailure == 0) {
    failureHappened = true;
    throw std::bad_alloc();
  }
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size == 0 ? 1 : size + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded);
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

void recordLogger(fmiComponent, fmiString, fmiStatus status, fmiString category, fmiString message,
                  ...) {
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
  fmiComponent instantiate() { return instantiateAt(unit.location()); }
  fmiComponent instantiateAt(const std::string& location) {
    return Quillmere_fmiInstantiateSlave("unit", kUnitGuid, location.c_str(), "", 0.0, fmiFalse,
                                         fmiFalse, callbacks(), fmiFalse);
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

// Every allocation of a step refused in turn: the step answers fmiError and says why, and the
// unit is left as it was before the step, whatever was half done when the memory ran out
// (the fast selection's tables half built, the step's records half filled): the steps after
// it publish what they would have published had nothing failed, worked out by hand for the
// three-mode unit (ThreeModeUnit.hpp). The inputs are those of that file: outdoor 30 degC and
// 40 %, return 24 degC and 50 %, the full model at a design flow of 10 kg/s, 0.1 kg/s of
// outdoor air at least.
struct StepFailureCase {
  const char* behaviour;
  const char* config;
  std::vector<double> loadsBefore;  // steps run whole before the one whose allocations fail
  double load;                      // the load of that step
  Outputs expected;                 // what that step publishes when it runs through
  double loadAfter;                 // the load of the two steps after it
  Outputs expectedAfter;            // what they publish
  bool allocates;                   // whether the step allocates at all
};

// The three-mode unit without mode 2's limits (the second ENV_CON row serves mode 1): the
// plain selection meets the missing row only after it has recorded modes 0 and 1.
const std::string kThreeModesWithoutLastLimits = [] {
  std::string text = kThreeModeUnit;
  text.erase(text.find("ENV_CON_2"));
  return text;
}();

const Outputs k85kW = chosenPoint(1, 21, 1, 12.0, 55.0, 1000, 5000);
const Outputs k200kW = chosenPoint(1, 35, 1, 12.0, 55.0, 1000, 5000);
// 50 kW: mode 2 (16 degC, 500 W) meets it from X = 0.64, after the walk has recorded mode 1's
// point at X = 0.42 (3100 W, below mode 0's 4000 W at X = 0.5).
const Outputs k50kWInMode2 = chosenPoint(2, 17, 1, 16.0, 60.0, 500, 0);
// Mode 1 of the two-mode unit has no power curve: its points cost 0 W, and the first of them
// that meets 85 kW (X = 0.72, Y = 0.02) is chosen over mode 0's 3000 W.
const Outputs k85kWWithoutPowerCurve = chosenPoint(1, 21, 1, 12.0, 55.0, 0, 0);

// The first step with a load builds the fast selection's tables; a build whose selection is
// the plain form (-DQUILLMERE_PLAIN_SELECTION) has none to build, and its step allocates
// nothing.
#if defined(QUILLMERE_PLAIN_SELECTION)
constexpr bool kFirstLoadBuildsTables = false;
#else
constexpr bool kFirstLoadBuildsTables = true;
#endif

const StepFailureCase kStepFailureCases[] = {
    {"the first step, which builds the fast selection's tables",
     kThreeModeUnit,
     {},
     -85000,
     k85kW,
     -200000,
     k200kW,
     kFirstLoadBuildsTables},
    {"a later step, the first with a load, which builds them",
     kThreeModeUnit,
     {0.0, -0.0},
     -200000,
     k200kW,
     -85000,
     k85kW,
     kFirstLoadBuildsTables},
    {"a later step after one with a load allocates nothing",
     kThreeModeUnit,
     {-85000},
     -200000,
     k200kW,
     -85000,
     k85kW,
     false},
    {"the report of a missing curve row, in the plain selection",
     kTwoModeUnit,
     {},
     -85000,
     k85kWWithoutPowerCurve,
     -85000,
     k85kWWithoutPowerCurve,
     true},
    // Cut short after mode 1's point at 3100 W was recorded: a record left behind would beat
    // the dearer point (4600 W) that 85 kW needs.
    {"the report of a missing limit row after points were recorded",
     kThreeModesWithoutLastLimits.c_str(),
     {},
     -50000,
     k50kWInMode2,
     -85000,
     k85kW,
     true},
};

bool setStepInputs(fmiComponent c, double sensibleLoad) {
  const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
  const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, sensibleLoad, 0.0, 10.0, 1.0, 0.1};
  return Quillmere_fmiSetReal(c, vr, 9, value) == fmiOK;
}

Outputs stepOutputs(fmiComponent c) {
  const fmiValueReference vr[] = {8, 9, 10, 11, 12, 13, 14, 15};
  fmiReal v[8] = {};
  EXPECT_EQ(Quillmere_fmiGetReal(c, vr, 8, v), fmiOK);
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

void expectOutputs(const Outputs& got, const Outputs& want) {
  EXPECT_EQ(got.QSensible, want.QSensible);
  EXPECT_EQ(got.QLatent, want.QLatent);
  EXPECT_EQ(got.SupplyAirMassFlow, want.SupplyAirMassFlow);
  EXPECT_EQ(got.SupplyAirTemp, want.SupplyAirTemp);
  EXPECT_EQ(got.SupplyAirRelHum, want.SupplyAirRelHum);
  EXPECT_EQ(got.VentilationAir, want.VentilationAir);
  EXPECT_EQ(got.FMUmode, want.FMUmode);
  EXPECT_EQ(got.ElectricalPowerUse, want.ElectricalPowerUse);
}

TEST_F(AllocationFailureTest, AfterEachFailedAllocationOfAStepTheNextStepsAreWhole) {
  for (const StepFailureCase& row : kStepFailureCases) {
    SCOPED_TRACE(row.behaviour);
    const testmaster::UnitFolder folder(row.config);
    long long failedRuns = 0;
    bool ranThrough = false;
    for (long long n = 1; n < 100000 && !ranThrough; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of the step refused");
      fmiComponent c = instantiateAt(folder.location());
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
      double time = 0.0;
      for (const double load : row.loadsBefore) {
        ASSERT_TRUE(setStepInputs(c, load));
        ASSERT_EQ(Quillmere_fmiDoStep(c, time, 60.0, fmiTrue), fmiOK);
        time += 60.0;
      }
      ASSERT_TRUE(setStepInputs(c, row.load));
      clear();
      armFailure(n);
      const fmiStatus status = Quillmere_fmiDoStep(c, time, 60.0, fmiTrue);
      disarmFailure();
      if (failureHappened) {
        ++failedRuns;
        EXPECT_EQ(status, fmiError);
        EXPECT_EQ(errors, std::vector<std::string>{"fmiDoStep: out of memory"});
      } else {
        ranThrough = true;
        EXPECT_EQ(status, fmiOK);
        EXPECT_TRUE(errors.empty());
        expectOutputs(stepOutputs(c), row.expected);
      }
      // Step again, twice: with memory to spare the steps run through as if nothing had failed.
      ASSERT_TRUE(setStepInputs(c, row.loadAfter));
      for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE("step " + std::to_string(again + 1) + " after");
        clear();
        time += 60.0;
        ASSERT_EQ(Quillmere_fmiDoStep(c, time, 60.0, fmiTrue), fmiOK);
        EXPECT_TRUE(errors.empty());
        expectOutputs(stepOutputs(c), row.expectedAfter);
      }
      release(c);
    }
    EXPECT_TRUE(ranThrough);
    EXPECT_EQ(failedRuns > 0, row.allocates) << failedRuns << " allocations";
    std::printf("%s: %lld allocations refused in turn\n", row.behaviour, failedRuns);
  }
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
  const fmiComponent c =
      guardedWithLogger<fmiComponent>(&functions, "unit", "fmiInstantiateSlave", nullptr,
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

// The fast selection's lists start on cache lines: their allocations are counted and refused
// alike.
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
