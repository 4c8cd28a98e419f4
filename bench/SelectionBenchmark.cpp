// One communication step of the full model with the default unit, the plain selection and the
// fast one side by side, the fast one with its scan forced to SSE2 and to AVX2: a hot
// afternoon, a mild morning and a load beyond the unit. Each benchmark reports the visited
// positions per step, the time per position, and the bytes of the unit's point lists beside
// those of the fast form's per-point terms and scratch.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "model/fast/FastSelectionDispatch.hpp"
#include "model/fast/FastSelectionTables.hpp"
#include "model/StepInterface.hpp"
#include "model/UnitModel.hpp"
#include "platform/Console.hpp"

namespace {

const char* const kDefaultUnitLocation = QUILLMERE_DEFAULT_UNIT "/..";

void ignoreConsole(const char*) {}

struct Weather {
  double outdoorTemp, outdoorRelHum, returnTemp, returnRelHum, sensibleLoad;
};
const Weather kHotAfternoon = {35.0, 30.0, 24.0, 45.0, -50000.0};
const Weather kMildMorning = {22.0, 60.0, 24.0, 45.0, -15000.0};
const Weather kUnmetLoad = {35.0, 30.0, 24.0, 45.0, -500000.0};

enum class Form { Plain, FastSse2, FastAvx2 };

void selectionStep(benchmark::State& state, Form form, const Weather& w) {
  platform::SetConsoleWriter(&ignoreConsole);
  const InstructionSet before = ActiveInstructionSet();
  if (form != Form::Plain &&
      !ForceInstructionSet(form == Form::FastAvx2 ? InstructionSet::Avx2 : InstructionSet::Sse2)) {
    state.SkipWithError("this processor has no AVX2");
    platform::SetConsoleWriter(nullptr);
    return;
  }
  CUnitModel model;
  model.Initialize(kDefaultUnitLocation);
  model.Selection = form == Form::Plain ? SelectionForm::Plain : SelectionForm::Fast;
  std::size_t positions = 0;
  for (const auto& space : model.ModeSolutionSpaces) {
    positions += space->PointY.empty() ? 0 : space->PointY.size() - 1;
  }
  StepInputs in{};
  in.OutdoorAirTemp = w.outdoorTemp;
  in.ReturnAirTemp = w.returnTemp;
  in.OutdoorAirRelHum = w.outdoorRelHum;
  in.ReturnAirRelHum = w.returnRelHum;
  in.SensibleLoad = w.sensibleLoad;
  in.SystemSize = 7.0;
  in.SizingMethod = 1;
  in.MinVentilationAir = 0.1;
  in.SimplifiedModelSwitch = 0.0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    StepOutputs out;
    model.Evaluate(in, out, 60.0);
    benchmark::DoNotOptimize(out);
  }
  state.counters["positions"] = static_cast<double>(positions);
  // Memory: the unit's point lists (PointX, PointY, PointMark) beside the fast form's per-point
  // terms and its scratch.
  std::size_t pointListBytes = 0;
  for (const auto& space : model.ModeSolutionSpaces) {
    pointListBytes +=
        (space->PointX.size() + space->PointY.size() + space->PointMark.size()) * sizeof(double);
  }
  state.counters["point_list_bytes"] = static_cast<double>(pointListBytes);
  if (form != Form::Plain) {
    state.counters["point_term_bytes"] = static_cast<double>(model.FastTables->PointTermBytes());
    state.counters["scratch_bytes"] = static_cast<double>(model.FastTables->ScratchBytes());
  }
  state.counters["time_per_position"] = benchmark::Counter(
      static_cast<double>(positions),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ForceInstructionSet(before);
  platform::SetConsoleWriter(nullptr);
}

BENCHMARK_CAPTURE(selectionStep, HotAfternoon_Plain, Form::Plain, kHotAfternoon);
BENCHMARK_CAPTURE(selectionStep, HotAfternoon_FastSse2, Form::FastSse2, kHotAfternoon);
BENCHMARK_CAPTURE(selectionStep, HotAfternoon_FastAvx2, Form::FastAvx2, kHotAfternoon);
BENCHMARK_CAPTURE(selectionStep, MildMorning_Plain, Form::Plain, kMildMorning);
BENCHMARK_CAPTURE(selectionStep, MildMorning_FastSse2, Form::FastSse2, kMildMorning);
BENCHMARK_CAPTURE(selectionStep, MildMorning_FastAvx2, Form::FastAvx2, kMildMorning);
BENCHMARK_CAPTURE(selectionStep, UnmetLoad_Plain, Form::Plain, kUnmetLoad);
BENCHMARK_CAPTURE(selectionStep, UnmetLoad_FastSse2, Form::FastSse2, kUnmetLoad);
BENCHMARK_CAPTURE(selectionStep, UnmetLoad_FastAvx2, Form::FastAvx2, kUnmetLoad);

}  // namespace
