// Arbitrary bytes as Config.csv: through the reader, then every query, checking what must
// hold whatever the file held. The same bytes are also taken as a unit location.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/ConfigReader.hpp"
#include "config/UnitLocation.hpp"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"

namespace {

void writeNothing(const char*) {}
void waitNothing(long long) {}

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void askEveryQuery(ConfigFile& store) {
  for (int k = -1; k <= 3; ++k) store.GetSystemParameter(k);

  const int curves = static_cast<int>(store.BCoefficientCurves.size());
  for (int i = -1; i <= curves; ++i) {
    const ConfigDataItem* row = store.GetBCoefficientCurve(i);
    require((row != nullptr) == (i >= 0 && i < curves));
  }

  const int modes = static_cast<int>(store.EnvironmentalConstraints.size());
  for (int m = -1; m <= modes; ++m) {
    for (int k = -1; k <= 3; ++k) {
      store.GetEnvironmentalMin(k, m);
      store.GetEnvironmentalMax(k, m);
    }
  }

  // Two passes: each hands out at most one pair per X row, in the maps' key order.
  const std::size_t n = store.OperationalConstraintsX.size();
  for (int pass = 0; pass < 2; ++pass) {
    auto expectedX = store.OperationalConstraintsX.cbegin();
    auto expectedY = store.OperationalConstraintsY.cbegin();
    std::size_t pairs = 0;
    std::vector<double> x;
    std::vector<double> y;
    while (store.NextOperationalConstraint(x, y)) {
      require(pairs < n && expectedY != store.OperationalConstraintsY.cend());
      require(x == expectedX->second && y == expectedY->second);
      ++expectedX;
      ++expectedY;
      ++pairs;
    }
    require(store.ConstraintCounter == 1);
    require(store.XCursor == store.OperationalConstraintsX.cbegin());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::SetConsoleWriter(&writeNothing);
  platform::SetWaiter(&waitNothing);

  const std::string text(reinterpret_cast<const char*>(data), size);
  ConfigFile store;
  std::istringstream input(text);
  store.ReadConfigStream(input);
  require(store.XCursor == store.OperationalConstraintsX.cbegin());
  require(store.YCursor == store.OperationalConstraintsY.cbegin());
  askEveryQuery(store);

  // Either platform's resolution of any text: no crash, and a path always ends in the file.
  for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
    const std::optional<std::string> path = ConfigFilePathForLocation(text, style);
    if (path) {
      const std::string suffix = ConfigFileBelowUnit(style);
      require(path->size() >= suffix.size() &&
              path->compare(path->size() - suffix.size(), suffix.size(), suffix) == 0);
    }
  }
  return 0;
}
