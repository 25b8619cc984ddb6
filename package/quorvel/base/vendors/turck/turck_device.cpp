// turck_device.cpp — TurckIp: one IO-Link device on one port of a Turck master, the shared IP device
// (vendors/common/ip_device.hpp) with the data-link status in hasIolink.
// Tests: tests/vendors/test_turck_device.py.
#include "vendors/common/ip_device.hpp"
#include "vendors/turck/turck.hpp"

namespace vend::turck::device {

py::object hasIolink(py::object self, py::object diag) {
  py::object inherited = qv::global("CommonDrv").attr(QV_ID("hasIolink"))(self, diag);
  if (qv::truthy(diag) &&
      qv::truthy(self.attr(QV_ID("master")).attr(QV_ID("_readStatisticsStatusPreop"))(self.attr(QV_ID("port")))))
    return py::int_(1);
  return inherited;
}

}  // namespace vend::turck::device

namespace vend::turck {

void bindTurckIp(qv::ClassDef& c) {
  ip_device::DeviceMembers m;
  m.setWriteProcessDataValid = ip_device::notSupported;
  m.updateTimeout = ip_device::updateHttpTimeout;
  m.repr = ip_device::reprOf({/*askWhileLocked=*/false, /*modeWhenMissing=*/"None"});
  m.connectedDoc = ip_device::kConnectedDoc;
  m.disconnectDoc = ip_device::kDisconnectDoc;
  m.connectDoc = ip_device::kConnectDoc;
  m.readDoc = ip_device::kReadDoc;
  m.writeDoc = ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc = "Not offered by a Turck master: raises NotSupportedError.";
  ip_device::bindDevice(c, m);
  c.def("hasIolink", device::hasIolink, py::arg("diag") = false,
        "Returns the IO-Link state of this device's port (-1 not connected, 0 no IO-Link, 1 preoperate, "
        "2 operate); with `diag`, 1 whenever the master's port statistics report the data link in "
        "preoperate.");
}

}  // namespace vend::turck
