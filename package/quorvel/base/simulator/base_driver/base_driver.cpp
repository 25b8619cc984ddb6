// base_driver.cpp — SimBaseDriver, the simulated master registry and unplugged devices.
#include "simulator/init.hpp"

namespace sim {

void initBaseDriver(py::module_& m) { (void)m; }

}  // namespace sim
