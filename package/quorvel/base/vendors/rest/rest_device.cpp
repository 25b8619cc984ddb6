// rest_device.cpp — RestIp: the device driver of one port of a REST IP master, the shared IP device
// (framework/device/ip_device.hpp) with a process-data validity of each port.
// Tests: tests/vendors/test_rest_events.py.
#include "framework/device/ip_device.hpp"
#include "vendors/rest/rest.hpp"

namespace vend::rest::device {

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  // Each port keeps its own validity: one device's setting does not reach the other ports.
  self.attr(QV_ID("master")).attr(QV_ID("_pdOutValidPorts"))[self.attr(QV_ID("port"))] = py::bool_(qv::truthy(pdValid));
  return py::int_(0);
}

}  // namespace vend::rest::device

namespace vend::rest {

void bindRestIp(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.setWriteProcessDataValid = device::setWriteProcessDataValid;
  m.updateTimeout = fw::ip_device::updateHttpTimeout;
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/true, /*modeWhenMissing=*/"undefined"});
  m.connectedDoc = fw::ip_device::kConnectedDoc;
  m.disconnectDoc = fw::ip_device::kDisconnectDoc;
  m.connectDoc = fw::ip_device::kConnectDoc;
  m.readDoc = fw::ip_device::kReadDoc;
  m.writeDoc = fw::ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc =
      "Sets whether the PD out of this device's port is marked valid in the master's next writes (per port, "
      "nothing is sent now); returns 0.";
  fw::ip_device::bindDevice(c, m);
}

}  // namespace vend::rest
