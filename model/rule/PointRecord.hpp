#pragma once
// One point of a selection step as the step-result block records it: the selected point
// (CUnitModel::Selected) and the fallback point (CUnitModel::Fallback) are two values of
// this record. A fresh record is the idle one that ResetStepResults puts back.

#include "model/ModelConstants.hpp"

struct PointRecord {
  bool WithinLimits = false;  // the point's mode holds the outdoor air inside its limits
  double SupplyFlow = 0.0;    // point supply flow, kg/s
  double Power = model_constants::kIdlePower;  // kW
  double SensibleCapacity = 0.0;               // kW
  double VentilationFlow = 0.0;                // point ventilation flow, kg/s
  // The mode's position in ModeSolutionSpaces. The fallback's mode was once held as a real
  // and truncated toward zero when copied; a position is a small whole number, so both give
  // the same integer.
  int Mode = 0;
  double SupplyRelHum = 0.0;  // curve output 1
  double SupplyTemp = 0.0;    // curve output 0, degrees C
};
