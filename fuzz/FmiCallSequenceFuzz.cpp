// Random sequences of the 25 FMI functions with random arguments, in whatever state the
// instances are in: up to four instances at once, components that are null or live,
// value references in and out of range, null arrays, any status kind, odd step sizes, a
// master allocator that fails on request, and unit folders whose configuration is whole,
// broken or missing. The unit's console is discarded and its pauses are counted, never slept.
//
// What must hold whatever the sequence: no crash, leak or undefined behaviour (the build has
// the sanitizers), every status is fmiOK, fmiWarning or fmiError, every block the unit takes
// from the master is one it was given, and the texts it reports format cleanly.
//
// Each input is a list of operations; an operation is one byte choosing the function (its
// value modulo kOperationCount) followed by the bytes of its arguments. Missing bytes read
// as zero.
//
// Two threads: an input whose first byte is kTwoThreads (every input, when the environment
// holds QUILLMERE_FUZZ_THREADS=2) is cut in two where its second byte says (at that many
// 255ths of the rest); each part is a list of operations run on a thread of its own, both at
// once, each with instances of its own, as FMI lets a master call different instances from
// different threads. The instances share the one unit model of the process, so that the
// threads instantiate, step and terminate it at the same time. What must hold besides: every
// block the unit gives back is one the same thread was given (the unit frees an instance's
// memory on the thread that calls for it), and no data race (the test command runs this
// mode under ThreadSanitizer).

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fmi/Guid.hpp"
#include "fmi/SlaveInstance.hpp"
#include "fmi/fmiFunctions.h"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// ---- What the whole run counts ---------------------------------------------------------

std::atomic<unsigned long long> fmiCalls{0};
std::atomic<unsigned long long> pauses{0};
std::atomic<unsigned long long> twoThreadInputs{0};

void printCounts() {
  std::fprintf(stderr,
               "FMI calls made: %llu, pauses requested (not slept): %llu, inputs run on two "
               "threads: %llu\n",
               fmiCalls.load(), pauses.load(), twoThreadInputs.load());
}

void writeNothing(const char*) {}
void countPause(long long) { ++pauses; }

// ---- The master's callbacks ------------------------------------------------------------

// The blocks the unit holds, each with the thread (0 or 1) it was given to.
std::mutex blocksMutex;
std::map<void*, int> liveBlocks;
thread_local int threadNumber = 0;
thread_local long long requestsUntilRefusal = 0;  // 0: none refused
thread_local bool patternFill = false;

void* allocateMemory(std::size_t count, std::size_t size) {
  if (requestsUntilRefusal > 0 && --requestsUntilRefusal == 0) return nullptr;
  if (count > 4096 || size > 4096) return nullptr;
  const std::size_t bytes = count * size;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  std::memset(block, patternFill ? 0xA5 : 0, bytes == 0 ? 1 : bytes);
  const std::lock_guard<std::mutex> hold(blocksMutex);
  liveBlocks[block] = threadNumber;
  return block;
}

void freeMemory(void* block) {
  {
    // Only blocks it was given, each once, and on the thread they were given to.
    const std::lock_guard<std::mutex> hold(blocksMutex);
    const auto found = liveBlocks.find(block);
    require(found != liveBlocks.end() && found->second == threadNumber);
    liveBlocks.erase(found);
  }
  std::free(block);
}

// Whether the block is one this thread was given and has not given back.
bool heldByThisThread(const void* block) {
  const std::lock_guard<std::mutex> hold(blocksMutex);
  const auto found = liveBlocks.find(const_cast<void*>(block));
  return found != liveBlocks.end() && found->second == threadNumber;
}

void logger(fmiComponent, fmiString instanceName, fmiStatus status, fmiString category,
            fmiString message, ...) {
  require(instanceName != nullptr && category != nullptr && message != nullptr);
  require(status == fmiOK || status == fmiError);
  char text[4096];
  va_list arguments;
  va_start(arguments, message);
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
}

// ---- Unit folders ----------------------------------------------------------------------

std::string temporaryRoot;

std::string makeUnit(const char* name, const char* config) {
  const std::string unit = temporaryRoot + "/" + name;
  const std::string folder = unit + "/resources/BrackwaterConfig";
  require(std::system(("mkdir -p '" + folder + "'").c_str()) == 0);
  FILE* file = std::fopen((folder + "/Config.csv").c_str(), "wb");
  require(file != nullptr);
  std::fputs(config, file);
  std::fclose(file);
  return unit;
}

void removeUnits() {
  if (!temporaryRoot.empty()) {
    const int ignored = std::system(("rm -rf '" + temporaryRoot + "'").c_str());
    (void)ignored;
  }
}

// Small regions, so that a step is cheap and the fuzzer makes many of them.
const char* const kWholeUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,10,85,5\n"
    "PERFRM_CRV_0_0,M0,14\nPERFRM_CRV_0_1,M0,40\nPERFRM_CRV_0_2,M0,3000,0,0,0,0,2000\n"
    "PERFRM_CRV_1_0,M1,12\nPERFRM_CRV_1_1,M1,55\nPERFRM_CRV_1_2,M1,1000,0,0,0,0,5000\n"
    "PERFRM_CRV_2_0,M2,16\nPERFRM_CRV_2_1,M2,60\nPERFRM_CRV_2_2,M2,500\n"
    "OP_CON_X0,M0,0.3,0.5,0.5,0.3\nOP_CON_Y0,M0,0.0,0.0,0.2,0.2\n"
    "OP_CON_X1,M1,0.6,1.0,1.0,0.6\nOP_CON_Y1,M1,0.1,0.1,0.3,0.3\n"
    "OP_CON_X2,M2,0.8,1.0,1.0,0.8\nOP_CON_Y2,M2,0.5,0.5,0.6,0.6\n"
    "ENV_CON_0,M0,-20,60,0,1\nENV_CON_1,M1,-20,60,0,1\nENV_CON_2,M2,10,30,0.2,0.6\n";

// Curves of mode 1 and all limits missing, a clockwise region for mode 2.
const char* const kBrokenUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,10\n"
    "PERFRM_CRV_0_0,M0,14\nPERFRM_CRV_0_1,M0,40\nPERFRM_CRV_0_2,M0,3000\n"
    "OP_CON_X0,M0,0.3,0.5,0.5,0.3\nOP_CON_Y0,M0,0.0,0.0,0.2,0.2\n"
    "OP_CON_X1,M1,0.6,1.0,1.0,0.6\nOP_CON_Y1,M1,0.1,0.1,0.3,0.3\n"
    "OP_CON_X2,M2,0.3,0.3,1.0,1.0\nOP_CON_Y2,M2,0.0,1.0,1.0,0.0\n";

std::vector<std::string> locations;

// ---- Reading the input -----------------------------------------------------------------

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
    return value;
  }
  double real() {
    static const double kReals[] = {0.0,  1.0,    -1.0, 60.0, 0.5,  1e-300, 1e300, -1e300,
                                    3600, -80000, 30.0, 100,  1e-9, 2.0,    0.1,   -0.0};
    const std::uint8_t choice = byte();
    if (choice < 200) return kReals[choice % 16];
    if (choice < 220) return std::numeric_limits<double>::quiet_NaN();
    if (choice < 240)
      return (choice & 1) ? std::numeric_limits<double>::infinity()
                          : -std::numeric_limits<double>::infinity();
    std::uint64_t bits = (static_cast<std::uint64_t>(word()) << 32) | word();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// ---- The instances ---------------------------------------------------------------------

constexpr int kSlots = 4;

struct Run {
  fmiComponent slots[kSlots] = {};

  // A slot's component, or null (the fifth choice, or an empty slot).
  fmiComponent pick(Bytes& in) {
    const int choice = in.byte() % (kSlots + 1);
    return choice < kSlots ? slots[choice] : nullptr;
  }
  void keep(fmiComponent c) {
    if (c == nullptr) return;
    for (fmiComponent& slot : slots) {
      if (slot == nullptr) {
        slot = c;
        return;
      }
    }
    // No room: the instance stays with the master's memory, given back at the end.
  }
  void forget(fmiComponent c) {
    for (fmiComponent& slot : slots) {
      if (slot == c) slot = nullptr;
    }
  }
};

void checkStatus(fmiStatus status) {
  require(status == fmiOK || status == fmiWarning || status == fmiError);
}

constexpr std::size_t kMaxEntries = 8;

// value references: mostly valid real ones, sometimes beyond the table or huge.
void fillReferences(Bytes& in, fmiValueReference* vr, std::size_t nvr) {
  for (std::size_t i = 0; i < nvr; ++i) {
    const std::uint8_t choice = in.byte();
    vr[i] = choice < 240 ? choice % 24 : in.word();
  }
}

// An array argument: a real one with room for nvr entries, or now and then null.
template <typename Value>
Value* arrayOrNull(Bytes& in, Value* array) {
  return (in.byte() % 8) == 0 ? nullptr : array;
}

// One setter call: a component, nvr references and values, each array now and then null.
template <typename Value, typename Fill>
void setEntries(fmiStatus (*set)(fmiComponent, const fmiValueReference[], size_t, const Value[]),
                Run& run, Bytes& in, std::size_t nvr, Fill fill) {
  fmiComponent c = run.pick(in);
  fmiValueReference vr[kMaxEntries];
  fillReferences(in, vr, nvr);
  Value values[kMaxEntries] = {};
  for (std::size_t i = 0; i < nvr; ++i) values[i] = fill(in);
  checkStatus(set(c, arrayOrNull(in, vr), nvr, arrayOrNull(in, values)));
}

template <typename Value>
void getEntries(fmiStatus (*get)(fmiComponent, const fmiValueReference[], size_t, Value[]),
                Run& run, Bytes& in, std::size_t nvr) {
  fmiComponent c = run.pick(in);
  fmiValueReference vr[kMaxEntries];
  fillReferences(in, vr, nvr);
  Value values[kMaxEntries] = {};
  checkStatus(get(c, arrayOrNull(in, vr), nvr, arrayOrNull(in, values)));
}

// A status query with any integer as its kind: always refused, the value never written.
template <typename Value>
void askStatus(fmiStatus (*query)(fmiComponent, fmiStatusKind, Value*), Run& run, Bytes& in,
               Value mark) {
  fmiComponent c = run.pick(in);
  Value value = mark;
  require(query(c, static_cast<fmiStatusKind>(in.word()), &value) == fmiError);
  require(value == mark);
}

fmiCallbackFunctions callbacksFor(std::uint8_t choice) {
  fmiCallbackFunctions functions{&logger, &allocateMemory, &freeMemory, nullptr};
  switch (choice % 6) {
    case 1:
      functions.logger = nullptr;
      break;
    case 2:
      functions.allocateMemory = nullptr;
      break;
    case 3:
      functions.freeMemory = nullptr;
      break;
    default:
      break;
  }
  return functions;
}

enum Operation : std::uint8_t {
  GetTypesPlatform,
  GetVersion,
  SetDebugLogging,
  InstantiateSlave,
  InitializeSlave,
  TerminateSlave,
  ResetSlave,
  FreeSlaveInstance,
  SetReal,
  SetInteger,
  SetBoolean,
  SetString,
  GetReal,
  GetInteger,
  GetBoolean,
  GetString,
  DoStep,
  CancelStep,
  GetStatus,
  GetRealStatus,
  GetIntegerStatus,
  GetBooleanStatus,
  GetStringStatus,
  SetRealInputDerivatives,
  GetRealOutputDerivatives,
  RefuseAllocation,  // not an FMI call: the master's allocator refuses its n-th next request
  kOperationCount
};

void runOperation(Run& run, Bytes& in) {
  const auto operation = static_cast<Operation>(in.byte() % kOperationCount);
  fmiValueReference vr[kMaxEntries] = {};
  const std::size_t nvr = in.byte() % (kMaxEntries + 1);
  if (operation != RefuseAllocation) ++fmiCalls;
  switch (operation) {
    case GetTypesPlatform:
      require(std::strcmp(Quillmere_fmiGetTypesPlatform(), "standard32") == 0);
      break;
    case GetVersion:
      require(std::strcmp(Quillmere_fmiGetVersion(), "1.0") == 0);
      break;
    case SetDebugLogging: {
      fmiComponent c = run.pick(in);
      checkStatus(Quillmere_fmiSetDebugLogging(c, in.byte() % 3 == 0 ? fmiFalse : fmiTrue));
      break;
    }
    case InstantiateSlave: {
      static const char* const kNames[] = {"unit", "second", "", nullptr};
      static const char* const kGuids[] = {kUnitGuid, kUnitGuid, "{wrong}", nullptr};
      const char* name = kNames[in.byte() % 4];
      const char* guid = kGuids[in.byte() % 4];
      const std::uint8_t where = in.byte() % (locations.size() + 1);
      const char* location = where < locations.size() ? locations[where].c_str() : nullptr;
      const fmiCallbackFunctions functions = callbacksFor(in.byte());
      patternFill = (in.byte() & 1) != 0;
      fmiComponent c =
          Quillmere_fmiInstantiateSlave(name, guid, location, "application/x-fmu", in.real(),
                                        fmiFalse, fmiFalse, functions, in.byte() & 1);
      if (c != nullptr) require(heldByThisThread(c));
      run.keep(c);
      break;
    }
    case InitializeSlave:
      checkStatus(Quillmere_fmiInitializeSlave(run.pick(in), in.real(), in.byte() & 1, in.real()));
      break;
    case TerminateSlave:
      checkStatus(Quillmere_fmiTerminateSlave(run.pick(in)));
      break;
    case ResetSlave:
      checkStatus(Quillmere_fmiResetSlave(run.pick(in)));
      break;
    case FreeSlaveInstance: {
      fmiComponent c = run.pick(in);
      // A terminated instance is given back, and so is one initialised and never terminated
      // or one in StateError (as if terminated first); one only instantiated refuses and stays.
      const bool goes =
          c != nullptr && (static_cast<SlaveInstance*>(c)->state & kAllowedForFree) != 0;
      Quillmere_fmiFreeSlaveInstance(c);
      if (goes) {
        require(!heldByThisThread(c));
        run.forget(c);
      }
      break;
    }
    case SetReal:
      setEntries<fmiReal>(Quillmere_fmiSetReal, run, in, nvr, [](Bytes& b) { return b.real(); });
      break;
    case SetInteger:
      setEntries<fmiInteger>(Quillmere_fmiSetInteger, run, in, nvr,
                             [](Bytes& b) { return static_cast<fmiInteger>(b.word()); });
      break;
    case SetBoolean:
      setEntries<fmiBoolean>(Quillmere_fmiSetBoolean, run, in, nvr,
                             [](Bytes& b) { return static_cast<fmiBoolean>(b.byte()); });
      break;
    case SetString:
      setEntries<fmiString>(Quillmere_fmiSetString, run, in, nvr, [](Bytes& b) {
        static const char* const kTexts[] = {"", "text", "%s%n%d", nullptr};
        return kTexts[b.byte() % 4];
      });
      break;
    case GetReal:
      getEntries<fmiReal>(Quillmere_fmiGetReal, run, in, nvr);
      break;
    case GetInteger:
      getEntries<fmiInteger>(Quillmere_fmiGetInteger, run, in, nvr);
      break;
    case GetBoolean:
      getEntries<fmiBoolean>(Quillmere_fmiGetBoolean, run, in, nvr);
      break;
    case GetString:
      getEntries<fmiString>(Quillmere_fmiGetString, run, in, nvr);
      break;
    case DoStep: {
      fmiComponent c = run.pick(in);
      const fmiReal t = in.real();
      const fmiReal h = in.real();
      checkStatus(Quillmere_fmiDoStep(c, t, h, in.byte() & 1));
      break;
    }
    case CancelStep:
      checkStatus(Quillmere_fmiCancelStep(run.pick(in)));
      break;
    case GetStatus:
      askStatus<fmiStatus>(Quillmere_fmiGetStatus, run, in, fmiPending);
      break;
    case GetRealStatus:
      askStatus<fmiReal>(Quillmere_fmiGetRealStatus, run, in, 7.0);
      break;
    case GetIntegerStatus:
      askStatus<fmiInteger>(Quillmere_fmiGetIntegerStatus, run, in, 7);
      break;
    case GetBooleanStatus:
      askStatus<fmiBoolean>(Quillmere_fmiGetBooleanStatus, run, in, 7);
      break;
    case GetStringStatus:
      askStatus<fmiString>(Quillmere_fmiGetStringStatus, run, in, "mark");
      break;
    case SetRealInputDerivatives: {
      fmiComponent c = run.pick(in);
      fillReferences(in, vr, nvr);
      fmiInteger orders[kMaxEntries] = {};
      fmiReal values[kMaxEntries] = {};
      checkStatus(Quillmere_fmiSetRealInputDerivatives(c, vr, nvr, orders, values));
      break;
    }
    case GetRealOutputDerivatives: {
      fmiComponent c = run.pick(in);
      fillReferences(in, vr, nvr);
      fmiInteger orders[kMaxEntries] = {};
      fmiReal values[kMaxEntries];
      checkStatus(
          Quillmere_fmiGetRealOutputDerivatives(c, vr, nvr, orders, arrayOrNull(in, values)));
      break;
    }
    case RefuseAllocation:
      requestsUntilRefusal = in.byte() % 12;
      break;
    case kOperationCount:
      break;
  }
}

// What a master does at the end: terminate and free what it can.
void finish(Run& run) {
  requestsUntilRefusal = 0;
  for (fmiComponent c : run.slots) {
    if (c == nullptr) continue;
    Quillmere_fmiTerminateSlave(c);
    if ((static_cast<SlaveInstance*>(c)->state & kAllowedForFree) != 0) {
      Quillmere_fmiFreeSlaveInstance(c);
      require(!heldByThisThread(c));
    }
  }
}

// One list of operations on the calling thread, as thread number (0 or 1).
void runOperations(const std::uint8_t* data, std::size_t size, int number) {
  threadNumber = number;
  requestsUntilRefusal = 0;
  patternFill = false;
  Bytes in(data, size);
  Run run;
  for (int operations = 0; !in.empty() && operations < 256; ++operations) runOperation(run, in);
  finish(run);
}

constexpr std::uint8_t kTwoThreads = 0xF0;
bool alwaysTwoThreads = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* threads = std::getenv("QUILLMERE_FUZZ_THREADS");
  alwaysTwoThreads = threads != nullptr && std::strcmp(threads, "2") == 0;
  platform::SetConsoleWriter(&writeNothing);
  platform::SetWaiter(&countPause);
  char name[] = "/tmp/quillmere-fmi-fuzz-XXXXXX";
  require(mkdtemp(name) != nullptr);
  temporaryRoot = name;
  const std::string whole = makeUnit("whole", kWholeUnit);
  locations = {whole, makeUnit("broken", kBrokenUnit), temporaryRoot + "/missing",
               "file://" + whole, ""};
  std::atexit(&removeUnits);
  std::atexit(&printCounts);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool marked = size > 0 && data[0] == kTwoThreads;
  if (!marked && !alwaysTwoThreads) {
    runOperations(data, size, 0);
  } else {
    const std::size_t skip = marked ? 1 : 0;
    const std::uint8_t split = size > skip ? data[skip] : 0;
    const std::uint8_t* rest = data + (size > skip ? skip + 1 : size);
    const std::size_t restSize = size > skip ? size - skip - 1 : 0;
    const std::size_t first = restSize * split / 255;
    ++twoThreadInputs;
    std::thread other(&runOperations, rest + first, restSize - first, 1);
    runOperations(rest, first, 0);
    other.join();
  }
  // Whatever memory the unit still holds of the master (instances that may not be freed in
  // their state) goes back.
  for (const auto& [block, owner] : liveBlocks) std::free(block);
  liveBlocks.clear();
  return 0;
}
