// rir_ip_device.cpp — RirIp: the device on one port of a RIR-IP (or Balluff) master, the shared IP
// device (framework/device/ip_device.hpp) with the receive time-out of the UDP transport.
// Tests: tests/vendors/test_rir_ip_device.py.
#include "framework/device/ip_device.hpp"
#include "vendors/rir/rir.hpp"

namespace vend::rir::ipdevice {

// The time-out through the framework's option step ("debugEventTimer" back to 0), without determining
// the host interfaces again: the ones the base driver was given stay.
void ownTimeout(py::handle baseDrv, py::handle options) {
  py::object t = options[py::str("timeout")];
  baseDrv.attr(QV_ID("_udpTimeout")) = t;
  qv::withThreadLock(baseDrv, [&] {
    py::object sock = baseDrv.attr(QV_ID("_udp"));
    if (!sock.is_none()) sock.attr(QV_ID("settimeout"))(t);
  });
}

}  // namespace vend::rir::ipdevice

namespace vend::rir {

void bindRirIp(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.updateTimeout = fw::ip_device::raiseTimeout("_udpTimeout", ipdevice::ownTimeout);
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/false, /*modeWhenMissing=*/nullptr});
  m.connectedDoc = fw::ip_device::kConnectedDoc;
  m.disconnectDoc = fw::ip_device::kDisconnectDoc;
  m.connectDoc = fw::ip_device::kConnectDoc;
  m.readDoc = fw::ip_device::kReadDoc;
  m.writeDoc = fw::ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc = fw::ip_device::kForwardPdValidDoc;
  fw::ip_device::bindDevice(c, m);
}

}  // namespace vend::rir
