/*
 * Turns a location into a path by string work alone, without asking the file system whether
 * anything exists. Text starting with "file:" goes to the POSIX or the Windows resolver; both cut
 * the path out with fileUriPath before they decode its escapes. Other text is refused as a foreign
 * scheme or returned unchanged. An empty result from one step passes straight up to the caller.
 */
#include "config/UnitLocation.hpp"

#include <cstddef>

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, since only the text is folded. A text shorter than the
// prefix does not match.
bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || lowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A URI scheme followed by "://": letter, then letters, digits, '+', '-', '.'. In the
// Windows style a single letter is a drive, not a scheme.
bool hasSchemeWithAuthority(const std::string& text, PathStyle style) {
  if (text.empty() || !isAlpha(text[0])) return false;
  std::size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (style == PathStyle::Windows && i == 1) return false;
  return text.compare(i, 3, "://") == 0;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodePercentEscapes(const std::string& text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%20" passes at i = 0 because 2 < 3, while "%2" is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const int byte = high * 16 + low;
    if (byte == 0) return std::nullopt;
    decoded.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
    // With the loop's own ++i this skips the whole escape, so decoded text is not decoded again:
    // "%2520" becomes "%20".
    i += 2;
  }
  return decoded;
}

// The path part of a file URI, still encoded: "/abs/path" for the local forms, or
// "//host/share/..." for another host (kept as a network path); none for a relative URI.
std::optional<std::string> fileUriPath(const std::string& afterScheme) {
  // The prefix has twelve characters; cutting at 11 keeps the slash that starts the path. This
  // test and the next must come before the plain "//" test, which would take both forms for a
  // host.
  if (startsWithIgnoringCase(afterScheme, "//localhost/")) return afterScheme.substr(11);
  if (afterScheme.compare(0, 3, "///") == 0) return afterScheme.substr(2);
  if (afterScheme.compare(0, 2, "//") == 0) return afterScheme;  // file://host/...
  if (afterScheme.compare(0, 1, "/") == 0) return afterScheme;   // file:/abs
  return std::nullopt;                                           // file:relative
}

bool isNetworkPath(const std::string& path) { return path.compare(0, 2, "//") == 0; }

// "/C:/Users" is a drive path once the leading slash goes.
bool startsWithDrive(const std::string& path) {
  return path.size() >= 3 && path[0] == '/' && isAlpha(path[1]) && path[2] == ':';
}

bool namesAnotherHost(const std::string& afterScheme) {
  return afterScheme.compare(0, 2, "//") == 0 && afterScheme.compare(0, 3, "///") != 0 &&
         !startsWithIgnoringCase(afterScheme, "//localhost/");
}

std::optional<std::string> resolvePosixFileUri(const std::string& afterScheme) {
  if (namesAnotherHost(afterScheme)) return std::nullopt;  // no network paths on POSIX
  const std::optional<std::string> path = fileUriPath(afterScheme);
  if (!path) return std::nullopt;
  return decodePercentEscapes(*path);
}

// Network paths: file://server/share and file:////server/share both name \\server\share.
// file://C:/Users, a drive written where the host belongs, names C:\Users.
std::optional<std::string> resolveWindowsFileUri(const std::string& afterScheme) {
  std::optional<std::string> path = fileUriPath(afterScheme);
  if (!path) return std::nullopt;
  if (isNetworkPath(*path)) {
    std::size_t host = 2;
    while (host < path->size() && (*path)[host] == '/') ++host;
    if (host == path->size()) return std::nullopt;  // slashes only: no host
    path = "//" + path->substr(host);
    // For "//C:/Users" the test sees "/C:/Users". Dropping one slash leaves that form, and the
    // drive test after decoding removes the other.
    if (startsWithDrive(path->substr(1))) path->erase(0, 1);
  }
  // Decoding comes before the drive test and the slash replacement, so "/C%3A/x" still counts as a
  // drive path and an escaped slash also becomes a backslash.
  path = decodePercentEscapes(*path);
  if (!path) return std::nullopt;
  if (startsWithDrive(*path)) path->erase(0, 1);
  for (char& c : *path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

const char* ConfigFileBelowUnit(PathStyle style) {
  return style == PathStyle::Windows ? "\\resources\\BrackwaterConfig\\Config.csv"
                                     : "/resources/BrackwaterConfig/Config.csv";
}

std::optional<std::string> ResolveUnitFolder(const std::string& location, PathStyle style) {
  if (startsWithIgnoringCase(location, "file:")) {
    const std::string afterScheme = location.substr(5);
    return style == PathStyle::Windows ? resolveWindowsFileUri(afterScheme)
                                       : resolvePosixFileUri(afterScheme);
  }
  if (hasSchemeWithAuthority(location, style)) return std::nullopt;
  return location;
}

std::optional<std::string> ResolveUnitFolder(const std::string& location) {
  return ResolveUnitFolder(location, kHostPathStyle);
}

std::optional<std::string> ConfigFilePathForLocation(const std::string& location, PathStyle style) {
  std::optional<std::string> folder = ResolveUnitFolder(location, style);
  if (!folder) return std::nullopt;
  return *folder + ConfigFileBelowUnit(style);
}

std::optional<std::string> ConfigFilePathForLocation(const std::string& location) {
  return ConfigFilePathForLocation(location, kHostPathStyle);
}
