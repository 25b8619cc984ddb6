// master_driver.cpp — the helper SimMasterDriver's body files share: the communication gate.
// Tests: tests/simulator/test_sim_master_driver*.py.
#include "simulator/master_driver/driver.hpp"

namespace sim {

namespace driver {

void checkComm(py::handle self) {
  qv::callMethod(self, QV_ID("_checkComm"));
}

}  // namespace driver

}  // namespace sim
