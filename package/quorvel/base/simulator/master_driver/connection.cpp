// connection.cpp — a simulated master's construction, plug state and connection as the framework
// sees them, the communication gate of its operations and its printable form.
// Tests: tests/simulator/test_sim_master_driver.py.
#include "simulator/master_driver/driver.hpp"

namespace sim::driver {

namespace {

// The failure of a step, kept while the steps that undo it run.
bool isException(const py::error_already_set& e) {
  return e.matches(PyExc_Exception);
}

void setConnected(py::handle self, bool value) {
  self.attr("_connected") = value;
  coreOf(self).attr("_connected") = value;
}

// Puts every port that is not in an activated mode into the mode the option "portMode" names. The
// mode is looked up first, so a name that is no mode fails also when no port needs it.
void activatePorts(py::handle self, py::handle options) {
  if (same(options.attr("get")("activatePorts", "on"), py::str("off"))) return;
  py::object mode = masterAttr("Mode").attr("fromStr")(options.attr("get")("portMode", "operate"));
  py::list modes(self.attr("getPortModes")(none()));
  for (size_t port = 0; port < modes.size(); ++port) {
    if (!qv::truthy(modes[port].attr("activated")())) self.attr("setPortConfig")(port, mode);
  }
}

// A construction that connected the master and failed afterwards leaves no active master behind:
// disconnected with force (no device can be connected yet), whatever the teardown reports.
void undoConstructionConnect(py::handle self) {
  if (!qv::truthy(self.attr("_connected"))) return;
  try {
    self.attr("disconnect")(none(), true);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
  }
  py::object address = self.attr("address");
  if (qv::truthy(registry().attr("checkActiveMasterDriver")(address))) {
    try {
      registry().attr("removeActiveMasterDriver")(address, true);
    } catch (py::error_already_set& e) {
      if (!isException(e)) throw;
    }
  }
  setConnected(self, false);
}

}  // namespace

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts, py::object masterEventMode) {
  py::object core =
      qv::global("SimMasterCore")(baseDrv, address, options, connect, numPorts, masterEventMode);
  self.attr("core") = core;
  self.attr("events") = py::list();
  self.attr("eventCounters") = py::list();
  self.attr("_wrongDevice") = py::dict();
  self.attr("_lostDevice") = py::dict();
  // The address was checked by the core; the framework must not find this very master registered.
  masterAttr("__init__")(self, baseDrv, none(), options, connect);
  self.attr("address") = address;
  self.attr("_commThreadLock") = core.attr("_commThreadLock");
  self.attr("commands") = masterAttr("_emptyCommands");
  logIfCaller("info", "Created simulation master \"%s\".", address);
  self.attr("_inspLevels") = core.attr("_inspLevels");
  self.attr("_portModes") = core.attr("_portModes");
  self.attr("_dioModes") = core.attr("_dioModes");
  self.attr("setNumPorts")(numPorts);
  self.attr("plugin")();
  try {
    if (qv::truthy(connect)) self.attr("connect")(options);
    registry().attr("addMasterDriver")(address, self);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    undoConstructionConnect(self);
    throw;
  }
  return none();
}

py::object isValid(py::object self) {
  return coreOf(self).attr("isValid")();
}

py::object checkValid(py::object self) {
  coreOf(self).attr("checkValid")();
  return none();
}

py::object hasIolink(py::object self, py::object port) {
  return coreOf(self).attr("hasIolink")(port);
}

py::object plugin(py::object self) {
  coreOf(self).attr("plugin")();
  return none();
}

py::object pluggedin(py::object self) {
  return coreOf(self).attr("pluggedin")();
}

py::object unplug(py::object self, py::object force) {
  coreOf(self).attr("unplug")(force);
  return none();
}

py::object connected(py::object self) {
  return self.attr("_connected");
}

py::object connect(py::object self, py::object options, py::object check, py::object) {
  self.attr("checkValid")();
  py::object core = coreOf(self);
  if (!qv::truthy(core.attr("_pluggedin"))) qv::raiseT("SimNotPluggedinException");
  if (qv::truthy(core.attr("_connected")))
    qv::raiseT("DriverException", qv::pformat("Master already connected: %s", self.attr("address")));
  double start = qv::now();
  if (options.is_none()) options = py::dict();
  // Set first: the port operations of the activation run the communication gate.
  setConnected(self, true);
  try {
    activatePorts(self, options);
    registry().attr("addActiveMasterDriver")(self.attr("address"), self);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    setConnected(self, false);
    throw;
  }
  self.attr("_connectStat")(qv::now() - start);
  if (!qv::truthy(check)) {
    qv::With held(self.attr("_threadLock"));
    self.attr("_setupEventTimer")();
  }
  return none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  py::object core = coreOf(self);
  if (!qv::truthy(removeDriverOrigin) && !qv::truthy(core.attr("_connected")))
    qv::raiseT("DriverException", qv::pformat("Master \"%s\" already disconnected.", self.attr("address")));
  py::object disconnectMaster = masterAttr("_disconnectMaster");
  // Refused before anything is torn down: a master with connected devices stays as it was.
  disconnectMaster(self, options, force, removeDriverOrigin, true);
  self.attr("_disconnectDefault")(none(), options, check);
  disconnectMaster(self, options, force, removeDriverOrigin);
  core.attr("_connected") = self.attr("_connected");
  core.attr("_iolMode") = py::list(py::make_tuple(-1)) * self.attr("numPorts");
  return none();
}

py::object reconnect(py::object self, py::object) {
  qv::With held(self.attr("_threadLock"));
  if (qv::truthy(self.attr("pluggedin")())) return none();
  py::object info = coreOf(self).attr("getCachedMasterInfo")();
  qv::raiseT("DriverException", qv::pformat("Master not found: %s - %s (%s)", self.attr("address"),
                                            info["Product Name"], info["Product Code"]));
}

py::object _checkComm(py::object self) {
  if (!qv::truthy(self.attr("connected")())) qv::raiseT("MasterNotConnectedException");
  if (!qv::truthy(self.attr("pluggedin")())) qv::raiseT("CommunicationFailedError");
  return none();
}

py::object repr(py::object self) {
  return coreOf(self).attr("_getInfo")("SimMasterDriver");
}

}  // namespace sim::driver
