// fmi_newer_table_runner: the table runner of the FMI 2.0 and FMI 3.0 libraries. It drives
// the library at the given path through a table of inputs, one communication step per row,
// with that standard's calls, and writes the outputs after every step at full precision, as
// fmi_table_runner does for FMI 1.0: the same input table, the same result table. The tests
// compare the three standards' libraries with it, on Linux and on Windows (under Wine).
//
//   usage: fmi_newer_table_runner <2|3> <library> <resource location> <inputs.csv>
//                                 <step size> <outputs.csv>
//
// The resource location is passed to instantiation unchanged (FMI 2.0: a file URI of the
// resources folder; FMI 3.0: its path with a trailing separator). The unit's console text goes
// to standard output, its reports to standard error. Exit status: 0 when every call returned
// OK; 1 when the table cannot be read or the unit refused a call; 2 for wrong usage.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/fmi2/Fmi2Declarations.h"
#include "fmi/fmi3/Fmi3Declarations.h"
#include "tests/fmi/LibraryLoader.hpp"

namespace {

using quillmere::Causality;
using quillmere::kRealVariables;

struct Table {
  std::vector<unsigned int> inputs;  // the value reference of each column but time
  std::size_t timeColumn = 0;
  std::vector<std::vector<double>> rows;
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) out.push_back(field);
  return out;
}

// The table fmi_table_runner reads: a header naming "time" and inputs, then numbers.
Table readTable(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string line;
  if (!std::getline(file, line)) throw std::runtime_error(path + " is empty");
  Table table;
  const std::vector<std::string> header = fields(line);
  bool hasTime = false;
  for (std::size_t column = 0; column < header.size(); ++column) {
    if (header[column] == "time") {
      hasTime = true;
      table.timeColumn = column;
      continue;
    }
    const unsigned vr = quillmere::referenceOf(header[column].c_str());
    if (vr >= quillmere::kRealVariableCount || kRealVariables[vr].causality != Causality::Input) {
      throw std::runtime_error("column \"" + header[column] + "\" is not an input of the unit");
    }
    table.inputs.push_back(vr);
  }
  if (!hasTime) throw std::runtime_error("the table has no column \"time\"");
  while (std::getline(file, line)) {
    if (line.empty() || line == "\r") continue;
    const std::vector<std::string> row = fields(line);
    if (row.size() != header.size()) throw std::runtime_error("a row of " + path + " is short");
    std::vector<double> values;
    for (const std::string& field : row) {
      char* end = nullptr;
      values.push_back(std::strtod(field.c_str(), &end));
      if (end == field.c_str()) throw std::runtime_error("\"" + field + "\" is not a number");
    }
    table.rows.push_back(values);
  }
  return table;
}

std::vector<unsigned int> outputReferences() {
  std::vector<unsigned int> outputs;
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) outputs.push_back(variable.valueReference);
  }
  return outputs;
}

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void require(int status, const char* function) {
  if (status != 0) {
    throw std::runtime_error(std::string(function) + " returned status " + std::to_string(status));
  }
}

template <typename Function>
Function symbol(void* library, const char* name) {
  void* address = testmaster::findExport(library, name);
  if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
  return reinterpret_cast<Function>(address);
}

void fmi2Logger(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status,
                fmi2String category, fmi2String message, ...) {
  std::va_list args;
  va_start(args, message);
  std::fprintf(stderr, "[%s %d] %s: ", category, static_cast<int>(status), instanceName);
  std::vfprintf(stderr, message, args);
  std::fputc('\n', stderr);
  va_end(args);
}

void fmi3Logger(fmi3InstanceEnvironment, fmi3Status status, fmi3String category,
                fmi3String message) {
  std::fprintf(stderr, "[%s %d] %s\n", category, static_cast<int>(status), message);
}

// The rows' inputs of one step, in the order of table.inputs.
std::vector<double> inputsOf(const Table& table, const std::vector<double>& row) {
  std::vector<double> values;
  for (std::size_t column = 0; column < row.size(); ++column) {
    if (column != table.timeColumn) values.push_back(row[column]);
  }
  return values;
}

std::string header() {
  std::string text = "time";
  for (unsigned vr : outputReferences()) text += std::string(",") + kRealVariables[vr].name;
  return text + "\n";
}

std::string runFmi2(void* library, const std::string& location, const Table& table, double h) {
  const auto instantiate = symbol<decltype(&fmi2Instantiate)>(library, "fmi2Instantiate");
  const auto setup = symbol<decltype(&fmi2SetupExperiment)>(library, "fmi2SetupExperiment");
  const auto enter =
      symbol<decltype(&fmi2EnterInitializationMode)>(library, "fmi2EnterInitializationMode");
  const auto exit =
      symbol<decltype(&fmi2ExitInitializationMode)>(library, "fmi2ExitInitializationMode");
  const auto setReal = symbol<decltype(&fmi2SetReal)>(library, "fmi2SetReal");
  const auto doStep = symbol<decltype(&fmi2DoStep)>(library, "fmi2DoStep");
  const auto getReal = symbol<decltype(&fmi2GetReal)>(library, "fmi2GetReal");
  const auto terminate = symbol<decltype(&fmi2Terminate)>(library, "fmi2Terminate");
  const auto freeInstance = symbol<decltype(&fmi2FreeInstance)>(library, "fmi2FreeInstance");
  const fmi2CallbackFunctions callbacks = {&fmi2Logger, &std::calloc, &std::free, nullptr, nullptr};
  fmi2Component c = instantiate("table_runner", fmi2CoSimulation, kUnitGuid, location.c_str(),
                                &callbacks, fmi2False, fmi2False);
  if (c == nullptr) throw std::runtime_error("fmi2Instantiate returned no instance");
  const double start = table.rows.empty() ? 0.0 : table.rows.front()[table.timeColumn];
  require(setup(c, fmi2False, 0.0, start, fmi2False, 0.0), "fmi2SetupExperiment");
  require(enter(c), "fmi2EnterInitializationMode");
  require(exit(c), "fmi2ExitInitializationMode");
  const std::vector<unsigned int> outputs = outputReferences();
  std::vector<double> values(outputs.size());
  std::string result = header();
  for (const std::vector<double>& row : table.rows) {
    const std::vector<double> in = inputsOf(table, row);
    require(setReal(c, table.inputs.data(), in.size(), in.data()), "fmi2SetReal");
    require(doStep(c, row[table.timeColumn], h, fmi2True), "fmi2DoStep");
    require(getReal(c, outputs.data(), outputs.size(), values.data()), "fmi2GetReal");
    result += number(row[table.timeColumn] + h);
    for (double value : values) result += "," + number(value);
    result += "\n";
  }
  require(terminate(c), "fmi2Terminate");
  freeInstance(c);
  return result;
}

std::string runFmi3(void* library, const std::string& location, const Table& table, double h) {
  const auto instantiate =
      symbol<decltype(&fmi3InstantiateCoSimulation)>(library, "fmi3InstantiateCoSimulation");
  const auto enter =
      symbol<decltype(&fmi3EnterInitializationMode)>(library, "fmi3EnterInitializationMode");
  const auto exit =
      symbol<decltype(&fmi3ExitInitializationMode)>(library, "fmi3ExitInitializationMode");
  const auto setFloat = symbol<decltype(&fmi3SetFloat64)>(library, "fmi3SetFloat64");
  const auto doStep = symbol<decltype(&fmi3DoStep)>(library, "fmi3DoStep");
  const auto getFloat = symbol<decltype(&fmi3GetFloat64)>(library, "fmi3GetFloat64");
  const auto terminate = symbol<decltype(&fmi3Terminate)>(library, "fmi3Terminate");
  const auto freeInstance = symbol<decltype(&fmi3FreeInstance)>(library, "fmi3FreeInstance");
  fmi3Instance c = instantiate("table_runner", kUnitGuid, location.c_str(), false, false, false,
                               false, nullptr, 0, nullptr, &fmi3Logger, nullptr);
  if (c == nullptr) throw std::runtime_error("fmi3InstantiateCoSimulation returned no instance");
  const double start = table.rows.empty() ? 0.0 : table.rows.front()[table.timeColumn];
  require(enter(c, false, 0.0, start, false, 0.0), "fmi3EnterInitializationMode");
  require(exit(c), "fmi3ExitInitializationMode");
  const std::vector<unsigned int> outputs = outputReferences();
  std::vector<double> values(outputs.size());
  std::string result = header();
  for (const std::vector<double>& row : table.rows) {
    const std::vector<double> in = inputsOf(table, row);
    require(setFloat(c, table.inputs.data(), in.size(), in.data(), in.size()), "fmi3SetFloat64");
    bool event = false, stop = false, early = false;
    double reached = 0.0;
    require(doStep(c, row[table.timeColumn], h, true, &event, &stop, &early, &reached),
            "fmi3DoStep");
    require(getFloat(c, outputs.data(), outputs.size(), values.data(), values.size()),
            "fmi3GetFloat64");
    result += number(row[table.timeColumn] + h);
    for (double value : values) result += "," + number(value);
    result += "\n";
  }
  require(terminate(c), "fmi3Terminate");
  freeInstance(c);
  return result;
}

int run(int argc, char** argv) {
  if (argc != 7 || (std::string(argv[1]) != "2" && std::string(argv[1]) != "3")) {
    std::fprintf(stderr,
                 "usage: %s <2|3> <library> <resource location> <inputs.csv> <step size> "
                 "<outputs.csv>\n",
                 argv[0]);
    return 2;
  }
  char* end = nullptr;
  const double h = std::strtod(argv[5], &end);
  if (*argv[5] == '\0' || *end != '\0') {
    std::fprintf(stderr, "%s: the step size \"%s\" is not a number\n", argv[0], argv[5]);
    return 2;
  }
  try {
    const Table table = readTable(argv[4]);
    void* library = testmaster::loadLibrary(argv[2]);
    const std::string result = std::string(argv[1]) == "2" ? runFmi2(library, argv[3], table, h)
                                                           : runFmi3(library, argv[3], table, h);
    std::ofstream file(argv[6], std::ios::binary);
    file << result;
    if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + argv[6]);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", argv[0]);
    return 1;
  }
}
