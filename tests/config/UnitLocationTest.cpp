// The unit location as masters pass it: plain paths and file URIs on a real unit folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

// Percent-encodes the characters a file URI may not hold as they are: here only the space of
// the test folder's name.
std::string encodeSpaces(const std::string& path) {
  std::string encoded;
  for (char c : path) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return encoded;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct LocationCase {
  const char* behaviour;
  std::string (*location)(const std::string& folder);  // folder: absolute, holds a space
  bool opens;
};

const LocationCase kLocationCases[] = {
    {"plain path", [](const std::string& f) { return f; }, true},
    {"plain path ending in a slash", [](const std::string& f) { return f + "/"; }, true},
    {"file:/// URI", [](const std::string& f) { return "file://" + encodeSpaces(f); }, true},
    {"file:/ URI", [](const std::string& f) { return "file:" + encodeSpaces(f); }, true},
    {"file://localhost/ URI",
     [](const std::string& f) { return "file://localhost" + encodeSpaces(f); }, true},
    {"scheme and host in capitals",
     [](const std::string& f) { return "FILE://LocalHost" + encodeSpaces(f); }, true},
    {"URI ending in a slash, as FMPy passes it",
     [](const std::string& f) { return "file://" + encodeSpaces(f) + "/"; }, true},
    {"upper-case hex escapes of slashes",
     [](const std::string& f) {
       return "file:///" + replaceAll(encodeSpaces(f).substr(1), "/", "%2F");
     },
     true},
    {"lower-case hex escapes of letters",
     [](const std::string& f) { return "file://" + replaceAll(encodeSpaces(f), "q", "%71"); }, true},
    {"URI with an unescaped space",
     [](const std::string& f) { return "file://" + f; }, true},
    {"a plain path is not decoded",
     [](const std::string& f) { return encodeSpaces(f); }, false},
    {"another scheme", [](const std::string& f) { return "http://localhost" + encodeSpaces(f); },
     false},
    {"another host", [](const std::string& f) { return "file://otherhost" + encodeSpaces(f); },
     false},
    {"relative file URI", [](const std::string&) { return std::string("file:resources"); }, false},
    {"escape cut short", [](const std::string& f) { return "file://" + encodeSpaces(f) + "%2"; },
     false},
    {"escape with a non-hex digit",
     [](const std::string& f) { return "file://" + replaceAll(encodeSpaces(f), "%20", "%2g"); },
     false},
    {"escape of a zero byte",
     [](const std::string& f) { return "file://" + encodeSpaces(f) + "%00"; }, false},
    {"missing folder", [](const std::string& f) { return f + "/missing"; }, false},
    {"empty location", [](const std::string&) { return std::string(); }, false},
};

TEST(UnitLocation, FindsConfigCsvBelowTheUnitFolder) {
  TemporaryUnitFolder unit("H\nSYSTEM_INPUTS,P,5,6,7\nOP_CON_X1,M,1\n", "quillmere unit ");
  ASSERT_NE(unit.Path().find(' '), std::string::npos);
  ASSERT_NE(unit.Path().find('q'), std::string::npos);
  for (const LocationCase& row : kLocationCases) {
    const std::string location = row.location(unit.Path());
    SCOPED_TRACE(std::string(row.behaviour) + ": " + location);
    SeamRecorder seams;
    ConfigFile store;
    store.ReadConfigFile(location);
    EXPECT_FALSE(ProcessHoldsOpen(unit.ConfigPath()));
    if (row.opens) {
      EXPECT_EQ(store.SystemPerformanceParameters, (std::vector<double>{5, 6, 7}));
      EXPECT_EQ(store.OperationalConstraintsX.size(), 1u);
      EXPECT_EQ(seams.Console(), "");
      EXPECT_TRUE(seams.Waits().empty());
    } else {
      EXPECT_TRUE(store.SystemPerformanceParameters.empty());
      EXPECT_TRUE(store.OperationalConstraintsX.empty());
      EXPECT_EQ(seams.Console(), "tried to open and failed");
      EXPECT_EQ(seams.Waits(), std::vector<long long>{40000});
    }
  }
}

TEST(UnitLocation, AnUnopenedFileLeavesEveryQueryReportingForItself) {
  SeamRecorder seams;
  ConfigFile store;
  store.ReadConfigFile("/nonexistent-quillmere-unit");
  std::vector<double> x{1};
  std::vector<double> y{2};
  EXPECT_FALSE(store.NextOperationalConstraint(x, y));
  EXPECT_EQ(x, std::vector<double>{1});
  EXPECT_EQ(seams.Console(),
            "tried to open and failed"
            "error no operational contraints read from config file \n");
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{40000, 100000}));
}

}  // namespace
