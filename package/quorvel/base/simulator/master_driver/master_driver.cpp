// master_driver.cpp — SimMasterDriver, the simulated master as the framework sees it.
#include "simulator/init.hpp"

namespace sim {

void initMasterDriver(py::module_& m) {
  (void)m;
}

}  // namespace sim
