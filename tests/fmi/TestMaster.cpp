#include "tests/fmi/TestMaster.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testmaster {
namespace {

template <typename Function>
void resolve(void* library, const char* name, Function*& function) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  function = reinterpret_cast<Function*>(symbol);
}

FmuFunctions load() {
  void* library = dlopen(libraryPath(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  FmuFunctions f{};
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

void recordingLogger(fmiComponent c, fmiString instanceName, fmiStatus status,
                     fmiString category, fmiString message, ...) {
  std::string text = "(null)";
  if (message != nullptr) {
    va_list args;
    va_start(args, message);
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, message, sizing);
    va_end(sizing);
    if (length >= 0) {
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
  const bool refused = s.requests == b.failRequestNumber || (b.failZeroCount && count == 0);
  s.requestLog.push_back({count, size, !refused});
  if (refused) return nullptr;
  // Like calloc, a request for nothing still gets a block of its own.
  const std::size_t bytes = count * size;
  void* block = std::malloc(bytes > 0 ? bytes : 1);
  if (block == nullptr) return nullptr;
  std::memset(block, b.fill == FillMode::Zero ? 0 : b.pattern, bytes > 0 ? bytes : 1);
  s.liveBlocks[block] = bytes;
  return block;
}

void countingFree(void* block) {
  AllocatorState& s = state();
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

const char* libraryPath() { return QUILLMERE_LIBRARY_PATH; }

const FmuFunctions& fmu() {
  static const FmuFunctions functions = load();
  return functions;
}

const std::vector<LogRecord>& logRecords() { return records(); }

void clearLog() { records().clear(); }

void resetAllocator(const AllocatorBehaviour& newBehaviour) {
  for (auto& [block, bytes] : state().liveBlocks) std::free(block);
  state() = AllocatorState{};
  behaviour() = newBehaviour;
}

const AllocatorState& allocatorState() { return state(); }

fmiCallbackFunctions callbacks() {
  return fmiCallbackFunctions{&recordingLogger, &countingAllocate, &countingFree, nullptr};
}

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  char name[] = "/tmp/quillmere-stdout-XXXXXX";
  captureDescriptor_ = mkstemp(name);
  if (captureDescriptor_ < 0) throw std::runtime_error("cannot create a capture file");
  unlink(name);
  savedDescriptor_ = dup(STDOUT_FILENO);
  dup2(captureDescriptor_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  if (savedDescriptor_ >= 0) finish();
}

std::string StdoutCapture::finish() {
  if (savedDescriptor_ < 0) return {};
  std::fflush(stdout);
  dup2(savedDescriptor_, STDOUT_FILENO);
  close(savedDescriptor_);
  savedDescriptor_ = -1;
  std::string text;
  lseek(captureDescriptor_, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(captureDescriptor_, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(captureDescriptor_);
  captureDescriptor_ = -1;
  return text;
}

UnitFolder::UnitFolder(const std::string& configText) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-unit-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a unit folder");
  location_ = pattern;
  const auto configFolder = std::filesystem::path(location_) / "resources" / "BrackwaterConfig";
  std::filesystem::create_directories(configFolder);
  std::ofstream(configFolder / "Config.csv", std::ios::binary) << configText;
}

UnitFolder::~UnitFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(location_, ignored);
}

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
