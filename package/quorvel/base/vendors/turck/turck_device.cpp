// turck_device.cpp — TurckIp: one IO-Link device on one port of a Turck master, the shared IP device
// (framework/device/ip_device.hpp) with the data-link status in hasIolink.
// Tests: tests/vendors/test_turck_device.py.
#include "framework/device/ip_device.hpp"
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
  fw::ip_device::DeviceMembers m;
  m.setWriteProcessDataValid = fw::ip_device::notSupported;
  m.updateTimeout = fw::ip_device::raiseTimeout("_httpTimeout", base::ownOptions);
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/false, /*modeWhenMissing=*/"None"});
  m.connectedDoc = fw::ip_device::kConnectedDoc;
  m.disconnectDoc = fw::ip_device::kDisconnectDoc;
  m.connectDoc = fw::ip_device::kConnectDoc;
  m.readDoc = fw::ip_device::kReadDoc;
  m.writeDoc = fw::ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc = "Not offered by a Turck master: raises NotSupportedError.";
  fw::ip_device::bindDevice(c, m);
  c.def("hasIolink", device::hasIolink, py::arg("diag") = false,
        "Returns the IO-Link state of this device's port (-1 not connected, 0 no IO-Link, 1 preoperate, "
        "2 operate); with `diag`, 1 whenever the master's port statistics report the data link in "
        "preoperate.");
}

}  // namespace vend::turck
