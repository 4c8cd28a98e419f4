#pragma once
// The three-mode unit of the FMI-level tests and what its steps must publish, worked by hand.

// Three modes over the same rectangle, X 0.3 to 1.0 and Y 0.0 to 1.0 (a grid of 36 by 51
// points), with a constant supply temperature and a power that rises with the flow fraction
// X (B[0] + B[5] X). At a design flow of 10 kg/s and a return air of 24 degC the sensible
// capacity of a point is 10 X (24 - T) kW:
//   mode 0: 14 degC, 3000 + 2000 X W -> meets 85 kW from X = 0.86 at 4720 W
//   mode 1: 12 degC, 1000 + 5000 X W -> meets 85 kW from X = 0.72 at 4600 W (the cheapest)
//   mode 2: 16 degC                  -> at most 80 kW, never meets 85 kW
// Points of one column have equal power, so the first of them that passes the ventilation
// test (the row Y = 0.02) is the one kept.
inline const char* const kThreeModeUnit =
    "DataKey,ModeName,Values\n"
    "SYSTEM_INPUTS,System,10,85,5\n"
    "PERFRM_CRV_0_0,Mode0,14\n"
    "PERFRM_CRV_0_1,Mode0,40\n"
    "PERFRM_CRV_0_2,Mode0,3000,0,0,0,0,2000\n"
    "PERFRM_CRV_1_0,Mode1,12\n"
    "PERFRM_CRV_1_1,Mode1,55\n"
    "PERFRM_CRV_1_2,Mode1,1000,0,0,0,0,5000\n"
    "PERFRM_CRV_2_0,Mode2,16\n"
    "PERFRM_CRV_2_1,Mode2,60\n"
    "PERFRM_CRV_2_2,Mode2,500\n"
    "OP_CON_X0,Mode0,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y0,Mode0,0.0,0.0,1.0,1.0\n"
    "OP_CON_X1,Mode1,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y1,Mode1,0.0,0.0,1.0,1.0\n"
    "OP_CON_X2,Mode2,0.3,1.0,1.0,0.3\n"
    "OP_CON_Y2,Mode2,0.0,0.0,1.0,1.0\n"
    "ENV_CON_0,Mode0,-20,60,0,1\n"
    "ENV_CON_1,Mode1,-20,60,0,1\n"
    "ENV_CON_2,Mode2,-20,60,0,1\n";

// The grid coordinates exactly as the tessellation forms them: column l of a row from 0.3
// to 1.0 in 35 steps, row k from 0.0 to 1.0 in 50 steps.
inline double gridX(int l) { return l * ((1.0 - 0.3) / 35) + 0.3; }
inline double gridY(int k) { return k * ((1.0 - 0.0) / 50) + 0.0; }

struct Outputs {
  double QSensible, QLatent, SupplyAirMassFlow, SupplyAirTemp, SupplyAirRelHum, VentilationAir,
      FMUmode, ElectricalPowerUse;
};

// What the step must publish for a chosen point of a mode with a constant supply
// temperature and relative humidity and the power B0 + B5 X, at a design flow of 10 kg/s
// and a return air of 24 degC; the operations in the order the unit performs them.
inline Outputs chosenPoint(int mode, int l, int k, double supplyTemp, double relHum, double b0,
                           double b5) {
  const double x = gridX(l);
  const double flow = 10.0 * x;
  const double capacity = 1.0 * flow * (24.0 - supplyTemp);
  return {-capacity * 1000,
          0.0,
          flow,
          supplyTemp,
          relHum,
          flow * gridY(k),
          static_cast<double>(mode),
          (x * b5 + b0) / 1000};
}
