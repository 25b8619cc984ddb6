// rest_device.cpp — RestIp: the device driver of one port of a REST IP master, the shared IP device
// (framework/device/ip_device.hpp) that sets the master's process-data validity.
// Tests: tests/vendors/test_rest_events.py.
#include "framework/device/ip_device.hpp"
#include "vendors/rest/rest.hpp"

namespace vend::rest::device {

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  self.attr(QV_ID("master")).attr(QV_ID("_pdOutValid")) = py::bool_(qv::truthy(pdValid));
  return py::int_(0);
}

}  // namespace vend::rest::device

namespace vend::rest {

void bindRestIp(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.setWriteProcessDataValid = device::setWriteProcessDataValid;
  m.updateTimeout = fw::ip_device::raiseTimeout("_httpTimeout", base::ownOptions);
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/true, /*modeWhenMissing=*/"undefined"});
  m.connectedDoc = fw::ip_device::kConnectedDoc;
  m.disconnectDoc = fw::ip_device::kDisconnectDoc;
  m.connectDoc = fw::ip_device::kConnectDoc;
  m.readDoc = fw::ip_device::kReadDoc;
  m.writeDoc = fw::ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc =
      "Sets whether the master marks the PD out of its next writes valid (one flag for all its ports, "
      "nothing is sent now); returns 0.";
  fw::ip_device::bindDevice(c, m);
}

}  // namespace vend::rest
