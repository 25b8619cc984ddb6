// ports.cpp — a simulated master's port count, its port configuration and the device state of its
// ports as the framework's device-state logic asks for it.
// Tests: tests/simulator/test_sim_master_driver_ports.py.
#include "simulator/master_driver/driver.hpp"
#include "simulator/master_driver/driver_rules.hpp"

namespace sim::driver::ports {

namespace {

// A per-port list and the value a new port gets in it (made anew for every port).
struct PortList {
  const char* name;
  bool onCore;
  py::object (*newValue)();
};

py::object minusOne() {
  return py::int_(-1);
}
py::object noValue() {
  return py::none();
}
py::object zero() {
  return py::int_(0);
}
py::object thirtyTwo() {
  return py::int_(32);
}
py::object modeInactive() {
  return masterAttr("Mode").attr(QV_ID("INACTIVE"));
}
py::object dioInput() {
  return masterAttr("DioMode").attr(QV_ID("INPUT"));
}
py::object dsDisabled() {
  return masterAttr("DataStorageCfg").attr(QV_ID("DISABLED"));
}
py::object iol11() {
  return masterAttr("IolVersion").attr(QV_ID("IOL_11"));
}
py::object noCheck() {
  return masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"));
}
py::object pdStatus() {
  return py::list(py::make_tuple(false, true));
}
py::object zeroPdOut() {
  return py::bytearray(std::string(1, '\0'));
}

// Every per-port list of core and driver. The three caches are the core's lists, shared with the
// driver, so they are sized once, through the core.
const PortList kPortLists[] = {
    {"_iolMode", true, minusOne},
    {"_cfgPortMode", true, modeInactive},
    {"_cfgDioMode", true, dioInput},
    {"_cfgDsMode", true, dsDisabled},
    {"_cfgIolRev", true, iol11},
    {"_cfgInspLevel", true, noCheck},
    {"_cfgVid", true, zero},
    {"_cfgDid", true, zero},
    {"_cfgPdInBytes", true, thirtyTwo},
    {"_cfgPdOutBytes", true, thirtyTwo},
    {"_dataStorage", true, noValue},
    {"evPdOutStatus", true, pdStatus},
    {"pdOut", true, zeroPdOut},
    {"_digitalOutput", true, zero},
    {"_inspLevels", true, noValue},
    {"_portModes", true, noValue},
    {"_dioModes", true, noValue},
    {"events", false, noValue},
    {"eventCounters", false, zero},
};

// The framework's per-port event lists: sized only once the framework has made them.
const PortList kEventLists[] = {
    {"_eventCollections", false, noValue},
    {"eventCollectionFifo", false, zero},
    {"_eventCallbacks", false, noValue},
};

// The port count as a whole number from 0 to 1024; refused before anything changes.
long long checkedPortCount(py::handle value) {
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
    PyObject* converted = PyNumber_Long(value.ptr());
    if (converted) {
      py::int_ count = py::reinterpret_steal<py::int_>(converted);
      int overflow = 0;
      long long n = PyLong_AsLongLongAndOverflow(count.ptr(), &overflow);
      if (overflow > 0 || (overflow == 0 && n > kMaxSimPorts))
        qv::raiseT("VarnixException", py::str("Max. number of ports exceeded (max. 1024)"));
      if (overflow == 0 && n >= 0 && qv::compare(count, value, Py_EQ)) return n;
    } else {
      py::error_already_set e;
      if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw e;
    }
  }
  qv::raiseT("VarnixException", qv::pformat("Invalid number of ports: %r", value));
}

void resizePortList(py::handle list, long long count, py::object (*newValue)()) {
  long long size = static_cast<long long>(py::len(list));
  for (; size < count; ++size) list.attr(QV_ID("append"))(newValue());
  if (size > count) list.attr(QV_ID("__delitem__"))(qv::builtin("slice")(count, py::none()));
}

bool nonEmptyList(py::handle value) {
  return PyList_Check(value.ptr()) && PyList_GET_SIZE(value.ptr()) > 0;
}

bool removedPort(py::handle port, long long count) {
  return !PyLong_Check(port.ptr()) || !(py::reinterpret_borrow<py::int_>(port) < py::int_(count));
}

// Order entries of ports that no longer exist would be read as events of ports that are not there.
void purgeRemovedPorts(py::handle self, long long count) {
  for (const char* name : {"eventOrder", "eventCollectionOrder"}) {
    py::object order = py::getattr(self, name, py::none());
    if (order.is_none()) continue;
    py::list kept;
    for (py::handle port : order)
      if (!removedPort(port, count)) kept.append(port);
    order.attr(QV_ID("clear"))();
    order.attr(QV_ID("extend"))(kept);
  }
}

// The port that a port argument names, as the core accepts it.
py::object portIndex(py::handle port) {
  return py::int_(py::reinterpret_borrow<py::object>(port));
}

}  // namespace

py::object setNumPorts(py::object self, py::object numPorts) {
  long long count = checkedPortCount(numPorts);
  py::object core = coreOf(self);
  long long current = self.attr(QV_ID("numPorts")).cast<long long>();
  if (count < current) {
    for (py::handle port : py::list(core.attr(QV_ID("_simDeviceDrivers"))))
      if (removedPort(port, count))
        qv::raiseT("VarnixException",
                   py::str("Cannot remove connected ports. Please disconnect them first."));
  }
  for (const PortList& list : kPortLists)
    resizePortList((list.onCore ? core : self).attr(list.name), count, list.newValue);
  for (const PortList& list : kEventLists) {
    py::object items = py::getattr(self, list.name, py::none());
    if (nonEmptyList(items)) resizePortList(items, count, list.newValue);
  }
  if (count < current) purgeRemovedPorts(self, count);
  self.attr(QV_ID("numPorts")) = count;
  core.attr(QV_ID("numPorts")) = count;
  return py::none();
}

py::object isWrongDevice(py::object, py::object iodd) {
  py::object wrong = iodd.attr(QV_ID("_checkInspectionLevelWrongDev"))();
  if (!qv::truthy(wrong)) return wrong;
  return py::bool_(!qv::truthy(iodd.attr(QV_ID("_checkLostDev"))()));
}

py::object hasConnectionError(py::object self) {
  return coreOf(self).attr(QV_ID("hasConnectionError"))();
}

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  checkComm(self);
  return coreOf(self).attr(QV_ID("getPortMode"))(port, noLock);
}

py::object getPortConfig(py::object self, py::object port) {
  checkComm(self);
  py::object core = coreOf(self);
  py::object config = core.attr(QV_ID("getPortConfig"))(port);
  if (!qv::truthy(config)) return config;
  py::object p = portIndex(port);
  self.attr(QV_ID("_setCachedInspLevel"))(p, core.attr(QV_ID("_cfgInspLevel"))[p], core.attr(QV_ID("_cfgVid"))[p],
                                   core.attr(QV_ID("_cfgDid"))[p]);
  return config;
}

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object lastPort,
                         py::object noLock) {
  checkComm(self);
  py::tuple ret = coreOf(self).attr(QV_ID("setPortConfig"))(port, pinCQ, pinDIO, inBytes, outBytes, dsCfg, iolVer,
                                                     inspLevel, vid, did, lastPort, noLock);
  py::object code = ret[0], p = ret[1];
  if (!code.is_none()) {
    self.attr(QV_ID("triggerEvent"))(p, code, deviceEnum("EventType", "ERROR"), deviceEnum("EventMode", "APPEARED"));
  }
  self.attr(QV_ID("_setCachedInspLevel"))(p, ret[2], ret[3], ret[4]);
  return py::none();
}

py::object getPortModes(py::object self, py::object ports) {
  checkComm(self);
  return coreOf(self).attr(QV_ID("getPortModes"))(ports);
}

py::object setPortModes(py::object self, py::object ports, py::object pinCQ, py::object pinDIO,
                        py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                        py::object did, py::object inBytes, py::object outBytes) {
  checkComm(self);
  masterAttr("setPortModes")(self, ports, pinCQ, pinDIO, dsCfg, iolVer, inspLevel, vid, did, inBytes,
                             outBytes);
  return py::none();
}

py::object _getWrongDeviceInfo(py::object self, py::object port) {
  return self.attr(QV_ID("_wrongDevice")).attr(QV_ID("get"))(port);
}

py::object getLostDeviceInfo(py::object self, py::object port) {
  return qv::getOr(self.attr(QV_ID("_lostDevice")), port, py::bool_(false));
}

}  // namespace sim::driver::ports

namespace sim::driver {

// SimMasterDriver's port count, port configuration and port device state.
// Tests: tests/simulator/test_sim_master_driver_ports.py.
void bindSimMasterDriverPorts(qv::ClassDef& c) {
  namespace op = ports;
  py::object none = py::none();
  py::object dsDisabled = masterAttr("DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = masterAttr("IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"));
  c
      .def("setNumPorts", op::setNumPorts, py::arg("numPorts"),
           "Sets the number of ports (0 to 1024), growing or cutting every per-port list of master and\n"
           "core; returns None. Raises VarnixException for a count that is no whole number in that\n"
           "range, or when a port to be removed holds a simulated device.")
      .def("isWrongDevice", op::isWrongDevice, py::arg("iodd"),
           "Returns the false answer of the validation check of the device driver iodd when its device\n"
           "matches the port's validation setting, else True, or False while the device is lost.")
      .def("hasConnectionError", op::hasConnectionError,
           "Returns True while the simulated master is unplugged.")
      .def("getPortMode", op::getPortMode, py::arg("port"), py::arg("noLock") = false,
           "Get port mode (pin 4) of the port as configured; returns the Mode member. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged),\n"
           "DriverException (also an IndexError) for a port not on the master.")
      .def("getPortConfig", op::getPortConfig, py::arg("port"),
           "Returns the configuration dict of the port (see SimMasterCore.getPortConfig) and caches its\n"
           "validation setting. Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged), DriverException (also an IndexError) for a port not\n"
           "on the master.")
      .def("setPortConfig", op::setPortConfig, py::arg("port"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("inBytes") = 32, py::arg("outBytes") = 32,
           py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck,
           py::arg("vid") = 0, py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false,
           "Stores the configuration values given (not None) for the port and caches its validation\n"
           "setting; triggers the vendor or device ID mismatch event when the port gains IO-Link with a\n"
           "wrong device. Returns None. Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged), DriverException (also an IndexError) for a port not\n"
           "on the master, ValueError for an invalid validation setting.")
      .def("getPortModes", op::getPortModes, py::arg("ports") = none,
           "Get port mode. Returns the Mode member of each selected port (None: all): one for one port\n"
           "given as an int, else a list. Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged).")
      .def("setPortModes", op::setPortModes, py::arg("ports"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11,
           py::arg("inspLevel") = noCheck, py::arg("vid") = 0, py::arg("did") = 0, py::arg("inBytes") = 32,
           py::arg("outBytes") = 32,
           "Set port(s) mode. Sets the port mode (pinCQ), DIO mode (pinDIO) and further configuration\n"
           "of the selected ports, None meaning no change; returns None. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged).")
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, py::arg("port"))
      .def("getLostDeviceInfo", op::getLostDeviceInfo, py::arg("port"),
           "Returns the lost-device flag of the port, False when it has none.");
}

}  // namespace sim::driver
