// state.cpp — IoddMasterDriver's constructor and the operations that read or summarise its state.
#include "framework/master/helpers.hpp"
#include "framework/master/ops.hpp"

namespace fw::master {

namespace {

py::object baseDriverClass() {
  return qv::cls("IoddBaseDriver");
}

py::object newLock() {
  return baseDriverClass().attr("getThreadingLock")();
}

py::object deque() {
  return qv::import("collections").attr("deque")();
}

// The initial event-check period: the option, else the family's default, raised to the family's
// minimum; a family without events (minimum 0) always starts at 0.
py::object initialEventCheckPeriod(py::object self, py::object options) {
  py::object minimum = self.attr("getMinEventCheckPeriod")();
  py::object missing = qv::builtin("object")();
  py::object period = options.attr("get")("eventCheckPeriod", missing);
  if (period.is(missing)) period = self.attr("getDefaultEventCheckPeriod")();
  // Compared as Python does, so a period that is no number (None from a settings file) fails here.
  if (!truthy(minimum) || (!qv::compare(period, py::int_(0), Py_EQ) && period < minimum)) period = minimum;
  return period;
}

void setCoreFields(py::object self, py::object bridge, py::object baseDrv, py::object address,
                   py::object mac) {
  py::object none = py::none();
  self.attr("_connected") = false;
  self.attr("_cachedBridge") = bridge;
  self.attr("baseDrv") = baseDrv;
  self.attr("address") = address;
  self.attr("mac") = mac;
  self.attr("numPorts") = 0;
  self.attr("_masterInfo") = none;
  self.attr("_inspLevels") = py::list();
  self.attr("_portModes") = py::list();
  self.attr("_dioModes") = py::list();
  self.attr("_dioPorts") = py::list();
  self.attr("_nConnErr") = 0;
  self.attr("_reconnectRunning") = false;
  self.attr("commands") = none;
  self.attr("_threadLock") = newLock();
  self.attr("_commThreadLock") = none;
}

void setEventFields(py::object self, py::object options) {
  py::object none = py::none();
  self.attr("_eventCallback") = none;
  self.attr("_eventCallbacks") = none;
  self.attr("_eventCollectionSizes") = options.attr("get")("eventCollectionSize", 10);
  self.attr("_eventCollections") = none;
  self.attr("eventCollectionOrder") = deque();
  self.attr("eventCollectionFifo") = none;
  self.attr("_eventTimer") = none;
  self.attr("_eventTimerCbActive") = false;
  self.attr("_waitEvents") = py::dict();
  self.attr("_waitEventRets") = py::dict();
  self.attr("eventOrder") = deque();
  self.attr("_lastEventCheckTime") = qv::now();
  self.attr("_eventCheckPeriod") = initialEventCheckPeriod(self, options);
}

void setStreamingFields(py::object self) {
  py::object none = py::none();
  for (const char* name : {"_pdTimer", "_pdIodd", "_pdFile"}) self.attr(name) = none;
  self.attr("_pdTimeFormat") = "";
  for (const char* name : {"_pdWriter", "_pdInitialTime", "_pdStartTime", "_pdSampleTimeMs"}) {
    self.attr(name) = none;
  }
  self.attr("_pdTimedReading") = false;
  for (const char* name : {"_pdStreamReadNamedValues", "_pdPlot", "_pdCallback"}) self.attr(name) = none;
  self.attr("_pdErrors") = 0;
  for (const char* name : {"_pdPort", "_pdDelta", "_pdTable"}) self.attr(name) = none;
  self.attr("_pdMaxNum") = 0;
  self.attr("_plotCanvas") = py::dict();
  self.attr("_plotRoot") = none;
  self.attr("_plotUpdateTimer") = none;
  self.attr("_plotDataAvail") = false;
  self.attr("_plotQueues") = py::dict();
  self.attr("_plotCategories") = py::dict();
  self.attr("_plotMutex") = newLock();
  self.attr("_plotCbAct") = false;
  self.attr("stat") = none;
}

}  // namespace

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object) {
  py::object bridge = py::none();
  py::object mac = py::none();
  if (py::isinstance(address, qv::global("IoddMasterBridge"))) {
    bridge = address;
    address = bridge.attr("address");
    mac = bridge.attr("mac");
  }
  if (truthy(address) && truthy(baseDriverClass().attr("commonDrivers").attr("checkMasterDriver")(address))) {
    py::str name(self.attr("driverName")());
    qv::raiseT("DriverException", qv::pformat("%s master already active for \"%s\"", name, address));
  }
  setCoreFields(self, bridge, baseDrv, address, mac);
  if (options.is_none()) options = py::dict();
  setEventFields(self, options);
  setStreamingFields(self);
  return py::none();
}

py::object getDriverInfo(py::object self) {
  return self.attr("baseDrv").attr("getDriverInfo")();
}

py::object getDriverVersion(py::object self) {
  return self.attr("getDriverInfo")()["version"];
}

py::object hasIolink(py::object self, py::object port) {
  if (!truthy(self.attr("_connected"))) return py::int_(-1);
  py::object mode = self.attr("_portModes")[port];
  if (mode.is_none()) mode = self.attr("getPortMode")(port);
  return masterClass().attr("_hasIolink")(mode);
}

py::object connected(py::object self) {
  return self.attr("_connected");
}

py::object isStreamingActive(py::object self, py::object port) {
  py::object timer = self.attr("_pdTimer");
  if (!truthy(timer)) return timer;
  if (port.is_none()) return py::bool_(true);
  py::object pdPort = self.attr("_pdPort");
  PyObject* same = PyObject_RichCompare(port.ptr(), pdPort.ptr(), Py_EQ);
  if (!same) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(same);
}

py::object stopAllThreads(py::object self) {
  std::exception_ptr pending;
  try {
    if (truthy(self.attr("isStreamingActive")())) self.attr("streamProcessDataStop")();
  } catch (py::error_already_set&) {
    pending = std::current_exception();
  }
  // Event checking goes off even when the stream stop failed.
  if (truthy(self.attr("eventCheckPeriod"))) self.attr("eventCheckPeriod") = 0;
  if (pending) std::rethrow_exception(pending);
  return py::none();
}

py::object getCachedMasterInfo(py::object self) {
  py::object info = self.attr("_masterInfo");
  if (truthy(info)) return info;
  return self.attr("getMasterInfo")();
}

py::object isValid(py::object self) {
  return self.attr("baseDrv").attr("isValid")();
}

py::object refreshOptions(py::object, py::object) {
  return py::none();
}

py::object _connectStat(py::object self, py::object dt) {
  Held held(self.attr("_threadLock"));
  if (!truthy(self.attr("stat"))) {
    self.attr("stat") = baseDriverClass().attr("globalStat").attr("getMasterStatistics")(self);
  }
  self.attr("stat").attr("masterConnectDuration").attr("add")(dt);
  return py::none();
}

py::object _getStat(py::object self, py::object port) {
  return baseDriverClass().attr("globalStat").attr("getDevStatistics")(self, port);
}

py::object _hasIolink(py::object mode) {
  py::object modes = qv::cls("IoddMasterDriver.Mode");
  py::dict levels;
  levels[modes.attr("PREOPERATE")] = 1;
  levels[modes.attr("PREOPERATE_FALLBACK")] = 1;
  levels[modes.attr("OPERATE")] = 2;
  levels[modes.attr("OPERATE_FALLBACK")] = 2;
  return levels.attr("get")(mode, 0);
}

py::object getIdentName(py::object index, py::object var) {
  if (py::int_(16) <= index && index <= py::int_(24)) {
    return masterClass().attr("_identNames")[index - py::int_(16)];
  }
  if (truthy(var)) return var["name"];
  return py::str("Index ") + py::str(index);
}

namespace ip_master_commands {

py::object discoveryBlink(py::object self) {
  py::object master = self.attr("_master");
  master.attr("baseDrv").attr("discoveryBlink")(master.attr("address"));
  return py::none();
}

}  // namespace ip_master_commands

}  // namespace fw::master
