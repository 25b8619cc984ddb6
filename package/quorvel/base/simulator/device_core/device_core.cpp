// device_core.cpp — SimData, SimCommon and SimCore, the core of a simulated device.
#include "simulator/init.hpp"

namespace sim {

void initDeviceCore(py::module_& m) {
  (void)m;
}

}  // namespace sim
