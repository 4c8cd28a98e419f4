// What one communication step costs with the default unit: the full model walks every
// candidate point of the four modes (about 7 300 points), the simplified evaluation none.
// The unit model is read from the repository's default unit folder.
#include <benchmark/benchmark.h>

#include "model/StepInterface.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

// The default unit lives in <resources>/BrackwaterConfig; the unit location is its parent.
const char* const kDefaultUnitLocation = QUILLMERE_DEFAULT_UNIT "/..";

void ignoreConsole(const char*) {}

// The benchmarks' unit: 7 kg/s design flow (SizingMethod 1) with 0.5 kg/s minimum ventilation.
StepInputs stepAt(double outdoorTemp, double returnTemp, double outdoorRelHum, double returnRelHum,
                  double sensibleLoad, double simplifiedSwitch) {
  StepInputs in{};
  in.OutdoorAirTemp = outdoorTemp;
  in.ReturnAirTemp = returnTemp;
  in.OutdoorAirRelHum = outdoorRelHum;
  in.ReturnAirRelHum = returnRelHum;
  in.SensibleLoad = sensibleLoad;
  in.SystemSize = 7.0;
  in.SizingMethod = 1;
  in.MinVentilationAir = 0.5;
  in.SimplifiedModelSwitch = simplifiedSwitch;
  return in;
}

void runStep(benchmark::State& state, const StepInputs& in) {
  platform::SetConsoleWriter(&ignoreConsole);
  CUnitModel model;
  model.Initialize(kDefaultUnitLocation);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    StepOutputs out;
    model.Evaluate(in, out, 300.0);
    benchmark::DoNotOptimize(out);
  }
  platform::SetConsoleWriter(nullptr);
}

void FullModelHotAfternoon(benchmark::State& state) {
  runStep(state, stepAt(41.0, 24.0, 25.0, 50.0, -60000.0, 0.0));
}
void FullModelMildMorning(benchmark::State& state) {
  runStep(state, stepAt(27.0, 24.0, 55.0, 50.0, -5000.0, 0.0));
}
void SimplifiedEvaluation(benchmark::State& state) {
  runStep(state, stepAt(41.0, 24.0, 25.0, 50.0, -60000.0, 1.0));
}

BENCHMARK(FullModelHotAfternoon);
BENCHMARK(FullModelMildMorning);
BENCHMARK(SimplifiedEvaluation);

}  // namespace

BENCHMARK_MAIN();
