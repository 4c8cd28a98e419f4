#include "config/UnitLocation.hpp"

#include <cstddef>

namespace {

#ifndef _WIN32

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || lowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A URI scheme followed by "://": letter, then letters, digits, '+', '-', '.'.
bool hasSchemeWithAuthority(const std::string& text) {
  if (text.empty() || !isAlpha(text[0])) return false;
  std::size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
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
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const int byte = high * 16 + low;
    if (byte == 0) return std::nullopt;
    decoded.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
    i += 2;
  }
  return decoded;
}

#endif

}  // namespace

std::optional<std::string> ResolveUnitFolder(const std::string& location) {
#ifdef _WIN32
  return location;
#else
  if (startsWithIgnoringCase(location, "file:")) {
    const std::string afterScheme = location.substr(5);
    std::string path;
    if (afterScheme.compare(0, 3, "///") == 0) {
      path = afterScheme.substr(2);  // file:///abs -> /abs
    } else if (startsWithIgnoringCase(afterScheme, "//localhost/")) {
      path = afterScheme.substr(11);  // file://localhost/abs -> /abs
    } else if (afterScheme.compare(0, 1, "/") == 0 && afterScheme.compare(0, 2, "//") != 0) {
      path = afterScheme;  // file:/abs -> /abs
    } else {
      return std::nullopt;  // file://otherhost/..., file:relative
    }
    return decodePercentEscapes(path);
  }
  if (hasSchemeWithAuthority(location)) return std::nullopt;
  return location;
#endif
}

std::optional<std::string> ConfigFilePathForLocation(const std::string& location) {
  std::optional<std::string> folder = ResolveUnitFolder(location);
  if (!folder) return std::nullopt;
  return *folder + kConfigFileBelowUnit;
}
