// state.cpp — IoddMasterDriver's constructor and the operations that read or summarise its state.
#include "framework/base_driver/base_driver.hpp"
#include "framework/master/master.hpp"

namespace fw::master::state {

py::object baseDriverClass() {
  return qv::cls("IoddBaseDriver");
}

py::object newLock() {
  return baseDriverClass().attr(QV_ID("getThreadingLock"))();
}

py::object deque() {
  return qv::import("collections").attr(QV_ID("deque"))();
}

// The initial event-check period: the option, else the family's default, raised to the family's
// minimum; a family without events (minimum 0) always starts at 0.
py::object initialEventCheckPeriod(py::object self, py::object options) {
  py::object minimum = self.attr(QV_ID("getMinEventCheckPeriod"))();
  py::object missing = qv::builtin("object")();
  py::object period = qv::getOr(options, py::str("eventCheckPeriod"), missing);
  if (period.is(missing)) period = self.attr(QV_ID("getDefaultEventCheckPeriod"))();
  // Any period but 0 is held against the minimum: 0 switches checking off; None fails the comparison.
  if (!qv::truthy(minimum) || (qv::compare(period, py::int_(0), Py_NE) && period < minimum)) period = minimum;
  return period;
}

void setCoreFields(py::object self, py::object bridge, py::object baseDrv, py::object address,
                   py::object mac) {
  py::object none = py::none();
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_cachedBridge")) = bridge;
  self.attr(QV_ID("baseDrv")) = baseDrv;
  self.attr(QV_ID("address")) = address;
  self.attr(QV_ID("mac")) = mac;
  self.attr(QV_ID("numPorts")) = 0;
  self.attr(QV_ID("_masterInfo")) = none;
  self.attr(QV_ID("_inspLevels")) = py::list();
  self.attr(QV_ID("_portModes")) = py::list();
  self.attr(QV_ID("_dioModes")) = py::list();
  self.attr(QV_ID("_dioPorts")) = py::list();
  self.attr(QV_ID("_nConnErr")) = 0;
  self.attr(QV_ID("_reconnectRunning")) = false;
  self.attr(QV_ID("commands")) = none;
  self.attr(QV_ID("_threadLock")) = newLock();
  self.attr(QV_ID("_commThreadLock")) = none;
}

void setEventFields(py::object self, py::object options) {
  py::object none = py::none();
  self.attr(QV_ID("_eventCallback")) = none;
  self.attr(QV_ID("_eventCallbacks")) = none;
  self.attr(QV_ID("_eventCollectionSizes")) =
      qv::getOr(options, py::str("eventCollectionSize"), py::int_(10));
  self.attr(QV_ID("_eventCollections")) = none;
  self.attr(QV_ID("eventCollectionOrder")) = deque();
  self.attr(QV_ID("eventCollectionFifo")) = none;
  self.attr(QV_ID("_eventTimer")) = none;
  self.attr(QV_ID("_eventTimerCbActive")) = false;
  self.attr(QV_ID("_waitEvents")) = py::dict();
  self.attr(QV_ID("_waitEventRets")) = py::dict();
  self.attr(QV_ID("eventOrder")) = deque();
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  self.attr(QV_ID("_eventCheckPeriod")) = initialEventCheckPeriod(self, options);
}

void setStreamingFields(py::object self) {
  py::object none = py::none();
  for (const char* name : {"_pdTimer", "_pdIodd", "_pdFile"}) self.attr(name) = none;
  self.attr(QV_ID("_pdTimeFormat")) = "";
  for (const char* name : {"_pdWriter", "_pdInitialTime", "_pdStartTime", "_pdSampleTimeMs"}) {
    self.attr(name) = none;
  }
  self.attr(QV_ID("_pdTimedReading")) = false;
  for (const char* name : {"_pdStreamReadNamedValues", "_pdPlot", "_pdCallback"}) self.attr(name) = none;
  self.attr(QV_ID("_pdErrors")) = 0;
  for (const char* name : {"_pdPort", "_pdDelta", "_pdTable"}) self.attr(name) = none;
  self.attr(QV_ID("_pdMaxNum")) = 0;
  self.attr(QV_ID("_plotCanvas")) = py::dict();
  self.attr(QV_ID("_plotRoot")) = none;
  self.attr(QV_ID("_plotUpdateTimer")) = none;
  self.attr(QV_ID("_plotDataAvail")) = false;
  self.attr(QV_ID("_plotQueues")) = py::dict();
  self.attr(QV_ID("_plotCategories")) = py::dict();
  self.attr(QV_ID("_plotMutex")) = newLock();
  self.attr(QV_ID("_plotCbAct")) = false;
  self.attr(QV_ID("stat")) = none;
}

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object) {
  py::object bridge = py::none();
  py::object mac = py::none();
  if (py::isinstance(address, qv::global("IoddMasterBridge"))) {
    bridge = address;
    address = bridge.attr(QV_ID("address"));
    mac = bridge.attr(QV_ID("mac"));
  }
  if (qv::truthy(address) &&
      qv::truthy(baseDriverClass().attr(QV_ID("commonDrivers")).attr(QV_ID("checkMasterDriver"))(address))) {
    py::str name(self.attr(QV_ID("driverName"))());
    qv::raiseT("DriverException", qv::pformat("%s master already active for \"%s\"", name, address));
  }
  setCoreFields(self, bridge, baseDrv, address, mac);
  if (options.is_none()) options = py::dict();
  setEventFields(self, options);
  setStreamingFields(self);
  return py::none();
}

py::object getDriverInfo(py::object self) {
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))();
}

py::object getDriverVersion(py::object self) {
  return self.attr(QV_ID("getDriverInfo"))()["version"];
}

py::object hasIolink(py::object self, py::object port) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return py::int_(-1);
  py::object mode = self.attr(QV_ID("_portModes"))[port];
  if (mode.is_none()) mode = self.attr(QV_ID("getPortMode"))(port);
  return qv::cls("IoddMasterDriver").attr(QV_ID("_hasIolink"))(mode);
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object isStreamingActive(py::object self, py::object port) {
  py::object timer = self.attr(QV_ID("_pdTimer"));
  if (!qv::truthy(timer)) return timer;
  if (port.is_none()) return py::bool_(true);
  py::object pdPort = self.attr(QV_ID("_pdPort"));
  PyObject* same = PyObject_RichCompare(port.ptr(), pdPort.ptr(), Py_EQ);
  if (!same) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(same);
}

py::object stopAllThreads(py::object self) {
  std::exception_ptr pending;
  try {
    if (qv::truthy(self.attr(QV_ID("isStreamingActive"))())) self.attr(QV_ID("streamProcessDataStop"))();
  } catch (py::error_already_set&) {
    pending = std::current_exception();
  }
  // Event checking goes off even when the stream stop failed.
  if (qv::truthy(self.attr(QV_ID("eventCheckPeriod")))) self.attr(QV_ID("eventCheckPeriod")) = 0;
  if (pending) std::rethrow_exception(pending);
  return py::none();
}

py::object getCachedMasterInfo(py::object self) {
  py::object info = self.attr(QV_ID("_masterInfo"));
  if (qv::truthy(info)) return info;
  return self.attr(QV_ID("getMasterInfo"))();
}

py::object isValid(py::object self) {
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("isValid"))();
}

py::object refreshOptions(py::object, py::object) {
  return py::none();
}

py::object _connectStat(py::object self, py::object dt) {
  qv::With held(self.attr(QV_ID("_threadLock")));
  if (!qv::truthy(self.attr(QV_ID("stat")))) {
    self.attr(QV_ID("stat")) = fw::base_driver::globalStat().attr(QV_ID("getMasterStatistics"))(self);
  }
  self.attr(QV_ID("stat")).attr(QV_ID("masterConnectDuration")).attr(QV_ID("add"))(dt);
  return py::none();
}

py::object _getStat(py::object self, py::object port) {
  return fw::base_driver::globalStat().attr(QV_ID("getDevStatistics"))(self, port);
}

py::object _hasIolink(py::object mode) {
  py::object modes = qv::cls("IoddMasterDriver.Mode");
  py::dict levels;
  levels[modes.attr(QV_ID("PREOPERATE"))] = 1;
  levels[modes.attr(QV_ID("PREOPERATE_FALLBACK"))] = 1;
  levels[modes.attr(QV_ID("OPERATE"))] = 2;
  levels[modes.attr(QV_ID("OPERATE_FALLBACK"))] = 2;
  return qv::getOr(levels, mode, py::int_(0));
}

py::object getIdentName(py::object index, py::object var) {
  if (py::int_(16) <= index && index <= py::int_(24)) {
    return qv::cls("IoddMasterDriver").attr(QV_ID("_identNames"))[index - py::int_(16)];
  }
  if (qv::truthy(var)) return var["name"];
  return py::str("Index ") + py::str(index);
}

namespace ip_master_commands {

py::object discoveryBlink(py::object self) {
  py::object master = self.attr(QV_ID("_master"));
  master.attr(QV_ID("baseDrv")).attr(QV_ID("discoveryBlink"))(master.attr(QV_ID("address")));
  return py::none();
}

}  // namespace ip_master_commands

}  // namespace fw::master::state

namespace fw::master {

// Tests: tests/framework/test_master_state.py.
void bindIoddMasterDriverState(qv::ClassDef& c) {
  namespace op = state;
  py::object none = py::none();
  c.def("__init__", op::init, py::arg("baseDrv"), py::arg("address"), py::arg("options") = none,
        py::arg("connect") = false)
      .def("getDriverInfo", op::getDriverInfo, "Get driver information.")
      .def("getDriverVersion", op::getDriverVersion, "Get driver version.")
      .def("hasIolink", op::hasIolink, py::arg("port"), "Get IO-Link mode")
      .def("connected", op::connected, "Retrieve connection state.")
      .def("isStreamingActive", op::isStreamingActive, py::arg("port") = none, "Is PD streaming active?")
      .def("stopAllThreads", op::stopAllThreads, "Stop all master threads")
      .def("getCachedMasterInfo", op::getCachedMasterInfo,
           "Returns the cached master information, reading it with getMasterInfo() when none is cached.")
      .def("isValid", op::isValid, "Return True, iff base driver is valid.")
      .def("refreshOptions", op::refreshOptions, py::arg("options"), "Refresh driver options.")
      .def("_connectStat", op::_connectStat, py::arg("dt"))
      .def("_getStat", op::_getStat, py::arg("port"), "Get device statistics")
      .def_static("_hasIolink", op::_hasIolink, py::arg("mode"))
      .def_static("getIdentName", op::getIdentName, py::arg("index"), py::arg("var") = none,
                  "Returns the name of identification index 16-24 from the name table, else var[\"name\"] "
                  "when var is given, else \"Index <index>\".");
}

// Tests: tests/framework/test_master_state.py.
void bindIpMasterCommands(qv::ClassDef& c) {
  c.def("discoveryBlink", state::ip_master_commands::discoveryBlink,
        "Makes the master blink for identification through its base driver's discoveryBlink(address).\n"
        "Returns None; a failure of that call is raised unchanged.");
}

}  // namespace fw::master
