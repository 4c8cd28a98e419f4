#pragma once
// The configuration's console texts and waits. They are part of the unit's interface: an
// unattended run is read back from its console, so the texts stay byte for byte as they are.

namespace config_messages {

// Reading the file.
inline constexpr const char* kOpenFailed = "tried to open and failed";
inline constexpr const char* kLineTooLong =
    "error line longer than 1999 characters skipped in config file \n";
inline constexpr const char* kReadError =
    "error reading config file, rows after this point lost \n";
// The file goes on beyond kMaxConfigFileBytes (ConfigFileSource.hpp), the 1 MiB named here.
inline constexpr const char* kBeyondSizeLimit =
    "error config file larger than 1 MiB, rows after this point ignored \n";

// The queries.
inline constexpr const char* kNoSystemParameters =
    "error no SystemPerformanceParameters read from config file \n";
inline constexpr const char* kNoBCoefficientCurve =
    "error in call to request B coefficient curve\n";
inline constexpr const char* kNoEnvironmentalConstraint =
    "error in call to request environmental constraint\n";
inline constexpr const char* kNoOperationalConstraints =
    "error no operational contraints read from config file \n";
inline constexpr const char* kXRowWithoutYRow =
    "error operational constraint X row without Y row in config file \n";

// How long the calling thread is held after a message, so that it is noticed: once for each
// kind of fault per unit model (ConfigFile::PauseKind).
inline constexpr long long kOpenFailedWaitMs = 40000;
inline constexpr long long kQueryFailedWaitMs = 100000;

// The most one instantiation pauses, whatever the file: a file that cannot be opened (40 s),
// then no system parameters (100 s) and no operating regions (100 s). The curve and limit
// rows are asked for only by the steps, which pause at most 2 x 100 s over the unit model's
// life.
inline constexpr long long kWorstInstantiationWaitMs = kOpenFailedWaitMs + 2 * kQueryFailedWaitMs;

}  // namespace config_messages
