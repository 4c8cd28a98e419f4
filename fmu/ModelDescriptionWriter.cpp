// Writes the unit's modelDescription.xml (FMI 1.0 Co-Simulation stand-alone, FMI 2.0 or FMI 3.0
// Co-Simulation) from the same variable table and GUID that the libraries are compiled from,
// so that they can never disagree, and the three descriptions hold the same variables: the
// same names, value references, causalities, variabilities, start values and units, each in
// its standard's form.
//
// The capabilities tell the truth about the slave:
//  - canBeInstantiatedOnlyOncePerProcess: the unit model is one object shared by the whole
//    process, and each instantiation replaces it;
//  - canInterpolateInputs false, maxOutputDerivativeOrder 0: the derivative functions refuse;
//  - canHandleVariableCommunicationStepSize: every step takes its own size.
// The deprecated canSignalEvents attribute is left out: importers built on the FMI Library
// reject it.
//
// The FMI 2.0 and 3.0 descriptions also say what the newer standards ask: no FMU state
// (canGetAndSetFMUstate false), no directional derivatives, the unit definitions of every unit
// in SI base units, the log categories the slaves report in, and the model structure.
//
// Usage: write_model_description <output file> [1.0|2.0|3.0]   (1.0 when not given)

#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "fmi/Guid.hpp"
#include "fmi/ModelVariables.hpp"

namespace {

using quillmere::Causality;
using quillmere::kRealVariables;

const char* causalityName(Causality causality) {
  switch (causality) {
    case Causality::Input:
      return "input";
    case Causality::Output:
      return "output";
    case Causality::Internal:
      return "internal";
  }
  return "internal";
}

// The texts of the table are plain, but escape them anyway so a later description with an
// ampersand or a quote cannot break the file.
std::string xmlEscaped(const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *c;
    }
  }
  return out;
}

// The shortest text that reads back as the same double (34.95, not 34.950000000000003).
std::string shortestText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Dimensionless variables carry no unit attribute.
bool hasUnit(const char* unit) { return std::string(unit) != "1"; }

// A unit in SI base units, as FMI 2.0 and 3.0 define it: the exponents, then factor and
// offset (value in base units = factor * value + offset).
struct UnitDefinition {
  const char* name;
  int kg, m, s, K;
  double factor, offset;
};

constexpr UnitDefinition kUnitDefinitions[] = {
    {"%", 0, 0, 0, 0, 0.01, 0.0},       // a fraction in percent
    {"1/s", 0, 0, -1, 0, 1.0, 0.0},     //
    {"W", 1, 2, -3, 0, 1.0, 0.0},       //
    {"degC", 0, 0, 0, 1, 1.0, 273.15},  //
    {"kW", 1, 2, -3, 0, 1000.0, 0.0},   //
    {"kg/s", 1, 0, -1, 0, 1.0, 0.0},    //
};

const UnitDefinition* definitionOf(const std::string& unit) {
  for (const auto& definition : kUnitDefinitions) {
    if (unit == definition.name) return &definition;
  }
  return nullptr;
}

// The attributes of a <BaseUnit> element: the non-zero exponents, factor and offset.
std::string baseUnitAttributes(const UnitDefinition& unit) {
  std::string out;
  const auto exponent = [&out](const char* name, int value) {
    if (value != 0) out += std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
  };
  exponent("kg", unit.kg);
  exponent("m", unit.m);
  exponent("s", unit.s);
  exponent("K", unit.K);
  if (unit.factor != 1.0) out += " factor=\"" + shortestText(unit.factor) + "\"";
  if (unit.offset != 0.0) out += " offset=\"" + shortestText(unit.offset) + "\"";
  return out;
}

// The categories the FMI 2.0 and 3.0 slaves report in (fmi/cosim/SlaveCore.hpp).
struct LogCategory {
  const char* name;
  const char* description;
};
constexpr LogCategory kLogCategories[] = {
    {"logCalls", "each call of the master, with its arguments, while debug logging is on"},
    {"logStatusDiscard", "a call answered with the discard status"},
    {"logStatusWarning", "a call answered with the warning status"},
    {"logStatusError", "a call refused or failed: the error status"},
};

const char* newerCausalityName(Causality causality) {
  return causality == Causality::Internal ? "local" : causalityName(causality);
}

// FMI 2.0 and 3.0 give a local variable with a start value initial="exact" (its default,
// calculated, allows no start value); inputs take no initial attribute and the outputs keep
// their default, calculated.
bool needsExactInitial(const quillmere::RealVariable& variable) {
  return variable.causality == Causality::Internal && variable.hasStart;
}

constexpr const char* kDescription =
    "Packaged air-conditioning unit with several operating modes: each step it picks the "
    "lowest-power operating point that meets the zone's sensible load";

std::set<std::string> unitsUsed() {
  std::set<std::string> units;
  for (const auto& variable : kRealVariables) {
    if (hasUnit(variable.unit)) units.insert(variable.unit);
  }
  return units;
}

// Each unit the variables use must have its definition; returns false after saying which not.
bool unitsDefined() {
  for (const auto& unit : unitsUsed()) {
    if (definitionOf(unit) == nullptr) {
      std::fprintf(stderr, "unit %s of the variable table has no definition\n", unit.c_str());
      return false;
    }
  }
  return true;
}

void writeLogCategories(std::FILE* out) {
  std::fprintf(out, "  <LogCategories>\n");
  for (const auto& category : kLogCategories) {
    std::fprintf(out, "    <Category name=\"%s\" description=\"%s\"/>\n", category.name,
                 xmlEscaped(category.description).c_str());
  }
  std::fprintf(out, "  </LogCategories>\n");
}

// The 2.0 and 3.0 descriptions' unit definitions (each unit a variable declares, in SI base
// units), log categories and default experiment, which the two standards write alike.
void writeUnitsCategoriesAndExperiment(std::FILE* out) {
  std::fprintf(out, "  <UnitDefinitions>\n");
  for (const auto& unit : unitsUsed()) {
    std::fprintf(out, "    <Unit name=\"%s\">\n      <BaseUnit%s/>\n    </Unit>\n",
                 xmlEscaped(unit.c_str()).c_str(), baseUnitAttributes(*definitionOf(unit)).c_str());
  }
  std::fprintf(out, "  </UnitDefinitions>\n");
  writeLogCategories(out);
  std::fprintf(out, "  <DefaultExperiment startTime=\"0\" stopTime=\"86400\"/>\n");
}

void writeFmi2(std::FILE* out) {
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<fmiModelDescription\n"
               "  fmiVersion=\"2.0\"\n"
               "  modelName=\"Quillmere\"\n"
               "  guid=\"%s\"\n"
               "  description=\"%s\"\n"
               "  generationTool=\"Quillmere build\"\n"
               "  variableNamingConvention=\"flat\"\n"
               "  numberOfEventIndicators=\"0\">\n",
               kUnitGuid, xmlEscaped(kDescription).c_str());
  // The slave allocates with its own operator new, so the master's memory functions go unused.
  std::fprintf(out,
               "  <CoSimulation\n"
               "    modelIdentifier=\"Quillmere\"\n"
               "    needsExecutionTool=\"false\"\n"
               "    canHandleVariableCommunicationStepSize=\"true\"\n"
               "    canInterpolateInputs=\"false\"\n"
               "    maxOutputDerivativeOrder=\"0\"\n"
               "    canRunAsynchronuously=\"false\"\n"
               "    canBeInstantiatedOnlyOncePerProcess=\"true\"\n"
               "    canNotUseMemoryManagementFunctions=\"true\"\n"
               "    canGetAndSetFMUstate=\"false\"\n"
               "    canSerializeFMUstate=\"false\"\n"
               "    providesDirectionalDerivative=\"false\"/>\n");
  writeUnitsCategoriesAndExperiment(out);
  std::fprintf(out, "  <ModelVariables>\n");
  for (const auto& variable : kRealVariables) {
    std::fprintf(out,
                 "    <!-- index %u -->\n"
                 "    <ScalarVariable name=\"%s\" valueReference=\"%u\" description=\"%s\" "
                 "causality=\"%s\" variability=\"continuous\"%s>\n",
                 variable.valueReference + 1, variable.name, variable.valueReference,
                 xmlEscaped(variable.description).c_str(), newerCausalityName(variable.causality),
                 needsExactInitial(variable) ? " initial=\"exact\"" : "");
    std::fprintf(out, "      <Real");
    if (hasUnit(variable.unit))
      std::fprintf(out, " unit=\"%s\"", xmlEscaped(variable.unit).c_str());
    if (variable.hasStart) std::fprintf(out, " start=\"%s\"", shortestText(variable.start).c_str());
    std::fprintf(out, "/>\n    </ScalarVariable>\n");
  }
  std::fprintf(out, "  </ModelVariables>\n");
  // The table's entry r is the variable of reference r, the (r + 1)th of the list.
  std::fprintf(out, "  <ModelStructure>\n    <Outputs>\n");
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) {
      std::fprintf(out, "      <Unknown index=\"%u\"/>\n", variable.valueReference + 1);
    }
  }
  std::fprintf(out, "    </Outputs>\n    <InitialUnknowns>\n");
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) {
      std::fprintf(out, "      <Unknown index=\"%u\"/>\n", variable.valueReference + 1);
    }
  }
  std::fprintf(out, "    </InitialUnknowns>\n  </ModelStructure>\n</fmiModelDescription>\n");
}

void writeFmi3(std::FILE* out) {
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<fmiModelDescription\n"
               "  fmiVersion=\"3.0\"\n"
               "  modelName=\"Quillmere\"\n"
               "  instantiationToken=\"%s\"\n"
               "  description=\"%s\"\n"
               "  generationTool=\"Quillmere build\"\n"
               "  variableNamingConvention=\"flat\">\n",
               kUnitGuid, xmlEscaped(kDescription).c_str());
  std::fprintf(out,
               "  <CoSimulation\n"
               "    modelIdentifier=\"Quillmere\"\n"
               "    needsExecutionTool=\"false\"\n"
               "    canBeInstantiatedOnlyOncePerProcess=\"true\"\n"
               "    canGetAndSetFMUState=\"false\"\n"
               "    canSerializeFMUState=\"false\"\n"
               "    providesDirectionalDerivatives=\"false\"\n"
               "    providesAdjointDerivatives=\"false\"\n"
               "    providesPerElementDependencies=\"false\"\n"
               "    canHandleVariableCommunicationStepSize=\"true\"\n"
               "    maxOutputDerivativeOrder=\"0\"\n"
               "    providesIntermediateUpdate=\"false\"\n"
               "    mightReturnEarlyFromDoStep=\"false\"\n"
               "    canReturnEarlyAfterIntermediateUpdate=\"false\"\n"
               "    hasEventMode=\"false\"\n"
               "    providesEvaluateDiscreteStates=\"false\"/>\n");
  writeUnitsCategoriesAndExperiment(out);
  std::fprintf(out, "  <ModelVariables>\n");
  for (const auto& variable : kRealVariables) {
    std::fprintf(out,
                 "    <Float64 name=\"%s\" valueReference=\"%u\" description=\"%s\" "
                 "causality=\"%s\" variability=\"continuous\"%s",
                 variable.name, variable.valueReference, xmlEscaped(variable.description).c_str(),
                 newerCausalityName(variable.causality),
                 needsExactInitial(variable) ? " initial=\"exact\"" : "");
    if (hasUnit(variable.unit))
      std::fprintf(out, " unit=\"%s\"", xmlEscaped(variable.unit).c_str());
    if (variable.hasStart) std::fprintf(out, " start=\"%s\"", shortestText(variable.start).c_str());
    std::fprintf(out, "/>\n");
  }
  std::fprintf(out,
               "    <Float64 name=\"%s\" valueReference=\"%u\" description=\"the slave's time, "
               "reached by each step\" causality=\"independent\" variability=\"continuous\"/>\n",
               quillmere::kIndependentTimeName, quillmere::kIndependentTimeReference);
  std::fprintf(out, "  </ModelVariables>\n  <ModelStructure>\n");
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) {
      std::fprintf(out, "    <Output valueReference=\"%u\"/>\n", variable.valueReference);
    }
  }
  for (const auto& variable : kRealVariables) {
    if (variable.causality == Causality::Output) {
      std::fprintf(out, "    <InitialUnknown valueReference=\"%u\"/>\n", variable.valueReference);
    }
  }
  std::fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
}

void writeFmi1(std::FILE* out) {
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<fmiModelDescription\n"
               "  fmiVersion=\"1.0\"\n"
               "  modelName=\"Quillmere\"\n"
               "  modelIdentifier=\"Quillmere\"\n"
               "  guid=\"%s\"\n"
               "  description=\"Packaged air-conditioning unit with several operating modes: "
               "each step it picks the lowest-power operating point that meets the zone's "
               "sensible load\"\n"
               "  generationTool=\"Quillmere build\"\n"
               "  variableNamingConvention=\"flat\"\n"
               "  numberOfContinuousStates=\"0\"\n"
               "  numberOfEventIndicators=\"0\">\n",
               kUnitGuid);

  std::set<std::string> units;
  for (const auto& variable : kRealVariables) {
    if (hasUnit(variable.unit)) units.insert(variable.unit);
  }
  std::fprintf(out, "  <UnitDefinitions>\n");
  for (const auto& unit : units) {
    std::fprintf(out, "    <BaseUnit unit=\"%s\"/>\n", xmlEscaped(unit.c_str()).c_str());
  }
  std::fprintf(out, "  </UnitDefinitions>\n");

  std::fprintf(out, "  <DefaultExperiment startTime=\"0\" stopTime=\"86400\"/>\n");

  std::fprintf(out, "  <ModelVariables>\n");
  for (const auto& variable : kRealVariables) {
    std::fprintf(out,
                 "    <ScalarVariable name=\"%s\" valueReference=\"%u\" description=\"%s\" "
                 "variability=\"continuous\" causality=\"%s\">\n",
                 variable.name, variable.valueReference, xmlEscaped(variable.description).c_str(),
                 causalityName(variable.causality));
    std::fprintf(out, "      <Real");
    if (hasUnit(variable.unit))
      std::fprintf(out, " unit=\"%s\"", xmlEscaped(variable.unit).c_str());
    if (variable.hasStart) std::fprintf(out, " start=\"%s\"", shortestText(variable.start).c_str());
    std::fprintf(out, "/>\n    </ScalarVariable>\n");
  }
  std::fprintf(out, "  </ModelVariables>\n");

  std::fprintf(out,
               "  <Implementation>\n"
               "    <CoSimulation_StandAlone>\n"
               "      <Capabilities\n"
               "        canHandleVariableCommunicationStepSize=\"true\"\n"
               "        canHandleEvents=\"false\"\n"
               "        canRejectSteps=\"false\"\n"
               "        canInterpolateInputs=\"false\"\n"
               "        maxOutputDerivativeOrder=\"0\"\n"
               "        canRunAsynchronuously=\"false\"\n"
               "        canBeInstantiatedOnlyOncePerProcess=\"true\"\n"
               "        canNotUseMemoryManagementFunctions=\"false\"/>\n"
               "    </CoSimulation_StandAlone>\n"
               "  </Implementation>\n"
               "</fmiModelDescription>\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <modelDescription.xml> [1.0|2.0|3.0]\n", argv[0]);
    return 2;
  }
  const char* version = argc == 3 ? argv[2] : "1.0";
  void (*write)(std::FILE*) = nullptr;
  if (std::strcmp(version, "1.0") == 0) write = &writeFmi1;
  if (std::strcmp(version, "2.0") == 0) write = &writeFmi2;
  if (std::strcmp(version, "3.0") == 0) write = &writeFmi3;
  if (write == nullptr) {
    std::fprintf(stderr, "%s: no FMI version %s (1.0, 2.0 or 3.0)\n", argv[0], version);
    return 2;
  }
  if (!unitsDefined()) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  write(out);

  const bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: could not write the model description\n", argv[1]);
    return 1;
  }
  return 0;
}
