// sim.cpp — Sim, the simulated device driver: creation, plugging into and out of a simulated master,
// the framework's connection with page 1 and the open-port registry, and the operations it hands
// to its SimCore after the checks each needs.
// Tests: tests/simulator/test_sim_driver.py, tests/simulator/test_sim_driver_connect.py,
// tests/simulator/test_sim_driver_forward.py.
#include "simulator/device/device.hpp"
#include "simulator/device/plug_events.hpp"

namespace sim::dev::sim_driver {

namespace {

py::object zeroByte() {
  return qv::builtin("bytearray")(1);
}

// A port mode compared by its number with PREOPERATE.
bool preoperateOrHigher(py::handle portMode) {
  return py::reinterpret_borrow<py::object>(portMode) >= masterEnum("Mode", "PREOPERATE");
}

void triggerPortEvent(py::handle master, py::handle port, sim_plug::Event event) {
  master.attr(QV_ID("triggerEvent"))(port, event.code, deviceEnum("EventType", "ERROR"),
                              deviceEnum("EventMode", event.appeared ? "APPEARED" : "DISAPPEARED"));
}

bool rirEvents(py::handle master) {
  return qv::truthy(master.attr(QV_ID("core")).attr(QV_ID("_useRirEvents"))());
}

// The master before this plugging: the present one, else the last one while it is still valid.
py::object previousMaster(py::handle self) {
  py::object master = self.attr(QV_ID("master"));
  if (!master.is_none()) return master;
  py::object last = coreOf(self).attr(QV_ID("_masterBak"));
  if (!last.is_none() && qv::truthy(last.attr(QV_ID("isValid"))())) return last;
  return py::none();
}

py::object chooseMaster(py::handle self, py::handle address, py::handle previous) {
  int isMaster = PyObject_IsInstance(address.ptr(), qv::global("SimMasterDriver").ptr());
  if (isMaster < 0) throw py::error_already_set();
  if (isMaster) return py::reinterpret_borrow<py::object>(address);
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  if (qv::truthy(address)) return baseDrv.attr(QV_ID("getSimMasterDrivers"))(address);
  if (!previous.is_none()) return py::reinterpret_borrow<py::object>(previous);
  py::list all = baseDrv.attr(QV_ID("getSimMasterDrivers"))();
  if (py::len(all) != 1)
    qv::raiseT("VarnixException", py::str("Only one simulation master allowed without specifying address."));
  return all[0];
}

py::object choosePort(py::handle self, py::handle master, py::handle previous) {
  py::object own = self.attr(QV_ID("port"));
  if (!own.is_none() &&
      (previous.is_none() || py::object(previous.attr(QV_ID("address"))).equal(master.attr(QV_ID("address")))))
    return own;
  return master.attr(QV_ID("getSimNewPort"))();
}

// The read switches of the "Sim" driver options, read again at every plugging.
void applyReadOptions(py::handle devCore) {
  py::object options = qv::global("IoddBaseDriver")
                           .attr(QV_ID("getDriverOptions"))(devCore.attr(QV_ID("iodd")).attr(QV_ID("driverOptions")), "Sim");
  py::bool_ no(false);
  devCore.attr(QV_ID("readDefaultIfEmpty")) = !qv::truthy(qv::getOr(options, py::str("noDefaults"), no));
  devCore.attr(QV_ID("readZeroIfEmpty")) = !qv::truthy(qv::getOr(options, py::str("noZeroInit"), no));
}

// The port event of a device arriving at a port configured PREOPERATE or higher.
void announcePlugged(py::handle self, py::handle master, py::handle port) {
  py::object masterCore = master.attr(QV_ID("core"));
  if (!preoperateOrHigher(masterCore.attr(QV_ID("_cfgPortMode"))[port])) return;
  py::object devCore = coreOf(self);
  bool compared =
      qv::truthy(masterCore.attr(QV_ID("_cfgInspLevel"))[port]) && py::object(self.attr(QV_ID("_hasIolink"))()) > py::int_(0);
  bool vendorMatches = true;
  bool deviceMatches = true;
  if (compared) {
    vendorMatches = py::object(masterCore.attr(QV_ID("_cfgVid"))[port]).equal(devCore.attr(QV_ID("vendorId")));
    deviceMatches = py::object(masterCore.attr(QV_ID("_cfgDid"))[port]).equal(devCore.attr(QV_ID("deviceId")));
  }
  triggerPortEvent(master, port,
                   sim_plug::plugged(rirEvents(master), compared, vendorMatches, deviceMatches));
}

// A device the caller object still carries: any driver but a simulated device that was removed.
bool carried(py::handle driver, py::handle self) {
  if (driver.is_none() || driver.is(self)) return false;
  py::object core = py::getattr(driver, QV_ID("core"), py::none());
  return core.is_none() || qv::truthy(py::getattr(core, QV_ID("_valid"), py::bool_(true)));
}

// The master reaches a port's device through the caller object's `_simdrv` and `_dev`, so a caller
// object stands for one device: a second one would answer for the first one's port.
void refuseCarriedCaller(py::handle self, py::handle iodd) {
  py::object simdrv = py::getattr(iodd, QV_ID("_simdrv"), py::none());
  py::object dev = py::getattr(iodd, QV_ID("_dev"), py::none());
  py::object held = carried(simdrv, self) ? simdrv : carried(dev, self) ? dev : py::object(py::none());
  if (held.is_none()) return;
  py::object master = py::getattr(held, QV_ID("master"), py::none());
  py::object where = py::str("unplugged");
  if (!master.is_none())
    where = py::str("at ") + py::str(master.attr(QV_ID("address"))) + py::str(" port ") +
            py::str(held.attr(QV_ID("port")));
  qv::raiseT("VarnixException", py::str("IODD object carries a device already (") + where +
                                    py::str("); remove that device or use another IODD object"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and plugging

py::object simInit(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv,
                   py::object content) {
  bool asContent = qv::truthy(content);
  if (!asContent) refuseCarriedCaller(self, iodd);
  self.attr(QV_ID("core")) = qv::global("SimCore")(master, port, iodd, baseDrv, content);
  qv::global("Corvane").attr(QV_ID("__init__"))(self, master, port, iodd, baseDrv);
  if (asContent) return py::none();
  // Linked before it is listed anywhere: whatever lists the device finds it through its caller object,
  // also when the plugging below fails and leaves it unplugged.
  iodd.attr(QV_ID("_simdrv")) = self;
  iodd.attr(QV_ID("_dev")) = self;
  self.attr(QV_ID("baseDrv")).attr(QV_ID("addUnpluggedSimDevice"))(self);
  if (!port.is_none()) self.attr(QV_ID("plugin"))();
  return py::none();
}

py::object plugin(py::object self, py::object address, py::object port) {
  self.attr(QV_ID("checkValid"))();
  py::object devCore = coreOf(self);
  if (qv::truthy(devCore.attr(QV_ID("_pluggedin")))) {
    py::object master = self.attr(QV_ID("master"));
    py::object shown = master.is_none() ? py::none() : py::object(master.attr(QV_ID("address")));
    qv::raiseT("VarnixException", py::str("Simulation device already plugged in: ") + py::str(shown) +
                                      py::str(" port ") + py::str(self.attr(QV_ID("port"))) +
                                      py::str(". Unplug first."));
  }
  py::object previous = previousMaster(self);
  py::object master = chooseMaster(self, address, previous);
  if (port.is_none()) port = choosePort(self, master, previous);
  applyReadOptions(devCore);
  // Off the unplugged list first, back onto it when the master refuses the port: a failed plugging
  // leaves the device where it was, and an object made as content never reaches a master.
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  baseDrv.attr(QV_ID("_deleteUnpluggedSimDevice"))(self);
  try {
    master.attr(QV_ID("addSimDevice"))(self, port);
  } catch (py::error_already_set&) {
    baseDrv.attr(QV_ID("addUnpluggedSimDevice"))(self);
    throw;
  }
  port = self.attr(QV_ID("port"));  // as the master entered it
  py::object masterCore = master.attr(QV_ID("core"));
  if (qv::truthy(masterCore.attr(QV_ID("_cfgPortMode"))[port].attr(QV_ID("activated"))())) {
    masterCore.attr(QV_ID("_cfgPdInBytes"))[port] = devCore.attr(QV_ID("pdInByteLength"));
    masterCore.attr(QV_ID("_cfgPdOutBytes"))[port] = devCore.attr(QV_ID("pdOutByteLength"));
  }
  self.attr(QV_ID("iodd")).attr(QV_ID("_logger")).attr(QV_ID("info"))("Attached simulation device to master \"%s\".",
                                                 master.attr(QV_ID("address")));
  devCore.attr(QV_ID("_pluggedin")) = true;
  devCore.attr(QV_ID("_masterBak")) = py::none();
  py::object outLength = devCore.attr(QV_ID("pdOutByteLength"));
  if (qv::truthy(outLength)) masterCore.attr(QV_ID("pdOut"))[port] = qv::builtin("bytearray")(outLength);
  announcePlugged(self, master, port);
  return py::none();
}

py::object unplug(py::object self, py::object force) {
  py::object devCore = coreOf(self);
  if (!qv::truthy(devCore.attr(QV_ID("_pluggedin"))))
    qv::raiseT("VarnixException", py::str("Simulation device already unplugged"));
  devCore.attr(QV_ID("_checkActiveConnection"))(force);
  py::object port = self.attr(QV_ID("port"));
  py::object master = self.attr(QV_ID("master"));
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  // Listed as unplugged only once the master has let it go: never in both places.
  baseDrv.attr(QV_ID("addUnpluggedSimDevice"))(self);
  try {
    master.attr(QV_ID("core")).attr(QV_ID("_unplugSimDevice"))(self);
  } catch (py::error_already_set&) {
    baseDrv.attr(QV_ID("_deleteUnpluggedSimDevice"))(self);
    throw;
  }
  self.attr(QV_ID("iodd")).attr(QV_ID("_logger")).attr(QV_ID("info"))("Detached simulation device from master \"%s\".",
                                                 master.attr(QV_ID("address")));
  devCore.attr(QV_ID("_pluggedin")) = false;
  devCore.attr(QV_ID("_masterBak")) = master;
  if (qv::truthy(devCore.attr(QV_ID("_connected"))) &&
      preoperateOrHigher(master.attr(QV_ID("core")).attr(QV_ID("_cfgPortMode"))[port]))
    triggerPortEvent(master, port, sim_plug::pulled(rirEvents(master)));
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Connection

namespace {

// Undoes the registration of a connect that failed on its way.
void undoConnect(py::handle self, py::handle options) {
  self.attr(QV_ID("disconnect"))(options);
}

}  // namespace

py::object connect(py::object self, py::object options, py::object iodd) {
  self.attr(QV_ID("checkValid"))();
  py::object devCore = coreOf(self);
  if (!qv::truthy(devCore.attr(QV_ID("_pluggedin")))) qv::raiseT("SimNotPluggedinException");
  double t0 = qv::now();
  py::object master = self.attr(QV_ID("master"));
  // The registry keeps open ports only of connected masters: it refuses one of another master.
  commonDrivers().attr(QV_ID("addPort"))(master.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  devCore.attr(QV_ID("_connected")) = true;
  self.attr(QV_ID("_connectediodd")) = iodd;
  self.attr(QV_ID("_devIdent")) = py::none();
  try {
    py::object opts = options.is_none() ? py::object(py::dict()) : options;
    py::object activatePorts = qv::getOr(opts, py::str("activatePorts"), py::str("on"));
    py::object pinCQ = masterEnum("Mode", "fromStr")(qv::getOr(opts, py::str("portMode"), py::str("operate")));
    if (!activatePorts.equal(py::str("off")))
      master.attr(QV_ID("setPortConfig"))(self.attr(QV_ID("port")), pinCQ, py::none(),
                                          self.attr(QV_ID("pdInByteLength")), self.attr(QV_ID("pdOutByteLength")));
  } catch (py::error_already_set&) {
    undoConnect(self, options);
    throw;
  }
  // The port is open from here on: a page 1 that cannot be read leaves the connection for the
  // caller to use or to disconnect.
  if (qv::truthy(master.attr(QV_ID("pluggedin"))())) self.attr(QV_ID("_connectReadPage1"))();
  double elapsed = qv::now() - t0;
  py::object stat = self.attr(QV_ID("stat"));
  qv::withHeld(self.attr(QV_ID("baseDrv")).attr(QV_ID("_threadLock")),
               [&] { stat.attr(QV_ID("drvConnectDuration")).attr(QV_ID("add"))(elapsed); });
  return py::bool_(true);
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object devCore = coreOf(self);
  if (!qv::truthy(devCore.attr(QV_ID("_connected")))) return py::none();
  py::object master = self.attr(QV_ID("master"));
  py::object port = self.attr(QV_ID("port"));
  if (!master.is_none()) master.attr(QV_ID("_disconnectDefault"))(port, options, false, iodd);
  devCore.attr(QV_ID("_connected")) = false;
  py::object origin = master.is_none() ? py::object(devCore.attr(QV_ID("_masterBak"))) : master;
  if (!origin.is_none())
    commonDrivers().attr(QV_ID("removePort"))(origin.attr(QV_ID("address")), port, py::none());
  self.attr(QV_ID("_connectediodd")) = py::none();
  return py::none();
}

py::object hasIolink(py::object self, py::object diag) {
  qv::callMethod(self, QV_ID("_checkMasterComm"));
  return qv::callMethod(self, QV_ID("_hasIolink"), diag);
}

py::object _hasIolink(py::object self, py::object) {
  return self.attr(QV_ID("master")).attr(QV_ID("core")).attr(QV_ID("_iolMode"))[self.attr(QV_ID("port"))];
}

py::object _checkMasterComm(py::object self, py::object unpluggedDevOk) {
  if (!qv::truthy(qv::callMethod(self, QV_ID("connected")))) qv::raiseT("NotConnectedException");
  py::object master = self.attr(QV_ID("master"));
  bool reachable = master.is_none() || qv::truthy(qv::callMethod(master, QV_ID("pluggedin")));
  if (!reachable || (master.is_none() && !qv::truthy(unpluggedDevOk))) qv::raiseT("CommunicationFailedError");
  return py::none();
}

py::object _checkComm(py::object self, py::object checkIol) {
  qv::callMethod(self, QV_ID("_checkMasterComm"), py::bool_(false));
  if (!qv::truthy(qv::callMethod(self, QV_ID("pluggedin")))) qv::raiseT("CommunicationFailedError");
  if (qv::truthy(checkIol) && qv::compare(qv::callMethod(self, QV_ID("hasIolink")), py::int_(0), Py_LE))
    ioLinkError(self, py::int_(1));
  return py::none();
}

py::object getDeviceInfo(py::object self, py::object identIndexes, py::object data) {
  if (!qv::truthy(self.attr(QV_ID("connected"))()) || !qv::truthy(self.attr(QV_ID("pluggedin"))())) return py::none();
  if (!qv::truthy(self.attr(QV_ID("master")).attr(QV_ID("pluggedin"))())) qv::raiseT("CommunicationFailedError");
  return coreOf(self).attr(QV_ID("getDeviceInfo"))(identIndexes, data);
}

py::object getMasterInfo(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("connected"))())) return py::none();
  py::object master = self.attr(QV_ID("master"));
  if (master.is_none() || !qv::truthy(master.attr(QV_ID("pluggedin"))())) qv::raiseT("CommunicationFailedError");
  return coreOf(self).attr(QV_ID("getMasterInfo"))();
}

// ---------------------------------------------------------------------------------------------
// Process data and inputs that answer without a master

namespace {

// The core's answer, or the fixed one while the device has no master.
template <typename... A>
py::object withMaster(py::handle self, py::object unplugged, py::handle op, A&&... args) {
  qv::callMethod(self, QV_ID("_checkMasterComm"), py::bool_(true));  // unpluggedDevOk
  if (py::object(self.attr(QV_ID("master"))).is_none()) return unplugged;
  return qv::callMethod(coreOf(self), op, std::forward<A>(args)...);
}

}  // namespace

py::object readProcessData(py::object self) {
  return withMaster(self, zeroByte(), QV_ID("readProcessData"));
}

py::object writeProcessData(py::object self, py::object pdOut) {
  return withMaster(self, py::int_(0), QV_ID("writeProcessData"), pdOut);
}

py::object getWriteProcessData(py::object self) {
  return withMaster(self, zeroByte(), QV_ID("getWriteProcessData"));
}

// The master reads a port's inputs from the device driver: answered by the core, never handed back
// to the master (which would ask this driver again).
py::object readDigitalInput(py::object self) {
  return withMaster(self, py::int_(0), QV_ID("readDigitalInput"));
}

py::object readSioInput(py::object self) {
  return withMaster(self, py::int_(0), QV_ID("readSioInput"));
}

// ---------------------------------------------------------------------------------------------
// The class

namespace {

// A Sim operation that runs a check of the driver first (none when `check` is null) and then hands
// its arguments to the core's operation of the same name, returning what the core returns. Names are
// interned once (QV_ID) where the class is bound, not made again on every call.
template <typename... A>
auto forwarded(py::handle op, py::handle check = py::handle(), bool checkArg = false) {
  return [op, check, checkArg](py::object self, A... args) -> py::object {
    if (check) qv::callMethod(self, check, py::bool_(checkArg));
    return qv::callMethod(coreOf(self), op, args...);
  };
}

// The same for the operations that answer None whatever the core returns.
template <typename... A>
auto forwardedNone(py::handle op, py::handle check = py::handle()) {
  return [op, check](py::object self, A... args) -> py::object {
    if (check) qv::callMethod(self, check);
    qv::callMethod(coreOf(self), op, args...);
    return py::none();
  };
}

}  // namespace

}  // namespace sim::dev::sim_driver

namespace sim::dev {

// Sim: creation and plugging, connection, and the operations it hands to its core.
// Tests: tests/simulator/test_sim_driver.py, tests/simulator/test_sim_driver_connect.py,
// tests/simulator/test_sim_driver_forward.py.
void bindSim(qv::ClassDef& c) {
  using namespace sim_driver;
  using O = py::object;
  py::object none = py::none();
  py::object identIndexes = qv::builtin("range")(16, 25);
  c
      // creation and plugging
      .def("__init__", simInit, py::arg("master"), py::arg("port"), py::arg("iodd"),
           py::arg("baseDrv") = none, py::arg("content") = false)
      .def("plugin", plugin, py::arg("address") = none, py::arg("port") = none,
           "Plugs the simulated device into a simulated master (the one given as object or address,\n"
           "else its last or the only one) at port (else its own or the lowest free port); a port in\n"
           "PREOPERATE or higher gets a port event. Returns None. Raises VarnixException when it is\n"
           "plugged in already or no master can be chosen, DriverException when it is invalid or the\n"
           "master refuses the port.")
      .def("unplug", unplug, py::arg("force") = false,
           "Unplugs the simulated device from its master, which triggers a port event when the device\n"
           "was connected at a port in PREOPERATE or higher; it stays registered as unplugged. Returns\n"
           "None. Raises VarnixException when it is unplugged already, or connected and force is false.")
      .def("isValid", forwarded<>(QV_ID("isValid")),
           "Return True, iff the device and its base driver are valid (the core's isValid()).")
      .def("pluggedin", forwarded<>(QV_ID("pluggedin")),
           "Returns True while the simulated device is plugged into a port of a simulated master.")
      .def("checkValid", forwarded<>(QV_ID("checkValid")),
           "Raises DriverException when the device or its base driver is invalid; returns None.")
      .def("isSimDevice", forwarded<>(QV_ID("isSimDevice")),
           "Driver belongs to sim device ? Returns the caller object's _isSimDevice.")
      .def("matchIdentifier", forwarded<O, O>(QV_ID("matchIdentifier")), py::arg("text"),
           py::arg("identIndexes") = identIndexes,
           "Returns True when the regular expression text fully matches (case-insensitive) one of the\n"
           "device's identification values of identIndexes, as SimCore.matchIdentifier does.")
      // connection
      .def("connect", connect, py::arg("options") = none, py::arg("iodd") = none,
           "Connects the device driver: registers its port with the driver manager, configures the port\n"
           "with the options' portMode (default operate) and the device's process data lengths unless\n"
           "the option activatePorts is \"off\", and reads page 1; returns True. Raises\n"
           "SimNotPluggedinException while unplugged, KeyError when its master is not connected,\n"
           "DriverException when invalid or the port is open already; a failed connect is undone.")
      .def("disconnect", disconnect, py::arg("options") = none, py::arg("iodd") = none,
           "Disconnects the device driver and removes its port from the driver manager's open ports;\n"
           "returns None, also when it is not connected.")
      .def("connected", forwarded<>(QV_ID("connected")),
           "Retrieve connection state: True while the device driver is connected.")
      .def("hasIolink", hasIolink, py::arg("diag") = false,
           "Get IO-Link mode of the device's port as its master keeps it: -1 (disconnected), 0 (no\n"
           "IO-Link), 1 (preoperate) or 2 (operate). Raises NotConnectedException when not connected,\n"
           "CommunicationFailedError without a plugged master.")
      .def("_hasIolink", _hasIolink, py::arg("diag") = false)
      .def("_checkMasterComm", _checkMasterComm, py::arg("unpluggedDevOk") = false)
      .def("_checkComm", _checkComm, py::arg("checkIol") = false)
      .def("getDeviceInfo", getDeviceInfo, py::arg("identIndexes") = identIndexes, py::arg("data") = none,
           "Retrieve device information: the core's dict of the identification values (indexes 16..24),\n"
           "None if not valid, not connected or not plugged in. Raises CommunicationFailedError when\n"
           "its master is unplugged.")
      .def("getMasterInfo", getMasterInfo,
           "Returns the master information as the core's getMasterInfo() gives it, or None while not\n"
           "connected. Raises CommunicationFailedError without a plugged master.")
      .def(
          "_updateTimeout", [](O, O) { return py::object(py::none()); }, py::arg("minTimeout"))
      // forwarded operations
      .def("read", forwarded<O, O, O, O>(QV_ID("read"), QV_ID("_checkComm"), true), py::arg("index"),
           py::arg("subIdx") = 0, py::arg("simAccessRightsCheck") = true, py::arg("data") = none,
           "Reads ISDU index/sub-index from the simulated device (SimCore.read) after the communication\n"
           "check; returns the bytes. Raises NotConnectedException (not connected) or\n"
           "CommunicationFailedError (it or its master unplugged), IOLinkException 1 without IO-Link at\n"
           "its port, and what SimCore.read raises.")
      .def("write", forwarded<O, O, O, O, O>(QV_ID("write"), QV_ID("_checkComm"), true), py::arg("index"),
           py::arg("subIdx"), py::arg("data"), py::arg("simAccessRightsCheck") = true,
           py::arg("simWriteValueCheck") = true,
           "Writes data to ISDU index/sub-index of the simulated device (SimCore.write) after the\n"
           "communication check; returns 0. Raises NotConnectedException (not connected) or\n"
           "CommunicationFailedError (it or its master unplugged), IOLinkException 1 without IO-Link at\n"
           "its port, and what SimCore.write raises.")
      .def("readProcessData", readProcessData,
           "Returns the next process data in sample (SimCore.readProcessData), one zero byte while the\n"
           "device has no master. Raises NotConnectedException (not connected) or\n"
           "CommunicationFailedError (master unplugged).")
      .def("writeProcessData", writeProcessData, py::arg("pdOut"),
           "Writes pdOut as the device's process data out (SimCore.writeProcessData); returns 0, also\n"
           "while it has no master. Raises NotConnectedException (not connected) or\n"
           "CommunicationFailedError (master unplugged).")
      .def("getWriteProcessData", getWriteProcessData,
           "Returns the process data out written to the device's port, one zero byte while it has no\n"
           "master. Raises NotConnectedException (not connected) or CommunicationFailedError (master\n"
           "unplugged).")
      .def("readDigitalInput", readDigitalInput,
           "Returns the next digital input value (SimCore.readDigitalInput), 0 while the device has no\n"
           "master. Raises NotConnectedException (not connected) or CommunicationFailedError (master\n"
           "unplugged).")
      .def("readSioInput", readSioInput,
           "Returns the next SIO input value (SimCore.readSioInput), 0 while the device has no master.\n"
           "Raises NotConnectedException (not connected) or CommunicationFailedError (master\n"
           "unplugged).")
      .def("transferProcessData", forwarded<O>(QV_ID("transferProcessData"), QV_ID("_checkComm")),
           py::arg("pdOut"),
           "Writes pdOut and returns the next process data in sample (SimCore.transferProcessData)\n"
           "after the communication check. Raises NotConnectedException (not connected) or\n"
           "CommunicationFailedError (it or its master unplugged).")
      .def("setWriteProcessDataValid",
           forwardedNone<O>(QV_ID("setWriteProcessDataValid"), QV_ID("_checkComm")), py::arg("pdValid"),
           "Sets the process-data-out valid flag of the device's port after the communication check;\n"
           "returns None. Raises NotConnectedException (not connected) or CommunicationFailedError (it\n"
           "or its master unplugged).")
      .def("getStatusEventAvailable", forwarded<>(QV_ID("getStatusEventAvailable"), QV_ID("_checkComm")),
           "Returns the event-available flag of the device's port after the communication check. Raises\n"
           "NotConnectedException (not connected) or CommunicationFailedError (it or its master\n"
           "unplugged).")
      .def("getStatusPdInvalid", forwarded<>(QV_ID("getStatusPdInvalid"), QV_ID("_checkComm")),
           "Returns the invalid flag of the process data in sample handed out last\n"
           "(SimCore.getStatusPdInvalid) after the communication check. Raises NotConnectedException\n"
           "(not connected) or CommunicationFailedError (it or its master unplugged).")
      .def("setBlockParamWriteCheckDataCallback", forwarded<O>(QV_ID("setBlockParamWriteCheckDataCallback")),
           py::arg("callback"),
           "Sets the check a block parameter download ends with\n"
           "(SimCore.setBlockParamWriteCheckDataCallback); returns None.")
      .def("setWriteCallback", forwarded<O, O, O>(QV_ID("setWriteCallback")), py::arg("index"),
           py::arg("subIdx"), py::arg("callback"),
           "Sets the function called after each write of index/subIdx (SimCore.setWriteCallback);\n"
           "returns None.")
      .def("setReadProcessData", forwarded<O, O>(QV_ID("setReadProcessData")), py::arg("pdIn"),
           py::arg("invalid") = false,
           "Sets the process data in the device gives (SimCore.setReadProcessData); returns None.\n"
           "Raises DriverException when the device has no process data in, is invalid, or pdIn is None;\n"
           "IndexError for an empty sequence.")
      .def("setReadDigitalInput", forwarded<O>(QV_ID("setReadDigitalInput")), py::arg("value"),
           "Sets the digital input the device gives (SimCore.setReadDigitalInput); returns None. Raises\n"
           "DriverException when the device is invalid.")
      .def("setReadSioInput", forwarded<O>(QV_ID("setReadSioInput")), py::arg("value"),
           "Sets the SIO input the device gives (SimCore.setReadSioInput); returns None. Raises\n"
           "DriverException when the device is invalid.")
      .def("setBlobRead", forwarded<O, O>(QV_ID("setBlobRead")), py::arg("bid"), py::arg("data"),
           "Sets the content a BLOB read gives for BLOB ID bid (SimCore.setBlobRead); returns None.")
      .def("getBlobWritten", forwarded<O>(QV_ID("getBlobWritten")), py::arg("bid"),
           "Returns the content held for BLOB ID bid (SimCore.getBlobWritten), empty bytes without\n"
           "one.")
      .def("setChunkDuration", forwardedNone<O>(QV_ID("setChunkDuration")), py::arg("duration"),
           "Sets the seconds the BLOB channel pauses per chunk (SimCore.setChunkDuration); returns\n"
           "None.")
      .def("triggerEvent", forwarded<O, O, O, O, O>(QV_ID("triggerEvent")), py::arg("event"),
           py::arg("evtype"), py::arg("mode"), py::arg("source"), py::arg("delay") = 0,
           "Has the master store an event at the device's port (SimCore.triggerEvent); returns None.\n"
           "Raises DriverException when the device is invalid, SimNotPluggedinException while it or its\n"
           "master is not plugged in.")
      .def("__repr__", [](O self) { return coreOf(self).attr(QV_ID("_getInfo"))("SimDriver"); });
}

}  // namespace sim::dev
