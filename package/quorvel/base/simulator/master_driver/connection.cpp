// connection.cpp — a simulated master's construction, plug state and connection as the framework
// sees them, the communication gate of its operations and its printable form.
// Tests: tests/simulator/test_sim_master_driver.py.
#include "simulator/master_driver/driver.hpp"

namespace sim::driver::connection {

namespace {

// The failure of a step, kept while the steps that undo it run.
bool isException(const py::error_already_set& e) {
  return e.matches(PyExc_Exception);
}

void setConnected(py::handle self, bool value) {
  self.attr(QV_ID("_connected")) = value;
  coreOf(self).attr(QV_ID("_connected")) = value;
}

// Puts every port that is not in an activated mode into the mode the option "portMode" names. The
// mode is looked up first, so a name that is no mode fails also when no port needs it.
void activatePorts(py::handle self, py::handle options) {
  if (qv::compare(qv::getOr(options, py::str("activatePorts"), py::str("on")), py::str("off"), Py_EQ)) return;
  py::object portMode = qv::getOr(options, py::str("portMode"), py::str("operate"));
  py::object mode = masterAttr("Mode").attr(QV_ID("fromStr"))(portMode);
  py::list modes(self.attr(QV_ID("getPortModes"))(py::none()));
  for (size_t port = 0; port < modes.size(); ++port) {
    if (!qv::truthy(modes[port].attr(QV_ID("activated"))())) self.attr(QV_ID("setPortConfig"))(port, mode);
  }
}

// A construction that connected the master and failed afterwards leaves no active master behind:
// no object is left to disconnect it, and its address would refuse every later connect there.
// Disconnected with force (no device can be connected yet), whatever the teardown reports.
void undoConstructionConnect(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return;
  try {
    self.attr(QV_ID("disconnect"))(py::none(), true);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
  }
  py::object address = self.attr(QV_ID("address"));
  if (qv::truthy(commonDrivers().attr(QV_ID("checkActiveMasterDriver"))(address))) {
    try {
      commonDrivers().attr(QV_ID("removeActiveMasterDriver"))(address, true);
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
  self.attr(QV_ID("core")) = core;
  self.attr(QV_ID("events")) = py::list();
  self.attr(QV_ID("eventCounters")) = py::list();
  self.attr(QV_ID("_wrongDevice")) = py::dict();
  self.attr(QV_ID("_lostDevice")) = py::dict();
  // The address was checked by the core; the framework must not find this very master registered.
  masterAttr("__init__")(self, baseDrv, py::none(), options, connect);
  self.attr(QV_ID("address")) = address;
  self.attr(QV_ID("_commThreadLock")) = core.attr(QV_ID("_commThreadLock"));
  self.attr(QV_ID("commands")) = masterAttr("_emptyCommands");
  logIfCaller("info", "Created simulation master \"%s\".", address);
  self.attr(QV_ID("_inspLevels")) = core.attr(QV_ID("_inspLevels"));
  self.attr(QV_ID("_portModes")) = core.attr(QV_ID("_portModes"));
  self.attr(QV_ID("_dioModes")) = core.attr(QV_ID("_dioModes"));
  self.attr(QV_ID("setNumPorts"))(numPorts);
  self.attr(QV_ID("plugin"))();
  try {
    if (qv::truthy(connect)) self.attr(QV_ID("connect"))(options);
    commonDrivers().attr(QV_ID("addMasterDriver"))(address, self);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    undoConstructionConnect(self);
    throw;
  }
  return py::none();
}

py::object isValid(py::object self) {
  return coreOf(self).attr(QV_ID("isValid"))();
}

py::object checkValid(py::object self) {
  coreOf(self).attr(QV_ID("checkValid"))();
  return py::none();
}

py::object hasIolink(py::object self, py::object port) {
  return coreOf(self).attr(QV_ID("hasIolink"))(port);
}

py::object plugin(py::object self) {
  coreOf(self).attr(QV_ID("plugin"))();
  return py::none();
}

py::object pluggedin(py::object self) {
  return qv::callMethod(coreOf(self), QV_ID("pluggedin"));
}

py::object unplug(py::object self, py::object force) {
  coreOf(self).attr(QV_ID("unplug"))(force);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object connect(py::object self, py::object options, py::object check, py::object) {
  self.attr(QV_ID("checkValid"))();
  py::object core = coreOf(self);
  if (!qv::truthy(core.attr(QV_ID("_pluggedin")))) qv::raiseT("SimNotPluggedinException");
  if (qv::truthy(core.attr(QV_ID("_connected"))))
    qv::raiseT("DriverException", qv::pformat("Master already connected: %s", self.attr(QV_ID("address"))));
  double start = qv::now();
  if (options.is_none()) options = py::dict();
  // Set first: the port operations of the activation run the communication gate.
  setConnected(self, true);
  try {
    activatePorts(self, options);
    commonDrivers().attr(QV_ID("addActiveMasterDriver"))(self.attr(QV_ID("address")), self);
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    setConnected(self, false);
    throw;
  }
  self.attr(QV_ID("_connectStat"))(qv::now() - start);
  if (!qv::truthy(check)) {
    qv::With held(self.attr(QV_ID("_threadLock")));
    self.attr(QV_ID("_setupEventTimer"))();
  }
  return py::none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  py::object core = coreOf(self);
  if (!qv::truthy(removeDriverOrigin) && !qv::truthy(core.attr(QV_ID("_connected"))))
    qv::raiseT("DriverException", qv::pformat("Master \"%s\" already disconnected.", self.attr(QV_ID("address"))));
  self.attr(QV_ID("_disconnectDefault"))(py::none(), options, check);
  masterAttr("_disconnectMaster")(self, options, force, removeDriverOrigin);
  core.attr(QV_ID("_connected")) = self.attr(QV_ID("_connected"));
  core.attr(QV_ID("_iolMode")) = py::list(py::make_tuple(-1)) * self.attr(QV_ID("numPorts"));
  return py::none();
}

py::object reconnect(py::object self, py::object) {
  qv::With held(self.attr(QV_ID("_threadLock")));
  if (qv::truthy(self.attr(QV_ID("pluggedin"))())) return py::none();
  py::object info = coreOf(self).attr(QV_ID("getCachedMasterInfo"))();
  qv::raiseT("DriverException", qv::pformat("Master not found: %s - %s (%s)", self.attr(QV_ID("address")),
                                            info["Product Name"], info["Product Code"]));
}

py::object _checkComm(py::object self) {
  if (!qv::truthy(qv::callMethod(self, QV_ID("connected")))) qv::raiseT("MasterNotConnectedException");
  if (!qv::truthy(qv::callMethod(self, QV_ID("pluggedin")))) qv::raiseT("CommunicationFailedError");
  return py::none();
}

py::object repr(py::object self) {
  return coreOf(self).attr(QV_ID("_getInfo"))("SimMasterDriver");
}

}  // namespace sim::driver::connection

namespace sim::driver {

// SimMasterDriver's construction, plug state, connection and printable form.
// Tests: tests/simulator/test_sim_master_driver.py.
void bindSimMasterDriverConnection(qv::ClassDef& c) {
  namespace op = connection;
  py::object none = py::none();
  c
      .def("__init__", op::init, py::arg("baseDrv"), py::arg("address") = none, py::arg("options") = none,
           py::arg("connect") = false, py::arg("numPorts") = 16, py::arg("masterEventMode") = "RIR")
      .def("isValid", op::isValid,
           "Return True, iff the master and its base driver are valid: the core's isValid().")
      .def("checkValid", op::checkValid,
           "Raises DriverException when the master or its base driver is invalid; returns None.")
      .def("hasIolink", op::hasIolink, py::arg("port"),
           "Get IO-Link mode of the port: -1 when no simulated device sits in it, else 0 (no IO-Link),\n"
           "1 (preoperate) or 2 (operate) from its configured port mode.")
      .def("plugin", op::plugin,
           "Plugs the simulated master in; returns None. Raises DriverException when it is invalid,\n"
           "VarnixException when it is plugged in already.")
      .def("pluggedin", op::pluggedin, "Returns True while the simulated master is plugged in.")
      .def("unplug", op::unplug, py::arg("force") = false,
           "Unplugs the simulated master; returns None. Raises VarnixException when it is unplugged\n"
           "already, DriverException when it is connected and force is false.")
      .def("connected", op::connected, "Retrieve connection state: True while the master is connected.")
      .def("connect", op::connect, py::arg("options") = none, py::arg("check") = false,
           py::arg("activatePorts") = true,
           "Connects the master: switches inactive ports to the options' portMode unless the option\n"
           "activatePorts is \"off\" (the argument of that name is not used), registers it as active and\n"
           "starts event checking unless check is true; returns None. Raises SimNotPluggedinException\n"
           "while unplugged, DriverException when invalid or connected already; a failed port activation\n"
           "or registration leaves it disconnected.")
      .def("disconnect", op::disconnect, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("check") = false,
           "Disconnects the master, stopping its event checking and stream and, with force, its\n"
           "connected devices; returns None. Raises DriverException when it is disconnected already\n"
           "(unless removeDriverOrigin), VarnixException when devices are connected and force is false.")
      .def("reconnect", op::reconnect, py::arg("options") = none,
           "Returns None while the master is plugged in. Raises DriverException (\"Master not found\")\n"
           "while it is unplugged.")
      .def("_checkComm", op::_checkComm)
      .def("__repr__", op::repr);
}

}  // namespace sim::driver
