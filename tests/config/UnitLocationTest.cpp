// The unit location as masters pass it: plain paths and file URIs on a real unit folder.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/UnitLocation.hpp"
#include "platform/OpenObserver.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

// Percent-encodes the characters a file URI may not hold as they are: here only the space of
// the test folder's name.
std::string encodeSpaces(const std::string& path) {
  std::string encoded;
  // The whole conditional is appended, since += binds more loosely than ?:. Both branches have to
  // be std::string to share a type. "a b" becomes "a%20b".
  for (char c : path) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return encoded;
}

// Works on its own copy of text and replaces from left to right: "/a/b" with "/" turned into "%2F"
// gives "%2Fa%2Fb". An empty from would match at every position and the loop would not end, so
// callers pass at least one character.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    // The search resumes behind the inserted text, so a replacement that contains from is not
    // replaced again.
    text.replace(at, from.size(), to);
  }
  return text;
}

// The configuration file below a unit folder, as the reader must name it.
const std::string kBelowUnit = "/resources/BrackwaterConfig/Config.csv";

// This and the next five functions share one signature so that the table can name them as the
// expected path. They join text without tidying it, because the test compares the path character
// by character.
std::string below(const std::string& folder) { return folder + kBelowUnit; }
// The slash that ends the location is kept, so the expected path has two in a row: "/u/" gives
// "/u//resources/BrackwaterConfig/Config.csv".
std::string belowWithSlash(const std::string& folder) { return below(folder + "/"); }
// For a plain path that contains "%20": the three characters are looked for literally and not
// turned into a space.
std::string belowUndecoded(const std::string& folder) { return below(encodeSpaces(folder)); }
std::string belowMissing(const std::string& folder) { return below(folder + "/missing"); }
// An empty location is still tried, as "/resources/BrackwaterConfig/Config.csv", unlike a location
// that is rejected before any open.
std::string belowNothing(const std::string&) { return below(""); }
// The empty result means that no open may be attempted; the test turns it into an empty list of
// paths.
std::string nothingTried(const std::string&) { return std::string(); }

// Location and expected path are functions because the folder's name is known only once the test
// has created it. The lambdas in the table capture nothing, which lets them convert to these plain
// function pointers.
struct LocationCase {
  const char* behaviour;
  std::string (*location)(const std::string& folder);  // folder: absolute, holds a space
  // Separate from tried, since a path can be tried and still not open, as with the missing folder.
  bool opens;
  // The path the reader tries to open; empty when the location names nothing to open.
  std::string (*tried)(const std::string& folder);
};

// Every path the reader was about to open, in order.
std::vector<std::string> triedPaths;
// Receives nothing but the path, so the list it fills has to live outside it. Each entry is a
// std::string copy, so the pointer need not outlive the call.
void recordOpen(const char* path) { triedPaths.emplace_back(path); }

// Observes opens for the length of a scope. The list is emptied on construction, so each case sees
// its own paths only, and the observer that was there before returns on destruction, even when an
// assertion leaves the test early.
class OpenRecorder {
 public:
  OpenRecorder() : previous_(platform::SetOpenObserver(&recordOpen)) { triedPaths.clear(); }
  ~OpenRecorder() { platform::SetOpenObserver(previous_); }
  // A copy would put the previous observer back a second time, possibly while another recorder is
  // still in use.
  OpenRecorder(const OpenRecorder&) = delete;
  OpenRecorder& operator=(const OpenRecorder&) = delete;

 private:
  platform::OpenObserver previous_;
};

const LocationCase kLocationCases[] = {
    {"plain path", [](const std::string& f) { return f; }, true, below},
    {"plain path ending in a slash", [](const std::string& f) { return f + "/"; }, true,
     belowWithSlash},
    {"file:/// URI", [](const std::string& f) { return "file://" + encodeSpaces(f); }, true, below},
    {"file:/ URI", [](const std::string& f) { return "file:" + encodeSpaces(f); }, true, below},
    {"file://localhost/ URI",
     [](const std::string& f) { return "file://localhost" + encodeSpaces(f); }, true, below},
    {"scheme and host in capitals",
     [](const std::string& f) { return "FILE://LocalHost" + encodeSpaces(f); }, true, below},
    {"URI ending in a slash, as FMPy passes it",
     [](const std::string& f) { return "file://" + encodeSpaces(f) + "/"; }, true, belowWithSlash},
    {"upper-case hex escapes of slashes",
     [](const std::string& f) {
       return "file:///" + replaceAll(encodeSpaces(f).substr(1), "/", "%2F");
     },
     true, below},
    {"lower-case hex escapes of letters",
     [](const std::string& f) { return "file://" + replaceAll(encodeSpaces(f), "q", "%71"); }, true,
     below},
    {"URI with an unescaped space", [](const std::string& f) { return "file://" + f; }, true,
     below},
    {"a plain path is not decoded", [](const std::string& f) { return encodeSpaces(f); }, false,
     belowUndecoded},
    {"another scheme", [](const std::string& f) { return "http://localhost" + encodeSpaces(f); },
     false, nothingTried},
    {"another host", [](const std::string& f) { return "file://otherhost" + encodeSpaces(f); },
     false, nothingTried},
    {"relative file URI", [](const std::string&) { return std::string("file:resources"); }, false,
     nothingTried},
    {"escape cut short", [](const std::string& f) { return "file://" + encodeSpaces(f) + "%2"; },
     false, nothingTried},
    {"escape with a non-hex digit",
     [](const std::string& f) { return "file://" + replaceAll(encodeSpaces(f), "%20", "%2g"); },
     false, nothingTried},
    {"escape of a zero byte",
     [](const std::string& f) { return "file://" + encodeSpaces(f) + "%00"; }, false, nothingTried},
    {"missing folder", [](const std::string& f) { return f + "/missing"; }, false, belowMissing},
    {"empty location", [](const std::string&) { return std::string(); }, false, belowNothing},
    {"ftp scheme", [](const std::string& f) { return "ftp://localhost" + encodeSpaces(f); }, false,
     nothingTried},
    {"http scheme without a host", [](const std::string& f) { return "http://" + encodeSpaces(f); },
     false, nothingTried},
    {"another host with a path below it",
     [](const std::string& f) { return "file://otherhost/" + encodeSpaces(f); }, false,
     nothingTried},
};

// Runs each location through a real read and checks three things: which path was tried, what was
// stored, and what was reported.
TEST(UnitLocation, FindsConfigCsvBelowTheUnitFolder) {
  TemporaryUnitFolder unit("H\nSYSTEM_INPUTS,P,5,6,7\nOP_CON_X1,M,1\n", "quillmere unit ");
  // The table relies on a space and a 'q' in the folder's name. Without them the replacements of
  // "%20" and "q" would change nothing and those cases would test an ordinary URI.
  ASSERT_NE(unit.Path().find(' '), std::string::npos);
  ASSERT_NE(unit.Path().find('q'), std::string::npos);
  for (const LocationCase& row : kLocationCases) {
    const std::string location = row.location(unit.Path());
    SCOPED_TRACE(std::string(row.behaviour) + ": " + location);
    SeamRecorder seams;
    OpenRecorder opens;
    ConfigFile store;
    store.ReadConfigFile(location);
    // Holds for every case, opened or not: the reader must have let go of Config.csv by the time
    // it returns.
    EXPECT_FALSE(ProcessHoldsOpen(unit.ConfigPath()));
    const std::string tried = row.tried(unit.Path());
    // The whole list is compared, so a second attempt under another spelling fails even if the
    // right path was among those tried.
    EXPECT_EQ(triedPaths,
              tried.empty() ? std::vector<std::string>{} : std::vector<std::string>{tried});
    if (row.opens) {
      EXPECT_EQ(store.SystemPerformanceParameters, (std::vector<double>{5, 6, 7}));
      // The OP_CON row is the last in the file, so finding it shows that reading went on past the
      // first data row.
      EXPECT_EQ(store.OperationalConstraintsX.size(), 1u);
      EXPECT_EQ(seams.Console(), "");
      EXPECT_TRUE(seams.Waits().empty());
    } else {
      EXPECT_TRUE(store.SystemPerformanceParameters.empty());
      EXPECT_TRUE(store.OperationalConstraintsX.empty());
      // A location rejected as text and a file that does not open are reported alike, with one
      // message and one wait.
      EXPECT_EQ(seams.Console(), "tried to open and failed");
      EXPECT_EQ(seams.Waits(), std::vector<long long>{40000});
    }
  }
}

// A failed read does not block later queries: the query on the empty store returns false, leaves x
// as it was and adds its own message and wait.
TEST(UnitLocation, AnUnopenedFileLeavesEveryQueryReportingForItself) {
  SeamRecorder seams;
  ConfigFile store;
  store.ReadConfigFile("/nonexistent-quillmere-unit");
  std::vector<double> x{1};
  std::vector<double> y{2};
  EXPECT_FALSE(store.NextOperationalConstraint(x, y));
  EXPECT_EQ(x, std::vector<double>{1});
  // Adjacent literals join into one string. The first message has no line feed, so the second
  // follows it directly on the same line.
  EXPECT_EQ(seams.Console(),
            "tried to open and failed"
            "error no operational contraints read from config file \n");
  // In call order: the first wait belongs to the failed read, the second to the query.
  EXPECT_EQ(seams.Waits(), (std::vector<long long>{40000, 100000}));
}

// The folder each location names, resolved as each platform does; compared as text, so that
// both styles are checked on any machine. nullopt: the location names nothing.
struct ResolutionCase {
  const char* behaviour;
  // Given explicitly for each case, so the outcome does not depend on the machine that runs the
  // test.
  PathStyle style;
  const char* location;
  // An empty string and nullopt differ: the empty location on Windows resolves to the folder "",
  // while a rejected one resolves to nothing.
  std::optional<std::string> folder;
  // Written out in full and not derived from folder, so that the separators are checked too: a
  // folder that ends in a backslash gives two in a row before resources.
  std::optional<std::string> configFile;
};

const ResolutionCase kResolutionCases[] = {
    {"Windows plain path", PathStyle::Windows, R"(C:\Users\me\unit)", R"(C:\Users\me\unit)",
     R"(C:\Users\me\unit\resources\BrackwaterConfig\Config.csv)"},
    {"Windows plain path ending in a backslash", PathStyle::Windows, R"(C:\Users\me\unit\)",
     R"(C:\Users\me\unit\)", R"(C:\Users\me\unit\\resources\BrackwaterConfig\Config.csv)"},
    {"Windows path with forward slashes is used as it is", PathStyle::Windows, "C:/Users/me/unit",
     "C:/Users/me/unit", R"(C:/Users/me/unit\resources\BrackwaterConfig\Config.csv)"},
    {"Windows plain path is not decoded", PathStyle::Windows, R"(C:\Users\me%20x\unit)",
     R"(C:\Users\me%20x\unit)", R"(C:\Users\me%20x\unit\resources\BrackwaterConfig\Config.csv)"},
    {"file:/// URI with a drive", PathStyle::Windows, "file:///C:/Users/me/unit",
     R"(C:\Users\me\unit)", R"(C:\Users\me\unit\resources\BrackwaterConfig\Config.csv)"},
    {"file:/// URI with an escaped space", PathStyle::Windows, "file:///C:/Users/me%20x/unit",
     R"(C:\Users\me x\unit)", R"(C:\Users\me x\unit\resources\BrackwaterConfig\Config.csv)"},
    {"file:/// URI ending in a slash, as FMPy passes it", PathStyle::Windows,
     "file:///C:/Users/me/unit/", R"(C:\Users\me\unit\)",
     R"(C:\Users\me\unit\\resources\BrackwaterConfig\Config.csv)"},
    {"file:/ URI with a drive", PathStyle::Windows, "file:/d:/unit", R"(d:\unit)",
     R"(d:\unit\resources\BrackwaterConfig\Config.csv)"},
    {"file://localhost/ URI in capitals", PathStyle::Windows, "FILE://LocalHost/C:/unit",
     R"(C:\unit)", R"(C:\unit\resources\BrackwaterConfig\Config.csv)"},
    {"escaped drive colon and slashes", PathStyle::Windows, "file:///C%3A%2FUsers%2fme",
     R"(C:\Users\me)", R"(C:\Users\me\resources\BrackwaterConfig\Config.csv)"},
    {"URI with an escaped backslash", PathStyle::Windows, "file:///C:/a%5Cb", R"(C:\a\b)",
     R"(C:\a\b\resources\BrackwaterConfig\Config.csv)"},
    {"drive written as the host", PathStyle::Windows, "file://C:/Users/me/unit",
     R"(C:\Users\me\unit)", R"(C:\Users\me\unit\resources\BrackwaterConfig\Config.csv)"},
    {"URI without a drive names a rooted path", PathStyle::Windows, "file:///Users/me/unit",
     R"(\Users\me\unit)", R"(\Users\me\unit\resources\BrackwaterConfig\Config.csv)"},
    {"UNC plain path", PathStyle::Windows, R"(\\server\share\unit)", R"(\\server\share\unit)",
     R"(\\server\share\unit\resources\BrackwaterConfig\Config.csv)"},
    {"URI with a host names a share", PathStyle::Windows, "file://server/share/my%20unit",
     R"(\\server\share\my unit)",
     R"(\\server\share\my unit\resources\BrackwaterConfig\Config.csv)"},
    {"four-slash URI names a share", PathStyle::Windows, "file:////server/share/unit",
     R"(\\server\share\unit)", R"(\\server\share\unit\resources\BrackwaterConfig\Config.csv)"},
    {"URI of slashes only", PathStyle::Windows, "file:////", std::nullopt, std::nullopt},
    {"a drive is not a scheme", PathStyle::Windows, "C://unit", "C://unit",
     R"(C://unit\resources\BrackwaterConfig\Config.csv)"},
    {"another scheme on Windows", PathStyle::Windows, "http://localhost/C:/unit", std::nullopt,
     std::nullopt},
    {"relative file URI on Windows", PathStyle::Windows, "file:unit", std::nullopt, std::nullopt},
    {"escape cut short on Windows", PathStyle::Windows, "file:///C:/unit%2", std::nullopt,
     std::nullopt},
    {"escape of a zero byte on Windows", PathStyle::Windows, "file:///C:/unit%00", std::nullopt,
     std::nullopt},
    {"empty location on Windows", PathStyle::Windows, "", "",
     R"(\resources\BrackwaterConfig\Config.csv)"},
    {"POSIX file:/// URI", PathStyle::Posix, "file:///home/me%20x/unit", "/home/me x/unit",
     "/home/me x/unit/resources/BrackwaterConfig/Config.csv"},
    {"POSIX four-slash URI stays a local path", PathStyle::Posix, "file:////home/unit",
     "//home/unit", "//home/unit/resources/BrackwaterConfig/Config.csv"},
    {"POSIX URI with another host", PathStyle::Posix, "file://server/share", std::nullopt,
     std::nullopt},
    {"POSIX keeps a Windows-looking URI's drive as a folder name", PathStyle::Posix,
     "file:///C:/unit", "/C:/unit", "/C:/unit/resources/BrackwaterConfig/Config.csv"},
    {"POSIX single-letter scheme is a scheme", PathStyle::Posix, "C://unit", std::nullopt,
     std::nullopt},
};

TEST(UnitLocation, ResolvesEachFormInEachStyle) {
  for (const ResolutionCase& row : kResolutionCases) {
    SCOPED_TRACE(std::string(row.behaviour) + ": " + row.location);
    // Comparing optionals tells a rejected location from an empty folder, because nullopt equals
    // only nullopt.
    EXPECT_EQ(ResolveUnitFolder(row.location, row.style), row.folder);
    EXPECT_EQ(ConfigFilePathForLocation(row.location, row.style), row.configFile);
  }
}

// Leaving out the style must give the same result as passing kHostPathStyle, for both functions.
TEST(UnitLocation, ThisPlatformResolvesInItsOwnStyle) {
  const std::string location = "file:///C:/unit%20a";
  EXPECT_EQ(ResolveUnitFolder(location), ResolveUnitFolder(location, kHostPathStyle));
  EXPECT_EQ(ConfigFilePathForLocation(location),
            ConfigFilePathForLocation(location, kHostPathStyle));
#ifdef _WIN32
  // Ties the constant itself to the platform of the build. The comparisons above show only that
  // the default agrees with the constant, not that the constant is right.
  EXPECT_EQ(kHostPathStyle, PathStyle::Windows);
#else
  EXPECT_EQ(kHostPathStyle, PathStyle::Posix);
#endif
}

}  // namespace
