#pragma once
// A small FMI 1.0 co-simulation master for the tests: it loads the built Quillmere.so the
// way a simulation master does (dlopen, the exported names), and supplies callbacks that
// record what the unit reports and asks for. The callbacks keep process-wide records, as
// FMI 1.0 callbacks carry no user data; they serve any number of instances at once, and
// each record says which component it came from.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "fmi/fmiFunctions.h"

namespace testmaster {

// The 25 exported functions, resolved by name from the library.
struct FmuFunctions {
  fmiGetTypesPlatformFunction* fmiGetTypesPlatform;
  fmiGetVersionFunction* fmiGetVersion;
  fmiSetDebugLoggingFunction* fmiSetDebugLogging;
  fmiSetRealFunction* fmiSetReal;
  fmiSetIntegerFunction* fmiSetInteger;
  fmiSetBooleanFunction* fmiSetBoolean;
  fmiSetStringFunction* fmiSetString;
  fmiGetRealFunction* fmiGetReal;
  fmiGetIntegerFunction* fmiGetInteger;
  fmiGetBooleanFunction* fmiGetBoolean;
  fmiGetStringFunction* fmiGetString;
  fmiInstantiateSlaveFunction* fmiInstantiateSlave;
  fmiInitializeSlaveFunction* fmiInitializeSlave;
  fmiTerminateSlaveFunction* fmiTerminateSlave;
  fmiResetSlaveFunction* fmiResetSlave;
  fmiFreeSlaveInstanceFunction* fmiFreeSlaveInstance;
  fmiSetRealInputDerivativesFunction* fmiSetRealInputDerivatives;
  fmiGetRealOutputDerivativesFunction* fmiGetRealOutputDerivatives;
  fmiCancelStepFunction* fmiCancelStep;
  fmiDoStepFunction* fmiDoStep;
  fmiGetStatusFunction* fmiGetStatus;
  fmiGetRealStatusFunction* fmiGetRealStatus;
  fmiGetIntegerStatusFunction* fmiGetIntegerStatus;
  fmiGetBooleanStatusFunction* fmiGetBooleanStatus;
  fmiGetStringStatusFunction* fmiGetStringStatus;
};

// The library, loaded on first use and kept for the life of the process (the unit model is
// one object per process). Throws std::runtime_error when it or a name cannot be found.
const FmuFunctions& fmu();

// The library the tests load: the built one, or the one QUILLMERE_LIBRARY names.
const char* libraryPath();

// ---- Logger ----------------------------------------------------------------------------

struct LogRecord {
  fmiComponent component;
  std::string instanceName;  // "(null)" when the unit passed none
  fmiStatus status;
  std::string category;  // "(null)" when the unit passed none
  std::string message;   // the format, filled in with its arguments by vsnprintf
};

// Every report since the last clearLog(), in order.
const std::vector<LogRecord>& logRecords();
void clearLog();

// ---- Allocator -------------------------------------------------------------------------

enum class FillMode { Zero, Pattern };

struct AllocatorBehaviour {
  FillMode fill = FillMode::Zero;
  unsigned char pattern = 0xA5;       // the byte new blocks are filled with in FillMode::Pattern
  std::size_t failRequestNumber = 0;  // 1-based number of the request to refuse; 0: none
  bool failZeroCount = false;         // refuse every request for 0 elements
};

struct AllocationRequest {
  std::size_t count;
  std::size_t size;
  bool granted;
};

struct AllocatorState {
  std::size_t requests = 0;         // every call of allocateMemory, granted or not
  std::size_t releases = 0;         // every call of freeMemory with a block this allocator gave
  std::size_t unknownReleases = 0;  // freeMemory with null or a pointer it never gave
  std::vector<AllocationRequest> requestLog;
  std::map<void*, std::size_t> liveBlocks;  // block -> bytes
};

// Starts counting afresh with the given behaviour. Blocks still live from before are given
// back first (a refused fmiFreeSlaveInstance leaves its instance to the master).
void resetAllocator(const AllocatorBehaviour& behaviour = {});
const AllocatorState& allocatorState();

// ---- Callback record -------------------------------------------------------------------

// logger, allocateMemory and freeMemory of this master; stepFinished is null.
fmiCallbackFunctions callbacks();

// ---- Standard output -------------------------------------------------------------------

// Redirects file descriptor 1 to a temporary file from construction until finish(), so that
// what the library writes to standard output can be read back exactly.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and returns everything written meanwhile.
  std::string finish();

 private:
  int savedDescriptor_ = -1;
  int captureDescriptor_ = -1;
};

// ---- Unit folder -----------------------------------------------------------------------

// A fresh temporary unit location holding resources/BrackwaterConfig/Config.csv with the
// given text; removed with everything in it at destruction.
class UnitFolder {
 public:
  explicit UnitFolder(const std::string& configText = defaultConfig());
  ~UnitFolder();
  UnitFolder(const UnitFolder&) = delete;
  UnitFolder& operator=(const UnitFolder&) = delete;

  // The location as a plain path, as passed to fmiInstantiateSlave.
  const std::string& location() const { return location_; }

  // A small but complete configuration: three system parameters, three modes with constant
  // curves, a rectangular operating region and environmental limits each.
  static std::string defaultConfig();

 private:
  std::string location_;
};

}  // namespace testmaster
