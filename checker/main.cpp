// quillmere-check CONFIG.csv [--json]: every fault in a Config.csv that the unit would pause
// on, stop initialising on, or select from wrong data, with its line, key and mode.
// Exit code 0 clean, 1 warnings only, 2 errors (also for a bad command line).

#include <cstring>
#include <iostream>
#include <string>

#include "checker/ConfigCheck.hpp"
#include "checker/ReportOutput.hpp"

namespace {

const char* const kUsage =
    "usage: quillmere-check [--json] CONFIG.csv\n"
    "\n"
    "Reads CONFIG.csv with the unit's own reader, queries and tessellation (without its pauses)\n"
    "and reports every finding with its line, row key and mode:\n"
    "  errors    the unit would pause, stop initialising or select from wrong data;\n"
    "  warnings  the unit runs, but probably not as meant.\n"
    "Then a summary per mode: corners, grid points, and the curves at the rating condition\n"
    "(outdoor 37.78 degC, humidity ratio 0.010058395; return 25.56 degC, 0.0095145622) at the\n"
    "region's corners, and what the unit itself did with the file.\n"
    "\n"
    "options:\n"
    "  --json      print the same findings as JSON (default: text)\n"
    "  -h, --help  show this help\n"
    "\n"
    "exit code: 0 clean, 1 warnings only, 2 errors or a bad command line\n";

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::cerr << "quillmere-check: unknown option " << argv[i] << "\n" << kUsage;
      return 2;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      std::cerr << "quillmere-check: one configuration file at a time\n" << kUsage;
      return 2;
    }
  }
  if (path == nullptr) {
    std::cerr << kUsage;
    return 2;
  }
  const checker::CheckReport report = checker::CheckConfigFile(path);
  if (json) {
    checker::WriteJsonReport(std::cout, report);
  } else {
    checker::WriteTextReport(std::cout, report);
  }
  return report.ExitCode();
}
