#pragma once
#include <vector>

// One mode's candidate operating points: X is the supply-air flow as a fraction of the design
// flow, Y the outdoor-air fraction of the supply air. The three lists always have the same
// length, the capacity of the grid; the generated points come first, zeros after them.
class CModeSolutionSpace {
 public:
  std::vector<double> PointX;
  std::vector<double> PointY;
  std::vector<double> PointMark;  // 0 when built; 1 passed the ventilation test; 2 met the load
};
