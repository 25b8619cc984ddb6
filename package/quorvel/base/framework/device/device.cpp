// device.cpp — Corvane: the device object, its connection by page 1 and its cached information.
// Tests: tests/framework/test_device_driver.py.
#include "framework/device/ops.hpp"
#include "framework/device/pyops.hpp"

namespace fw::device {

namespace {

using pyops::truthy;

// Page 1 read for the device, as (page-1 dict, PD-in bytes, PD-out bytes, master cycle ms).
py::tuple page1Values(py::object self, py::args args) {
  py::object values = args;
  if (py::len(args) == 0)
    values = self.attr("master").attr("readPage1")(self.attr("port"), self.attr("iodd"));
  py::tuple t = py::reinterpret_steal<py::tuple>(PySequence_Tuple(values.ptr()));
  if (!t) throw py::error_already_set();
  if (t.size() > 4) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 4)");
  if (t.size() < 4)
    qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 4, got %d)", t.size()));
  return t;
}

// None, and the -1 that marks an invalid time base, give no cycle time to adapt the time-out to.
bool hasCycleTime(py::handle ms) {
  return !ms.is_none() && !pyops::less(ms, 0);
}

}  // namespace

py::object init(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv) {
  if (!truthy(baseDrv)) {
    if (master.is_none()) qv::raiseT("DriverException", "A device driver needs a master or a base driver.");
    baseDrv = master.attr("baseDrv");
  }
  self.attr("baseDrv") = baseDrv;
  self.attr("master") = master;
  self.attr("port") = port;
  self.attr("iodd") = iodd;
  py::object none = py::none();
  self.attr("_connectediodd") = none;
  self.attr("_connected") = false;
  self.attr("_isduSupport") = none;
  self.attr("_masterCycleTimeSec") = none;
  self.attr("vendorId") = 0;
  self.attr("deviceId") = 0;
  self.attr("pdInByteLength") = none;
  self.attr("pdOutByteLength") = none;
  self.attr("varPdStatus") = none;
  self.attr("_devIdent") = none;
  self.attr("_page1") = none;
  py::object stats = qv::global("IoddBaseDriver").attr("globalStat");
  if (stats.is_none())
    qv::raiseT("DriverException",
               "Driver statistics are not set up: the vendor driver module is not loaded.");
  // Last: the statistics key is made of baseDrv, master and port.
  self.attr("stat") = stats.attr("getDevStatistics")(self);
  return none;
}

py::object isStreamingActive(py::object self) {
  return self.attr("master").attr("isStreamingActive")(self.attr("port"));
}

py::object isValid(py::object self) {
  return self.attr("master").attr("isValid")();
}

py::object getDeviceInfo(py::object self, py::object identIndexes, py::object) {
  py::object ask = self.attr("master").attr("getDeviceInfo");
  py::object port = self.attr("port");
  py::object logger = self.attr("iodd").attr("_logger");
  return ask(port, identIndexes, logger);
}

py::object getCachedDevIdent(py::object self) {
  return self.attr("_devIdent");
}

py::object getCachedPage1(py::object self) {
  return self.attr("_page1");
}

py::object getMasterInfo(py::object self) {
  py::object master = self.attr("master");
  if (!truthy(master)) return py::none();
  return master.attr("getMasterInfo")();
}

py::object hasIsduSupport(py::object self) {
  return self.attr("_isduSupport");
}

py::object _connectReadPage1(py::object self, py::args args) {
  py::tuple v = page1Values(self, args);
  py::object page1 = v[0], cycleMs = v[3];
  self.attr("_page1") = page1;
  self.attr("pdInByteLength") = v[1];
  self.attr("pdOutByteLength") = v[2];
  self.attr("vendorId") = page1["Vendor ID"];
  self.attr("deviceId") = page1["Device ID"];
  self.attr("_isduSupport") = page1["Frame Capability"]["IsduSupport"];
  if (hasCycleTime(cycleMs)) {
    self.attr("_masterCycleTimeSec") = pyops::divide(cycleMs, py::float_(1000.0));
    // The communication time-out covers at least 232 master cycles.
    self.attr("_updateTimeout")(pyops::multiply(self.attr("_masterCycleTimeSec"), py::int_(232)));
  }
  return py::none();
}

py::object driverName(py::object cls) {
  return cls.attr("getBaseDriverType")().attr("driverName")();
}

}  // namespace fw::device
