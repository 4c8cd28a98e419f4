#pragma once
// One communication step of the unit model as two records named like the model variables:
// the nine inputs and the eight outputs. Everything that hands a step to the model (the FMI
// bridge, the configuration checker, the tests and the benchmarks) fills a StepInputs and
// reads a StepOutputs; CUnitModel::Evaluate(StepInputs, StepOutputs, step size) forwards them
// to the argument list that CUnitModel::Evaluate has always had, in its order.

// The inputs, in the order Evaluate takes them. Every member is meant to be set; a fresh
// record holds zeros (SimplifiedModelSwitch 0: the full model).
struct StepInputs {
  double OutdoorAirTemp = 0.0;         // degrees C
  double ReturnAirTemp = 0.0;          // degrees C
  double OutdoorAirRelHum = 0.0;       // percent, 0 to 100
  double ReturnAirRelHum = 0.0;        // percent, 0 to 100
  double SensibleLoad = 0.0;           // W; negative asks for cooling
  double SystemSize = 0.0;             // kg/s with SizingMethod 1, else sized from the rated point
  int SizingMethod = 0;                // 1: SystemSize is the design supply flow
  double MinVentilationAir = 0.0;      // kg/s
  double SimplifiedModelSwitch = 0.0;  // exactly 1.0: the simplified evaluation
};

// The outputs, in the order Evaluate takes their places. A fresh record holds what the bridge
// puts in the places before every evaluation (0.0, FMUmode -1); an output the step does not
// write keeps it.
struct StepOutputs {
  double QSensible = 0.0;           // W, negative for cooling
  double QLatent = 0.0;             // 0.0; the outdoor temperature in the simplified evaluation
  double SupplyAirMassFlow = 0.0;   // kg/s
  double SupplyAirTemp = 0.0;       // degrees C
  double SupplyAirRelHum = 0.0;     // as curve output 1; the return air's percent when simplified
  double VentilationAir = 0.0;      // kg/s
  int FMUmode = -1;                 // position of the chosen mode
  double ElectricalPowerUse = 0.0;  // kW in the selection, W in the simplified evaluation
};
