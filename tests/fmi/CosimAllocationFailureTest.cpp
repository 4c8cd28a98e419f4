// A step of the FMI 2.0 and 3.0 slaves cut short by an exhausted memory: the slaves' sources
// are linked in and this program replaces the global operator new, so that a chosen
// allocation throws std::bad_alloc. The step answers Error with "<function>: out of memory"
// through the logger, its outputs are the step's initial places (FMUmode -1), the instance is
// then in the error state as its standard says, and a reset makes it usable again.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/fmi2/Fmi2Declarations.h"
#include "fmi/fmi3/Fmi3Declarations.h"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

// Counts down by one on each counted operator new and refuses the request that brings it to 0: set
// to 3 it goes 2, 1, 0 and the third throws. Having reached 0 it is disarmed, so one setting
// refuses one allocation, and the error handling that follows can allocate again.
long long allocationsUntilFailure = 0;  // 0: none; else the 1-based allocation to refuse
bool failureHappened = false;
// Raised while a report is stored, so that the logger's own allocations are neither counted nor
// refused.
bool suspended = false;

void* allocate(std::size_t size) {
  // The decrement stands last in the condition, so a suspended or disarmed allocation leaves the
  // count untouched.
  if (allocationsUntilFailure > 0 && !suspended && --allocationsUntilFailure == 0) {
    failureHappened = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be taken for exhausted memory here, while operator new
  // must give a non-null pointer even for size 0; hence the one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (allocationsUntilFailure > 0 && !suspended && --allocationsUntilFailure == 0) {
    failureHappened = true;
    throw std::bad_alloc();
  }
  const std::size_t align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 40 bytes at
  // alignment 32 give (40 + 31) / 32 * 32 = 64.
  void* block = std::aligned_alloc(align, (size == 0 ? 1 : size + align - 1) / align * align);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

std::vector<std::string> reports;  // "<category> <status>: <message>"

// Both loggers end here, so the two tests compare reports of one form. The status is written as
// its number; Error is 3 in both standards.
void record(const char* category, int status, const char* text) {
  suspended = true;
  reports.push_back(std::string(category) + " " + std::to_string(status) + ": " + text);
  suspended = false;
}

void fmi2Logger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String category,
                fmi2String message, ...) {
  char text[1024];
  std::va_list args;
  va_start(args, message);
  // FMI 2.0 passes a printf format with its arguments, so the text has to be expanded before it
  // can be compared; vsnprintf cuts it at 1023 characters.
  std::vsnprintf(text, sizeof text, message, args);
  va_end(args);
  record(category, status, text);
}

void fmi3Logger(fmi3InstanceEnvironment, fmi3Status status, fmi3String category,
                fmi3String message) {
  // FMI 3.0 hands over a finished text, so a percent sign in it must not be interpreted.
  record(category, status, message);
}

void ignoreConsole(const char*) {}
void ignoreWait(long long) {}

// Two modes; the third curve of mode 1 is missing, so that the selection's first report of it
// allocates while a step runs.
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

// Value references, the same in both standards' tests: 16 is an input, where 0 asks for the full
// model, and 14 is the output FMUmode.
constexpr unsigned int kSwitch = 16;
constexpr unsigned int kMode = 14;

class CosimAllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    previousWriter_ = platform::SetConsoleWriter(&ignoreConsole);
    previousWaiter_ = platform::SetWaiter(&ignoreWait);
    reports.clear();
  }
  void TearDown() override {
    // A test body left early skips its own disarming; without this the pending refusal would hit
    // whatever allocates next, GoogleTest included.
    allocationsUntilFailure = 0;
    platform::SetConsoleWriter(previousWriter_);
    platform::SetWaiter(previousWaiter_);
  }
  testmaster::UnitFolder unit{kTwoModeUnit};

 private:
  platform::ConsoleWriter previousWriter_ = nullptr;
  platform::Waiter previousWaiter_ = nullptr;
};

TEST_F(CosimAllocationFailure, Fmi2StepCutShortAnswersErrorUntilReset) {
  // Memory taken through these callbacks comes from calloc, not operator new, so it is never
  // counted or refused.
  const fmi2CallbackFunctions callbacks = {&fmi2Logger, &std::calloc, &std::free, nullptr, nullptr};
  // FMI 2.0 takes the resources folder as a file URI, unlike the plain path with a trailing
  // separator in the FMI 3.0 test.
  const std::string location = "file://" + unit.location() + "/resources";
  fmi2Component c = fmi2Instantiate("unit", fmi2CoSimulation, kUnitGuid, location.c_str(),
                                    &callbacks, fmi2False, fmi2False);
  ASSERT_NE(c, nullptr);
  const double fullModel = 0.0;
  ASSERT_EQ(fmi2SetReal(c, &kSwitch, 1, &fullModel), fmi2OK);
  ASSERT_EQ(fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
  ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
  ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
  // Drops whatever was reported up to here, so that the exact comparison below covers the steps
  // alone.
  reports.clear();
  // Armed directly before the step: any allocation placed in between would take the refusal in its
  // stead.
  allocationsUntilFailure = 1;
  failureHappened = false;
  EXPECT_EQ(fmi2DoStep(c, 0.0, 60.0, fmi2True), fmi2Error);
  allocationsUntilFailure = 0;
  // Shows that the Error came with a refused allocation; a step that allocated nothing would leave
  // this false.
  EXPECT_TRUE(failureHappened);
  // Starts at 0, a valid mode, so the -1 checked below must have been written by the getter.
  double mode = 0.0;
  EXPECT_EQ(fmi2GetReal(c, &kMode, 1, &mode), fmi2OK);  // getters answer in the error state
  EXPECT_EQ(mode, -1.0);
  // Nothing is armed any more, so this Error can only stem from the state the first step left
  // behind.
  EXPECT_EQ(fmi2DoStep(c, 60.0, 60.0, fmi2True), fmi2Error);  // unusable until reset
  const std::vector<std::string> expected = {
      "logStatusError 3: fmi2DoStep: out of memory",
      "logStatusError 3: fmi2DoStep: Illegal call sequence.",
  };
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(fmi2Reset(c), fmi2OK);
  // The switch is set anew because a reset returns the inputs to their start values.
  ASSERT_EQ(fmi2SetReal(c, &kSwitch, 1, &fullModel), fmi2OK);
  ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
  ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
  EXPECT_EQ(fmi2DoStep(c, 0.0, 60.0, fmi2True), fmi2OK);
  EXPECT_EQ(fmi2GetReal(c, &kMode, 1, &mode), fmi2OK);
  // Either mode will do: what counts is that one was chosen, with the third curve of mode 1 still
  // missing.
  EXPECT_GE(mode, 0.0);
  EXPECT_EQ(fmi2Terminate(c), fmi2OK);
  fmi2FreeInstance(c);
}

TEST_F(CosimAllocationFailure, Fmi3StepCutShortAnswersErrorUntilReset) {
  const std::string path = unit.location() + "/resources/";
  // Logging is off here, as in the FMI 2.0 test, yet the error reports are expected all the same.
  fmi3Instance c = fmi3InstantiateCoSimulation("unit", kUnitGuid, path.c_str(), false, false, false,
                                               false, nullptr, 0, nullptr, &fmi3Logger, nullptr);
  ASSERT_NE(c, nullptr);
  const double fullModel = 0.0;
  // The last argument is the number of values, which must match the one scalar variable asked for.
  ASSERT_EQ(fmi3SetFloat64(c, &kSwitch, 1, &fullModel, 1), fmi3OK);
  // Start time and tolerance are passed here; FMI 3.0 has no separate call like
  // fmi2SetupExperiment.
  ASSERT_EQ(fmi3EnterInitializationMode(c, false, 0.0, 0.0, false, 0.0), fmi3OK);
  ASSERT_EQ(fmi3ExitInitializationMode(c), fmi3OK);
  reports.clear();
  bool event = true, terminate = true, early = true;
  double reached = 0.0;
  allocationsUntilFailure = 1;
  failureHappened = false;
  EXPECT_EQ(fmi3DoStep(c, 0.0, 60.0, true, &event, &terminate, &early, &reached), fmi3Error);
  allocationsUntilFailure = 0;
  EXPECT_TRUE(failureHappened);
  double mode = 0.0;
  EXPECT_EQ(fmi3GetFloat64(c, &kMode, 1, &mode, 1), fmi3OK);
  EXPECT_EQ(mode, -1.0);
  EXPECT_EQ(fmi3DoStep(c, 60.0, 60.0, true, &event, &terminate, &early, &reached), fmi3Error);
  const std::vector<std::string> expected = {
      "logStatusError 3: fmi3DoStep: out of memory",
      "logStatusError 3: fmi3DoStep: Illegal call sequence.",
  };
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(fmi3Reset(c), fmi3OK);
  ASSERT_EQ(fmi3SetFloat64(c, &kSwitch, 1, &fullModel, 1), fmi3OK);
  ASSERT_EQ(fmi3EnterInitializationMode(c, false, 0.0, 0.0, false, 0.0), fmi3OK);
  ASSERT_EQ(fmi3ExitInitializationMode(c), fmi3OK);
  EXPECT_EQ(fmi3DoStep(c, 0.0, 60.0, true, &event, &terminate, &early, &reached), fmi3OK);
  // The step from 0 over 60 s was carried out in full, without an early return.
  EXPECT_EQ(reached, 60.0);
  EXPECT_EQ(fmi3GetFloat64(c, &kMode, 1, &mode, 1), fmi3OK);
  EXPECT_GE(mode, 0.0);
  EXPECT_EQ(fmi3Terminate(c), fmi3OK);
  fmi3FreeInstance(c);
}

}  // namespace

// Replacements must stand in the global namespace; they serve the whole program, the linked slaves
// and GoogleTest alike.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The deletes are replaced along with the news, since each block comes from malloc or
// aligned_alloc and has to go back through free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
// free also takes blocks of aligned_alloc, so the aligned forms need no release function of their
// own.
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
