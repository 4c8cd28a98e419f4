#pragma once
// The unit model: configuration, candidate operating points of every mode, and the results
// of the current communication step. One exists at a time in the process (see fmi/UnitModelBridge).

#include <memory>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "model/ModeSolutionSpace.hpp"
#include "model/ModelConstants.hpp"
#include "model/StepInterface.hpp"
#include "model/rule/PointRecord.hpp"
#include "model/rule/StepAirStates.hpp"

// Which form of the operating-point selection a step runs: the fast form (the default) or the
// plain form it is defined by and tested against. Not reachable through the FMI functions.
enum class SelectionForm { Plain, Fast };

// What the fast form keeps between steps (model/fast/FastSelectionTables.hpp). The rule does
// not see inside: the tables are made and released by the fast form's own code.
class FastSelectionTables;
struct FastSelectionTablesRelease {
  void operator()(FastSelectionTables* tables) const;
};
std::unique_ptr<FastSelectionTables, FastSelectionTablesRelease> MakeFastSelectionTables();

class CUnitModel {
 public:
  CUnitModel();
  // Releases the solution spaces in list order, then the rest of the model and, last, its
  // configuration store.
  ~CUnitModel();
  CUnitModel(const CUnitModel&) = delete;
  CUnitModel& operator=(const CUnitModel&) = delete;

  // Reads the configuration under the unit location and tessellates every mode's region.
  // A null location is treated as an empty text (the file then fails to open). Throws
  // nothing; an exception on the way is reported and kept in StartUpFailure.
  void Initialize(const char* location);

  // One communication step: the nine inputs, the eight output places (out holds what the
  // caller put there, 0.0 and FMUmode -1), the step size (unused).
  void Evaluate(const StepInputs& in, StepOutputs& out, double stepSize);

  // The two ways of a step after its common start (see rule/StepEvaluation.cpp and
  // rule/OperatingPointSelection.cpp); Evaluate chooses between them. air holds the step's
  // air states formed at its start.
  void EvaluateSimplified(const StepInputs& in, StepOutputs& out);
  void SelectOperatingPoint(const StepInputs& in, const StepAirStates& air, StepOutputs& out);
  // The same selection, bit for bit, with the work that is constant over a step or a point
  // done once (see fast/FastOperatingPointSelection.cpp).
  void SelectOperatingPointFast(const StepInputs& in, const StepAirStates& air, StepOutputs& out);
  // The end of a selection step with a load, shared by both forms: the fallback when no
  // point met the load, the messages, the outputs and the reset.
  void FinishSelection(StepOutputs& out);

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

  // The configuration store's rows, for reading (the checker, the fast form, the tests). The
  // queries that report and pause are asked through the model's own operations.
  const ConfigFile& Configuration() const { return Store; }
  // The store for writing, for a unit built by hand (tests, benchmarks, the fuzz targets):
  // the unit itself writes its rows only in Initialize, and never after it.
  ConfigFile& EditConfiguration() { return Store; }

 private:
  // The configuration, owned by the model: made first, released last.
  ConfigFile Store;

 public:
  // Members in declaration order.
  std::vector<std::unique_ptr<CModeSolutionSpace>> ModeSolutionSpaces;
  double ResolutionX;
  double ResolutionY;
  double MinVentilationFlow;
  double DesignSupplyFlow;
  // System parameter 2 of the configuration, as read. No operation of the unit reads it: it
  // is stored because reading it is part of the initialisation, whose query reports and
  // pauses for a SYSTEM_INPUTS row with fewer than three numbers; the value is kept where a
  // configuration's authors and the tests can see what was read.
  double SystemParameter2;
  double AirSpecificHeat = model_constants::kAirSpecificHeat;  // never changed
  // The step-result block: the selected and the fallback point, the point under evaluation
  // and whether a point met the load (rule/OperatingPointSelection.cpp).
  PointRecord Selected;
  PointRecord Fallback;
  double CandidateSupplyTemp;
  double CandidateSupplyRelHum;
  bool LoadMet;
  double MinSupplyAirTemp = model_constants::kMinSupplyAirTemp;  // never changed
  std::vector<double> CornerX;
  std::vector<double> CornerY;
  // What cut Initialize short ("out of memory"), or null when it ran to its end. A model cut
  // short lacks modes the configuration has; Initialize has said so on the console.
  const char* StartUpFailure;

  // The form Evaluate runs, and what the fast form keeps between steps.
  SelectionForm Selection;
  std::unique_ptr<FastSelectionTables, FastSelectionTablesRelease> FastTables;
};
