#pragma once
// What the unit model's tests share: a model filled directly (curve rows, limit rows,
// hand-made solution spaces), the eight output places as the bridge sets them, and the
// number of generated points of a solution space.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/UnitModel.hpp"

// A curve row holding only the constant term B[0].
std::vector<double> ConstantCurve(double value);

// Appends a curve row named like a PERFRM_CRV row.
void AddCurve(CUnitModel& model, const std::vector<double>& coefficients);

// Appends an ENV_CON row: temperature limits, then relative-humidity limits (fractions).
void AddLimits(CUnitModel& model, double lowestTemp, double highestTemp, double lowestRelHum,
               double highestRelHum);

// A solution space with the given points and marks 0, followed by one zero entry, as the
// tessellation leaves them.
std::unique_ptr<CModeSolutionSpace> SpaceOf(const std::vector<double>& xs,
                                            const std::vector<double>& ys);

// The output places of one step, set as the bridge sets them before every evaluation.
struct StepOutputs {
  double QSensible = 0.0;
  double QLatent = 0.0;
  double SupplyAirMassFlow = 0.0;
  double SupplyAirTemp = 0.0;
  double SupplyAirRelHum = 0.0;
  double VentilationAir = 0.0;
  int FMUmode = -1;
  double ElectricalPowerUse = 0.0;
};

// The nine inputs of one step; the defaults are an ordinary cooling step of the full model.
struct StepInputs {
  double OutdoorAirTemp = 30.0;
  double ReturnAirTemp = 24.0;
  double OutdoorAirRelHum = 40.0;
  double ReturnAirRelHum = 50.0;
  double SensibleLoad = -80000.0;
  double SystemSize = 10.0;
  int SizingMethod = 1;
  double MinVentilationAir = 0.1;
  double SimplifiedModelSwitch = 0.0;
};

StepOutputs RunStep(CUnitModel& model, const StepInputs& in);

// Compares all eight outputs exactly, naming the one that differs.
void ExpectOutputs(const StepOutputs& actual, const StepOutputs& expected);

// Entries before the block of all-zero entries (X, Y and mark 0) that ends the lists.
std::size_t GeneratedCount(const CModeSolutionSpace& space);
