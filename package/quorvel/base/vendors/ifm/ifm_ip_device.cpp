// ifm_ip_device.cpp — IfmIp: the device on one port of an ifm IP master, the shared IP device
// (framework/device/ip_device.hpp) with the port's pushed events subscribed while it is connected and
// the HTTP time-out it needs. Tests: tests/vendors/test_ifm_ip_device.py, test_ip_device.py.
#include "framework/device/ip_device.hpp"
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::ipdevice {

constexpr int kCallbackWaits = 7;
constexpr double kCallbackWaitSecs = 0.5;

bool listening(py::handle self) {
  return qv::truthy(self.attr(QV_ID("baseDrv")).attr(QV_ID("_eventListenPort")));
}

// Once the port is registered: its events are pushed while the master collects events.
void subscribe(py::object self) {
  py::object m = fw::ip_device::master(self);
  if (listening(self) && qv::truthy(qv::callMethod(m, QV_ID("_isEventCollectionEnabled"))))
    qv::withThreadLock(m, [&] { qv::callMethod(m, QV_ID("_addEventListener"), self.attr(QV_ID("port"))); });
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object m = fw::ip_device::master(self);
  py::object port = self.attr(QV_ID("port"));
  fw::ip_device::dropPort(self, options, iodd);
  fw::ip_device::markDisconnected(self);
  if (listening(self) && qv::truthy(qv::callMethod(m, QV_ID("_hasEventListener"), port))) {
    qv::withThreadLock(m, [&] {
      // the event check may be filing this port's events: it gets a bounded time to finish
      for (int i = 0; i < kCallbackWaits && qv::truthy(m.attr(QV_ID("_eventTimerCbActive"))); ++i)
        qv::sleep(kCallbackWaitSecs);
      qv::callMethod(m, QV_ID("_removeEventListener"), port);
    });
  }
  return py::none();
}

}  // namespace vend::ifm::ipdevice

namespace vend::ifm {

void bindIfmIp(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.connect = fw::ip_device::connectWith(ipdevice::subscribe);
  m.disconnect = ipdevice::disconnect;
  m.setWriteProcessDataValid = fw::ip_device::notSupported;
  m.updateTimeout = fw::ip_device::raiseTimeout("_httpTimeout", ipbase::ownOptions);
  // a port the master has no mode for shows as "undefined"
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/false, /*modeWhenMissing=*/"undefined"});
  m.connectedDoc = "Retrieve connection state.\nReturns True while the device is connected.";
  m.connectDoc =
      "Connects the device: reads direct parameter page 1 of the port through the master (the time-out "
      "grows to 232 master cycles when longer), registers the port and subscribes its pushed events while "
      "the master collects events; returns True.\nRaises MasterNotConnectedException when the master is not "
      "connected, DriverException when the page cannot be read.";
  m.disconnectDoc =
      "Disconnects the device: releases the port at the master and ends the port's event subscription, "
      "if any; returns None.";
  m.readDoc =
      "Reads ISDU `index`/`subIdx` of the device through its master; returns the bytes.\nRaises "
      "NotConnectedException when the device is not connected, IOLinkException with the device's error code "
      "when the device refuses.";
  m.writeDoc =
      "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device through its master; returns 0, or the "
      "master's answer code when it refuses.\nRaises NotConnectedException when the device is not "
      "connected, IOLinkException when the device refuses.";
  m.setWriteProcessDataValidDoc = "Not supported by ifm IP masters.\nRaises NotSupportedError.";
  m.reprDoc = "Returns the object data in JSON format";
  fw::ip_device::bindDevice(c, m);
}

}  // namespace vend::ifm
