// master_driver.cpp — the helpers SimMasterDriver's body files share: the master's enums, the driver
// registry, the caller object and the communication gate.
// Tests: tests/simulator/test_sim_master_driver*.py.
#include "simulator/master_driver/driver.hpp"

namespace sim {

namespace driver {


py::object masterAttr(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

py::object deviceEnum(const char* name, const char* member) {
  return qv::global("Corvane").attr(name).attr(member);
}

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

py::object caller() {
  return qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd"));
}

void checkComm(py::handle self) {
  qv::callMethod(self, QV_ID("_checkComm"));
}

py::object coreOf(py::handle self) {
  return self.attr(QV_ID("core"));
}

}  // namespace driver

}  // namespace sim
