// The unit model object: construction, the idle step results, and destruction.

#include "model/UnitModel.hpp"

#include <cmath>

namespace {

// Power of a record that holds no point yet, kW; any real point's power is below it.
constexpr double kIdlePower = 1e11;

}  // namespace

// The members that only a step or Initialize sets start at 0.0 rather than indeterminate;
// nothing reads them before they are set.
CUnitModel::CUnitModel()
    : ConfigFile(),
      ResolutionX(0.0),
      ResolutionY(0.0),
      MinVentilationFlow(0.0),
      DesignSupplyFlow(0.0),
      SystemParameter2(0.0),
      StartUpFailure(nullptr) {
  ResetStepResults();
  MinSupplyAirTemp = 8.0;
  AirSpecificHeat = 1.0;
}

CUnitModel::~CUnitModel() {
  for (std::unique_ptr<CModeSolutionSpace>& space : ModeSolutionSpaces) space.reset();
}

void CUnitModel::ResetStepResults() {
  SelectedPower = kIdlePower;
  FallbackPower = kIdlePower;
  SelectedWithinLimits = false;
  FallbackWithinLimits = false;
  LoadMet = false;
  SelectedMode = 0;
  SelectedSupplyFlow = 0.0;
  SelectedSensibleCapacity = 0.0;
  SelectedVentilationFlow = 0.0;
  SelectedSupplyRelHum = 0.0;
  SelectedSupplyTemp = 0.0;
  FallbackSupplyFlow = 0.0;
  FallbackSensibleCapacity = 0.0;
  FallbackVentilationFlow = 0.0;
  FallbackMode = 0.0;
  FallbackSupplyRelHum = 0.0;
  FallbackSupplyTemp = 0.0;
  CandidateSupplyTemp = 0.0;
  CandidateSupplyRelHum = 0.0;
}

double CUnitModel::RoundHalfUp(double x) { return std::floor(x + 0.5); }
