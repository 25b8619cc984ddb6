// vivod_ble_device.cpp — ViVodBle, the device on the one port of an vi-Vod Bluetooth LE master: the
// shared device steps (framework/device/ip_device.hpp) with connect by page 1 and the forwarded parameter,
// process-data and output-validity calls as coroutines on the shared loop, the family's reply
// time-out, and disconnection with the master.
// Tests: tests/vendors/test_vivod_ble_device.py.
#include "framework/device/ip_device.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ble_device {

using fw::ip_device::master;

std::string qual(const char* op) {
  return std::string("ViVodBle.") + op;
}

py::object port(py::handle self) {
  return self.attr(QV_ID("port"));
}

py::object connect(py::object self, py::object, py::object iodd) {
  return ble::coroutine(qual("connect"), [self, iodd]() -> qv::CoStep {
    py::object m = master(self);
    fw::ip_device::requireMaster(m);
    double t0 = qv::now();
    return qv::coAwait(qv::callMethod(m, QV_ID("readPage1"), port(self), self.attr(QV_ID("iodd"))),
                       [self, iodd, m, t0](py::object page1) {
                         self.attr(QV_ID("_connectReadPage1"))(*py::tuple(page1));
                         qv::commonDrivers().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), port(self),
                                                                      self);
                         self.attr(QV_ID("_connectediodd")) = iodd;
                         fw::ip_device::finishConnect(self, m, t0);
                         return qv::coReturn(self.attr(QV_ID("_connected")));
                       });
  });
}

// The master has this one port only, so the device's disconnect is the master's too. While a forced
// master disconnect runs, the master is no longer connected and is not asked again. On the loop thread
// the master's disconnect is a coroutine: it runs as a task, which the caller awaits, and is never
// dropped with the master left connected.
py::object disconnect(py::object self, py::object options, py::object iodd) {
  dropOwnPort(self, options, iodd);
  py::object m = master(self);
  if (!qv::truthy(qv::callMethod(m, QV_ID("connected")))) {
    fw::ip_device::markDisconnected(self);
    return py::none();
  }
  if (!ble::onLoopThread()) {
    qv::callMethod(m, QV_ID("disconnect"));
    fw::ip_device::markDisconnected(self);
    return py::none();
  }
  py::object both = ble::coroutine(qual("disconnect"), [self, m] {
    return qv::coAwait(qv::callMethod(m, QV_ID("disconnect")), [self](py::object) {
      fw::ip_device::markDisconnected(self);
      return qv::coReturn();
    });
  });
  return qv::global("asyncio").attr(QV_ID("ensure_future"))(both);
}

// A forwarded operation: the connection test, then the master's coroutine awaited.
template <typename Call>
py::object forwarded(const char* op, py::object self, Call call) {
  return ble::coroutine(qual(op), [self, call]() -> qv::CoStep {
    fw::ip_device::requireConnected(self);
    return qv::coAwait(call(), [](py::object result) { return qv::coReturn(result); });
  });
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  return forwarded("read", self,
                   [self, index, subIdx] { return fw::ip_device::forwardRead(self, index, subIdx); });
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object,
                 py::object) {
  return forwarded("write", self, [self, index, subIdx, data] {
    return fw::ip_device::forwardWrite(self, index, subIdx, data);
  });
}

bool lacks(py::handle self, const char* length) {
  return qv::index(self.attr(length)) <= 0;
}

bool runsIolink(py::handle self) {
  return qv::compare(qv::callMethod(self, QV_ID("hasIolink")), py::int_(0), Py_GT);
}

py::object readProcessData(py::object self) {
  return forwarded("readProcessData", self, [self] {
    if (runsIolink(self) && lacks(self, "pdInByteLength"))
      qv::raiseT("DriverException", "Process data in is not available.");
    return qv::callMethod(master(self), QV_ID("readProcessData"), port(self), self.attr(QV_ID("stat")));
  });
}

py::object writeProcessData(py::object self, py::object pdOut) {
  return forwarded("writeProcessData", self, [self, pdOut] {
    if (runsIolink(self) && lacks(self, "pdOutByteLength"))
      qv::raiseT("DriverException", "Process data out is not available.");
    return qv::callMethod(master(self), QV_ID("writeProcessData"), port(self), pdOut,
                          self.attr(QV_ID("stat")));
  });
}

py::object transferProcessData(py::object self, py::object pdOut) {
  return forwarded("transferProcessData", self, [self, pdOut] {
    if (lacks(self, "pdInByteLength") || lacks(self, "pdOutByteLength"))
      qv::raiseT("DriverException", "Process data in/out is not available.");
    return qv::callMethod(master(self), QV_ID("transferProcessData"), port(self), pdOut,
                          self.attr(QV_ID("stat")));
  });
}

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  return forwarded("setWriteProcessDataValid", self,
                   [self, pdValid] { return fw::ip_device::forwardPdValid(self, pdValid); });
}

// No connection test: the master refuses every event read.
py::object readEvent(py::object self) {
  return ble::coroutine(qual("readEvent"), [self] {
    return qv::coReturn(qv::callMethod(master(self), QV_ID("readEvent"), port(self)));
  });
}

// The family's reply time-out, only upwards, through the base driver's option handling.
py::object _updateTimeout(py::object self, py::object minTimeout) {
  py::object drv = self.attr(QV_ID("baseDrv"));
  if (!qv::compare(minTimeout, drv.attr(QV_ID("_bleTimeout")), Py_GT)) return py::none();
  py::dict options;
  options["timeout"] = minTimeout;
  drv.attr(QV_ID("refreshOptions"))(options);
  return py::none();
}

}  // namespace vend::vivod::ble_device

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ble_device.py.
void bindViVodBle(qv::ClassDef& c) {
  namespace op = ble_device;
  using py::arg;
  py::object none = py::none();
  fw::ip_device::DeviceMembers shared;
  shared.disconnect = op::disconnect;
  shared.connect = nullptr;
  shared.read = nullptr;
  shared.write = nullptr;
  shared.setWriteProcessDataValid = nullptr;
  shared.updateTimeout = op::_updateTimeout;
  shared.repr = fw::ip_device::reprOf({false, nullptr, [] { return !ble::onLoopThread(); }});
  shared.reprDoc = "Returns the object data in JSON format";
  shared.connectedDoc = "Retrieve connection state.\nReturns True while the device is connected.";
  shared.disconnectDoc =
      "Disconnects the device and, as the master has this one port, the master too; returns None, or on the "
      "driver loop's thread a task that ends the master's disconnection.\nRaises DriverException when the "
      "port is not available at the connected master.";
  fw::ip_device::bindDevice(c, shared);
  ble::defHybrid(c, "connect", op::connect, arg("options") = none, arg("iodd") = none,
                 "Connects the device: reads direct parameter page 1 of the port through the master and "
                 "registers the port; returns the connection state (True). Blocks until done; on the driver "
                 "loop's thread returns a coroutine to await.\nRaises MasterNotConnectedException when the "
                 "master is not connected, DriverException when the page cannot be read.");
  ble::defHybrid(c, "read", op::read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
                 arg("data") = none,
                 "Reads ISDU `index`/`subIdx` of the device through its master; returns the bytes. Blocks "
                 "until done; on the driver loop's thread returns a coroutine to await.\nRaises "
                 "NotConnectedException when the device is not connected, IOLinkException when the device "
                 "refuses.");
  ble::defHybrid(c, "write", op::write, arg("index"), arg("subIdx"), arg("data"),
                 arg("simAccessRightsCheck") = true, arg("simWriteValueCheck") = true,
                 "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device through its master; returns "
                 "1 when the master answered with data, else 0. Blocks until done; on the driver loop's "
                 "thread returns a coroutine to await.\nRaises NotConnectedException when the device is not "
                 "connected, IOLinkException when the device refuses.");
  ble::defHybrid(c, "readProcessData", op::readProcessData,
                 "Reads the device's input process data through its master; returns the bytes. Blocks until "
                 "done; on the driver loop's thread returns a coroutine to await.\nRaises "
                 "NotConnectedException when the device is not connected, DriverException when an IO-Link "
                 "device has no input process data.");
  ble::defHybrid(c, "writeProcessData", op::writeProcessData, arg("pdOut"),
                 "Writes the output process data `pdOut` (bytes) through the master; returns 1 when the "
                 "master answered with data, else 0. Blocks until done; on the driver loop's thread returns "
                 "a coroutine to await.\nRaises NotConnectedException when the device is not connected, "
                 "DriverException when an IO-Link device has no output process data.");
  ble::defHybrid(c, "transferProcessData", op::transferProcessData, arg("pdOut"),
                 "Reads the input process data, then writes `pdOut`, through the master; returns the data "
                 "read. Blocks until done; on the driver loop's thread returns a coroutine to await.\n"
                 "Raises NotConnectedException when the device is not connected, DriverException when the "
                 "device lacks input or output process data.");
  ble::defHybrid(c, "setWriteProcessDataValid", op::setWriteProcessDataValid, arg("pdValid"),
                 "Marks the output process data valid (`pdValid` true) or invalid through the master; "
                 "returns 1 when the master answered with data, else 0. Blocks until done; on the driver "
                 "loop's thread returns a coroutine to await.\nRaises NotConnectedException when the device "
                 "is not connected.");
  ble::defHybrid(c, "readEvent", op::readEvent,
                 "Not implemented for vi-Vod masters. Blocks until done; on the driver loop's thread "
                 "returns a coroutine to await.\nRaises NotImplementedYet.");
}

}  // namespace vend::vivod
