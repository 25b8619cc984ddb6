// state.cpp — a simulated master's state and identity, its plugging and the devices in its ports.
// Tests: tests/simulator/test_sim_master_core.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim::core {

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
  self.attr("_commThreadLock") = qv::global("threading").attr("Lock")();
  self.attr("_valid") = true;
  self.attr("_simDeviceDrivers") = py::dict();
  self.attr("_simDevices") = py::dict();
  self.attr("_masterEventMode") = masterEventMode.attr("upper")();
  self.attr("numPorts") = 0;
  for (const char* name : kPortLists) self.attr(name) = py::list();
  self.attr("_pdStreamTimer") = none();
  self.attr("_pdStreamData") = none();
  self.attr("_pluggedin") = false;
  self.attr("name") = "Simulation";
  self.attr("mac") = none();
  self.attr("vendorId") = kVendorId;
  self.attr("deviceId") = 1;
  self.attr("vendor") = kVendor;
  self.attr("productName") = "Simulator";
  self.attr("productCode") = kProductCode;
}

// Takes the next number of the process-wide master counter.
py::str nextSerial() {
  py::object cls = qv::global("SimBaseDriver");
  py::object counter = py::object(cls.attr("_masterSerial")) + py::int_(1);
  cls.attr("_masterSerial") = counter;
  return py::str(serialNumber(counter.cast<long long>()));
}

// The filter of getSimDevices: connection state and activated port mode, each when asked for.
bool passes(py::handle iodd, py::handle onlyConnected, py::handle onlyActive) {
  if (!onlyConnected.is_none() && truthy(iodd.attr("_dev").attr("connected")()) != truthy(onlyConnected))
    return false;
  if (onlyActive.is_none()) return true;
  py::object portMode = iodd.attr("_mastercore").attr("getPortMode")(iodd.attr("_simdrv").attr("port"));
  return truthy(portMode.attr("activated")()) == truthy(onlyActive);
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
  return qv::global("SimBaseDriver").attr("driverName")();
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
  self.attr("checkMasterEventMode")(masterEventMode);
  // Without an address the core could never be sized or found: refused before anything is set.
  if (address.is_none()) refuse("VarnixException", py::str("Missing simulation master address."));
  qv::super(qv::cls("SimMasterCore"), self).attr("__init__")(baseDrv, address, options, connect);
  if (!truthy(address)) refuse("VarnixException", py::str("Missing simulation master address."));
  if (!py::isinstance<py::str>(address))
    refuse("VarnixException", py::str("Simulation master address has to be a string."));
  createFields(self, masterEventMode);
  self.attr("serial") = nextSerial();
  return none();
}

py::object isValid(py::object self) {
  py::object valid = self.attr("_valid");
  if (!truthy(valid)) return valid;
  return self.attr("baseDrv").attr("isValid")();
}

py::object checkValid(py::object self) {
  if (!truthy(self.attr("_valid")))
    refuse("DriverException", py::str("Simulation master instance is invalid"));
  self.attr("baseDrv").attr("checkValid")();
  return none();
}

py::object checkMasterEventMode(py::object mode) {
  if (py::isinstance<py::str>(mode)) {
    py::object upper = mode.attr("upper")();
    for (const char* valid : {"IFM", "RIR", "STD"})
      if (upper.equal(py::str(valid))) return none();
  }
  qv::raiseBuiltin("ValueError", py::str("Invalid simulation master event mode: ") + py::str(mode));
}

py::object _useRirEvents(py::object self) {
  return py::bool_(py::object(self.attr("_masterEventMode")).equal(py::str("RIR")));
}

py::object hasConnectionError(py::object self) {
  return py::bool_(!truthy(self.attr("_pluggedin")));
}

py::object getMasterInfo(py::object self) {
  py::dict info;
  info["Address"] = self.attr("address");
  info["Name"] = self.attr("name");
  info["Vendor ID"] = self.attr("vendorId");
  info["Device ID"] = self.attr("deviceId");
  info["Vendor"] = self.attr("vendor");
  info["Product Name"] = self.attr("productName");
  info["Firmware Version"] = self.attr("baseDrv").attr("getDriverVersion")();
  info["Product Code"] = self.attr("productCode");
  info["Serial Number"] = self.attr("serial");
  info["Number Of Ports"] = self.attr("numPorts");
  info["Event Mode"] = self.attr("_masterEventMode");
  return std::move(info);
}

py::object getIoddMasterBridge(py::object self) {
  py::object base = self.attr("baseDrv");
  return base.attr("_genMasterBridge")(self.attr("address"), self.attr("mac"), self.attr("vendorId"),
                                       self.attr("deviceId"), self.attr("name"), self.attr("vendor"),
                                       self.attr("productName"), self.attr("productCode"),
                                       base.attr("getDriverVersion")(), self.attr("serial"));
}

py::object _getInfo(py::object self, py::object name) {
  py::dict outer;
  if (!truthy(self.attr("_valid"))) {
    outer[name] = "invalid";
    return qv::jsonDumps(outer);
  }
  py::object undefIfNone = qv::global("Tessaly").attr("undefIfNone");
  py::object info;
  try {
    info = self.attr("getMasterInfo")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    info = py::str(e.value());
  }
  py::dict state;
  state["address"] = self.attr("address");
  state["driverInfo"] = undefIfNone(self.attr("getDriverInfo")());
  state["masterInfo"] = undefIfNone(info);
  state["mode"] = "Simulation";
  state["connected"] = self.attr("_connected");
  state["pluggedin"] = self.attr("_pluggedin");
  outer[name] = state;
  return qv::jsonDumps(outer);
}

py::object repr(py::object self) {
  return self.attr("_getInfo")("SimMasterCore");
}

// ---------------------------------------------------------------------------------------------
// Plugging of the master

py::object plugin(py::object self) {
  self.attr("checkValid")();
  py::object address = self.attr("address");
  if (truthy(self.attr("_pluggedin")))
    refuse("VarnixException", qv::pformat("Simulation master already plugged in: %s", address));
  logInfo("Attached simulation master \"%s\".", address);
  self.attr("_pluggedin") = true;
  return none();
}

py::object pluggedin(py::object self) {
  return self.attr("_pluggedin");
}

py::object unplug(py::object self, py::object force) {
  py::object address = self.attr("address");
  if (!truthy(self.attr("_pluggedin")))
    refuse("VarnixException", qv::pformat("Simulation master already unplugged: %s", address));
  self.attr("_checkActiveConnection")(force);
  logInfo("Detached simulation master \"%s\".", address);
  self.attr("_pluggedin") = false;
  return none();
}

py::object _checkActiveConnection(py::object self, py::object force) {
  if (truthy(force) || !truthy(self.attr("_connected"))) return none();
  refuse("DriverException",
         qv::pformat("Simulation master has active connection: %s. Use force to unplug anyway.",
                     self.attr("address")));
}

// ---------------------------------------------------------------------------------------------
// Devices in the ports

py::object hasIolink(py::object self, py::object port) {
  if (!contains(self.attr("getSimDevicePorts")(), port)) return py::int_(-1);
  return masterAttr("_hasIolink")(self.attr("getPortMode")(port));
}

py::object getSimDevicePorts(py::object self, py::object onlyConnected) {
  py::list ports;
  for (auto item : py::dict(self.attr("_simDevices"))) {
    if (onlyConnected.is_none() ||
        truthy(item.second.attr("_dev").attr("connected")()) == truthy(onlyConnected))
      ports.append(item.first);
  }
  return std::move(ports);
}

py::object getSimDevices(py::object self, py::object ports, py::object onlyConnected, py::object onlyActive,
                         py::object unlist, py::object raiseException) {
  py::dict devices = self.attr("_simDevices");
  py::list found;
  if (ports.is_none()) {
    for (auto item : devices)
      if (passes(item.second, onlyConnected, onlyActive)) found.append(item.second);
    return std::move(found);
  }
  bool islist = truthy(qv::global("Tessaly").attr("is_list")(ports));
  py::object selection = islist ? ports : py::object(py::make_tuple(ports));
  for (py::handle entry : selection) {
    py::int_ p = portNumber(entry);
    if (devices.contains(p)) {
      py::object iodd = devices[p];
      if (passes(iodd, onlyConnected, onlyActive)) found.append(iodd);
    } else if (truthy(raiseException)) {
      refuse("DriverException", qv::pformat("No simulation device available at port %s", p));
    }
  }
  if (py::len(found) > 0 && truthy(unlist) && !islist && onlyConnected.is_none() && onlyActive.is_none())
    return found[0];
  return std::move(found);
}

py::object getSimNewPort(py::object self) {
  py::object numPorts = self.attr("numPorts");
  std::optional<long long> free = lowestFreePort(takenPorts(self), numPorts.cast<long long>());
  if (!free) refuse("DriverException", qv::pformat("Maximum number of ports exceeded: %s", numPorts));
  return py::int_(*free);
}

py::object _getSimDev(py::object self, py::object port) {
  return self.attr("getSimDevices")(port).attr("_dev");
}

py::object _getSimDrv(py::object self, py::object port) {
  py::object found = self.attr("getSimDevices")(port, py::arg("raiseException") = false);
  return truthy(found) ? py::object(found.attr("_simdrv")) : none();
}

py::object _unplugSimDevice(py::object self, py::object sim) {
  py::object p = sim.attr("port");
  py::dict drivers = self.attr("_simDeviceDrivers");
  if (!drivers.contains(p))
    refuse("DriverException", qv::pformat("No simulation device available at port %s", p));
  drivers.attr("__delitem__")(p);
  self.attr("_simDevices").attr("__delitem__")(p);
  self.attr("pdOut")[p] = py::bytearray(std::string(1, '\0'));
  self.attr("_digitalOutput")[p] = 0;
  sim.attr("master") = none();
  py::object devCore = sim.attr("core");
  devCore.attr("master") = none();
  devCore.attr("_pluggedin") = false;
  return none();
}

}  // namespace sim::core
