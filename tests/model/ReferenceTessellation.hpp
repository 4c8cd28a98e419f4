#pragma once
// A second, independent tessellation written for the tests from the grid's description: the
// frame chosen from the corners, the corners ordered along the sweep, three sweep segments,
// rows between a low and a high edge that change slope where a boundary chain passes a
// corner, and the exchange of the coordinates when the sweep ran along X. The unit's grid
// must equal it bit for bit, point by point; a region it refuses must be refused by the unit
// with the same error number.

#include <cstddef>
#include <vector>

struct ReferenceGrid {
  int refusal = 0;              // 0: a grid; otherwise the error number the unit must raise
  std::size_t capacity = 0;     // N, the length of the unit's lists
  std::vector<double> x, y;     // the generated points, in generation order
  std::vector<double> cornerX;  // the frame's cross-axis corners
  std::vector<double> cornerY;  // the frame's sweep-axis corners
  int nY[3] = {0, 0, 0};        // sweep steps per segment
  int order[4] = {0, 0, 0, 0};  // the frame corners in ascending sweep order
};

ReferenceGrid ReferenceTessellate(const std::vector<double>& xvals,
                                  const std::vector<double>& yvals, double resolutionX,
                                  double resolutionY);
