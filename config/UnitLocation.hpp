#pragma once
// Where the unit's configuration file lies, given the unit location the master passed at
// instantiation.

#include <optional>
#include <string>

// The two ways of naming files the unit knows. Each platform resolves locations its own way;
// both are compiled everywhere, so that either can be tested on any machine.
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;
#endif

// The configuration file below the unit folder, with the style's separator in front:
// "/resources/BrackwaterConfig/Config.csv" or "\resources\BrackwaterConfig\Config.csv".
const char* ConfigFileBelowUnit(PathStyle style);

// Turns the unit location into the file system path of the unit folder.
//
// FMI 1.0 masters pass the location as a URI (FMPy passes file:///tmp/.../ on Linux and
// file:///C:/Users/.../ on Windows), others as a plain path. In both styles:
//  - a file URI names a local path: file:///path, file:/path and file://localhost/path; the
//    scheme and the host name match in any case. Percent escapes (%20, %2f, %2F ...) are
//    decoded. A malformed escape (a % not followed by two hex digits) or one that decodes to
//    a zero byte names nothing, since no file name can hold it.
//  - any other scheme (http://..., file:relative) names nothing.
//  - a plain path (no "scheme://" and no "file:" in front) is used as it is, undecoded.
// POSIX: file://otherhost/... names nothing.
// Windows:
//  - file:///C:/Users/me%20x/unit (or file:/C:/..., file://localhost/C:/...) names
//    C:\Users\me x\unit: the drive letter is kept and the URI's slashes become backslashes.
//    A URI path without a drive (file:///Users/me) names a folder from the root of the
//    current drive (\Users\me).
//  - a host other than localhost names a network share: file://server/share/unit and the
//    four-slash form file:////server/share/unit both name the UNC path \\server\share\unit.
//    A drive written where the host belongs (file://C:/Users/me/unit) names C:\Users\me\unit.
//  - a plain path is used as it is, whether with backslashes (C:\Users\me\unit), forward
//    slashes (C:/Users/me/unit, which Windows accepts alike) or a UNC path
//    (\\server\share\unit).
//  - a single letter before "://" is a drive (C://unit), not a scheme.
// No result means "nothing to open": the caller treats it as a file it failed to open.
std::optional<std::string> ResolveUnitFolder(const std::string& location, PathStyle style);
std::optional<std::string> ResolveUnitFolder(const std::string& location);  // this platform's

// The path of Config.csv for the location, or none when the location names no folder. A
// location that already ends in a separator gives a doubled one, which the file system takes.
std::optional<std::string> ConfigFilePathForLocation(const std::string& location, PathStyle style);
std::optional<std::string> ConfigFilePathForLocation(
    const std::string& location);  // this platform's
