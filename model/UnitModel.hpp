#pragma once
// The unit model: configuration, candidate operating points of every mode, and the results
// of the current communication step. One exists at a time in the process (see fmi/UnitModelBridge).

#include <memory>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "model/FastSelectionTables.hpp"
#include "model/ModeSolutionSpace.hpp"
#include "model/ModelConstants.hpp"
#include "model/StepInterface.hpp"

// Which form of the operating-point selection a step runs: the fast form (the default) or the
// plain form it is defined by and tested against. Not reachable through the FMI functions.
enum class SelectionForm { Plain, Fast };

class CUnitModel : public ConfigFile {
 public:
  CUnitModel();
  // Releases the solution spaces in list order, then the rest of the model and its store.
  ~CUnitModel();
  CUnitModel(const CUnitModel&) = delete;
  CUnitModel& operator=(const CUnitModel&) = delete;

  // Reads the configuration under the unit location and tessellates every mode's region.
  // A null location is treated as an empty text (the file then fails to open). Throws
  // nothing; an exception on the way is reported and kept in StartUpFailure.
  void Initialize(const char* location);

  // One communication step: the nine inputs, the eight output places, the step size (unused).
  void Evaluate(double OutdoorAirTemp, double ReturnAirTemp, double OutdoorAirRelHum,
                double ReturnAirRelHum, double SensibleLoad, double SystemSize, int SizingMethod,
                double MinVentilationAir, double SimplifiedModelSwitch, double& QSensible,
                double& QLatent, double& SupplyAirMassFlow, double& SupplyAirTemp,
                double& SupplyAirRelHum, double& VentilationAir, int& FMUmode,
                double& ElectricalPowerUse, double stepSize);
  // The same step with its inputs and output places as records (StepInterface.hpp): forwards
  // every member, in order, to the argument list above. out holds the initial places.
  void Evaluate(const StepInputs& in, StepOutputs& out, double stepSize);

  // The two ways of a step after its common start (see StepEvaluation.cpp and
  // OperatingPointSelection.cpp); Evaluate chooses between them.
  void EvaluateSimplified(double OutdoorAirTemp, double ReturnAirTemp, double ReturnAirRelHum,
                          double SensibleLoad, double& QSensible, double& QLatent,
                          double& SupplyAirMassFlow, double& SupplyAirTemp, double& SupplyAirRelHum,
                          double& VentilationAir, int& FMUmode, double& ElectricalPowerUse);
  void SelectOperatingPoint(double OutdoorAirTemp, double ReturnAirTemp,
                            double OutdoorHumidityRatio, double ReturnHumidityRatio,
                            double SensibleLoad, double& QSensible, double& QLatent,
                            double& SupplyAirMassFlow, double& SupplyAirTemp,
                            double& SupplyAirRelHum, double& VentilationAir, int& FMUmode,
                            double& ElectricalPowerUse);
  // The same selection, bit for bit, with the work that is constant over a step or a point
  // done once (see FastOperatingPointSelection.cpp).
  void SelectOperatingPointFast(double OutdoorAirTemp, double ReturnAirTemp,
                                double OutdoorHumidityRatio, double ReturnHumidityRatio,
                                double SensibleLoad, double& QSensible, double& QLatent,
                                double& SupplyAirMassFlow, double& SupplyAirTemp,
                                double& SupplyAirRelHum, double& VentilationAir, int& FMUmode,
                                double& ElectricalPowerUse);
  // The end of a selection step with a load, shared by both forms: the fallback when no
  // point met the load, the messages, the outputs and the reset.
  void FinishSelection(double& QSensible, double& QLatent, double& SupplyAirMassFlow,
                       double& SupplyAirTemp, double& SupplyAirRelHum, double& VentilationAir,
                       int& FMUmode, double& ElectricalPowerUse);

  void ResetStepResults();
  // Whether every step-result member holds, to the bit, the value ResetStepResults gives it.
  bool StepResultsIdle() const;
  static double RoundHalfUp(double x);

  bool WithinEnvironmentalLimits(double t, double W, int mode);
  double EvaluateCurve(double x0, double x1, double x2, double x3, double x4, double x5, double x6,
                       int mode, int output);
  double RatedSupplyAirTemp();
  double RatedMixedAirTemp();

  // Builds the candidate points of one quadrilateral region; the caller owns the result.
  // A region outside the grid's data model is refused with a TessellationError.
  std::unique_ptr<CModeSolutionSpace> Tessellate(const std::vector<double>& Xvals,
                                                 const std::vector<double>& Yvals);

  // Members in declaration order.
  std::vector<std::unique_ptr<CModeSolutionSpace>> ModeSolutionSpaces;
  double ResolutionX;
  double ResolutionY;
  double MinVentilationFlow;
  double DesignSupplyFlow;
  double SystemParameter2;
  double SelectedPower;
  double AirSpecificHeat = model_constants::kAirSpecificHeat;  // never changed
  bool SelectedWithinLimits;
  bool FallbackWithinLimits;
  double SelectedSupplyFlow;
  double SelectedSensibleCapacity;
  double SelectedVentilationFlow;
  int SelectedMode;
  double SelectedSupplyRelHum;
  double SelectedSupplyTemp;
  double CandidateSupplyTemp;
  double CandidateSupplyRelHum;
  bool LoadMet;
  double FallbackPower;
  double FallbackSupplyFlow;
  double FallbackSensibleCapacity;
  double FallbackVentilationFlow;
  double FallbackMode;
  double MinSupplyAirTemp = model_constants::kMinSupplyAirTemp;  // never changed
  double FallbackSupplyRelHum;
  double FallbackSupplyTemp;
  std::vector<double> CornerX;
  std::vector<double> CornerY;
  // What cut Initialize short ("out of memory"), or null when it ran to its end. A model cut
  // short lacks modes the configuration has; Initialize has said so on the console.
  const char* StartUpFailure;

  // The form Evaluate runs, and what the fast form keeps between steps.
  SelectionForm Selection;
  FastSelectionTables FastTables;
};
