// statistics.cpp — moving statistics and the driver, master, device and connection statistics.
#include "utility/init.hpp"

namespace tessaly {

void initStatistics(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
