// port_config.cpp — CommonMasterDriver._updatePortCfg: record a port's new pin modes and, after the last
// port of a configuration run, wait for the device. Tests: tests/framework/test_common_master_port_config.py.
#include "framework/common_master/binders.hpp"

namespace fw::common_master::port_config {

using namespace pybind11::literals;

constexpr double kCheckInterval = 0.333;
constexpr double kSettlingTime = 0.7;

// Pin 4: stores the new mode; returns whether the port is (now) in an activated IO-Link mode.
bool recordPinCQ(py::object self, py::object port, py::object pinCQ) {
  if (pinCQ.is_none()) return qv::truthy(self.attr(QV_ID("_portsActivated"))[port]);
  bool activated = qv::truthy(pinCQ.attr(QV_ID("activated"))());
  self.attr(QV_ID("_portModes"))[port] = pinCQ;
  self.attr(QV_ID("_portsActivated"))[port] = activated;
  if (!activated) self.attr(QV_ID("clearStatus"))(port);
  return activated;
}

bool isDeviceReadError(const py::error_already_set& e) {
  return qv::matchesT(e, "IOLinkException") || qv::matchesT(e, "RequestException");
}

// Reads the device until it answers, up to `repeats` times; a read error of the last attempt is
// logged, empty answers are not.
void checkDevice(py::object self, py::object port, py::object noLock, long long repeats) {
  for (long long attempt = 0; attempt < repeats; ++attempt) {
    bool last = attempt == repeats - 1;
    qv::sleep(kCheckInterval);
    try {
      if (qv::truthy(self.attr(QV_ID("read"))(port, 0, "noLock"_a = noLock))) return;
    } catch (py::error_already_set& e) {
      if (!isDeviceReadError(e)) throw;
      if (last) {
        qv::log("warning", "%s, port %s: set port mode failed reading device: %s",
                self.attr(QV_ID("address")), port, e.value());
        return;
      }
    }
  }
}

py::object _updatePortCfg(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                          py::object lastPort, py::object noLock, py::object check) {
  bool activated = recordPinCQ(self, port, pinCQ);
  if (!pinDIO.is_none()) self.attr(QV_ID("_dioModes"))[port] = pinDIO;
  if (!qv::truthy(lastPort)) return py::none();
  py::object repeats = self.attr(QV_ID("_checkDevSetPortRepeats"));
  if (activated && qv::truthy(check) && qv::truthy(repeats))
    checkDevice(self, port, noLock, qv::index(repeats));
  else
    qv::sleep(kSettlingTime);
  return py::none();
}

}  // namespace fw::common_master::port_config

namespace fw::common_master {

// Tests: tests/framework/test_common_master_port_config.py.
void bindCommonMasterDriverPortConfig(qv::ClassDef& c) {
  using py::arg;
  c.def("_updatePortCfg", port_config::_updatePortCfg, arg("port"), arg("pinCQ"), arg("pinDIO"),
        arg("lastPort"), arg("noLock"), arg("check") = true);
}

}  // namespace fw::common_master
