// usb_serial_master.cpp — UsbSerialMasterDriver: the serial port of a USB master, its connect and
// disconnect, its master information, its reconnect under a new port name, and the event buffer and
// port flags that the vendor's event poll fills.
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble::usb_master {

namespace {

constexpr int kBaudRate = 115200;
constexpr int kInfoReads = 10;
constexpr double kInfoRetrySecs = 0.1;
constexpr double kReadBackSettleSecs = 1.0;

py::object serialModule() {
  return qv::global("serial");
}

py::object masterBase() {
  return qv::global("IoddMasterDriver");
}

bool callerLogs() {
  return qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd")));
}

py::str addressText(py::object self) {
  return py::str(self.attr(QV_ID("address")));
}

// The link settings of every USB master: 115200 baud, 8N1, no flow control, the master's read
// time-out, and RTS and DTR off before the port opens (so opening does not reset the master).
py::object openPort(py::object self, py::object address) {
  py::object port = serialModule().attr(QV_ID("Serial"))(py::none(), kBaudRate,
                                                         py::arg("timeout") = self.attr(QV_ID("_timeout")));
  port.attr(QV_ID("rts")) = false;
  port.attr(QV_ID("dtr")) = false;
  port.attr(QV_ID("port")) = address;
  port.attr(QV_ID("open"))();
  return port;
}

// Closes a port that is given up; a port whose device has gone may refuse even that.
void closeQuietly(py::object self, py::object port) {
  try {
    port.attr(QV_ID("close"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::builtin("Exception"))) throw;
    if (callerLogs())
      qv::log("debug", "%s: failed to disconnect: %s", self.attr(QV_ID("driverName"))(), py::str(e.value()));
  }
}

void readMasterInfo(py::object self, py::object options) {
  for (int i = 0; i < kInfoReads; ++i) {
    self.attr(QV_ID("_masterInfo")) = self.attr(QV_ID("getUsbMasterInfo"))(options);
    if (qv::truthy(self.attr(QV_ID("_masterInfo")))) return;
    qv::sleep(kInfoRetrySecs);
  }
  qv::raiseT("DriverException", py::str("Failed to connect to ") + addressText(self));
}

void bringUp(py::object self, py::object options, py::object check, py::object activatePorts) {
  self.attr(QV_ID("nextdata")) = py::bytes("");
  readMasterInfo(self, options);
  if (qv::truthy(check)) return;
  if (qv::compare(self.attr(QV_ID("numPorts")), py::int_(0), Py_EQ)) {
    self.attr(QV_ID("_getNumPorts"))(options);
    self.attr(QV_ID("_readPortModes"))();
  }
  if (qv::truthy(activatePorts)) self.attr(QV_ID("_activatePorts"))(py::none(), options);
}

// The identity that finds the master again: IO-Link vendor and device ID (the USB IDs when the
// master reports neither), USB serial number, USB product ID and product name.
struct Identity {
  py::object vendorId, deviceId, serial, usbPid, productName;
};

Identity identityOf(py::object info) {
  auto key = [&](const char* k) -> py::object { return info[py::str(k)]; };
  const bool ioLink = qv::contains(info, py::str("Vendor ID")) || qv::contains(info, py::str("Device ID"));
  return {ioLink ? key("Vendor ID") : key("USB VID"), ioLink ? key("Device ID") : key("USB PID"),
          key("Serial Number"), key("USB PID"), key("Product Name")};
}

py::str identityText(const Identity& id) {
  return py::str(py::str(id.productName) + py::str(", serial ") + py::str(id.serial));
}

bool sameMaster(py::handle record, const Identity& id) {
  return qv::compare(record.attr(QV_ID("vendorId")), id.vendorId, Py_EQ) &&
         qv::compare(record.attr(QV_ID("deviceId")), id.deviceId, Py_EQ) &&
         qv::compare(record.attr(QV_ID("serial")), id.serial, Py_EQ);
}

// The port still listed under its old name is closed, opened again and given the port modes; true
// when that went through. Any error of it sends the reconnect on to the search by identity.
bool reopenSameName(py::object self, py::handle modes, py::handle dioModes) {
  py::object handle = self.attr(QV_ID("handle"));
  py::object name = handle.attr(QV_ID("name"));
  for (py::handle listed :
       serialModule().attr(QV_ID("tools")).attr(QV_ID("list_ports")).attr(QV_ID("comports"))()) {
    if (qv::compare(listed.attr(QV_ID("device")), name, Py_NE)) continue;
    try {
      handle.attr(QV_ID("close"))();
      handle.attr(QV_ID("open"))();
      self.attr(QV_ID("_reconfigurePorts"))(modes, dioModes);
      return true;
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, qv::builtin("Exception"))) throw;
    }
  }
  return false;
}

// The records of the family's discovery, by USB product ID and serial number, that are this master.
py::list findMatches(py::object self, const Identity& id) {
  py::dict match;
  match["usbpid"] = id.usbPid;
  match["serial"] = id.serial;
  // Called without this master's lock held, so every master the discovery reads takes its own.
  py::object masters =
      self.attr(QV_ID("baseDrv")).attr(QV_ID("discover"))(py::arg("noLock") = false, py::arg("match") = match);
  if (py::isinstance(masters, qv::global("IoddMasterBridge"))) masters = py::make_tuple(masters);
  py::list found;
  for (py::handle record : masters)
    if (sameMaster(record, id)) found.append(record);
  return found;
}

struct NewPort {
  py::object port, address, record;
};

// Each match's port is opened in turn, the one before closed again, so the last match wins. A port
// opened when the walk raises is closed: nothing else would ever close it.
NewPort openLastMatch(py::object self, const Identity& id, const py::list& matches) {
  py::object address = self.attr(QV_ID("address"));
  py::object port = py::none(), newAddress = py::none(), last = py::none();
  try {
    for (py::handle record : matches) {
      if (qv::compare(record.attr(QV_ID("address")), address, Py_EQ))
        qv::raiseT("DriverException", py::str("Failed to reconnect: ") + identityText(id));
      if (!port.is_none()) closeQuietly(self, port);
      port = py::none();
      newAddress = record.attr(QV_ID("address"));
      last = py::reinterpret_borrow<py::object>(record);
      // Opened at once, with the serial library's own settings.
      port = serialModule().attr(QV_ID("Serial"))(newAddress, kBaudRate);
    }
  } catch (py::error_already_set&) {
    if (!port.is_none()) closeQuietly(self, port);
    throw;
  }
  if (port.is_none()) qv::raiseT("DriverException", py::str("Master not found: ") + identityText(id));
  return {port, newAddress, last};
}

// The discovery read the master under its new name through the driver its record carries, which the
// registry holds there unconnected: that probe gives way, as the registry refuses to move a master
// onto a name in use. Any other master registered there stays.
void releaseProbe(py::object self, py::object address, py::object record) {
  py::object probe = py::getattr(record, QV_ID("_master"), py::none());
  if (probe.is_none() || probe.is(self)) return;
  py::object reg = qv::commonDrivers();
  if (!qv::truthy(reg.attr(QV_ID("checkMasterDriver"))(address))) return;
  if (!reg.attr(QV_ID("getMasterDriver"))(address).is(probe)) return;
  if (qv::truthy(reg.attr(QV_ID("checkActiveMasterDriver"))(address))) return;
  reg.attr(QV_ID("removeMasterDriver"))(address);
}

// The registry is renamed before the old port is given up, so a refused name (another master
// connected there, whose entries the move would take over) leaves the master as it was, on its old
// port and name; the new port is closed again. The old port hands over its read time-out, also one
// of 0: a port without a time-out would wait without end on a silent master.
void moveToNewPort(py::object self, const NewPort& found) {
  py::object port = found.port, newAddress = found.address;
  py::object old = self.attr(QV_ID("handle"));
  py::object oldAddress = self.attr(QV_ID("address"));
  try {
    py::object timeout = old.attr(QV_ID("timeout"));
    if (!timeout.is_none()) port.attr(QV_ID("timeout")) = timeout;
    releaseProbe(self, newAddress, found.record);
    qv::commonDrivers().attr(QV_ID("renameAddress"))(oldAddress, newAddress);
  } catch (py::error_already_set&) {
    closeQuietly(self, port);
    throw;
  }
  if (!old.is(port) && qv::truthy(old.attr(QV_ID("is_open")))) closeQuietly(self, old);
  self.attr(QV_ID("handle")) = port;
  self.attr(QV_ID("address")) = newAddress;
}

// Marks a master while a connect or a reconnect of it runs (the flag named); cleared on every way out.
class RunningFlag {
 public:
  RunningFlag(py::object self, const char* flag) : self_(std::move(self)), flag_(flag) {}
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
  void start() {
    self_.attr(qv::interned(flag_)) = true;
    armed_ = true;
  }
  ~RunningFlag() {
    if (!armed_) return;
    try {
      self_.attr(qv::interned(flag_)) = false;
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable(flag_);
    }
  }

 private:
  py::object self_;
  const char* flag_;
  bool armed_ = false;
};

}  // namespace

py::object init(py::object self, py::object, py::object, py::object options, py::object,
                py::object defTimeout, py::object defRecvRetries) {
  self.attr(QV_ID("handle")) = py::none();
  self.attr(QV_ID("_commThreadLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
  self.attr(QV_ID("_reconnectLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
  self.attr(QV_ID("_connectRunning")) = false;
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("_eventCheckDisabled")) = 0;
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  self.attr(QV_ID("_hasConnErr")) = false;
  self.attr(QV_ID("_timeout")) = defTimeout;
  self.attr(QV_ID("_recvRetries")) = defRecvRetries;
  self.attr(QV_ID("refreshOptions"))(options);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (!qv::truthy(options)) return py::none();
  py::object next = qv::super(qv::cls("UsbSerialMasterDriver"), self);
  if (py::hasattr(next, QV_ID("refreshOptions"))) next.attr(QV_ID("refreshOptions"))(options);
  py::object retries = qv::getOr(options, py::str("receiveRetries"), py::none());
  if (!retries.is_none()) {
    py::object n = qv::builtin("int")(retries);
    self.attr(QV_ID("_recvRetries")) = qv::compare(n, py::int_(1), Py_LT) ? py::object(py::int_(1)) : n;
  }
  py::object timeout = qv::getOr(options, py::str("timeout"), py::none());
  if (!timeout.is_none()) {
    self.attr(QV_ID("_timeout")) = timeout;
    py::object handle = self.attr(QV_ID("handle"));
    if (!handle.is_none()) qv::withThreadLock(self, [&] { handle.attr(QV_ID("timeout")) = timeout; });
  }
  return py::none();
}

// A connect while another one of the master runs is refused as one of a connected master: it opened
// the port a second time and, refused at the registration, closed the port under the first, which
// had reported success.
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts) {
  RunningFlag running(self, "_connectRunning");
  // taken and marked with no Python code in between
  const bool another = qv::truthy(py::getattr(self, QV_ID("_connectRunning"), py::bool_(false)));
  if (!another) running.start();
  if (another || qv::truthy(self.attr(QV_ID("connected"))()))
    qv::raiseT("DriverException", py::str("Master ") + addressText(self) + py::str(" already connected."));
  if (options.is_none()) options = py::dict();
  const double t0 = qv::now();
  py::object port;
  try {
    port = openPort(self, self.attr(QV_ID("address")));
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, serialModule().attr(QV_ID("SerialException")))) throw;
    qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
  }
  self.attr(QV_ID("handle")) = port;
  try {
    bringUp(self, options, check, activatePorts);
    // A master whose port dropped while connected is still registered.
    if (!qv::truthy(self.attr(QV_ID("_connected"))))
      qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(self.attr(QV_ID("address")), self);
  } catch (py::error_already_set&) {
    closeQuietly(self, port);
    self.attr(QV_ID("handle")) = py::none();
    throw;
  }
  if (!qv::truthy(check)) self.attr(QV_ID("_connectStat"))(qv::now() - t0);
  self.attr(QV_ID("_connected")) = true;
  if (!qv::truthy(check)) qv::withThreadLock(self, [&] { self.attr(QV_ID("_setupEventTimer"))(); });
  return py::none();
}

py::object connected(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return py::bool_(false);
  py::object handle = self.attr(QV_ID("handle"));
  if (handle.is_none()) return py::bool_(false);
  return py::bool_(qv::truthy(handle.attr(QV_ID("isOpen"))()));
}

// A master whose port dropped is still connected for the user: its timers, port and registration
// are torn down like those of a working one. It takes no lock, so an exchange of another thread may
// still run on the port it closes: `_disconnecting`, set from before `_connected` is cleared until the
// port is dropped, has that exchange fail as the master not connected (vendors/common/serial_line).
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  py::object handle = self.attr(QV_ID("handle"));
  if (!qv::truthy(self.attr(QV_ID("_connected"))) && handle.is_none())
    qv::raiseT("DriverException", py::str("Master ") + addressText(self) + py::str(" already disconnected."));
  py::object disconnectMaster = masterBase().attr(QV_ID("_disconnectMaster"));
  disconnectMaster(self, options, force, py::arg("checkOnly") = true);
  self.attr(QV_ID("_disconnectDefault"))(py::none(), options, check, py::none());
  RunningFlag disconnecting(self, "_disconnecting");
  disconnecting.start();
  self.attr(QV_ID("_connected")) = false;
  try {
    disconnectMaster(self, options, force, removeDriverOrigin);
  } catch (py::error_already_set&) {
    if (!handle.is_none()) closeQuietly(self, handle);
    self.attr(QV_ID("handle")) = py::none();
    throw;
  }
  if (!handle.is_none()) closeQuietly(self, handle);
  self.attr(QV_ID("handle")) = py::none();
  return py::none();
}

// One reconnect, with the search under a new name outside the master's lock.
py::object reconnectOnce(py::object self) {
  RunningFlag running(self, "_reconnectRunning");
  Identity id;
  py::tuple modes, dioModes;
  const bool done = qv::withThreadLock(self, [&] {
    if (self.attr(QV_ID("handle")).is_none()) return true;
    id = identityOf(self.attr(QV_ID("_masterInfo")));
    modes = py::tuple(self.attr(QV_ID("_portModes")));
    dioModes = py::tuple(self.attr(QV_ID("_dioModes")));
    running.start();
    return reopenSameName(self, modes, dioModes);
  });
  if (done) return py::none();
  py::list matches = findMatches(self, id);
  qv::withThreadLock(self, [&] {
    // Disconnected meanwhile: there is no link left to restore.
    if (self.attr(QV_ID("handle")).is_none()) return;
    moveToNewPort(self, openLastMatch(self, id, matches));
    self.attr(QV_ID("_reconfigurePorts"))(modes, dioModes);
  });
  return py::none();
}

// The search under a new name runs without the master's lock: it takes the base driver's lock, and
// a discovery holding that one may be waiting for this master's lock. Reconnects of one master still
// run one after the other, on a lock of their own.
py::object reconnect(py::object self, py::object) {
  return qv::withHeld(self.attr(QV_ID("_reconnectLock")), [&] { return reconnectOnce(self); });
}

py::object _reconfigurePorts(py::object self, py::object modes, py::object dioModes) {
  const long long numPorts = qv::index(self.attr(QV_ID("numPorts")));
  for (long long i = 0; i < numPorts; ++i) {
    py::int_ port(i);
    py::object cfg = self.attr(QV_ID("getPortConfig"))(port, py::arg("noLock") = true);
    py::object cq = modes[port], dio = dioModes[port];
    if (qv::compare(cfg[py::str("modeCQ")], cq, Py_EQ) && qv::compare(cfg[py::str("modeDIO")], dio, Py_EQ))
      continue;
    self.attr(QV_ID("setPortConfig"))(port, py::arg("pinCQ") = cq, py::arg("pinDIO") = dio,
                                      py::arg("lastPort") = false, py::arg("noLock") = true);
  }
  // Without ports there is nothing to read back.
  if (numPorts == 0) return py::none();
  py::int_ last(numPorts - 1);
  if (qv::truthy(modes[last].attr(QV_ID("activated"))())) {
    qv::sleep(kReadBackSettleSecs);
    self.attr(QV_ID("read"))(last, 0, 0, py::arg("noLock") = true);
  } else {
    self.attr(QV_ID("readProcessData"))(last, py::none(), py::arg("noLock") = true);
  }
  return py::none();
}

// Completes the protocol's own information with the port's USB serial number and details. They come
// from the options when the discovery that reads this master put them there (it always puts both);
// only a read from outside a discovery asks the discovery for them, so none runs inside another.
py::object getUsbMasterInfo(py::object self, py::object options, py::object noLock) {
  if (self.attr(QV_ID("handle")).is_none()) return py::none();
  py::object info = self.attr(QV_ID("getMasterInfo"))(py::arg("noLock") = noLock);
  // Nothing read is nothing to complete: USB details alone would pass for an answer of the master.
  if (!qv::truthy(info)) return info;
  if (!qv::truthy(options)) options = py::dict();
  py::object serialNumber = qv::getOr(options, py::str("serial"), py::none());
  py::object special = qv::getOr(options, py::str("special"), py::none());
  if (!qv::contains(options, py::str("serial")) || !qv::contains(options, py::str("special"))) {
    py::object dev = self.attr(QV_ID("baseDrv"))
                         .attr(QV_ID("discover"))(self.attr(QV_ID("address")), options, py::none(), info);
    // A port that the family's discovery does not list has no USB details to add.
    const bool one = py::isinstance(dev, qv::global("IoddMasterBridge"));
    serialNumber = one ? py::object(dev.attr(QV_ID("serial"))) : py::object(py::none());
    special = one ? py::object(dev.attr(QV_ID("special"))) : py::object(py::none());
  }
  info[py::str("Serial Number")] = serialNumber;
  if (qv::truthy(special)) info.attr(QV_ID("update"))(special);
  if (!qv::truthy(qv::getOr(info, py::str("Product Code"), py::none()))) {
    py::object vid = qv::getOr(info, py::str("USB VID"), py::none());
    py::object pid = qv::getOr(info, py::str("USB PID"), py::none());
    if (!vid.is_none() && !pid.is_none()) {
      py::tuple named = qv::global("SerialBaseDriver").attr(QV_ID("_usbToNameCode"))(vid, pid);
      info[py::str("Product Name")] = named[0];
      info[py::str("Product Code")] = named[1];
    }
  }
  return info;
}

py::object hasConnectionError(py::object self) {
  return self.attr(QV_ID("_hasConnErr"));
}

// Runs with the GIL held and without calling back into Python code, so no change is lost.
py::object disableEventChecking(py::object self) {
  py::object n = self.attr(QV_ID("_eventCheckDisabled"));
  self.attr(QV_ID("_eventCheckDisabled")) = n + py::int_(1);
  return py::none();
}

// Runs with the GIL held and without calling back into Python code, so no change is lost.
py::object enableEventChecking(py::object self) {
  py::object n = self.attr(QV_ID("_eventCheckDisabled"));
  self.attr(QV_ID("_eventCheckDisabled")) = n - py::int_(1);
  return py::none();
}

py::object clearStatus(py::object self, py::object port) {
  for (const char* table : {"_lostDevice", "_wrongDevice"}) {
    py::object flags = self.attr(table);
    if (qv::contains(flags, port) && qv::truthy(flags[port])) flags[port] = false;
  }
  return py::none();
}

py::object _getWrongDeviceInfo(py::object self, py::object port) {
  return qv::getOr(self.attr(QV_ID("_wrongDevice")), port, py::none());
}

py::object _readEventBuffer(py::object self, py::object port) {
  // The vendor's poll exchanges a telegram under _threadLock itself, which is not re-entrant.
  self.attr(QV_ID("_checkUpdateEvents"))();
  return qv::withThreadLock(self, [&]() -> py::object {
    py::tuple none = py::make_tuple(py::none(), py::none());
    if (self.attr(QV_ID("eventOrder")).is_none()) return none;
    py::object next;
    try {
      next = self.attr(QV_ID("_removeEventOrder"))(port);
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_IndexError) || e.matches(PyExc_ValueError)) return none;
      throw;
    }
    // An order entry whose event is gone from its port's queue is used up all the same.
    py::object queue = qv::getOr(self.attr(QV_ID("events")), next, py::none());
    if (qv::truthy(queue)) return py::make_tuple(next, queue.attr(QV_ID("popleft"))());
    return none;
  });
}

}  // namespace fw::serial_ble::usb_master

namespace fw::serial_ble {

// Tests: tests/framework/test_usb_master.py, tests/framework/test_usb_reconnect.py,
// tests/framework/test_usb_master_events.py.
void bindUsbSerialMasterDriver(qv::ClassDef& c) {
  namespace op = usb_master;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false,
        arg("defTimeout") = 2.3, arg("defRecvRetries") = 3)
      .def("connect", op::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Opens the serial port, reads the master information and ports, "
           "activates them (activatePorts) and\n"
           "registers the master as connected. Returns None. Raises "
           "DriverException when already connected,\n"
           "CouldNotOpenMasterException when the port does not open; a failed connect closes the port.")
      .def("connected", op::connected,
           "Returns True while the master is connected and its serial port is open, else False.")
      .def("disconnect", op::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects devices and ports, unregisters the master (unless removeDriverOrigin) and "
           "closes the serial port. Returns None.\n"
           "Raises DriverException when already disconnected; VarnixException with "
           "connected devices and force false.")
      .def("reconnect", op::reconnect, arg("options") = none,
           "Reopens the master's serial port, or finds the same master on "
           "another port, and restores the port\n"
           "modes. Returns None. Raises DriverException when the master is not found again.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Applies the options receiveRetries (at least 1) and timeout (also "
           "to an open port). Returns None.")
      .def("getUsbMasterInfo", op::getUsbMasterInfo, arg("options") = none, arg("noLock") = false,
           py::doc("Retrieve USB master information."))
      .def("clearStatus", op::clearStatus, arg("port"),
           "Clears the lost-device and wrong-device flags of port. Returns None.")
      .def("disableEventChecking", op::disableEventChecking,
           "Pauses event polling; calls nest (one more pause each). Returns None.")
      .def("enableEventChecking", op::enableEventChecking,
           "Ends one pause of event polling. The count has no floor: an end without a pause keeps\n"
           "polling off until one more pause. Returns None.")
      .def("hasConnectionError", op::hasConnectionError,
           "Returns True while the master has a connection error, else False.")
      .def("_reconfigurePorts", op::_reconfigurePorts, arg("modes"), arg("dioModes"))
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("port"))
      .def("_readEventBuffer", op::_readEventBuffer, arg("port") = none, py::doc("Read event from buffer."));
}

}  // namespace fw::serial_ble
