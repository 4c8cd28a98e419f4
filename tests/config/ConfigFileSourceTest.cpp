// What may stand as Config.csv: only a regular file (or a link to one) is read; a device, a
// FIFO or a directory counts as a file that failed to open, at once and with its one pause.
// Reading stops at kMaxConfigFileBytes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/ConfigFileSource.hpp"
#include "config/ConfigReader.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

const char kOpenFailed[] = "tried to open and failed";
const char kReadError[] = "error reading config file, rows after this point lost \n";
const char kRows[] = "H\nSYSTEM_INPUTS,P,5,6,7\n";

// Puts something else in the place of Config.csv; returns false when that cannot be done.
struct SourceCase {
  const char* behaviour;
  std::function<bool(const std::string& configPath, const std::string& unitPath)> replace;
  bool read;  // the three parameters come back, without message or pause
};

const SourceCase kSourceCases[] = {
    {"a regular file is read", [](const std::string&, const std::string&) { return true; }, true},
    {"a link to a regular file is read",
     [](const std::string& config, const std::string& unit) {
       const std::string target = unit + "/real.csv";
       return std::rename(config.c_str(), target.c_str()) == 0 &&
              symlink(target.c_str(), config.c_str()) == 0;
     },
     true},
    {"a link to /dev/zero is refused, not read for ever",
     [](const std::string& config, const std::string&) {
       return unlink(config.c_str()) == 0 && symlink("/dev/zero", config.c_str()) == 0;
     },
     false},
    {"a FIFO is refused, not waited on for a writer",
     [](const std::string& config, const std::string&) {
       return unlink(config.c_str()) == 0 && mkfifo(config.c_str(), 0600) == 0;
     },
     false},
    {"a directory is refused",
     [](const std::string& config, const std::string&) {
       return unlink(config.c_str()) == 0 && mkdir(config.c_str(), 0700) == 0;
     },
     false},
    {"a dangling link is a missing file",
     [](const std::string& config, const std::string& unit) {
       return unlink(config.c_str()) == 0 &&
              symlink((unit + "/nowhere.csv").c_str(), config.c_str()) == 0;
     },
     false},
};

TEST(ConfigFileSource, OnlyARegularFileIsRead) {
  for (const SourceCase& row : kSourceCases) {
    SCOPED_TRACE(row.behaviour);
    TemporaryUnitFolder unit(kRows);
    ASSERT_TRUE(row.replace(unit.ConfigPath(), unit.Path()));
    SeamRecorder seams;
    ConfigFile store;
    store.ReadConfigFile(unit.Path());
    if (row.read) {
      EXPECT_EQ(store.SystemPerformanceParameters, (std::vector<double>{5, 6, 7}));
      EXPECT_EQ(seams.Console(), "");
      EXPECT_TRUE(seams.Waits().empty());
    } else {
      EXPECT_TRUE(store.SystemPerformanceParameters.empty());
      EXPECT_EQ(seams.Console(), kOpenFailed);
      EXPECT_EQ(seams.Waits(), std::vector<long long>{40000});
    }
    EXPECT_FALSE(ProcessHoldsOpen(unit.ConfigPath()));
  }
}

// Rows "ENV_CON,M,<k>\n" of 12 bytes after a 2-byte header: byte counts are easy to work out.
std::string envRows(int count) {
  std::string text = "H\n";
  for (int k = 0; k < count; ++k) text += "ENV_CON,M," + std::to_string(k % 10) + "\n";
  return text;
}

std::size_t envRowCount(const ConfigFile& store) { return store.EnvironmentalConstraints.size(); }

struct LimitCase {
  const char* behaviour;
  std::string text;
  std::size_t maxBytes;
  std::size_t storedRows;
  const char* console;
};

const LimitCase kLimitCases[] = {
    {"an input of exactly the limit is read whole", envRows(3), 2 + 3 * 12, 3, ""},
    {"one byte past the limit ends the reading, the cut row is lost", envRows(3), 2 + 3 * 12 - 1, 2,
     kReadError},
    {"the limit inside the second row keeps the first", envRows(3), 2 + 12 + 5, 1, kReadError},
    {"the limit inside the header keeps nothing", envRows(3), 1, 0, kReadError},
    {"a last row without line feed at the limit is read", "H\nENV_CON,M,1", 13, 1, ""},
};

TEST(ConfigFileSource, ReadingStopsAtTheByteLimit) {
  for (const LimitCase& row : kLimitCases) {
    SCOPED_TRACE(row.behaviour);
    SeamRecorder seams;
    ConfigFile store;
    std::istringstream input(row.text);
    store.ReadConfigStream(input, row.maxBytes);
    EXPECT_EQ(envRowCount(store), row.storedRows);
    EXPECT_EQ(seams.Console(), row.console);
    EXPECT_TRUE(seams.Waits().empty());
  }
}

TEST(ConfigFileSource, AFileBeyondOneMebibyteIsReadUpToTheLimit) {
  // 12-byte rows: the limit of 1 048 576 bytes falls 2 bytes into row 87 381 (counting from 1
  // after the 2-byte header: 2 + 87 381 x 12 = 1 048 574).
  ASSERT_EQ(kMaxConfigFileBytes, 1048576u);
  TemporaryUnitFolder unit(envRows(100000));
  SeamRecorder seams;
  ConfigFile store;
  store.ReadConfigFile(unit.Path());
  EXPECT_EQ(envRowCount(store), 87381u);
  EXPECT_EQ(seams.Console(), kReadError);
  EXPECT_TRUE(seams.Waits().empty());
}

}  // namespace
