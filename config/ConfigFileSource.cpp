#include "config/ConfigFileSource.hpp"

#include <filesystem>
#include <system_error>

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
}
