// usb_serial.cpp — UsbSerial: the driver of one IO-Link device on a port of a USB serial master; it
// keeps the port's connection state and reaches the device through its master.
#include "framework/serial_ble/binders.hpp"
#include "framework/device/ip_device.hpp"

namespace fw::serial_ble::usb_device {

namespace {

using fw::ip_device::master;

constexpr double kPortModeSettleSecs = 0.1;

void requireConnected(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("connected"))())) qv::raiseT("NotConnectedException");
}

void setPortMode(py::object self, py::object options) {
  if (qv::compare(qv::getOr(options, py::str("activatePorts"), py::str("on")), py::str("on"), Py_NE)) return;
  py::object mode = qv::global("IoddMasterDriver")
                        .attr(QV_ID("Mode"))
                        .attr(QV_ID("fromStr"))(qv::getOr(options, py::str("portMode"), py::str("operate")));
  py::object m = master(self), port = self.attr(QV_ID("port"));
  if (qv::compare(m.attr(QV_ID("getPortMode"))(port), mode, Py_EQ)) return;
  m.attr(QV_ID("setPortConfig"))(port, mode);
  qv::sleep(kPortModeSettleSecs);
}

// Mode and page-1 read of a port this driver has registered: a second driver of the same port is
// refused before it can switch the mode of the port that the first one runs. What a failing step
// changed on the master stays; only the registration is taken back.
void bringUp(py::object self, py::object options) {
  py::object m = master(self);
  try {
    setPortMode(self, options);
    self.attr(QV_ID("_connectReadPage1"))();
  } catch (py::error_already_set&) {
    qv::commonDrivers().attr(QV_ID("removePort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")),
                                         py::arg("force") = py::none());
    throw;
  }
}

py::object undefIfNone(py::object value) {
  return qv::T("undefIfNone")(value);
}

}  // namespace

py::object init(py::object self, py::object master, py::object port, py::object iodd) {
  fw::ip_device::initDevice(self, master, port, iodd);
  return py::none();
}

py::object connected(py::object self) {
  return py::bool_(qv::truthy(self.attr(QV_ID("_connected"))) &&
                   !master(self).attr(QV_ID("handle")).is_none());
}

py::object connect(py::object self, py::object options, py::object iodd) {
  if (options.is_none()) options = py::dict();
  if (qv::truthy(self.attr(QV_ID("connected"))())) self.attr(QV_ID("disconnect"))(options);
  const double t0 = qv::now();
  py::object m = master(self);
  qv::commonDrivers().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  bringUp(self, options);
  self.attr(QV_ID("_connectediodd")) = iodd;
  fw::ip_device::finishConnect(self, m, t0);
  return self.attr(QV_ID("connected"))();
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  if (!qv::truthy(self.attr(QV_ID("connected"))())) return py::none();
  fw::ip_device::dropPort(self, options, iodd);
  fw::ip_device::markDisconnected(self);
  return py::none();
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return fw::ip_device::forwardRead(self, index, subIdx);
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object,
                 py::object) {
  requireConnected(self);
  return fw::ip_device::forwardWrite(self, index, subIdx, data);
}

// Raises the master's read time-out, never lowers it: other devices of the master may need it.
py::object _updateTimeout(py::object self, py::object minTimeout) {
  fw::ip_device::raiseTimeoutOption(master(self), "_timeout", minTimeout);
  return py::none();
}

// The master's lock is sampled, not taken: while someone holds it, nothing is asked of the master.
py::object repr(py::object self) {
  py::object m = master(self);
  const bool locked = qv::truthy(m.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict data;
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    data["IoddDriver"] = "invalid";
    return qv::jsonDumps(data);
  }
  py::object port = self.attr(QV_ID("port"));
  py::object masterInfo = py::none();
  if (!locked) {
    try {
      masterInfo = m.attr(QV_ID("getMasterInfo"))();
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, qv::builtin("Exception"))) throw;
      masterInfo = py::str(e.value());
    }
  }
  py::dict inner;
  inner["address"] = undefIfNone(m.attr(QV_ID("address")));
  inner["port"] = port;
  inner["driverInfo"] = undefIfNone(m.attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undefIfNone(masterInfo);
  inner["mode"] = py::str(m.attr(QV_ID("_portModes"))[port]);
  inner["connected"] = self.attr(QV_ID("connected"))();
  inner["deviceInfo"] = undefIfNone(locked ? py::object(py::none()) : m.attr(QV_ID("getDeviceInfo"))(port));
  data["IoddDriver"] = inner;
  return qv::jsonDumps(data);
}

}  // namespace fw::serial_ble::usb_device

namespace fw::serial_ble {

// Tests: tests/framework/test_usb_device.py.
void bindUsbSerial(qv::ClassDef& c) {
  namespace op = usb_device;
  fw::ip_device::DeviceMembers m;
  m.init = op::init;
  m.connected = op::connected;
  m.disconnect = op::disconnect;
  m.connect = op::connect;
  m.read = op::read;
  m.write = op::write;
  m.setWriteProcessDataValid = nullptr;  // CommonDrv's
  m.updateTimeout = op::_updateTimeout;
  m.repr = op::repr;
  // The serial link decides what these do: texts of their own.
  m.connectedDoc = "Returns True while the device is connected and its master's serial port is open, else False.";
  m.disconnectDoc = "Unregisters the port and marks the device disconnected; does nothing when not connected. "
                    "Returns None.";
  m.connectDoc = "Registers the port, sets its mode (options portMode, activatePorts) and reads page 1; returns "
                 "True\nwhen connected. A connected device is disconnected first; a failed connect unregisters "
                 "the port.";
  m.readDoc = "Reads ISDU index/subIdx through the master; returns bytes, None on error. Raises "
              "NotConnectedException when the device is not connected.";
  m.writeDoc = "Writes data to ISDU index/subIdx through the master; returns 0 on success, else an error code. "
               "Raises NotConnectedException when the device is not connected.";
  m.reprDoc = "Returns the object data in JSON format";
  fw::ip_device::bindDevice(c, m);
}

}  // namespace fw::serial_ble
