// device.cpp — Corvane: the device object, its connection by page 1 and its cached information.
// Tests: tests/framework/test_device_driver.py.
#include "framework/base_driver/base_driver.hpp"
#include "framework/device/binders.hpp"

namespace fw::device::corvane {

// Page 1 read for the device, as (page-1 dict, PD-in bytes, PD-out bytes, master cycle ms).
py::tuple page1Values(py::object self, py::args args) {
  py::object values = args;
  if (py::len(args) == 0)
    values = self.attr(QV_ID("master"))
                 .attr(QV_ID("readPage1"))(self.attr(QV_ID("port")), self.attr(QV_ID("iodd")));
  py::tuple t = py::reinterpret_steal<py::tuple>(PySequence_Tuple(values.ptr()));
  if (!t) throw py::error_already_set();
  if (t.size() > 4) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 4)");
  if (t.size() < 4)
    qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 4, got %d)", t.size()));
  return t;
}

py::object init(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv) {
  if (!qv::truthy(baseDrv)) {
    if (master.is_none()) qv::raiseT("DriverException", "A device driver needs a master or a base driver.");
    baseDrv = master.attr(QV_ID("baseDrv"));
  }
  self.attr(QV_ID("baseDrv")) = baseDrv;
  self.attr(QV_ID("master")) = master;
  self.attr(QV_ID("port")) = port;
  self.attr(QV_ID("iodd")) = iodd;
  py::object none = py::none();
  self.attr(QV_ID("_connectediodd")) = none;
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_isduSupport")) = none;
  self.attr(QV_ID("_masterCycleTimeSec")) = none;
  self.attr(QV_ID("vendorId")) = 0;
  self.attr(QV_ID("deviceId")) = 0;
  self.attr(QV_ID("pdInByteLength")) = none;
  self.attr(QV_ID("pdOutByteLength")) = none;
  self.attr(QV_ID("varPdStatus")) = none;
  self.attr(QV_ID("_devIdent")) = none;
  self.attr(QV_ID("_page1")) = none;
  // Last: the statistics key is made of baseDrv, master and port.
  self.attr(QV_ID("stat")) = fw::base_driver::globalStat().attr(QV_ID("getDevStatistics"))(self);
  return none;
}

py::object isStreamingActive(py::object self) {
  return self.attr(QV_ID("master")).attr(QV_ID("isStreamingActive"))(self.attr(QV_ID("port")));
}

py::object isValid(py::object self) {
  return self.attr(QV_ID("master")).attr(QV_ID("isValid"))();
}

py::object getDeviceInfo(py::object self, py::object identIndexes, py::object) {
  py::object ask = self.attr(QV_ID("master")).attr(QV_ID("getDeviceInfo"));
  py::object port = self.attr(QV_ID("port"));
  py::object logger = self.attr(QV_ID("iodd")).attr(QV_ID("_logger"));
  return ask(port, identIndexes, logger);
}

py::object getCachedDevIdent(py::object self) {
  return self.attr(QV_ID("_devIdent"));
}

py::object getCachedPage1(py::object self) {
  return self.attr(QV_ID("_page1"));
}

py::object getMasterInfo(py::object self) {
  py::object master = self.attr(QV_ID("master"));
  if (!qv::truthy(master)) return py::none();
  return master.attr(QV_ID("getMasterInfo"))();
}

py::object hasIsduSupport(py::object self) {
  return self.attr(QV_ID("_isduSupport"));
}

py::object _connectReadPage1(py::object self, py::args args) {
  py::tuple v = page1Values(self, args);
  py::object page1 = v[0], cycleMs = v[3];
  self.attr(QV_ID("_page1")) = page1;
  self.attr(QV_ID("pdInByteLength")) = v[1];
  self.attr(QV_ID("pdOutByteLength")) = v[2];
  self.attr(QV_ID("vendorId")) = page1["Vendor ID"];
  self.attr(QV_ID("deviceId")) = page1["Device ID"];
  self.attr(QV_ID("_isduSupport")) = page1["Frame Capability"]["IsduSupport"];
  // Only None means no cycle time: 0 and the -1 of an invalid time base are taken as they are.
  if (!cycleMs.is_none()) {
    self.attr(QV_ID("_masterCycleTimeSec")) = cycleMs / py::float_(1000.0);
    // The communication time-out covers at least 232 master cycles.
    self.attr(QV_ID("_updateTimeout"))(py::object(self.attr(QV_ID("_masterCycleTimeSec"))) * py::int_(232));
  }
  return py::none();
}

py::object driverName(py::object cls) {
  return cls.attr(QV_ID("getBaseDriverType"))().attr(QV_ID("driverName"))();
}

}  // namespace fw::device::corvane

namespace fw::device {

// Tests: tests/framework/test_device_driver.py.
void bindCorvaneDevice(qv::ClassDef& c) {
  namespace op = corvane;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("master"), arg("port"), arg("iodd"), arg("baseDrv") = none)
      .def("isStreamingActive", op::isStreamingActive,
           "Returns True while the master streams the process data of this port.")
      .def("isValid", op::isValid,
           "Returns the master's isValid(): True while the family's base driver is active.")
      .def("getDeviceInfo", op::getDeviceInfo, arg("identIndexes") = qv::builtin("range")(16, 25),
           arg("data") = none,
           "Returns the master's identification dict of this port by index "
           "name, {} when no device answers,\n"
           "None when the master is not connected; data is not used here.")
      .def("getCachedDevIdent", op::getCachedDevIdent,
           "Returns the cached device identification dict, or None.")
      .def("getCachedPage1", op::getCachedPage1,
           "Returns the page-1 dict of the last page-1 read, or None before it.")
      .def("getMasterInfo", op::getMasterInfo,
           "Returns the master information dict, None without master or "
           "when the master is not connected.")
      .def("hasIsduSupport", op::hasIsduSupport,
           "Returns the ISDU support flag from page 1, None before the first page-1 read.")
      .def("_connectReadPage1", op::_connectReadPage1)
      .def_classmethod("driverName", op::driverName,
                       "Returns the family name: getBaseDriverType().driverName().");
}

}  // namespace fw::device
