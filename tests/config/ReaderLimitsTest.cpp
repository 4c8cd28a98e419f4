// The reader at its limits: lines that do not fit the line buffer, a stream that fails while
// it is read, and a Config.csv that cannot be written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/ConfigReader.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

const char kLineTooLong[] = "error line longer than 1999 characters skipped in config file \n";

// An ENV_CON row of exactly the given length whose one number is value.
std::string envRowOfLength(std::size_t length, char value) {
  std::string row = std::string("ENV_CON,M,") + value;
  row.resize(length, ' ');
  return row;
}

std::vector<double> envValues(const ConfigFile& store) {
  std::vector<double> values;
  for (const ConfigDataItem& item : store.EnvironmentalConstraints) {
    values.insert(values.end(), item.Values.begin(), item.Values.end());
  }
  return values;
}

struct LongLineCase {
  const char* behaviour;
  std::string text;
  std::vector<double> storedValues;
  std::string console;
};

const LongLineCase kLongLineCases[] = {
    {"1999 characters fit", "H\n" + envRowOfLength(1999, '1') + "\nENV_CON,M,2\n", {1, 2}, ""},
    {"1999 characters and CR LF fit",
     "H\r\n" + envRowOfLength(1999, '1') + "\r\nENV_CON,M,2\r\n",
     {1, 2},
     ""},
    {"2000 characters are skipped, reading goes on",
     "H\n" + envRowOfLength(2000, '1') + "\nENV_CON,M,2\n",
     {2},
     kLineTooLong},
    {"a very long line is skipped whole",
     "H\nENV_CON,M,0\n" + envRowOfLength(100000, '1') + "\nENV_CON,M,2\n",
     {0, 2},
     kLineTooLong},
    {"each long line is reported",
     "H\n" + envRowOfLength(2001, '1') + "\n" + envRowOfLength(3000, '3') + "\nENV_CON,M,2",
     {2},
     std::string(kLineTooLong) + kLineTooLong},
    {"a long last line without line feed is skipped",
     "H\nENV_CON,M,2\n" + envRowOfLength(2500, '1'),
     {2},
     kLineTooLong},
    {"a long header is discarded silently", envRowOfLength(5000, '9') + "\nENV_CON,M,2\n", {2}, ""},
};

TEST(ConfigReaderLimits, SkipsLinesLongerThanTheLineBuffer) {
  for (const LongLineCase& row : kLongLineCases) {
    SCOPED_TRACE(row.behaviour);
    SeamRecorder seams;
    ConfigFile store;
    ReadConfigText(store, row.text);
    EXPECT_EQ(envValues(store), row.storedValues);
    EXPECT_EQ(seams.Console(), row.console);
    EXPECT_TRUE(seams.Waits().empty());
  }
}

// Hands out its text, then fails the way a device error surfaces in a stream buffer.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string text_;
};

TEST(ConfigReaderLimits, AReadErrorEndsTheReadingAndKeepsTheRowsReadSoFar) {
  SeamRecorder seams;
  FailingBuffer buffer("H\nENV_CON,M,1\nOP_CON_X1,M,4\nENV_CON,M,2");
  std::istream input(&buffer);
  ConfigFile store;
  store.ReadConfigStream(input);
  EXPECT_EQ(envValues(store), std::vector<double>{1});  // the cut last row is not stored
  ASSERT_EQ(store.OperationalConstraintsX.size(), 1u);
  EXPECT_TRUE(store.XCursor == store.OperationalConstraintsX.cbegin());
  EXPECT_TRUE(input.bad());
  EXPECT_EQ(seams.Console(), "error reading config file, rows after this point lost \n");
  EXPECT_TRUE(seams.Waits().empty());
}

TEST(ConfigReaderLimits, AStreamWithoutBufferGivesAnEmptyStore) {
  SeamRecorder seams;
  std::istream input(nullptr);
  ConfigFile store;
  store.ReadConfigStream(input);
  EXPECT_TRUE(store.OperationalConstraintsX.empty());
  EXPECT_TRUE(store.XCursor == store.OperationalConstraintsX.cend());
  EXPECT_EQ(seams.Console(), "");
}

// Reads the unit folder as it is, answering whether all three parameters came back. Runs
// under the identity of an unprivileged user when the tests run as root, for whom file
// permissions would not hold.
bool readsThreeParametersWithoutWriteAccess(const std::string& location) {
  if (geteuid() != 0) {
    ConfigFile store;
    store.ReadConfigFile(location);
    return store.SystemPerformanceParameters == std::vector<double>{5, 6, 7};
  }
  const pid_t child = fork();
  if (child == 0) {
    const uid_t nobody = 65534;
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    ConfigFile store;
    store.ReadConfigFile(location);
    _exit(store.SystemPerformanceParameters == std::vector<double>{5, 6, 7} ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ConfigReaderLimits, ReadsAConfigFileThatCannotBeWritten) {
  SeamRecorder seams;
  TemporaryUnitFolder unit("H\nSYSTEM_INPUTS,P,5,6,7\n");
  const std::string folder = unit.Path() + "/resources/BrackwaterConfig";
  // Readable by all, writable by none, in folders that can be entered but not changed.
  ASSERT_EQ(chmod(unit.ConfigPath().c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(chmod((unit.Path() + "/resources").c_str(), 0555), 0);
  ASSERT_EQ(chmod(unit.Path().c_str(), 0555), 0);
  ASSERT_NE(access(unit.ConfigPath().c_str(), R_OK), -1);
  EXPECT_TRUE(readsThreeParametersWithoutWriteAccess(unit.Path()));
  EXPECT_EQ(seams.Console(), "");
  EXPECT_TRUE(seams.Waits().empty());
}

}  // namespace
