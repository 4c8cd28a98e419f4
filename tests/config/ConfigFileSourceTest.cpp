// What may stand as Config.csv: only a regular file (or a link to one) is read; a device, a
// FIFO or a directory counts as a file that failed to open, at once and with its one pause,
// also when it is put in place while the file is being opened. Reading stops at
// kMaxConfigFileBytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/ConfigFileSource.hpp"
#include "config/ConfigReader.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

const char kOpenFailed[] = "tried to open and failed";
const char kBeyondLimit[] = "error config file larger than 1 MiB, rows after this point ignored \n";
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

// A master started with its standard input closed gets Config.csv on descriptor 0, the lowest
// free one: the file is read whole, as on any other descriptor, and closed after.
TEST(ConfigFileSource, AFileOpenedOnDescriptorZeroIsReadWhole) {
  TemporaryUnitFolder unit(kRows);
  const int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(close(0), 0);
  SeamRecorder seams;
  ConfigFile store;
  store.ReadConfigFile(unit.Path());
  const bool descriptorZeroFree = fcntl(0, F_GETFD) < 0;
  ASSERT_EQ(dup2(savedInput, 0), 0);
  close(savedInput);
  EXPECT_EQ(store.SystemPerformanceParameters, (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(seams.Console(), "");
  EXPECT_TRUE(seams.Waits().empty());
  EXPECT_TRUE(descriptorZeroFree);  // the reader's descriptor 0 was its own, and it closed it
}

// Config.csv swapped back and forth between the regular file and a FIFO (by rename, so the
// name always stands) while it is read again and again: whatever the reader meets, it reads
// the file or refuses the FIFO at once, with its message and pause; it never waits on the
// FIFO for a writer, which a check of the path before opening it cannot promise. A reader
// that did block there is let go by the swapping thread, which opens the FIFO for writing
// whenever a reader holds it (that open succeeds only then) and closes it at once: such a
// reader then reads an empty file, which the test counts as wrong.
TEST(ConfigFileSource, AFifoSwappedInWhileOpeningIsRefusedNotWaitedOn) {
  TemporaryUnitFolder unit(kRows);
  const std::string config = unit.ConfigPath();
  const std::string regular = unit.Path() + "/regular.csv";
  const std::string fifo = unit.Path() + "/fifo";
  const std::string staging = unit.Path() + "/staging";
  ASSERT_EQ(link(config.c_str(), regular.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::atomic<bool> done{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!done) {
      if (link(fifo.c_str(), staging.c_str()) == 0) std::rename(staging.c_str(), config.c_str());
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      if (link(regular.c_str(), staging.c_str()) == 0) std::rename(staging.c_str(), config.c_str());
      ++swaps;
    }
  });
  constexpr int kReads = 10000;
  int read = 0, refused = 0;
  std::vector<std::string> wrong;
  for (int i = 0; i < kReads; ++i) {
    SeamRecorder seams;
    ConfigFile store;
    store.ReadConfigFile(unit.Path());
    if (store.SystemPerformanceParameters == std::vector<double>{5, 6, 7} &&
        seams.Console().empty() && seams.Waits().empty()) {
      ++read;
    } else if (store.SystemPerformanceParameters.empty() && seams.Console() == kOpenFailed &&
               seams.Waits() == std::vector<long long>{40000}) {
      ++refused;
    } else {
      wrong.push_back("read " + std::to_string(i) + ": " +
                      std::to_string(store.SystemPerformanceParameters.size()) +
                      " parameters, console \"" + seams.Console() + "\"");
    }
  }
  done = true;
  swapper.join();
  std::printf(
      "%d reads while Config.csv was swapped %ld times: %d read the file, %d refused "
      "the FIFO, %zu wrong\n",
      kReads, swaps.load(), read, refused, wrong.size());
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " reads, the first " << wrong.front();
  EXPECT_GT(read, 0);  // the swaps were met both ways
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(ProcessHoldsOpen(config));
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
     kBeyondLimit},
    {"the limit inside the second row keeps the first", envRows(3), 2 + 12 + 5, 1, kBeyondLimit},
    {"the limit inside the header keeps nothing", envRows(3), 1, 0, kBeyondLimit},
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
  // 12-byte rows: the limit of 1 048 576 bytes falls 2 bytes into row 87 382 (counting from 1
  // after the 2-byte header: 2 + 87 381 x 12 = 1 048 574).
  ASSERT_EQ(kMaxConfigFileBytes, 1048576u);
  TemporaryUnitFolder unit(envRows(100000));
  SeamRecorder seams;
  ConfigFile store;
  store.ReadConfigFile(unit.Path());
  EXPECT_EQ(envRowCount(store), 87381u);
  EXPECT_EQ(seams.Console(), kBeyondLimit);
  EXPECT_TRUE(seams.Waits().empty());
}

// A 4-byte header and 87 381 rows of 12 bytes make 1 048 576 bytes: read whole, in silence.
// One byte more (a last line without line feed) is beyond the limit: the message, and the
// rows before stay.
TEST(ConfigFileSource, AFileOfExactlyOneMebibyteIsReadWhole) {
  std::string exact = "Hdr\n" + envRows(87381).substr(2);
  ASSERT_EQ(exact.size(), kMaxConfigFileBytes);
  const struct {
    const char* behaviour;
    std::string text;
    const char* console;
  } cases[] = {{"exactly 1 MiB", exact, ""}, {"1 MiB and one byte", exact + "E", kBeyondLimit}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.behaviour);
    TemporaryUnitFolder unit(row.text);
    SeamRecorder seams;
    ConfigFile store;
    store.ReadConfigFile(unit.Path());
    EXPECT_EQ(envRowCount(store), 87381u);
    EXPECT_EQ(seams.Console(), row.console);
    EXPECT_TRUE(seams.Waits().empty());
  }
}

}  // namespace
