// quillmere-check [--json] [options] CONFIG.csv: every fault in a Config.csv that the unit would pause
// on, stop initialising on, or select from wrong data, with its line, key and mode.
// Exit code 0 clean, 1 warnings only, 2 errors (also for a bad command line).

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "checker/ConfigCheck.hpp"
#include "checker/ReportOutput.hpp"

namespace {

// The defaults quoted here are plain text. The values used when an option is absent are those a
// new SelectionRequest starts with, so a change to either must be made in both places.
const char* const kUsage =
    "usage: quillmere-check [--json] [--loads W,...] [--outdoor T,RH] [--return T,RH]\n"
    "                       [--design-flow F] [--min-ventilation V] CONFIG.csv\n"
    "\n"
    "Reads CONFIG.csv with the unit's own reader, queries and tessellation (without its pauses)\n"
    "and reports every finding with its line, row key and mode:\n"
    "  errors    the unit would pause, stop initialising or select from wrong data;\n"
    "  warnings  the unit runs, but probably not as meant.\n"
    "Then a summary per mode: corners, grid points, and the curves at the unit's rated-supply\n"
    "point (not the AHRI rating point of quillmere-size's rating table)\n"
    "(outdoor 37.78 degC, humidity ratio 0.010058395; return 25.56 degC, 0.0095145622) at the\n"
    "region's corners, and what the unit itself did with the file.\n"
    "\n"
    "options:\n"
    "  --json                 print the same findings as JSON (default: text)\n"
    "  --loads W[,W...]       also ask the unit which point it selects for these cooling\n"
    "                         loads in W (default: none)\n"
    "  --outdoor T,RH         outdoor air of those steps, degC and percent (default 35,40)\n"
    "  --return T,RH          return air of those steps, degC and percent (default 24,50)\n"
    "  --design-flow F        design supply air flow of those steps, kg/s (default 7)\n"
    "  --min-ventilation V    minimum outdoor air flow of those steps, kg/s (default 0.5)\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "exit code: 0 clean, 1 warnings only, 2 errors or a bad command line\n";

// Numbers separated by commas, every one finite; false for anything else.
bool parseNumbers(const char* text, std::vector<double>& numbers) {
  // The list is refilled from scratch. After a false result it may still hold the numbers that
  // came before the bad piece, so callers use it only on true.
  numbers.clear();
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    // end stays at p when no number starts there, which rejects an empty text, "35," and ",40".
    // strtod also accepts "inf" and "nan" and returns infinity on overflow, so the value is tested
    // as well.
    if (end == p || !std::isfinite(value)) return false;
    numbers.push_back(value);
    if (*end == '\0') return true;
    // Anything but a comma after a number fails, such as the unit in "35C" or the blank in "35
    // ,40". A blank after the comma passes, since strtod skips leading white space.
    if (*end != ',') return false;
    p = end + 1;
  }
}

}  // namespace

// Arguments are handled from left to right, and the first one that ends the program decides: help
// after an unknown option is never reached. The file name may stand before, between or after the
// options, and a repeated option replaces its earlier value.
int main(int argc, char** argv) {
  bool json = false;
  const char* path = nullptr;
  checker::SelectionRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--loads" || option == "--outdoor" || option == "--return" ||
        option == "--design-flow" || option == "--min-ventilation") {
      std::vector<double> numbers;
      const bool pair = option == "--outdoor" || option == "--return";
      // 0 stands for any count. That still means at least one number, because parseNumbers does
      // not succeed with an empty list.
      const std::size_t wanted = option == "--loads" ? 0 : (pair ? 2 : 1);
      // The bounds test comes first so that argv is not read past its last argument. The next
      // argument is taken as the value even if it starts with a minus sign, so "--outdoor -5,80"
      // works, while "--loads --json" fails because "--json" is no number.
      if (i + 1 >= argc || !parseNumbers(argv[i + 1], numbers) ||
          (wanted != 0 && numbers.size() != wanted)) {
        std::cerr << "quillmere-check: " << option << " needs "
                  << (wanted == 0 ? "numbers separated by commas"
                      : pair      ? "two numbers T,RH"
                                  : "a number")
                  << "\n";
        return 2;
      }
      // Steps over the value just used; otherwise the next round would take it for an option or
      // the file name.
      ++i;
      if (option == "--loads") request.Loads = numbers;
      // The comma joins both assignments into one statement, so both depend on the condition. The
      // count check above guarantees that numbers[1] exists.
      if (option == "--outdoor")
        request.OutdoorTemp = numbers[0], request.OutdoorRelHum = numbers[1];
      if (option == "--return") request.ReturnTemp = numbers[0], request.ReturnRelHum = numbers[1];
      if (option == "--design-flow") request.DesignFlow = numbers[0];
      if (option == "--min-ventilation") request.MinVentilation = numbers[0];
    } else if (option == "--json") {
      json = true;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      // Requested help goes to standard output with code 0; the same text after a bad command line
      // goes to standard error with code 2.
      std::cout << kUsage;
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "quillmere-check " QUILLMERE_VERSION "\n";
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::cerr << "quillmere-check: unknown option " << argv[i] << "\n" << kUsage;
      return 2;
    } else if (path == nullptr) {
      // A lone "-" is no option to the test above and lands here as a file name, as does an empty
      // argument.
      path = argv[i];
    } else {
      std::cerr << "quillmere-check: one configuration file at a time\n" << kUsage;
      return 2;
    }
  }
  // Options alone are not enough: without a file nothing is checked, and the code is that of a bad
  // command line.
  if (path == nullptr) {
    std::cerr << kUsage;
    return 2;
  }
  // The whole report is built before anything is printed, so both output forms show the same
  // findings.
  const checker::CheckReport report = checker::CheckConfigFile(path, request);
  if (json) {
    checker::WriteJsonReport(std::cout, report);
  } else {
    checker::WriteTextReport(std::cout, report);
  }
  // The exit code comes from the report, so it does not depend on the chosen output form.
  return report.ExitCode();
}
