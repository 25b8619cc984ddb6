// vivod_ip_device.cpp — ViVodIp, the device on the one port of an vi-Vod IP master: the shared IP device
// (framework/device/ip_device.hpp) with the master's disconnect, a checked output validity and the shared
// reply time-out.
// Tests: tests/vendors/test_vivod_ip_device.py.
#include "framework/device/ip_device.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod {

void dropOwnPort(py::handle self, py::handle options, py::handle iodd) {
  py::object m = fw::ip_device::master(self);
  py::object port = self.attr(QV_ID("port"));
  py::object address = m.attr(QV_ID("address"));
  qv::callMethod(m, QV_ID("_disconnectDefault"), port, options, false, iodd);
  py::object registry = qv::commonDrivers();
  if (qv::truthy(registry.attr(QV_ID("checkActiveMasterDriver"))(address)) &&
      !qv::truthy(registry.attr(QV_ID("checkActivePorts"))(address, port)))
    qv::raiseT("DriverException", qv::pformat("Port %s not available for %s.", port, address));
  registry.attr(QV_ID("removePort"))(address, port, py::arg("force") = py::none());
}

}  // namespace vend::vivod

namespace vend::vivod::ipdevice {

// The master has this one port only, so the device's disconnect is the master's too. While a forced
// master disconnect runs, the master is no longer connected and is not asked again.
py::object disconnect(py::object self, py::object options, py::object iodd) {
  dropOwnPort(self, options, iodd);
  py::object m = fw::ip_device::master(self);
  if (qv::truthy(qv::callMethod(m, QV_ID("connected")))) qv::callMethod(m, QV_ID("disconnect"));
  fw::ip_device::markDisconnected(self);
  return py::none();
}

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  fw::ip_device::requireConnected(self);
  return fw::ip_device::forwardPdValid(self, pdValid);
}

// The new time-out on the shared socket; the framework's option step runs before it, without the host
// interfaces, which determined anew would replace those the "interfaces" option gave.
void ownTimeout(py::handle drv, py::handle options) {
  qv::withThreadLock(drv, [&] {
    drv.attr(QV_ID("_udpTimeout")) = options[py::str("timeout")];
    if (!drv.attr(QV_ID("_udp")).is_none()) drv.attr(QV_ID("setUdpTimeout"))();
  });
}

}  // namespace vend::vivod::ipdevice

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ip_device.py.
void bindViVodIpBodies(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.disconnect = ipdevice::disconnect;
  m.setWriteProcessDataValid = ipdevice::setWriteProcessDataValid;
  m.updateTimeout = fw::ip_device::raiseTimeout("_udpTimeout", ipdevice::ownTimeout);
  m.reprDoc = "Returns the object data in JSON format";
  m.connectedDoc = "Retrieve connection state.\nReturns True while the device is connected.";
  m.connectDoc =
      "Connects the device: reads direct parameter page 1 of the port through the master (the time-out "
      "grows to 232 master cycles when longer) and registers the port; returns True.\nRaises "
      "MasterNotConnectedException when the master is not connected, DriverException when the page cannot "
      "be read.";
  m.disconnectDoc =
      "Disconnects the device and, as the master has this one port, the master too; returns None.\nRaises "
      "DriverException when the port is not available at the connected master.";
  m.readDoc =
      "Reads ISDU `index`/`subIdx` of the device through its master; returns the bytes.\nRaises "
      "NotConnectedException when the device is not connected, IOLinkException with the device's error code "
      "when the device refuses, TimeoutError when the master does not answer.";
  m.writeDoc =
      "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device through its master; returns 1 when the "
      "master answered with data, else 0.\nRaises NotConnectedException when the device is not connected, "
      "IOLinkException when the device refuses, TimeoutError when the master does not answer.";
  m.setWriteProcessDataValidDoc =
      "Marks the output process data valid (`pdValid` true) or invalid through the master; returns 1 when "
      "the master answered with data, else 0.\nRaises NotConnectedException when the device is not "
      "connected, TimeoutError when the master does not answer.";
  fw::ip_device::bindDevice(c, m);
}

}  // namespace vend::vivod
