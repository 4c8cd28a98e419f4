#include "config/ConfigFile.hpp"

#include <algorithm>
#include <cstring>

bool UnsignedByteOrder::operator()(const std::string& a, const std::string& b) const {
  // memcmp compares as unsigned char, independent of the signedness of char.
  const std::size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return order < 0 || (order == 0 && a.size() < b.size());
}

ConfigFile::ConfigFile() : XCursor(), YCursor(), ConstraintCounter(1) {}

void ConfigFile::ReadConfigFile(const std::string& /*location*/) {}

void ConfigFile::ParseConfigLine(const std::string& /*line*/) {}

bool ConfigFile::ParseSectionValues(const std::string& /*dataKey*/, const char* /*keyword*/,
                                    const std::string& /*numberText*/,
                                    std::vector<double>& /*destination*/) {
  return false;
}

double ConfigFile::GetSystemParameter(int /*k*/) { return 0.0; }
const ConfigDataItem* ConfigFile::GetBCoefficientCurve(int /*i*/) { return nullptr; }
const ConfigDataItem* ConfigFile::GetEnvironmentalConstraint(int /*m*/) { return nullptr; }
double ConfigFile::GetEnvironmentalMin(int /*k*/, int /*m*/) { return 0.0; }
double ConfigFile::GetEnvironmentalMax(int /*k*/, int /*m*/) { return 0.0; }
bool ConfigFile::NextOperationalConstraint(std::vector<double>& /*xValues*/,
                                           std::vector<double>& /*yValues*/) {
  return false;
}
