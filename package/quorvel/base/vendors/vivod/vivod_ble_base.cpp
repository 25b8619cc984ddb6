// vivod_ble_base.cpp — ViVodBleBaseDriver: construction and options of the vi-Vod Bluetooth LE family's
// base driver, and the advertisement test of its discovery.
// Tests: tests/vendors/test_vivod_ble_base.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ble_base {

constexpr const char* kServiceUuid = "82d3bd6c-e61e-4c82-f343-77126cdcf903";

// The framework's constructor refuses a second driver of the class before it takes a use of the
// shared loop, so a refused driver holds none.
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  qv::global("BleBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  for (const char* name : {"_readBuffer", "_hasConnErr", "lastConnTime", "_masterThreadLocks"})
    self.attr(name) = py::dict();
  self.attr(QV_ID("_version")) = "1.9.2";
  self.attr(QV_ID("_build")) = "0001";
  self.attr(QV_ID("_datum")) = "2026/02/01";
  self.attr(QV_ID("_lastEventCheckTime")) = py::dict();
  self.attr(QV_ID("_eventCheckDisabled")) = py::dict();
  self.attr(QV_ID("_active")) = true;
  qv::callMethod(self, QV_ID("refreshOptions"), options);
  qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("BleBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  return py::none();
}

py::object _processDiscoverAdv(py::object, py::object adv) {
  py::object uuids = py::getattr(adv, QV_ID("service_uuids"), py::none());
  return py::bool_(!uuids.is_none() && qv::contains(uuids, py::str(kServiceUuid)));
}

}  // namespace vend::vivod::ble_base

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ble_base.py.
void bindViVodBleBaseDriverBodies(qv::ClassDef& c) {
  namespace op = ble_base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("refreshOptions", op::refreshOptions, arg("options"))
      .def("_processDiscoverAdv", op::_processDiscoverAdv, arg("adv"))
      .def(
          "_checkAndStopStreaming", [](py::object, py::object) { return py::none(); }, arg("stat"))
      .def_static("isAsync", [] { return py::bool_(true); });
}

}  // namespace vend::vivod
