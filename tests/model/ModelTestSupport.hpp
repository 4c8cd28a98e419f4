#pragma once
// What the unit model's tests share: a model filled directly (curve rows, limit rows,
// hand-made solution spaces), an ordinary step's inputs and a step run as the bridge runs it
// (the records of model/StepInterface.hpp), and the number of generated points of a solution
// space.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/StepInterface.hpp"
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

// The nine inputs of an ordinary cooling step of the full model: outdoor air 30 degrees C /
// 40 %, return air 24 degrees C / 50 %, a load of 80 kW on a design flow of 10 kg/s
// (SizingMethod 1) with 0.1 kg/s minimum ventilation.
StepInputs CoolingStep();

// One step through the model's Evaluate, the output places as the bridge sets them.
StepOutputs RunStep(CUnitModel& model, const StepInputs& in);

// Compares all eight outputs exactly, naming the one that differs.
void ExpectOutputs(const StepOutputs& actual, const StepOutputs& expected);

// Entries before the block of all-zero entries (X, Y and mark 0) that ends the lists.
std::size_t GeneratedCount(const CModeSolutionSpace& space);
