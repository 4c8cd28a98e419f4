#pragma once
#include <string>
#include <vector>

// One stored row of a list-shaped configuration section (PERFRM_CRV, ENV_CON): the row's
// DataKey as read, and its numbers in the order of the row.
struct ConfigDataItem {
  std::string Name;
  std::vector<double> Values;
};
