// The unit model object: construction, the idle step results, and destruction.

#include "model/UnitModel.hpp"

#include <cmath>
#include <cstring>

namespace {

using model_constants::kIdlePower;

// The fast selection is the default; a build for comparing the two forms through the library
// (the year benchmark) defines QUILLMERE_PLAIN_SELECTION to run the plain form instead.
#if defined(QUILLMERE_PLAIN_SELECTION)
constexpr SelectionForm kDefaultSelectionForm = SelectionForm::Plain;
#else
constexpr SelectionForm kDefaultSelectionForm = SelectionForm::Fast;
#endif

}  // namespace

// The members that only a step or Initialize sets start at 0.0 rather than indeterminate;
// nothing reads them before they are set. MinSupplyAirTemp and AirSpecificHeat take their
// values from ModelConstants.hpp at their declaration; ResetStepResults leaves them alone.
CUnitModel::CUnitModel()
    : Store(),
      ResolutionX(0.0),
      ResolutionY(0.0),
      MinVentilationFlow(0.0),
      DesignSupplyFlow(0.0),
      SystemParameter2(0.0),
      StartUpFailure(nullptr),
      Selection(kDefaultSelectionForm),
      FastTables(MakeFastSelectionTables()) {
  ResetStepResults();
}

CUnitModel::~CUnitModel() {
  for (std::unique_ptr<CModeSolutionSpace>& space : ModeSolutionSpaces) space.reset();
}

void CUnitModel::ResetStepResults() {
  Selected = PointRecord{};
  Fallback = PointRecord{};
  LoadMet = false;
  CandidateSupplyTemp = 0.0;
  CandidateSupplyRelHum = 0.0;
}

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool CUnitModel::StepResultsIdle() const {
  auto idle = [](const PointRecord& r) {
    const double zeroed[] = {r.SupplyFlow, r.SensibleCapacity, r.VentilationFlow, r.SupplyRelHum,
                             r.SupplyTemp};
    for (double value : zeroed) {
      if (!sameBits(value, 0.0)) return false;
    }
    return sameBits(r.Power, kIdlePower) && !r.WithinLimits && r.Mode == 0;
  };
  return idle(Selected) && idle(Fallback) && sameBits(CandidateSupplyTemp, 0.0) &&
         sameBits(CandidateSupplyRelHum, 0.0) && !LoadMet;
}

double CUnitModel::RoundHalfUp(double x) { return std::floor(x + 0.5); }
