// Broken configurations through the exported functions, as a master meets them: each file in
// malformed_configs/ (and a few things that are not files at all) stands as Config.csv of a
// unit folder, which is instantiated, initialised and stepped twice with the full model. The
// slave's sources are linked in, so that the unit's console text and pauses go through this
// process's seams: they are recorded, never slept.
//
// Every row gives what instantiation writes after its location line and the pauses it asks
// for, then the same for the first and the second step, and the mode the first step chose.
// A fault is reported once per unit model, and each kind of fault pauses once: the second
// step never pauses.
// The whole unit of whole_unit.csv is three modes over X 0.3 ... 1.0, Y 0 ... 1 with constant
// curves (see UnitModelBridgeTest.cpp): under the inputs below mode 1 meets the load most
// cheaply; mode 0 meets it too, mode 2 never.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/fmiFunctions.h"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

// The unit's texts.
const std::string kOpenFailed = "tried to open and failed";
const std::string kNoSystem = "error no SystemPerformanceParameters read from config file \n";
const std::string kNoOpCon = "error no operational contraints read from config file \n";
const std::string kNoCurve = "error in call to request B coefficient curve\n";
const std::string kNoLimits = "error in call to request environmental constraint\n";
const std::string kXWithoutY = "error operational constraint X row without Y row in config file \n";
const std::string kLineTooLong = "error line longer than 1999 characters skipped in config file \n";
const std::string kBeyondLimit =
    "error config file larger than 1 MiB, rows after this point ignored \n";
const std::string kNoCooling = "Model was not able to provide cooling.";
const std::string kLimitsExceeded = "Environmental conditions exceeded model limits./n";
std::string tessellate(int number) {
  return "An exception occurred in Tessellate. Exception Nr. " + std::to_string(number) + "\n";
}

constexpr long long kOpenWait = 40000;
constexpr long long kQueryWait = 100000;

// Outcomes shared by many rows.
struct StepOutcome {
  std::string console;
  std::vector<long long> waits;
};
// No mode and no curve row: the rated supply temperature asks for mode 2's curve once, and
// with no point to choose every step says it could not cool, outside any limits.
const StepOutcome kNothingFirstStep{kNoCurve + kNoCooling + kLimitsExceeded, {kQueryWait}};
const StepOutcome kNothingLaterStep{kNoCooling + kLimitsExceeded, {}};
// No mode, but the curve rows are there.
const StepOutcome kNoModeStep{kNoCooling + kLimitsExceeded, {}};
const StepOutcome kQuietStep{"", {}};

struct MalformedCase {
  const char* file;  // in malformed_configs/, or "" for a folder without Config.csv
  const char* behaviour;
  std::string instantiationConsole;
  std::vector<long long> instantiationWaits;
  StepOutcome firstStep;
  StepOutcome secondStep;
  double chosenMode;
  // Puts something else in place of Config.csv before instantiation (may be empty).
  std::function<bool(const std::string& configPath)> replace = {};
};

// The row as ctest and a failure name it.
void PrintTo(const MalformedCase& row, std::ostream* out) {
  *out << (row.file[0] != '\0' ? row.file : "(none)") << ": " << row.behaviour;
}

bool replaceBy(const std::string& configPath, const std::function<int(const char*)>& make) {
  return unlink(configPath.c_str()) == 0 && make(configPath.c_str()) == 0;
}

const std::vector<long long> kNoWaits{};
const std::vector<long long> kOpenFailedWaits{kOpenWait, kQueryWait, kQueryWait};
const std::string kOpenFailedConsole = kOpenFailed + kNoSystem + kNoOpCon;
const std::string kEmptyStoreConsole = kNoSystem + kNoOpCon;
const std::vector<long long> kEmptyStoreWaits{kQueryWait, kQueryWait};

const MalformedCase kCases[] = {
    {"whole_unit.csv", "the whole unit reads and runs in silence", "", kNoWaits, kQuietStep,
     kQuietStep, 1},
    {"empty.csv", "an empty file gives an empty store", kEmptyStoreConsole, kEmptyStoreWaits,
     kNothingFirstStep, kNothingLaterStep, 0},
    {"header_only.csv", "a header alone gives an empty store", kEmptyStoreConsole, kEmptyStoreWaits,
     kNothingFirstStep, kNothingLaterStep, 0},
    {"env_con_missing.csv",
     "missing limits: each mode's row reported once, in the first step, with one pause",
     "",
     kNoWaits,
     {kNoLimits + kNoLimits + kNoLimits + kLimitsExceeded, {kQueryWait}},
     {kLimitsExceeded, {}},
     1},
    {"mode1_curves_missing.csv",
     "missing curve rows shift the later modes' rows; the one missing row is reported once",
     "",
     kNoWaits,
     {kNoCurve, {kQueryWait}},
     kQuietStep,
     0},
    {"truncated_in_a_row.csv",
     "a file cut inside the last Y row: mode 2 has two corners, the limits are gone",
     tessellate(1),
     kNoWaits,
     {kNoLimits + kNoLimits + kLimitsExceeded, {kQueryWait}},
     {kLimitsExceeded, {}},
     1},
    {"binary_garbage.csv", "binary garbage holds no section", kEmptyStoreConsole, kEmptyStoreWaits,
     kNothingFirstStep, kNothingLaterStep, 0},
    {"nul_bytes.csv", "NUL bytes inside fields and on a line of their own are ordinary bytes", "",
     kNoWaits, kQuietStep, kQuietStep, 1},
    {"cr_only_line_ends.csv", "carriage returns alone end no line: all is one header line",
     kEmptyStoreConsole, kEmptyStoreWaits, kNothingFirstStep, kNothingLaterStep, 0},
    {"crlf_line_ends.csv", "CR LF line ends read like LF", "", kNoWaits, kQuietStep, kQuietStep, 1},
    {"huge_corner.csv", "corners at 1e308 make a grid beyond any count", tessellate(5), kNoWaits,
     kNoModeStep, kNoModeStep, 0},
    {"corner_beyond_double.csv", "corners at 1e999 read as infinity", tessellate(5), kNoWaits,
     kNoModeStep, kNoModeStep, 0},
    {"long_line.csv", "a line of 3000 characters is skipped whole, the rows after it stay",
     kLineTooLong, kNoWaits, kQuietStep, kQuietStep, 1},
    {"y_rows_missing.csv",
     "X rows without Y rows make no mode",
     kXWithoutY,
     {kQueryWait},
     kNoModeStep,
     kNoModeStep,
     0},
    {"last_y_row_missing.csv",
     "the last X row without a Y row: two modes",
     kXWithoutY,
     {kQueryWait},
     kQuietStep,
     kQuietStep,
     1},
    {"op_con_missing.csv",
     "no operating regions: no mode",
     kNoOpCon,
     {kQueryWait},
     kNoModeStep,
     kNoModeStep,
     0},
    {"two_system_parameters.csv",
     "two system parameters: the third is reported missing",
     kNoSystem,
     {kQueryWait},
     kQuietStep,
     kQuietStep,
     1},
    {"clockwise_region.csv", "a region listed clockwise is refused, and so are the later modes",
     tessellate(3), kNoWaits, kNoModeStep, kNoModeStep, 0},
    {"three_corners.csv", "a region of three corners is refused", tessellate(1), kNoWaits,
     kNoModeStep, kNoModeStep, 0},
    {"lower_case_keys.csv", "keywords match with their case only", kEmptyStoreConsole,
     kEmptyStoreWaits, kNothingFirstStep, kNothingLaterStep, 0},
    {"semicolons.csv",
     "semicolons separate nothing: one number per row, too few for the regions",
     kNoSystem + tessellate(1),
     {kQueryWait},
     kNoModeStep,
     kNoModeStep,
     0},
    {"only_commas.csv", "rows of commas alone hold no section", kEmptyStoreConsole,
     kEmptyStoreWaits, kNothingFirstStep, kNothingLaterStep, 0},
    {"", "no Config.csv in the unit folder", kOpenFailedConsole, kOpenFailedWaits,
     kNothingFirstStep, kNothingLaterStep, 0},
    {"whole_unit.csv", "a directory as Config.csv is a file that failed to open",
     kOpenFailedConsole, kOpenFailedWaits, kNothingFirstStep, kNothingLaterStep, 0,
     [](const std::string& path) {
       return replaceBy(path, [](const char* p) { return mkdir(p, 0700); });
     }},
    {"whole_unit.csv", "a FIFO as Config.csv is refused at once, not waited on", kOpenFailedConsole,
     kOpenFailedWaits, kNothingFirstStep, kNothingLaterStep, 0,
     [](const std::string& path) {
       return replaceBy(path, [](const char* p) { return mkfifo(p, 0600); });
     }},
    {"whole_unit.csv", "a link to /dev/zero is refused at once, not read for ever",
     kOpenFailedConsole, kOpenFailedWaits, kNothingFirstStep, kNothingLaterStep, 0,
     [](const std::string& path) {
       return replaceBy(path, [](const char* p) { return symlink("/dev/zero", p); });
     }},
    {"whole_unit.csv", "a file beyond 1 MiB is read up to the limit", kBeyondLimit, kNoWaits,
     kQuietStep, kQuietStep, 1,
     [](const std::string& path) {
       std::ofstream file(path, std::ios::binary | std::ios::app);
       for (int i = 0; i < 100000; ++i) file << "FILLER,none,1\n";  // 1.4 MB of rows in no section
       return static_cast<bool>(file);
     }},
};

std::string fixture(const char* file) {
  if (file[0] == '\0') return "";
  std::ifstream in(std::string(QUILLMERE_MALFORMED_CONFIGS) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in) << "fixture missing: " << file;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class MalformedConfigTest : public ::testing::TestWithParam<MalformedCase> {
 protected:
  void SetUp() override {
    testmaster::resetAllocator();
    testmaster::clearLog();
  }
  void TearDown() override { testmaster::resetAllocator(); }

  SeamRecorder seams;
};

TEST_P(MalformedConfigTest, ReportsOnceAndRuns) {
  const MalformedCase& row = GetParam();
  SCOPED_TRACE(row.behaviour);
  testmaster::UnitFolder unit(fixture(row.file));
  const std::string configPath = unit.location() + "/resources/BrackwaterConfig/Config.csv";
  if (row.file[0] == '\0') {
    ASSERT_EQ(unlink(configPath.c_str()), 0);
  }
  if (row.replace) {
    ASSERT_TRUE(row.replace(configPath));
  }

  seams.Clear();
  fmiComponent c =
      Quillmere_fmiInstantiateSlave("unit", kUnitGuid, unit.location().c_str(), "", 0.0, fmiFalse,
                                    fmiFalse, testmaster::callbacks(), fmiFalse);
  ASSERT_NE(c, nullptr);
  const std::string locationLine = "fmiInstantiateSlave: fmuLocation= " + unit.location();
  ASSERT_EQ(seams.Console().substr(0, locationLine.size()), locationLine);
  EXPECT_EQ(seams.Console().substr(locationLine.size()), row.instantiationConsole);
  EXPECT_EQ(seams.Waits(), row.instantiationWaits);
  ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);

  // Outdoor air 30 degC at 40 %, return air 24 degC at 50 %, 85 kW to remove, the full model,
  // a design flow of 10 kg/s, at least 0.1 kg/s of outdoor air.
  const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
  const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, -85000.0, 0.0, 10.0, 1.0, 0.1};
  ASSERT_EQ(Quillmere_fmiSetReal(c, vr, 9, value), fmiOK);

  const StepOutcome* expected[] = {&row.firstStep, &row.secondStep};
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "first step" : "second step");
    seams.Clear();
    EXPECT_EQ(Quillmere_fmiDoStep(c, 60.0 * step, 60.0, fmiTrue), fmiOK);
    EXPECT_EQ(seams.Console(), expected[step]->console);
    EXPECT_EQ(seams.Waits(), expected[step]->waits);
    if (step == 0) {
      const fmiValueReference mode = 14;
      fmiReal chosen = -2.0;
      ASSERT_EQ(Quillmere_fmiGetReal(c, &mode, 1, &chosen), fmiOK);
      EXPECT_EQ(chosen, row.chosenMode);
    }
  }
  // The configuration's faults are the console's: the master's logger hears of none.
  EXPECT_TRUE(testmaster::logRecords().empty());
  EXPECT_EQ(Quillmere_fmiTerminateSlave(c), fmiOK);
  Quillmere_fmiFreeSlaveInstance(c);
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

std::string caseName(const ::testing::TestParamInfo<MalformedCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.behaviour; *p != '\0' && name.size() < 60; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Configurations, MalformedConfigTest, ::testing::ValuesIn(kCases),
                         caseName);

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The pauses do not grow with the modes. 15 000 modes (small squares of four grid points
// each, 0.9 MB of OP_CON rows, under the 1 MiB cap) and no curve or limit rows at all: the
// first step asks for every mode's limits row and supply-temperature curve, 30 000 distinct
// faults, and writes each message once, but pauses once for the missing curve rows and once
// for the missing limit rows.
TEST(PauseBudget, FifteenThousandModesWithoutCurvesOrLimitsPauseTwiceInAll) {
  constexpr int kModes = 15000;
  std::string text = "DataKey,ModeName,Values\nSYSTEM_INPUTS,System,10,85,5\n";
  for (int m = 0; m < kModes; ++m) {
    char rows[80];
    std::snprintf(rows, sizeof rows, "OP_CON_X%05d,m,.5,.52,.52,.5\nOP_CON_Y%05d,m,.5,.5,.52,.52\n",
                  m, m);
    text += rows;
  }
  ASSERT_LT(text.size(), std::size_t{1024 * 1024});
  testmaster::UnitFolder unit(text);
  SeamRecorder seams;
  testmaster::resetAllocator();
  fmiComponent c =
      Quillmere_fmiInstantiateSlave("unit", kUnitGuid, unit.location().c_str(), "", 0.0, fmiFalse,
                                    fmiFalse, testmaster::callbacks(), fmiFalse);
  ASSERT_NE(c, nullptr);
  const std::vector<long long> instantiationWaits = seams.Waits();
  EXPECT_EQ(seams.Console(), "fmiInstantiateSlave: fmuLocation= " + unit.location());
  ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiOK);
  const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
  const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, -85000.0, 0.0, 10.0, 1.0, 0.1};
  ASSERT_EQ(Quillmere_fmiSetReal(c, vr, 9, value), fmiOK);

  std::vector<long long> stepWaits[2];
  std::string stepConsole[2];
  for (int step = 0; step < 2; ++step) {
    seams.Clear();
    EXPECT_EQ(Quillmere_fmiDoStep(c, 60.0 * step, 60.0, fmiTrue), fmiOK);
    stepWaits[step] = seams.Waits();
    stepConsole[step] = seams.Console();
  }
  EXPECT_TRUE(instantiationWaits.empty());
  EXPECT_EQ(stepWaits[0], (std::vector<long long>{kQueryWait, kQueryWait}));
  EXPECT_TRUE(stepWaits[1].empty());
  // Every mode's supply-temperature curve (the rated temperature's, mode 2's, among them)
  // and every mode's limits row, each once.
  EXPECT_EQ(occurrences(stepConsole[0], kNoCurve), std::size_t{kModes});
  EXPECT_EQ(occurrences(stepConsole[0], kNoLimits), std::size_t{kModes});
  EXPECT_EQ(stepConsole[1], kNoCooling + kLimitsExceeded);
  long long waited = 0;
  for (const auto& waits : {instantiationWaits, stepWaits[0], stepWaits[1]}) {
    for (const long long ms : waits) waited += ms;
  }
  std::printf(
      "%d modes without curve or limit rows: %zu pauses in the instantiation, %zu in "
      "the first step, %zu in the second; %lld s of pauses in all\n",
      kModes, instantiationWaits.size(), stepWaits[0].size(), stepWaits[1].size(), waited / 1000);
  EXPECT_EQ(Quillmere_fmiTerminateSlave(c), fmiOK);
  Quillmere_fmiFreeSlaveInstance(c);
}

// The most one instantiation pauses, whatever the file: the file missing, then its system
// parameters and its operating regions; 240 s, as the README says.
TEST(PauseBudget, AnInstantiationPausesAtMostFourMinutes) {
  EXPECT_EQ(kOpenWait + 2 * kQueryWait, 240000);
  long long worst = 0;
  for (const MalformedCase& row : kCases) {
    long long total = 0;
    for (const long long ms : row.instantiationWaits) total += ms;
    worst = std::max(worst, total);
  }
  EXPECT_EQ(worst, 240000);
}

}  // namespace
