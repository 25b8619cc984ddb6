// device.cpp — device reset, system commands, data storage and the Sim device driver.
#include "simulator/init.hpp"

namespace sim {

void initDevice(py::module_& m) {
  (void)m;
}

}  // namespace sim
