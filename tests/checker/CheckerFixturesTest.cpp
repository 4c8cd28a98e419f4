// Faulty configurations kept as files in fixtures/: each through the checker (its findings and
// exit code) and through the unit itself (a unit model initialised from a unit folder holding
// the file and stepped once, with the console and the waits recorded), showing that the unit
// does what the checker says it would.
//
// The expected point counts are worked by hand from the regions: a rectangle of n by m grid
// steps gives (n + 1) x (m + 1) points, so X 0.3 ... 1.0 by Y 0 ... 1 gives 36 x 51 = 1836,
// X 0.5 ... 0.9 by Y 0.2 ... 0.4 gives 21 x 11 = 231, X 0.4 ... 1.0 by Y 0 ... 1 gives
// 31 x 51 = 1581, X 0.3 ... 1.2 gives 46 x 51 = 2346, X 0.5 ... 0.8 gives 16 x 11 = 176, and
// the line Y = 1 from X 0.2 to 1.0 gives 41 points. The pauses during a step are compared as
// "paused or not" and as the distinct texts, which hold whether a query pauses at every
// repeat or once per unit model.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checker/ConfigCheck.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"
#include "tests/config/ConfigTestSupport.hpp"
#include "tests/model/ModelTestSupport.hpp"

namespace {

const std::string kFixtures = QUILLMERE_CHECKER_FIXTURES;

constexpr long long kOpen = 40000;
constexpr long long kQuery = 100000;
const std::vector<long long> kCleanPoints{1836, 231, 1581};
// Not worked by hand (an empty list with modes): compared with the checker only.
const std::vector<long long> kNotWorked{};

struct FixtureCase {
  const char* file;
  std::set<std::string> codes;  // the distinct codes of the findings
  int exitCode;
  int modes;  // modes the unit tessellates
  std::vector<long long> points;
  std::vector<long long> initializationWaits;
  bool stepPauses;  // the first full-model step waits at least once
};

const FixtureCase kCases[] = {
    {"clean.csv", {}, 0, 3, kCleanPoints, {}, false},
    // Curve rows named unlike any region (as the fitter names them by default) are no fault.
    {"rows_named_otherwise.csv", {}, 0, 3, kCleanPoints, {}, false},
    {"does_not_exist.csv", {"file-unreadable"}, 2, 0, {}, {kOpen, kQuery, kQuery}, true},
    {"empty.csv", {"missing-section"}, 2, 0, {}, {kQuery, kQuery}, true},
    {"header_only.csv", {"missing-section"}, 2, 0, {}, {kQuery, kQuery}, true},
    {"binary_garbage.csv", {"missing-section", "binary-content"}, 2, 0, {}, {kQuery, kQuery}, true},
    {"truncated.csv",
     {"x-without-y", "missing-section", "extra-curve-rows"},
     2,
     1,
     {1836},
     {kQuery},
     true},
    {"no_system_inputs.csv", {"missing-section"}, 2, 3, kCleanPoints, {kQuery}, false},
    {"two_system_inputs.csv", {"few-system-inputs"}, 2, 3, kCleanPoints, {kQuery}, false},
    {"no_curves.csv", {"missing-section"}, 2, 3, kCleanPoints, {}, true},
    {"six_curve_rows.csv", {"few-curve-rows", "no-rated-curve"}, 2, 3, kCleanPoints, {}, true},
    {"eight_curve_rows.csv", {"few-curve-rows"}, 2, 3, kCleanPoints, {}, true},
    {"x_without_y.csv", {"x-without-y", "extra-curve-rows"}, 2, 2, {1836, 231}, {kQuery}, false},
    {"three_corners.csv", {"few-corners"}, 2, 1, {1836}, {}, false},
    {"clockwise.csv", {"clockwise", "tessellation-refused"}, 2, 1, {1836}, {}, false},
    {"sweep_backwards.csv", {"tessellation-refused"}, 2, 1, {1836}, {}, false},
    {"capacity_overrun.csv", {"tessellation-refused"}, 2, 1, {1836}, {}, false},
    // Eight regions X, Y 0 ... 10 of capacity 502 x 502 = 252 004 each: seven fit into the
    // 2 000 000 points a unit model may hold, the eighth does not.
    {"total_grid_limit.csv",
     {"tessellation-refused", "outside-unit-square"},
     2,
     7,
     std::vector<long long>(7, 501 * 501),
     {},
     false},
    {"two_env_rows.csv", {"few-env-rows"}, 2, 3, kCleanPoints, {}, true},
    {"no_env_rows.csv", {"missing-section"}, 2, 3, kCleanPoints, {}, true},
    {"y_without_x.csv", {"y-without-x"}, 1, 3, kCleanPoints, {}, false},
    {"short_curve_row.csv", {"short-curve-row"}, 1, 3, kCleanPoints, {}, false},
    {"non_numeric.csv", {"non-numeric"}, 1, 3, kCleanPoints, {}, false},
    {"empty_field.csv", {"empty-field"}, 1, 3, kCleanPoints, {}, false},
    // The quoted "0,05" and "0,95" of a spreadsheet's decimal comma make two numbers each: the
    // limits the unit reads are 10, 46, 0, 5.
    {"comma_decimal.csv",
     {"comma-decimal", "non-numeric", "extra-numbers", "env-rh-percent", "decimal-comma"},
     2,
     3,
     kCleanPoints,
     {},
     false},
    // 0.05 written 0,05: the unit reads the limits 10, 46, 0, 5 and drops 0.95.
    {"decimal_comma_limits.csv",
     {"decimal-comma", "extra-numbers", "env-rh-percent"},
     2,
     3,
     kCleanPoints,
     {},
     false},
    // Coil's supply at -20 degC and Boost's power at 2 MW: values no packaged unit has.
    {"implausible_corners.csv",
     {"capacity-beyond-enthalpy", "implausible-power"},
     1,
     3,
     kCleanPoints,
     {},
     false},
    {"long_line.csv", {"line-too-long"}, 1, 3, kCleanPoints, {}, false},
    {"mode_order.csv", {"mode-order", "mode-name-mismatch"}, 1, 3, {1836, 1581, 231}, {}, false},
    // Keys that pair otherwise than the unit does, but rows named alike: meant as paired.
    {"key_pairing.csv", {"key-pairing"}, 1, 3, kCleanPoints, {}, false},
    // OP_CON_X1 in lower case: the unit drops it and makes mode 1 of Boost's X row and Coil's Y
    // row (X 0.4 ... 1.0 by Y 0.2 ... 0.4, 31 x 11 = 341 points), an error.
    {"lower_case_x_key.csv",
     {"unread-row", "y-without-x", "key-pairing", "extra-curve-rows"},
     2,
     2,
     {1836, 341},
     {},
     false},
    {"mode_name_mismatch.csv", {"mode-name-mismatch"}, 1, 3, kCleanPoints, {}, false},
    {"lower_case_key.csv", {"unread-row"}, 1, 3, kCleanPoints, {}, false},
    {"duplicate_key.csv", {"duplicate-key"}, 1, 3, {1836, 176, 1581}, {}, false},
    {"non_convex.csv", {"non-convex"}, 1, 3, kNotWorked, {}, false},
    // Corners (0.5, 0.2) (0.9, 0.2) (0.5, 0.4) (0.9, 0.4), edges crossing at Y 0.3: no area in
    // all, yet no line either. The sweep along Y runs row 0 and, its edges not moved yet, row 1
    // from 0.5 to 0.9 (21 points each), then the two edges close in by 0.04 a row: 17, 13, 9,
    // 5, 1 points; 87 in the lower half, none in the upper.
    {"bow_tie.csv", {"non-convex"}, 1, 3, {1836, 87, 1581}, {}, false},
    {"outside_unit_square.csv", {"outside-unit-square"}, 1, 3, {1836, 2346, 1581}, {}, false},
    {"degenerate.csv", {"degenerate"}, 1, 3, {1836, 41, 1581}, {}, false},
    {"capacity_full.csv", {"capacity-full", "points-outside"}, 1, 3, kNotWorked, {}, false},
    {"negative_power.csv", {"negative-power"}, 1, 3, kCleanPoints, {}, false},
    {"supply_rh_over_100.csv", {"supply-rh-over-100"}, 1, 3, kCleanPoints, {}, false},
    {"supply_warmer_than_inlet.csv", {"supply-warmer-than-inlet"}, 1, 3, kCleanPoints, {}, false},
    {"env_min_above_max.csv", {"env-min-above-max"}, 1, 3, kCleanPoints, {}, false},
    {"env_rh_percent.csv", {"env-rh-percent"}, 1, 3, kCleanPoints, {}, false},
    {"short_env_row.csv", {"short-env-row"}, 1, 3, kCleanPoints, {}, false},
};

std::string readFile(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  std::ostringstream text;
  text << input.rdbuf();
  return text.str();
}

// The unit itself on the fixture: initialised from a unit folder holding it, then one step
// with the checker's step inputs.
struct UnitRun {
  std::vector<long long> initializationWaits;
  std::vector<long long> points;
  std::vector<std::string> stepTexts;
  bool stepPaused = false;
  std::size_t stepWaits = 0;
};

// Records every console write separately, so that the distinct texts of a step can be told.
std::vector<std::string> writes;
void recordWrite(const char* text) { writes.emplace_back(text); }

UnitRun runUnit(const FixtureCase& c) {
  UnitRun run;
  SeamRecorder seams;
  CUnitModel model;
  const std::string path = kFixtures + "/" + c.file;
  std::ifstream probe(path);
  if (probe.is_open()) {
    TemporaryUnitFolder unit(readFile(path), "quillmere-fixture-");
    model.Initialize(unit.Path().c_str());
  } else {
    model.Initialize((kFixtures + "/no-unit-here").c_str());
  }
  run.initializationWaits = seams.Waits();
  for (const auto& space : model.ModeSolutionSpaces) {
    run.points.push_back(static_cast<long long>(GeneratedCount(*space)));
  }

  seams.Clear();
  writes.clear();
  const platform::ConsoleWriter previous = platform::SetConsoleWriter(&recordWrite);
  RunStep(model, checker::kRehearsalStep);
  platform::SetConsoleWriter(previous);
  for (const std::string& text : writes) {
    bool seen = false;
    for (const std::string& earlier : run.stepTexts) seen = seen || earlier == text;
    if (!seen) run.stepTexts.push_back(text);
  }
  run.stepPaused = !seams.Waits().empty();
  run.stepWaits = seams.Waits().size();
  return run;
}

}  // namespace

TEST(CheckerFixtures, EachFaultIsFoundWithItsExitCodeAndTheUnitDoesWhatTheCheckerSays) {
  for (const FixtureCase& c : kCases) {
    SCOPED_TRACE(c.file);
    const checker::CheckReport report = checker::CheckConfigFile(kFixtures + "/" + c.file);
    std::set<std::string> codes;
    for (const checker::Finding& finding : report.Findings) codes.insert(finding.Code);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(report.ExitCode(), c.exitCode);

    const UnitRun unit = runUnit(c);
    EXPECT_EQ(unit.initializationWaits, c.initializationWaits);
    EXPECT_EQ(static_cast<int>(unit.points.size()), c.modes);
    if (!c.points.empty() || c.modes == 0) {
      EXPECT_EQ(unit.points, c.points);
    }
    EXPECT_EQ(unit.stepPaused, c.stepPauses);

    // What the checker says the unit does.
    EXPECT_EQ(report.Unit.InitializationWaits, unit.initializationWaits);
    EXPECT_EQ(report.Unit.ModesTessellated, c.modes);
    EXPECT_EQ(report.Unit.PointsPerMode, unit.points);
    EXPECT_EQ(report.Unit.FirstStepTexts, unit.stepTexts);
    EXPECT_EQ(report.Unit.FirstStepWaits > 0, unit.stepPaused);
    // Every pause of the unit is an error of the checker.
    if (!unit.initializationWaits.empty() || unit.stepPaused) {
      EXPECT_EQ(report.ExitCode(), 2);
    }
  }
}

const checker::Finding* findingOf(const checker::CheckReport& report, const std::string& code) {
  for (const checker::Finding& finding : report.Findings) {
    if (finding.Code == code) return &finding;
  }
  return nullptr;
}

// The decimal comma is named by its line and column, with the number it splits; the corners'
// implausible values with their figures, worked by hand: Coil's region's lowest corner (X 0.5,
// Y 0.2) takes in 0.2 x 37.78 + 0.8 x 25.55555556 = 28.0004 degC air of humidity ratio
// 0.2 x 0.010058395 + 0.8 x 0.0095145622 = 0.0096233, enthalpy 1.006 x 28.0004 +
// 0.0096233 x (2501 + 1.86 x 28.0004) = 52.738 kJ/kg; saturated air at 0 degC holds
// 0.622 x 0.6112 / (101.325 - 0.6112) = 0.0037747, 9.441 kJ/kg: at most 43.3 kW per kg/s, and
// a supply at -20 degC is 1.006 x 48.0004 = 48.3 kW per kg/s.
TEST(CheckerFixtures, ADecimalCommaAndImplausibleCornersAreNamedWithTheirFigures) {
  const checker::CheckReport comma =
      checker::CheckConfigFile(kFixtures + "/decimal_comma_limits.csv");
  const checker::Finding* split = findingOf(comma, "decimal-comma");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->Level, checker::Severity::Error);
  EXPECT_EQ(split->Line, std::optional<std::size_t>(19));
  EXPECT_EQ(split->Message,
            "column 23: numbers 3 and 4 (\"0\" and \"05\") look like 0.05 written with a decimal "
            "comma: the row has 5 numbers where the unit uses 4, so every number after it moves "
            "into the next one's place; write the number with a decimal point");

  const checker::CheckReport corners =
      checker::CheckConfigFile(kFixtures + "/implausible_corners.csv");
  const checker::Finding* capacity = findingOf(corners, "capacity-beyond-enthalpy");
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->Line, std::optional<std::size_t>(6));
  EXPECT_EQ(capacity->Message,
            "the supply-temperature curve gives -20 degC at the corner X 0.5, Y 0.2 at the unit's "
            "rated-supply point (outdoor 37.78 degC, return 25.56 degC): a sensible capacity of "
            "48.3 kW per kg/s of supply air, more than the 43.3 kW per kg/s that cooling the air "
            "entering the unit to saturation at 0 degC removes in all");
  const checker::Finding* power = findingOf(corners, "implausible-power");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->Line, std::optional<std::size_t>(11));
  EXPECT_NE(power->Message.find("beyond the 1 MW that no packaged unit draws"), std::string::npos)
      << power->Message;

  // Numbers written as whole numbers throughout, one too many: no decimal comma can be told.
  const checker::CheckReport whole = checker::CheckConfigFile(kFixtures + "/negative_power.csv");
  EXPECT_EQ(findingOf(whole, "decimal-comma"), nullptr);
}

// The unit reads at most 1 MiB: clean.csv with its header line padded to exactly that size
// reads whole and is clean; one byte more cuts the last row, which the checker says, with
// the unit's own message.
TEST(CheckerFixtures, AFileOverTheUnitsMebibyteIsFoundAndOneOfExactlyThatIsNot) {
  const std::string clean = readFile(kFixtures + "/clean.csv");
  const std::string body = clean.substr(clean.find('\n') + 1);
  const std::size_t header = 1024 * 1024 - body.size() - 1;
  for (const std::size_t extra : {0, 1}) {
    SCOPED_TRACE(extra == 0 ? "exactly 1 MiB" : "one byte more");
    TemporaryUnitFolder unit(std::string(header + extra, 'H') + "\n" + body, "quillmere-mebibyte-");
    const checker::CheckReport report = checker::CheckConfigFile(unit.ConfigPath());
    const checker::Finding* tooLarge = nullptr;
    for (const checker::Finding& finding : report.Findings) {
      if (finding.Code == "file-too-large") tooLarge = &finding;
    }
    if (extra == 0) {
      EXPECT_EQ(tooLarge, nullptr);
      EXPECT_EQ(report.ExitCode(), 0);
      continue;
    }
    ASSERT_NE(tooLarge, nullptr);
    EXPECT_NE(tooLarge->Message.find("\"error config file larger than 1 MiB, rows after this "
                                     "point ignored\""),
              std::string::npos);
    // Lines 1 to 19 are read; line 20, the last ENV_CON row, is cut.
    EXPECT_NE(tooLarge->Message.find("up to line 19"), std::string::npos) << tooLarge->Message;
    EXPECT_EQ(report.ExitCode(), 2);
  }
}

// Missing curve or limit rows: the finding says the unit pauses once for them, however many
// modes lack them, and the unit's first step does pause exactly once.
TEST(CheckerFixtures, FindingsOfMissingRowsSayTheUnitPausesOnce) {
  const struct {
    const char* file;
    const char* code;
  } cases[] = {
      {"two_env_rows.csv", "few-env-rows"},     {"no_env_rows.csv", "missing-section"},
      {"no_curves.csv", "missing-section"},     {"six_curve_rows.csv", "few-curve-rows"},
      {"six_curve_rows.csv", "no-rated-curve"}, {"eight_curve_rows.csv", "few-curve-rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.code);
    const checker::CheckReport report = checker::CheckConfigFile(kFixtures + "/" + c.file);
    bool found = false;
    for (const checker::Finding& finding : report.Findings) {
      if (finding.Code != c.code) continue;
      found = true;
      EXPECT_NE(finding.Message.find("pauses 100 s once"), std::string::npos) << finding.Message;
      EXPECT_EQ(finding.Message.find("every ask"), std::string::npos) << finding.Message;
    }
    EXPECT_TRUE(found);
    FixtureCase fixture{c.file, {}, 2, 0, {}, {}, true};
    EXPECT_EQ(runUnit(fixture).stepWaits, 1u);
  }
}

TEST(CheckerFixtures, AtLeastTwentyFiveFaultyFilesAreKept) {
  int faulty = 0;
  for (const FixtureCase& c : kCases) {
    std::ifstream file(kFixtures + "/" + c.file);
    if (file.is_open() && c.exitCode != 0) ++faulty;
  }
  EXPECT_GE(faulty, 25);
}

TEST(CheckerFixtures, FindingsNameTheLineKeyAndModeOfTheFault) {
  // Lines counted in the fixtures: header 1, SYSTEM_INPUTS 2, PERFRM_CRV rows 3 to 11 (three
  // per mode), OP_CON rows 12 to 17 (X then Y per mode), ENV_CON rows 18 to 20.
  const struct {
    const char* file;
    const char* code;
    std::optional<std::size_t> line;
    std::optional<std::string> key;
    std::optional<int> mode;
  } cases[] = {
      {"two_system_inputs.csv", "few-system-inputs", 2, "SYSTEM_INPUTS", std::nullopt},
      {"short_curve_row.csv", "short-curve-row", 6, "PERFRM_CRV_1_0", 1},
      {"negative_power.csv", "negative-power", 8, "PERFRM_CRV_1_2", 1},
      {"three_corners.csv", "few-corners", 14, "OP_CON_X1", 1},
      {"clockwise.csv", "clockwise", 14, "OP_CON_X1", 1},
      {"x_without_y.csv", "x-without-y", 16, "OP_CON_X2", 2},
      {"mode_order.csv", "mode-order", 16, "OP_CON_X10", 1},
      {"lower_case_x_key.csv", "key-pairing", 16, "OP_CON_X2", 1},
      {"bow_tie.csv", "non-convex", 14, "OP_CON_X1", 1},
      {"env_rh_percent.csv", "env-rh-percent", 18, "ENV_CON_0", 0},
      {"long_line.csv", "line-too-long", 21, std::nullopt, std::nullopt},
      {"does_not_exist.csv", "file-unreadable", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.code);
    const checker::CheckReport report = checker::CheckConfigFile(kFixtures + "/" + c.file);
    const checker::Finding* found = nullptr;
    for (const checker::Finding& finding : report.Findings) {
      if (finding.Code == c.code && found == nullptr) found = &finding;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Line, c.line);
    EXPECT_EQ(found->Key, c.key);
    EXPECT_EQ(found->Mode, c.mode);
    EXPECT_FALSE(found->Message.empty());
  }
}
