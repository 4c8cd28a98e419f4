// Seeded mutations of a clean configuration (lines deleted, duplicated or swapped, the file cut
// short, a field or a key character changed) through the checker. Whatever the mutation, every
// pause of the unit itself on the file (while initialising or in its first step) is announced
// by an error, and the exit code follows the findings. The number of mutations is 300; set
// QUILLMERE_CHECKER_MUTATIONS for a longer run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checker/ConfigCheck.hpp"

namespace {

// The clean fixture is read once into lines; for each mutation a copy of them is altered, written
// to one temporary file and given to the checker. The report carries both sides of the comparison:
// the waits of the unit, and the findings with the exit code. One random generator with a constant
// seed runs through all mutations, so each depends on the draws before it and a longer run begins
// with the mutations of a shorter one.
const std::string kFixtures = QUILLMERE_CHECKER_FIXTURES;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream input(text);
  for (std::string line; std::getline(input, line);) lines.push_back(line);
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string mutate(const std::vector<std::string>& clean, std::mt19937& random) {
  std::vector<std::string> lines = clean;
  // n must be at least 1, since n - 1 would wrap round for 0. Hence the loop ends on an empty
  // list, a line without commas is left before the draw, and the text length gets 1 added.
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const char* const fields[] = {"", "abc", "0", "-1", "1e9", "0,5", "\"0", "nan", "2"};
  const int rounds = 1 + static_cast<int>(pick(3));
  for (int round = 0; round < rounds && !lines.empty(); ++round) {
    const std::size_t i = pick(lines.size());
    switch (pick(6)) {
      case 0:
        lines.erase(lines.begin() + static_cast<long>(i));
        break;
      case 1:
        lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
        break;
      case 2:
        std::swap(lines[i], lines[pick(lines.size())]);
        break;
      case 3: {  // one comma-separated field replaced
        std::vector<std::size_t> commas;
        for (std::size_t c = 0; c < lines[i].size(); ++c) {
          if (lines[i][c] == ',') commas.push_back(c);
        }
        if (commas.empty()) break;
        // In "K,M,1" the commas stand at 1 and 3. Drawing the first gives start 2 and end 3, so M
        // is replaced; after the second no comma follows and the rest of the line goes. The first
        // field is out of reach here.
        const std::size_t start = commas[pick(commas.size())] + 1;
        const std::size_t end = lines[i].find(',', start);
        lines[i].replace(start, end == std::string::npos ? std::string::npos : end - start,
                         fields[pick(sizeof fields / sizeof fields[0])]);
        break;
      }
      case 4:  // a character of the key changed
        if (!lines[i].empty())
          lines[i][pick(std::min<std::size_t>(lines[i].size(), 10))] = "XY_1a"[pick(5)];
        break;
      default: {  // the file cut short
        std::string text = join(lines);
        // Returning here skips the remaining rounds. The length drawn runs from 0 to the full
        // size, so an empty file and an uncut one are both possible.
        return text.substr(0, pick(text.size() + 1));
      }
    }
  }
  return join(lines);
}

}  // namespace

TEST(CheckerProperty, EveryPauseOfTheUnitIsAnErrorOfTheChecker) {
  const char* const requested = std::getenv("QUILLMERE_CHECKER_MUTATIONS");
  const int mutations =
      requested != nullptr ? static_cast<int>(std::strtol(requested, nullptr, 10)) : 300;
  std::ifstream input(kFixtures + "/clean.csv");
  std::ostringstream text;
  text << input.rdbuf();
  const std::vector<std::string> clean = linesOf(text.str());
  ASSERT_GT(clean.size(), 10u);

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("quillmere-mutated-" + std::to_string(std::random_device{}()) + ".csv");
  std::mt19937 random(20261222);
  std::map<std::string, int> codes;
  int paused = 0;
  for (int n = 0; n < mutations; ++n) {
    const std::string mutated = mutate(clean, random);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the checker opens it.
    std::ofstream(path, std::ios::binary) << mutated;
    const checker::CheckReport report = checker::CheckConfigFile(path.string());
    SCOPED_TRACE("mutation " + std::to_string(n) + ":\n" + mutated);
    const bool unitPaused =
        !report.Unit.InitializationWaits.empty() || report.Unit.FirstStepWaits > 0;
    paused += unitPaused ? 1 : 0;
    // A finding raises the code to 2 for an error and to 1 for another level; a later, milder one
    // cannot lower it again.
    int expectedExit = 0;
    for (const checker::Finding& finding : report.Findings) {
      ++codes[finding.Code];
      EXPECT_FALSE(finding.Code.empty());
      EXPECT_FALSE(finding.Message.empty());
      expectedExit = std::max(expectedExit, finding.Level == checker::Severity::Error ? 2 : 1);
    }
    EXPECT_EQ(report.ExitCode(), expectedExit);
    if (unitPaused) {
      EXPECT_EQ(report.ExitCode(), 2);
    }
    if (HasFailure()) break;
  }
  std::filesystem::remove(path);
  std::string seen;
  for (const auto& [code, count] : codes) seen += " " + code + "=" + std::to_string(count);
  std::printf("%d mutations, %d on which the unit pauses; findings:%s\n", mutations, paused,
              seen.c_str());
  // Without a single pause the check for exit code 2 would have run for no mutation, and the test
  // would pass having shown nothing.
  EXPECT_GT(paused, 0);
}
