// A small co-simulation master for timing: loads a built Quillmere.so with dlopen, as any FMI
// 1.0 master does, and runs a year at 1-minute steps (525 600 steps) of the full model with
// a synthetic weather and load, timed as a whole from instantiation to the freed instance.
// It speaks only the C interface of the library. With no library named it runs the product
// library (fast selection) and the benchmark's plain-selection library one after the other and
// checks that every output of every step had the same bits in both (a hash over them).
//
//   quillmere_year_master [--steps N] [library.so ...]
//
// The unit's console text goes to standard output (send it to /dev/null); the figures go to
// standard error. Exit code 0 when the runs agree, 1 when they differ, 2 on bad input.

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmi/Guid.hpp"
#include "fmi/ModelVariables.hpp"
#include "fmi/fmiFunctions.h"

namespace {

using quillmere::referenceOf;

constexpr double kPi = 3.14159265358979323846;
constexpr double kStepSeconds = 60.0;
constexpr long kStepsPerYear = 365L * 24 * 60;

void logger(fmiComponent, fmiString, fmiStatus, fmiString, fmiString, ...) {}
void* allocateMemory(size_t count, size_t size) { return std::calloc(count, size); }
void freeMemory(void* memory) { std::free(memory); }

struct Slave {
  void* handle = nullptr;
  fmiInstantiateSlaveFunction* instantiate = nullptr;
  fmiInitializeSlaveFunction* initialize = nullptr;
  fmiSetRealFunction* setReal = nullptr;
  fmiGetRealFunction* getReal = nullptr;
  fmiDoStepFunction* doStep = nullptr;
  fmiTerminateSlaveFunction* terminate = nullptr;
  fmiFreeSlaveInstanceFunction* freeInstance = nullptr;
};

template <class F>
bool find(void* handle, const char* name, F*& function) {
  function = reinterpret_cast<F*>(dlsym(handle, (std::string("Quillmere_") + name).c_str()));
  if (function == nullptr) std::fprintf(stderr, "%s is not exported\n", name);
  return function != nullptr;
}

bool load(const char* path, Slave& slave) {
  slave.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (slave.handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  return find(slave.handle, "fmiInstantiateSlave", slave.instantiate) &&
         find(slave.handle, "fmiInitializeSlave", slave.initialize) &&
         find(slave.handle, "fmiSetReal", slave.setReal) &&
         find(slave.handle, "fmiGetReal", slave.getReal) &&
         find(slave.handle, "fmiDoStep", slave.doStep) &&
         find(slave.handle, "fmiTerminateSlave", slave.terminate) &&
         find(slave.handle, "fmiFreeSlaveInstance", slave.freeInstance);
}

// Outdoor air over a year: a seasonal swing peaking in mid-July and a daily one peaking at
// 15 h; drier air in the afternoon. The zone asks for cooling above 18 degrees C outdoors,
// more with the occupants' gains between 7 h and 19 h.
struct Minute {
  double outdoorTemp, outdoorRelHum, returnTemp, returnRelHum, sensibleLoad;
};
Minute weatherAt(long step) {
  const double day = static_cast<double>(step) / 1440.0;
  const double hour = std::fmod(static_cast<double>(step) / 60.0, 24.0);
  const double daily = std::sin(2 * kPi * (hour - 9.0) / 24.0);
  Minute m;
  m.outdoorTemp = 15.0 + 10.0 * std::sin(2 * kPi * (day - 105.0) / 365.0) + 6.0 * daily;
  m.outdoorRelHum = 60.0 - 25.0 * daily;
  m.returnTemp = 24.0;
  m.returnRelHum = 45.0;
  const double gains = hour >= 7.0 && hour < 19.0 ? 10000.0 : 0.0;
  m.sensibleLoad = m.outdoorTemp > 18.0 ? -(3000.0 * (m.outdoorTemp - 18.0) + gains) : 0.0;
  return m;
}

struct YearResult {
  bool ran = false;
  double seconds = 0.0;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the outputs' bits
};

void hashInto(std::uint64_t& hash, double value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
}

YearResult runYear(const Slave& slave, long steps) {
  YearResult result;
  const fmiCallbackFunctions callbacks = {&logger, &allocateMemory, &freeMemory, nullptr};
  const auto start = std::chrono::steady_clock::now();
  fmiComponent c =
      slave.instantiate("year", QUILLMERE_GUID, QUILLMERE_UNIT_LOCATION,
                        "application/x-fmu-sharedlibrary", 0.0, fmiFalse, fmiFalse, callbacks,
                        fmiFalse);
  if (c == nullptr) return result;
  slave.initialize(c, 0.0, fmiTrue, static_cast<double>(steps) * kStepSeconds);

  const fmiValueReference sizing[] = {referenceOf("SimplifiedModelSwitch"),
                                      referenceOf("SizingMethod"), referenceOf("SystemSize"),
                                      referenceOf("MinVentilationAir")};
  const fmiReal sizingValues[] = {0.0, 1.0, 7.0, 0.1};
  slave.setReal(c, sizing, 4, sizingValues);
  const fmiValueReference inputs[] = {
      referenceOf("OutdoorAirTemp"), referenceOf("OutdoorAirRelHum"), referenceOf("ReturnAirTemp"),
      referenceOf("ReturnAirRelHum"), referenceOf("SensibleLoad")};
  const fmiValueReference outputs[] = {
      referenceOf("QSensible"),       referenceOf("QLatent"),
      referenceOf("SupplyAirMassFlow"), referenceOf("SupplyAirTemp"),
      referenceOf("SupplyAirRelHum"), referenceOf("VentilationAir"),
      referenceOf("FMUmode"),         referenceOf("ElectricalPowerUse")};

  for (long s = 0; s < steps; ++s) {
    const Minute m = weatherAt(s);
    const fmiReal values[] = {m.outdoorTemp, m.outdoorRelHum, m.returnTemp, m.returnRelHum,
                              m.sensibleLoad};
    slave.setReal(c, inputs, 5, values);
    slave.doStep(c, static_cast<double>(s) * kStepSeconds, kStepSeconds, fmiTrue);
    fmiReal out[8];
    slave.getReal(c, outputs, 8, out);
    for (double v : out) hashInto(result.hash, v);
  }
  slave.terminate(c);
  slave.freeInstance(c);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ran = true;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  long steps = kStepsPerYear;
  std::vector<const char*> libraries;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      char* end = nullptr;
      steps = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || steps <= 0) {
        std::fprintf(stderr, "--steps needs a positive whole number, not %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--help") == 0 || argv[i][0] == '-') {
      std::fprintf(stderr, "usage: %s [--steps N (default %ld)] [library.so ...]\n"
                   "default libraries: %s %s\n", argv[0], kStepsPerYear,
                   QUILLMERE_FAST_LIBRARY, QUILLMERE_PLAIN_LIBRARY);
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    } else {
      libraries.push_back(argv[i]);
    }
  }
  if (libraries.empty()) libraries = {QUILLMERE_FAST_LIBRARY, QUILLMERE_PLAIN_LIBRARY};

  std::vector<YearResult> results;
  for (const char* path : libraries) {
    Slave slave;
    if (!load(path, slave)) return 2;
    const YearResult r = runYear(slave, steps);
    if (!r.ran) {
      std::fprintf(stderr, "%s: instantiation failed\n", path);
      return 2;
    }
    std::fprintf(stderr, "%s: %ld steps in %.3f s (%.2f us per step), output hash %016llx\n",
                 path, steps, r.seconds, 1e6 * r.seconds / static_cast<double>(steps),
                 static_cast<unsigned long long>(r.hash));
    results.push_back(r);
  }
  for (const YearResult& r : results) {
    if (r.hash != results.front().hash) {
      std::fprintf(stderr, "the libraries' outputs differ\n");
      return 1;
    }
  }
  if (results.size() == 2) {
    std::fprintf(stderr, "ratio of wall times: %.2f\n", results[1].seconds / results[0].seconds);
  }
  return 0;
}
