// statistics.cpp — moving statistics and the driver, master, device and connection statistics.
#include "utility/statistics/statistics.hpp"

namespace tessaly {

void initStatistics(py::module_& m) {
  initMovingStats(m);
  initStatGroups(m);
}

}  // namespace tessaly
