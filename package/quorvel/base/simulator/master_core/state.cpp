// state.cpp — a simulated master's state and identity, its plugging and the devices in its ports.
// Tests: tests/simulator/test_sim_master_core.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim::core::state {

namespace {

// Identity settings of every simulated master.
constexpr int kVendorId = 0xFFFF;
constexpr const char* kVendor = "Quorvel";
constexpr const char* kProductCode = "QV-SIM-MASTER";

[[noreturn]] void refuse(const char* cls, py::str message) {
  qv::raiseT(cls, message);
}

// The per-port lists, empty until the master driver sizes the ports.
constexpr const char* kPortLists[] = {"_iolMode",      "_cfgPortMode",   "_cfgDioMode",  "_cfgDsMode",
                                      "_cfgIolRev",    "_cfgInspLevel",  "_cfgVid",      "_cfgDid",
                                      "_cfgPdInBytes", "_cfgPdOutBytes", "_dataStorage", "evPdOutStatus",
                                      "pdOut",         "_digitalOutput"};

void createFields(py::object self, py::object masterEventMode) {
  self.attr(QV_ID("_commThreadLock")) = qv::global("threading").attr(QV_ID("Lock"))();
  self.attr(QV_ID("_valid")) = true;
  self.attr(QV_ID("_simDeviceDrivers")) = py::dict();
  self.attr(QV_ID("_simDevices")) = py::dict();
  self.attr(QV_ID("_masterEventMode")) = masterEventMode.attr(QV_ID("upper"))();
  self.attr(QV_ID("numPorts")) = 0;
  for (const char* name : kPortLists) self.attr(name) = py::list();
  self.attr(QV_ID("_pdStreamTimer")) = py::none();
  self.attr(QV_ID("_pdStreamData")) = py::none();
  self.attr(QV_ID("_pdStreamFailures")) = py::list();
  self.attr(QV_ID("_pluggedin")) = false;
  self.attr(QV_ID("name")) = "Simulation";
  self.attr(QV_ID("mac")) = py::none();
  self.attr(QV_ID("vendorId")) = kVendorId;
  self.attr(QV_ID("deviceId")) = 1;
  self.attr(QV_ID("vendor")) = kVendor;
  self.attr(QV_ID("productName")) = "Simulator";
  self.attr(QV_ID("productCode")) = kProductCode;
}

// Takes the next number of the process-wide master counter.
py::str nextSerial() {
  py::object cls = qv::global("SimBaseDriver");
  py::object counter = py::object(cls.attr(QV_ID("_masterSerial"))) + py::int_(1);
  cls.attr(QV_ID("_masterSerial")) = counter;
  return py::str(serialNumber(counter.cast<long long>()));
}

// The filter of getSimDevices: connection state and activated port mode, each when asked for.
bool passes(py::handle iodd, py::handle onlyConnected, py::handle onlyActive) {
  if (!onlyConnected.is_none() && qv::truthy(iodd.attr(QV_ID("_dev")).attr(QV_ID("connected"))()) != qv::truthy(onlyConnected))
    return false;
  if (onlyActive.is_none()) return true;
  py::object portMode = iodd.attr(QV_ID("_mastercore")).attr(QV_ID("getPortMode"))(iodd.attr(QV_ID("_simdrv")).attr(QV_ID("port")));
  return qv::truthy(portMode.attr(QV_ID("activated"))()) == qv::truthy(onlyActive);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SimMasterCommon

py::object getBaseDriverType() {
  return qv::global("SimBaseDriver");
}

py::object getDriverType() {
  return qv::global("Sim");
}

py::object driverName() {
  return qv::global("SimBaseDriver").attr(QV_ID("driverName"))();
}

py::object multiDataCapabilities() {
  py::object caps = masterAttr("MultiDataCapabilities");
  py::tuple out(7);
  size_t i = 0;
  for (const char* name : {"READ", "READ_PROCESSDATA", "READ_DIGITAL_INPUT", "WRITE", "WRITE_PROCESSDATA",
                           "WRITE_DIGITAL_OUTPUT", "MULTI_PORT"})
    out[i++] = caps.attr(name);
  return std::move(out);
}

// ---------------------------------------------------------------------------------------------
// Construction, validity and identity

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object, py::object masterEventMode) {
  self.attr(QV_ID("checkMasterEventMode"))(masterEventMode);
  // Without an address the core could never be sized or found: refused before anything is set.
  if (address.is_none()) refuse("VarnixException", py::str("Missing simulation master address."));
  qv::super(qv::cls("SimMasterCore"), self).attr(QV_ID("__init__"))(baseDrv, address, options, connect);
  if (!qv::truthy(address)) refuse("VarnixException", py::str("Missing simulation master address."));
  if (!py::isinstance<py::str>(address))
    refuse("VarnixException", py::str("Simulation master address has to be a string."));
  createFields(self, masterEventMode);
  self.attr(QV_ID("serial")) = nextSerial();
  return py::none();
}

py::object isValid(py::object self) {
  py::object valid = self.attr(QV_ID("_valid"));
  if (!qv::truthy(valid)) return valid;
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("isValid"))();
}

py::object checkValid(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_valid"))))
    refuse("DriverException", py::str("Simulation master instance is invalid"));
  self.attr(QV_ID("baseDrv")).attr(QV_ID("checkValid"))();
  return py::none();
}

py::object checkMasterEventMode(py::object mode) {
  if (py::isinstance<py::str>(mode)) {
    py::object upper = mode.attr(QV_ID("upper"))();
    for (const char* valid : {"IFM", "RIR", "STD"})
      if (upper.equal(py::str(valid))) return py::none();
  }
  qv::raiseBuiltin("ValueError", py::str("Invalid simulation master event mode: ") + py::str(mode));
}

py::object _useRirEvents(py::object self) {
  return py::bool_(py::object(self.attr(QV_ID("_masterEventMode"))).equal(py::str("RIR")));
}

py::object hasConnectionError(py::object self) {
  return py::bool_(!qv::truthy(self.attr(QV_ID("_pluggedin"))));
}

py::object getMasterInfo(py::object self) {
  py::dict info;
  info["Address"] = self.attr(QV_ID("address"));
  info["Name"] = self.attr(QV_ID("name"));
  info["Vendor ID"] = self.attr(QV_ID("vendorId"));
  info["Device ID"] = self.attr(QV_ID("deviceId"));
  info["Vendor"] = self.attr(QV_ID("vendor"));
  info["Product Name"] = self.attr(QV_ID("productName"));
  info["Firmware Version"] = self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverVersion"))();
  info["Product Code"] = self.attr(QV_ID("productCode"));
  info["Serial Number"] = self.attr(QV_ID("serial"));
  info["Number Of Ports"] = self.attr(QV_ID("numPorts"));
  info["Event Mode"] = self.attr(QV_ID("_masterEventMode"));
  return std::move(info);
}

py::object getIoddMasterBridge(py::object self) {
  py::object base = self.attr(QV_ID("baseDrv"));
  return base.attr(QV_ID("_genMasterBridge"))(self.attr(QV_ID("address")), self.attr(QV_ID("mac")), self.attr(QV_ID("vendorId")),
                                       self.attr(QV_ID("deviceId")), self.attr(QV_ID("name")), self.attr(QV_ID("vendor")),
                                       self.attr(QV_ID("productName")), self.attr(QV_ID("productCode")),
                                       base.attr(QV_ID("getDriverVersion"))(), self.attr(QV_ID("serial")));
}

py::object _getInfo(py::object self, py::object name) {
  py::dict outer;
  if (!qv::truthy(self.attr(QV_ID("_valid")))) {
    outer[name] = "invalid";
    return qv::jsonDumps(outer);
  }
  py::object undefIfNone = qv::global("Tessaly").attr(QV_ID("undefIfNone"));
  py::object info;
  try {
    info = self.attr(QV_ID("getMasterInfo"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    info = py::str(e.value());
  }
  py::dict state;
  state["address"] = self.attr(QV_ID("address"));
  state["driverInfo"] = undefIfNone(self.attr(QV_ID("getDriverInfo"))());
  state["masterInfo"] = undefIfNone(info);
  state["mode"] = "Simulation";
  state["connected"] = self.attr(QV_ID("_connected"));
  state["pluggedin"] = self.attr(QV_ID("_pluggedin"));
  outer[name] = state;
  return qv::jsonDumps(outer);
}

py::object repr(py::object self) {
  return self.attr(QV_ID("_getInfo"))("SimMasterCore");
}

// ---------------------------------------------------------------------------------------------
// Plugging of the master

py::object plugin(py::object self) {
  self.attr(QV_ID("checkValid"))();
  py::object address = self.attr(QV_ID("address"));
  if (qv::truthy(self.attr(QV_ID("_pluggedin"))))
    refuse("VarnixException", qv::pformat("Simulation master already plugged in: %s", address));
  logIfCaller("info", "Attached simulation master \"%s\".", address);
  self.attr(QV_ID("_pluggedin")) = true;
  return py::none();
}

py::object pluggedin(py::object self) {
  return self.attr(QV_ID("_pluggedin"));
}

py::object unplug(py::object self, py::object force) {
  py::object address = self.attr(QV_ID("address"));
  if (!qv::truthy(self.attr(QV_ID("_pluggedin"))))
    refuse("VarnixException", qv::pformat("Simulation master already unplugged: %s", address));
  self.attr(QV_ID("_checkActiveConnection"))(force);
  logIfCaller("info", "Detached simulation master \"%s\".", address);
  self.attr(QV_ID("_pluggedin")) = false;
  return py::none();
}

py::object _checkActiveConnection(py::object self, py::object force) {
  if (qv::truthy(force) || !qv::truthy(self.attr(QV_ID("_connected")))) return py::none();
  refuse("DriverException",
         qv::pformat("Simulation master has active connection: %s. Use force to unplug anyway.",
                     self.attr(QV_ID("address"))));
}

// ---------------------------------------------------------------------------------------------
// Devices in the ports

py::object hasIolink(py::object self, py::object port) {
  if (!qv::contains(self.attr(QV_ID("getSimDevicePorts"))(), port)) return py::int_(-1);
  return masterAttr("_hasIolink")(self.attr(QV_ID("getPortMode"))(port));
}

py::object getSimDevicePorts(py::object self, py::object onlyConnected) {
  py::list ports;
  for (auto item : py::dict(self.attr(QV_ID("_simDevices")))) {
    if (onlyConnected.is_none() ||
        qv::truthy(item.second.attr(QV_ID("_dev")).attr(QV_ID("connected"))()) == qv::truthy(onlyConnected))
      ports.append(item.first);
  }
  return std::move(ports);
}

py::object getSimDevices(py::object self, py::object ports, py::object onlyConnected, py::object onlyActive,
                         py::object unlist, py::object raiseException) {
  py::dict devices = self.attr(QV_ID("_simDevices"));
  py::list found;
  if (ports.is_none()) {
    for (auto item : devices)
      if (passes(item.second, onlyConnected, onlyActive)) found.append(item.second);
    return std::move(found);
  }
  bool islist = qv::isListLike(ports);
  py::object selection = islist ? ports : py::object(py::make_tuple(ports));
  for (py::handle entry : selection) {
    py::int_ p = portNumber(entry);
    if (devices.contains(p)) {
      py::object iodd = devices[p];
      if (passes(iodd, onlyConnected, onlyActive)) found.append(iodd);
    } else if (qv::truthy(raiseException)) {
      refuse("DriverException", qv::pformat("No simulation device available at port %s", p));
    }
  }
  if (py::len(found) > 0 && qv::truthy(unlist) && !islist && onlyConnected.is_none() && onlyActive.is_none())
    return found[0];
  return std::move(found);
}

py::object getSimNewPort(py::object self) {
  py::object numPorts = self.attr(QV_ID("numPorts"));
  std::optional<long long> free = lowestFreePort(takenPorts(self), numPorts.cast<long long>());
  if (!free) refuse("DriverException", qv::pformat("Maximum number of ports exceeded: %s", numPorts));
  return py::int_(*free);
}

py::object _getSimDev(py::object self, py::object port) {
  return self.attr(QV_ID("getSimDevices"))(port).attr(QV_ID("_dev"));
}

py::object _getSimDrv(py::object self, py::object port) {
  py::object found = self.attr(QV_ID("getSimDevices"))(port, py::arg("raiseException") = false);
  return qv::truthy(found) ? py::object(found.attr(QV_ID("_simdrv"))) : py::object(py::none());
}

py::object _unplugSimDevice(py::object self, py::object sim) {
  py::object p = sim.attr(QV_ID("port"));
  py::dict drivers = self.attr(QV_ID("_simDeviceDrivers"));
  if (!drivers.contains(p))
    refuse("DriverException", qv::pformat("No simulation device available at port %s", p));
  drivers.attr(QV_ID("__delitem__"))(p);
  self.attr(QV_ID("_simDevices")).attr(QV_ID("__delitem__"))(p);
  self.attr(QV_ID("pdOut"))[p] = py::bytearray(std::string(1, '\0'));
  self.attr(QV_ID("_digitalOutput"))[p] = 0;
  sim.attr(QV_ID("master")) = py::none();
  py::object devCore = sim.attr(QV_ID("core"));
  devCore.attr(QV_ID("master")) = py::none();
  devCore.attr(QV_ID("_pluggedin")) = false;
  return py::none();
}

}  // namespace sim::core::state

namespace sim::core {

// SimMasterCommon: the driver types and capabilities.
// Tests: tests/simulator/test_sim_master_core.py.
void bindSimMasterCommon(qv::ClassDef& c) {
  namespace op = state;
  c
      .def_static("getBaseDriverType", op::getBaseDriverType, "Returns base driver type: SimBaseDriver.")
      .def_static("getDriverType", op::getDriverType, "Returns IO-Link driver type for the master: Sim.")
      .def_static("driverName", op::driverName, "Returns driver name: that of SimBaseDriver, \"Sim\".")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the multi-data capabilities of a simulated master: the tuple of the\n"
                  "MultiDataCapabilities members READ, READ_PROCESSDATA, READ_DIGITAL_INPUT, WRITE,\n"
                  "WRITE_PROCESSDATA, WRITE_DIGITAL_OUTPUT and MULTI_PORT.");
}

// SimMasterCore's state, identity, plugging and the devices in its ports.
// Tests: tests/simulator/test_sim_master_core.py.
void bindSimMasterCoreState(qv::ClassDef& c) {
  namespace op = state;
  py::object none = py::none();
  c
      .def("__init__", op::init, py::arg("baseDrv"), py::arg("address") = none, py::arg("options") = none,
           py::arg("connect") = false, py::arg("numPorts") = 16, py::arg("masterEventMode") = "RIR")
      .def("isValid", op::isValid,
           "Return True, iff the master core and its base driver are valid: False once the core was\n"
           "invalidated, else the base driver's isValid().")
      .def("plugin", op::plugin,
           "Plugs the simulated master in; returns None. Raises DriverException when the master core or\n"
           "its base driver is invalid, VarnixException when it is plugged in already.")
      .def("pluggedin", op::pluggedin, "Returns True while the simulated master is plugged in.")
      .def("unplug", op::unplug, py::arg("force") = false,
           "Unplugs the simulated master; returns None. Raises VarnixException when it is unplugged\n"
           "already, DriverException when it is connected and force is false.")
      .def("hasIolink", op::hasIolink, py::arg("port"),
           "Get IO-Link mode of the port: -1 when no simulated device sits in it, else 0 (no IO-Link),\n"
           "1 (preoperate) or 2 (operate) from its configured port mode.")
      .def("getMasterInfo", op::getMasterInfo,
           "Returns the master information dict: address, name, vendor and device IDs, vendor, product\n"
           "name, firmware version (the driver version), product code, serial number, number of ports\n"
           "and event mode.")
      .def("hasConnectionError", op::hasConnectionError,
           "Returns True while the simulated master is unplugged.")
      .def("getSimDevicePorts", op::getSimDevicePorts, py::arg("onlyConnected") = none,
           "Returns the list of the ports that hold a simulated device; with onlyConnected True or\n"
           "False, only those whose device's connection state matches it.")
      .def("getSimDevices", op::getSimDevices, py::arg("ports") = none, py::arg("onlyConnected") = none,
           py::arg("onlyActive") = none, py::arg("unlist") = true, py::arg("raiseException") = true,
           "Returns the list of the caller objects of the simulated devices in ports (None: all ports),\n"
           "keeping only those whose connection state (onlyConnected) and port activation (onlyActive)\n"
           "match where these are given; for one port without filters and with unlist, the object\n"
           "itself. Raises DriverException for a selected port without a device while raiseException is\n"
           "true.")
      .def("getSimNewPort", op::getSimNewPort,
           "Returns the lowest port number that holds no simulated device and is not held open by the\n"
           "driver manager. Raises DriverException when every port is taken.")
      .def("checkValid", op::checkValid,
           "Raises DriverException when the master core or its base driver is invalid; returns None.")
      .def_static("checkMasterEventMode", op::checkMasterEventMode, py::arg("mode"),
                  "Returns None when mode is one of the master event modes \"IFM\", \"RIR\" and \"STD\" (in\n"
                  "any case). Raises ValueError for any other value.")
      .def("_useRirEvents", op::_useRirEvents)
      .def("_getSimDev", op::_getSimDev, py::arg("port"))
      .def("_getSimDrv", op::_getSimDrv, py::arg("port"))
      .def("_checkActiveConnection", op::_checkActiveConnection, py::arg("force"))
      .def("_unplugSimDevice", op::_unplugSimDevice, py::arg("sim"))
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Returns the master bridge (IoddMasterBridge) that the base driver makes from the address\n"
           "and identity of this simulated master.")
      .def("_getInfo", op::_getInfo, py::arg("name"))
      .def("__repr__", op::repr);
}

}  // namespace sim::core
