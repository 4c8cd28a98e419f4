// Writes the unit's modelDescription.xml (FMI 1.0, Co-Simulation stand-alone) from the same
// variable table and GUID that the library is compiled from, so the two can never disagree.
//
// The capabilities tell the truth about the slave:
//  - canBeInstantiatedOnlyOncePerProcess: the unit model is one object shared by the whole
//    process, and each instantiation replaces it;
//  - canInterpolateInputs false, maxOutputDerivativeOrder 0: the derivative functions refuse;
//  - canHandleVariableCommunicationStepSize: every step takes its own size.
// The deprecated canSignalEvents attribute is left out: importers built on the FMI Library
// reject it.
//
// Usage: write_model_description <output file>

#include <charconv>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <modelDescription.xml>\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }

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

  const bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: could not write the model description\n", argv[1]);
    return 1;
  }
  return 0;
}
