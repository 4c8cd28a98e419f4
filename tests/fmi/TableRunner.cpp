// fmi_table_runner: drives the built library through a table of inputs, one communication
// step per row, and prints the outputs after every step at full precision. It is the
// reference master of the end-to-end tests: another master (FMPy) fed the same table must
// get the same outputs to the last bit.
//
//   usage: fmi_table_runner <unit folder> <inputs.csv> <step size> [<outputs.csv>]
//
// The unit folder is passed to fmiInstantiateSlave unchanged (a plain path or a file: URI,
// as the unit accepts both). The input table has a header line naming its columns: "time"
// (the communication point the step starts from) and any of the unit's inputs by their
// variable names, in any order; every further line holds one number per column. For each row
// the runner sets the row's inputs with fmiSetReal, calls fmiDoStep(time, step size) and
// reads the eight outputs with fmiGetReal.
//
// The result table has the header "time" and the output names, then one line per row: the
// communication point after the step (time + step size, as a master computes it) and the
// outputs, all printed with "%.17g", which reads back to the same double. It goes to the
// outputs file when one is given, else to standard output. Either way the unit's own console
// text (its location lines and diagnostics) is captured while the library runs and passed on
// to standard error, so that it never mixes with the table.
//
// Exit status: 0 when every call returned fmiOK; 1 when the table cannot be read, a column
// names no input, or the unit refused a call (its reports are then written to standard
// error); 2 for wrong usage.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/ModelVariables.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

using quillmere::Causality;
using quillmere::kRealVariableCount;
using quillmere::kRealVariables;

// A fault of the table or of the unit; the message says which.
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct InputTable {
  std::size_t timeColumn = 0;
  std::vector<fmiValueReference> references;  // per column; unused at timeColumn
  std::vector<std::vector<double>> rows;
};

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole field must be a number; strtod gives the nearest double, so a table written
// with enough digits (Python's repr, "%.17g") is read back exactly.
double parseNumber(const std::string& field, std::size_t lineNumber) {
  const std::string text = trimmed(field);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) {
    throw RunFailure("line " + std::to_string(lineNumber) + ": \"" + text + "\" is not a number");
  }
  return value;
}

// The value reference of an input named in the header. Only inputs may be driven: the
// outputs are the unit's to write, and the internal sample state is not a table's business.
fmiValueReference inputReference(const std::string& name) {
  const unsigned vr = quillmere::referenceOf(name.c_str());
  if (vr >= kRealVariableCount) throw RunFailure("column \"" + name + "\" names no variable");
  if (kRealVariables[vr].causality != Causality::Input) {
    throw RunFailure("column \"" + name + "\" is not an input of the unit");
  }
  return vr;
}

InputTable readInputTable(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw RunFailure("cannot open the input table " + path);
  InputTable table;
  std::string line;
  if (!std::getline(file, line)) throw RunFailure(path + " is empty");
  const std::vector<std::string> header = splitFields(line);
  bool hasTime = false;
  for (std::size_t column = 0; column < header.size(); ++column) {
    const std::string name = trimmed(header[column]);
    if (name == "time") {
      if (hasTime) throw RunFailure("the column \"time\" is given twice");
      hasTime = true;
      table.timeColumn = column;
      table.references.push_back(0);
    } else {
      table.references.push_back(inputReference(name));
    }
  }
  if (!hasTime) throw RunFailure("the input table has no column \"time\"");
  for (std::size_t lineNumber = 2; std::getline(file, line); ++lineNumber) {
    if (trimmed(line).empty()) continue;
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() != header.size()) {
      throw RunFailure("line " + std::to_string(lineNumber) + " has " +
                       std::to_string(fields.size()) + " fields, the header " +
                       std::to_string(header.size()));
    }
    std::vector<double> row;
    for (const std::string& field : fields) row.push_back(parseNumber(field, lineNumber));
    table.rows.push_back(row);
  }
  return table;
}

std::vector<fmiValueReference> outputReferences() {
  std::vector<fmiValueReference> outputs;
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) outputs.push_back(variable.valueReference);
  }
  return outputs;
}

std::string formatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void requireOk(fmiStatus status, const char* function) {
  if (status != fmiOK) {
    throw RunFailure(std::string(function) + " returned status " + std::to_string(status));
  }
}

// Runs the whole table on one instance and returns the result table's text.
std::string runTable(const std::string& location, const InputTable& table, double stepSize) {
  const testmaster::FmuFunctions& f = testmaster::fmu();
  const std::vector<fmiValueReference> outputs = outputReferences();

  std::string result = "time";
  for (fmiValueReference vr : outputs) result += std::string(",") + kRealVariables[vr].name;
  result += '\n';

  const double startTime = table.rows.empty() ? 0.0 : table.rows.front()[table.timeColumn];
  fmiComponent c = f.fmiInstantiateSlave("table_runner", kUnitGuid, location.c_str(),
                                         "application/x-fmu-sharedlibrary", 0.0, fmiFalse, fmiFalse,
                                         testmaster::callbacks(), fmiFalse);
  if (c == nullptr) throw RunFailure("fmiInstantiateSlave returned no instance");
  requireOk(f.fmiInitializeSlave(c, startTime, fmiFalse, 0.0), "fmiInitializeSlave");

  std::vector<fmiValueReference> inputs;
  for (std::size_t column = 0; column < table.references.size(); ++column) {
    if (column != table.timeColumn) inputs.push_back(table.references[column]);
  }
  std::vector<fmiReal> inputValues(inputs.size());
  std::vector<fmiReal> outputValues(outputs.size());
  for (const std::vector<double>& row : table.rows) {
    std::size_t next = 0;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column != table.timeColumn) inputValues[next++] = row[column];
    }
    const double time = row[table.timeColumn];
    if (!inputs.empty()) {
      requireOk(f.fmiSetReal(c, inputs.data(), inputs.size(), inputValues.data()), "fmiSetReal");
    }
    requireOk(f.fmiDoStep(c, time, stepSize, fmiTrue), "fmiDoStep");
    requireOk(f.fmiGetReal(c, outputs.data(), outputs.size(), outputValues.data()), "fmiGetReal");
    result += formatNumber(time + stepSize);
    for (double value : outputValues) result += "," + formatNumber(value);
    result += '\n';
  }

  requireOk(f.fmiTerminateSlave(c), "fmiTerminateSlave");
  f.fmiFreeSlaveInstance(c);
  return result;
}

// The unit's console text has no line breaks of its own; one is added so that what follows
// on standard error starts on a line of its own.
void writeConsole(const std::string& console) {
  if (console.empty()) return;
  std::fputs(console.c_str(), stderr);
  std::fputs("\n", stderr);
}

void writeUnitReports() {
  for (const testmaster::LogRecord& r : testmaster::logRecords()) {
    std::fprintf(stderr, "[%s] %s: %s\n", r.category.c_str(), r.instanceName.c_str(),
                 r.message.c_str());
  }
}

int run(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <unit folder> <inputs.csv> <step size> [<outputs.csv>]\n",
                 argv[0]);
    return 2;
  }
  char* end = nullptr;
  const double stepSize = std::strtod(argv[3], &end);
  if (*argv[3] == '\0' || *end != '\0') {
    std::fprintf(stderr, "%s: the step size \"%s\" is not a number\n", argv[0], argv[3]);
    return 2;
  }

  std::string result;
  std::string console;
  try {
    const InputTable table = readInputTable(argv[2]);
    testmaster::StdoutCapture capture;
    try {
      result = runTable(argv[1], table, stepSize);
    } catch (const std::exception&) {
      writeConsole(capture.finish());
      writeUnitReports();
      throw;
    }
    console = capture.finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  writeConsole(console);

  if (argc == 5) {
    std::ofstream file(argv[4], std::ios::binary);
    file << result;
    if (!file.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[4]);
      return 1;
    }
  } else {
    std::fputs(result.c_str(), stdout);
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
