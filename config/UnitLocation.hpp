#pragma once
// Where the unit's configuration file lies, given the unit location the master passed at
// instantiation.

#include <optional>
#include <string>

// The configuration file below the unit folder, with the platform's separator in front.
#ifdef _WIN32
inline constexpr const char* kConfigFileBelowUnit = "\\resources\\BrackwaterConfig\\Config.csv";
#else
inline constexpr const char* kConfigFileBelowUnit = "/resources/BrackwaterConfig/Config.csv";
#endif

// Turns the unit location into the file system path of the unit folder.
//
// FMI 1.0 masters pass the location as a URI (FMPy passes file:///tmp/.../), others as a plain
// path. On POSIX:
//  - file:///abs/path, file:/abs/path and file://localhost/abs/path name /abs/path; the scheme
//    and the host name match in any case. Percent escapes (%20, %2f, %2F ...) are decoded.
//  - any other scheme (http://..., file://otherhost/..., file:relative) names nothing here.
//  - a plain path (no "scheme://" and no "file:" in front) is used as it is, undecoded.
// A malformed escape (a % not followed by two hex digits) or one that decodes to a zero byte
// names nothing, since no file name can hold it: the caller treats it as a file it failed to
// open. No result means "nothing to open".
//
// On Windows the location is used as it is, as the unit has always done there.
std::optional<std::string> ResolveUnitFolder(const std::string& location);

// The path of Config.csv for the location, or none when the location names no folder. A
// location that already ends in a separator gives a doubled one, which the file system takes.
std::optional<std::string> ConfigFilePathForLocation(const std::string& location);
