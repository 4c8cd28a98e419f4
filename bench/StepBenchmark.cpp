// What one communication step costs with the default unit: the full model walks every
// candidate point of the four modes (about 7 300 points), the simplified evaluation none.
// The unit model is read from the repository's default unit folder.
#include <benchmark/benchmark.h>


#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

// The default unit lives in <resources>/BrackwaterConfig; the unit location is its parent.
const char* const kDefaultUnitLocation = QUILLMERE_DEFAULT_UNIT "/..";

void ignoreConsole(const char*) {}

struct StepInputs {
  double outdoorTemp, returnTemp, outdoorRelHum, returnRelHum, sensibleLoad;
};

void runStep(benchmark::State& state, const StepInputs& in, double simplifiedSwitch) {
  platform::SetConsoleWriter(&ignoreConsole);
  CUnitModel model;
  model.Initialize(kDefaultUnitLocation);
  for (auto _ : state) {
    double qs = 0, ql = 0, flow = 0, ts = 0, rh = 0, vent = 0, power = 0;
    int mode = -1;
    model.Evaluate(in.outdoorTemp, in.returnTemp, in.outdoorRelHum, in.returnRelHum,
                   in.sensibleLoad, 7.0, 1, 0.5, simplifiedSwitch, qs, ql, flow, ts, rh, vent,
                   mode, power, 300.0);
    benchmark::DoNotOptimize(power);
    benchmark::DoNotOptimize(mode);
  }
  platform::SetConsoleWriter(nullptr);
}

void FullModelHotAfternoon(benchmark::State& state) {
  runStep(state, {41.0, 24.0, 25.0, 50.0, -60000.0}, 0.0);
}
void FullModelMildMorning(benchmark::State& state) {
  runStep(state, {27.0, 24.0, 55.0, 50.0, -5000.0}, 0.0);
}
void SimplifiedEvaluation(benchmark::State& state) {
  runStep(state, {41.0, 24.0, 25.0, 50.0, -60000.0}, 1.0);
}

BENCHMARK(FullModelHotAfternoon);
BENCHMARK(FullModelMildMorning);
BENCHMARK(SimplifiedEvaluation);

}  // namespace

BENCHMARK_MAIN();
