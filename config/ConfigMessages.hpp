#pragma once
// The configuration's console texts and waits. They are part of the unit's interface: an
// unattended run is read back from its console, so the texts stay byte for byte as they are.

namespace config_messages {

// Reading the file.
inline constexpr const char* kOpenFailed = "tried to open and failed";
inline constexpr const char* kLineTooLong =
    "error line longer than 1999 characters skipped in config file \n";
inline constexpr const char* kReadError = "error reading config file, rows after this point lost \n";

// The queries.
inline constexpr const char* kNoSystemParameters =
    "error no SystemPerformanceParameters read from config file \n";
inline constexpr const char* kNoBCoefficientCurve = "error in call to request B coefficient curve\n";
inline constexpr const char* kNoEnvironmentalConstraint =
    "error in call to request environmental constraint\n";
inline constexpr const char* kNoOperationalConstraints =
    "error no operational contraints read from config file \n";
inline constexpr const char* kXRowWithoutYRow =
    "error operational constraint X row without Y row in config file \n";

// How long the calling thread is held after a message, so that it is noticed.
inline constexpr long long kOpenFailedWaitMs = 40000;
inline constexpr long long kQueryFailedWaitMs = 100000;

}  // namespace config_messages
