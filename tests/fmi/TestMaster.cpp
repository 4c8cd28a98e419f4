/*
 * Loads the unit's library once, hands out its functions as a table, and gives the unit callbacks
 * that record its reports and memory requests. The callbacks write to function-local statics,
 * which the accessors expose and which last until clearLog() or resetAllocator() empties them.
 * These records have no lock, so callbacks must not run on several threads at once. The capture
 * and folder classes tie a redirected standard output and a temporary unit location to an object's
 * lifetime.
 */
#include "tests/fmi/TestMaster.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/fmi/LibraryLoader.hpp"
#include "tests/fmi/TemporaryFiles.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testmaster {
namespace {

// Function is deduced from the table's field, so the cast takes that field's own type. A missing
// name throws here instead of leaving a null pointer to be called later.
template <typename Function>
void resolve(void* library, const char* name, Function*& function) {
  void* symbol = findExport(library, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  function = reinterpret_cast<Function*>(symbol);
}

FmuFunctions load() {
  void* library = loadLibrary(libraryPath());
  FmuFunctions f{};
// The one name serves as both export and field: fmiDoStep is looked up as "Quillmere_fmiDoStep"
// and stored in f.fmiDoStep.
#define QUILLMERE_RESOLVE(name) resolve(library, "Quillmere_" #name, f.name)
  QUILLMERE_RESOLVE(fmiGetTypesPlatform);
  QUILLMERE_RESOLVE(fmiGetVersion);
  QUILLMERE_RESOLVE(fmiSetDebugLogging);
  QUILLMERE_RESOLVE(fmiSetReal);
  QUILLMERE_RESOLVE(fmiSetInteger);
  QUILLMERE_RESOLVE(fmiSetBoolean);
  QUILLMERE_RESOLVE(fmiSetString);
  QUILLMERE_RESOLVE(fmiGetReal);
  QUILLMERE_RESOLVE(fmiGetInteger);
  QUILLMERE_RESOLVE(fmiGetBoolean);
  QUILLMERE_RESOLVE(fmiGetString);
  QUILLMERE_RESOLVE(fmiInstantiateSlave);
  QUILLMERE_RESOLVE(fmiInitializeSlave);
  QUILLMERE_RESOLVE(fmiTerminateSlave);
  QUILLMERE_RESOLVE(fmiResetSlave);
  QUILLMERE_RESOLVE(fmiFreeSlaveInstance);
  QUILLMERE_RESOLVE(fmiSetRealInputDerivatives);
  QUILLMERE_RESOLVE(fmiGetRealOutputDerivatives);
  QUILLMERE_RESOLVE(fmiCancelStep);
  QUILLMERE_RESOLVE(fmiDoStep);
  QUILLMERE_RESOLVE(fmiGetStatus);
  QUILLMERE_RESOLVE(fmiGetRealStatus);
  QUILLMERE_RESOLVE(fmiGetIntegerStatus);
  QUILLMERE_RESOLVE(fmiGetBooleanStatus);
  QUILLMERE_RESOLVE(fmiGetStringStatus);
#undef QUILLMERE_RESOLVE
  return f;
}

std::vector<LogRecord>& records() {
  static std::vector<LogRecord> log;
  return log;
}

std::string orNull(const char* text) { return text != nullptr ? text : "(null)"; }

void recordingLogger(fmiComponent c, fmiString instanceName, fmiStatus status, fmiString category,
                     fmiString message, ...) {
  std::string text = "(null)";
  if (message != nullptr) {
    va_list args;
    va_start(args, message);
    // vsnprintf uses up its argument list, so the measuring pass works on a copy and the writing
    // pass on the original.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, message, sizing);
    va_end(sizing);
    if (length >= 0) {
      // The length leaves out the terminator: "abc" measures 3, needs a buffer of 4, and gives
      // text its first 3 characters.
      std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
      std::vsnprintf(buffer.data(), buffer.size(), message, args);
      text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
  }
  records().push_back({c, orNull(instanceName), status, orNull(category), text});
}

AllocatorBehaviour& behaviour() {
  static AllocatorBehaviour current;
  return current;
}

AllocatorState& state() {
  static AllocatorState current;
  return current;
}

void* countingAllocate(std::size_t count, std::size_t size) {
  AllocatorState& s = state();
  const AllocatorBehaviour& b = behaviour();
  ++s.requests;
  // The counter has already been raised, so the first request is number 1 and the default
  // failRequestNumber of 0 matches none.
  const bool refused = s.requests == b.failRequestNumber || (b.failZeroCount && count == 0);
  s.requestLog.push_back({count, size, !refused});
  if (refused) return nullptr;
  // Like calloc, a request for nothing still gets a block of its own.
  const std::size_t bytes = count * size;
  void* block = std::malloc(bytes > 0 ? bytes : 1);
  if (block == nullptr) return nullptr;
  std::memset(block, b.fill == FillMode::Zero ? 0 : b.pattern, bytes > 0 ? bytes : 1);
  // Keeps the size asked for, so a request for nothing is listed with 0 bytes although its block
  // has one.
  s.liveBlocks[block] = bytes;
  return block;
}

void countingFree(void* block) {
  AllocatorState& s = state();
  // Looked up before anything is freed: a pointer that is not in the map, null included, is only
  // counted and never reaches std::free.
  auto found = s.liveBlocks.find(block);
  if (found == s.liveBlocks.end()) {
    ++s.unknownReleases;
    return;
  }
  s.liveBlocks.erase(found);
  ++s.releases;
  std::free(block);
}

}  // namespace

// The built library: on POSIX where the build put it; on Windows Quillmere.dll beside the
// test program (the build copies it there), as the path of the build machine means nothing
// to the Windows side. QUILLMERE_LIBRARY names another build of the unit to run against.
const char* libraryPath() {
  // Worked out on the first call only, so later changes to the environment variable have no
  // effect. The static string keeps the returned pointer valid.
  static const std::string path = [] {
    const char* chosen = std::getenv("QUILLMERE_LIBRARY");
    if (chosen != nullptr && *chosen != '\0') return std::string(chosen);
#ifdef _WIN32
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    return (std::filesystem::path(std::string(program, length)).parent_path() / "Quillmere.dll")
        .string();
#else
    return std::string(QUILLMERE_LIBRARY_PATH);
#endif
  }();
  return path.c_str();
}

const FmuFunctions& fmu() {
  // If load() throws, the static stays uninitialised and the next call tries again.
  static const FmuFunctions functions = load();
  return functions;
}

const std::vector<LogRecord>& logRecords() { return records(); }

void clearLog() { records().clear(); }

void resetAllocator(const AllocatorBehaviour& newBehaviour) {
  // Freed directly, since countingFree would erase entries from the map being walked. The next
  // line drops the stale pointers along with the counts.
  for (auto& [block, bytes] : state().liveBlocks) std::free(block);
  state() = AllocatorState{};
  behaviour() = newBehaviour;
}

const AllocatorState& allocatorState() { return state(); }

fmiCallbackFunctions callbacks() {
  return fmiCallbackFunctions{&recordingLogger, &countingAllocate, &countingFree, nullptr};
}

StdoutCapture::StdoutCapture() {
  // Text still buffered from before would otherwise end up in the capture file.
  std::fflush(stdout);
  captureDescriptor_ = openTemporaryFile();
  savedDescriptor_ = duplicateDescriptor(kStandardOutput);
  replaceDescriptor(captureDescriptor_, kStandardOutput);
}

StdoutCapture::~StdoutCapture() {
  // Covers a scope left without finish(), for instance by an exception; the captured text is then
  // dropped.
  if (savedDescriptor_ >= 0) finish();
}

std::string StdoutCapture::finish() {
  if (savedDescriptor_ < 0) return {};
  // Must come before descriptor 1 is switched back, or buffered text would go to the real standard
  // output and be missing from the result.
  std::fflush(stdout);
  replaceDescriptor(savedDescriptor_, kStandardOutput);
  closeDescriptor(savedDescriptor_);
  // Marks the capture as finished, so a second finish() returns an empty string and the destructor
  // does nothing.
  savedDescriptor_ = -1;
  std::string text;
  // The duplicated descriptors share one file position, which the captured writes have moved to
  // the end.
  rewindDescriptor(captureDescriptor_);
  char buffer[4096];
  // Zero at the end of the file and a negative result on failure both end the loop.
  for (long n; (n = readDescriptor(captureDescriptor_, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  closeDescriptor(captureDescriptor_);
  captureDescriptor_ = -1;
  return text;
}

UnitFolder::UnitFolder(const std::string& configText) {
  location_ = createTemporaryFolder("quillmere-unit-");
  const auto configFolder = std::filesystem::path(location_) / "resources" / "BrackwaterConfig";
  std::filesystem::create_directories(configFolder);
  // The unnamed stream closes at the end of this statement, so the file is complete when the
  // constructor returns.
  std::ofstream(configFolder / "Config.csv", std::ios::binary) << configText;
}

UnitFolder::~UnitFolder() {
  // With an error code remove_all reports failure without a filesystem exception, which must not
  // leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(location_, ignored);
}

// The X and Y rows of a mode pair up by position: (0.3, 0), (1, 0), (1, 1) and (0.3, 1) are the
// corners of its rectangle.
std::string UnitFolder::defaultConfig() {
  return "DataKey,ModeName,Values\n"
         "SYSTEM_INPUTS,System,1.0,2.0,3.0\n"
         "PERFRM_CRV_0_T,Mode0,12.0\n"
         "PERFRM_CRV_0_RH,Mode0,0.9\n"
         "PERFRM_CRV_0_P,Mode0,3000.0\n"
         "PERFRM_CRV_1_T,Mode1,13.0\n"
         "PERFRM_CRV_1_RH,Mode1,0.85\n"
         "PERFRM_CRV_1_P,Mode1,4000.0\n"
         "PERFRM_CRV_2_T,Mode2,14.0\n"
         "PERFRM_CRV_2_RH,Mode2,0.8\n"
         "PERFRM_CRV_2_P,Mode2,5000.0\n"
         "OP_CON_X0,Mode0,0.3,1.0,1.0,0.3\n"
         "OP_CON_Y0,Mode0,0.0,0.0,1.0,1.0\n"
         "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
         "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
         "OP_CON_X2,Mode2,0.3,1.0,1.0,0.3\n"
         "OP_CON_Y2,Mode2,0.0,0.0,1.0,1.0\n"
         "ENV_CON,Mode0,-20.0,60.0,0.0,0.05\n"
         "ENV_CON,Mode1,-20.0,60.0,0.0,0.05\n"
         "ENV_CON,Mode2,-20.0,60.0,0.0,0.05\n";
}

}  // namespace testmaster
