#pragma once
// The air states every stage of a step reads, formed once at its start (StepEvaluation.cpp):
// the outdoor and return air as the curves take them, their variables x1 ... x4 (x0 is 1.0,
// x5 and x6 the point's X and Y; see CurveTerms.hpp).

struct StepAirStates {
  double OutdoorAirTemp;        // degrees C
  double OutdoorHumidityRatio;  // kg/kg, at the standard pressure
  double ReturnAirTemp;         // degrees C
  double ReturnHumidityRatio;   // kg/kg, at the standard pressure
};
