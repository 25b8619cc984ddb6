// life_cycle.cpp — IoddBaseDriver: constructor, information, close and destruction, printable form,
// statistics views and the process-wide services (base master, locks, module versions, stream
// counters). Tests: tests/framework/test_base_driver.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver {

namespace {

bool interpreterFinalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

}  // namespace

// The abstract constructor registers nothing and refuses nothing: the families do that.
py::object init(py::object self, py::object, py::object, py::object portNumbering) {
  self.attr("_active") = false;
  self.attr("portNumbering") = portNumbering;
  self.attr("_version") = py::none();
  self.attr("_build") = py::none();
  self.attr("_datum") = py::none();
  self.attr("_threadLock") = baseDriver().attr("getThreadingLock")();
  self.attr("debugEventTimer") = 0;
  return py::none();
}

py::object getDriverInfo(py::object self) {
  py::object name = self.attr("driverName")();
  if (self.attr("_version").is_none())
    qv::raiseBuiltin("RuntimeError", qv::pformat("No info for driver: %s", name));
  py::dict info;
  info["name"] = name;
  info["version"] = self.attr("_version");
  info["build"] = self.attr("_build");
  info["date"] = self.attr("_datum");
  return std::move(info);
}

py::object getDriverVersion(py::object self) {
  return self.attr("getDriverInfo")()["version"];
}

py::object connect(py::object self, py::object target, py::object options) {
  return self.attr("getMaster")(target, options, py::arg("connect") = true);
}

py::object refreshOptions(py::object self, py::object options) {
  if (truthy(options)) self.attr("debugEventTimer") = options.attr("get")("debugEventTimer", 0);
  return py::none();
}

py::object isValid(py::object self) {
  return self.attr("_active");
}

// Inactive first, so the registry does not call this close() again while it removes the family.
py::object close(py::object self) {
  self.attr("_active") = false;
  py::object family = py::type::of(self);
  py::object registry = baseDriver().attr("commonDrivers");
  if (truthy(registry.attr("checkBaseDriverActive")(family)))
    registry.attr("removeBaseDriver")(family, py::arg("force") = true);
  return py::none();
}

// While the interpreter shuts down the registry and the threads a close would wait for are being torn
// down, so an open driver is left to the operating system then.
py::object del_(py::object self) {
  if (interpreterFinalizing()) return py::none();
  if (truthy(py::getattr(self, "_active", py::bool_(false)))) self.attr("close")();
  return py::none();
}

py::object repr(py::object self) {
  py::dict data;
  if (!truthy(self.attr("_active"))) {
    data["IoddBaseDriver"] = "invalid";
  } else {
    py::dict inner;
    inner["libaryName"] = self.attr("driverName")();
    inner["driverInfo"] = self.attr("getDriverInfo")();
    data["IoddBaseDriver"] = inner;
  }
  return qv::jsonDumps(data);
}

py::object _getStat(py::object self, py::object address, py::object port) {
  py::object stat = baseDriver().attr("globalStat");
  if (port.is_none()) return stat.attr("getMasterStatistics")(self, address);
  return stat.attr("getDevStatistics")(self, port, address);
}

py::object isAsync() {
  return py::bool_(false);
}

py::object getBaseMaster() {
  py::object cls = baseDriver();
  if (cls.attr("_basemaster").is_none()) cls.attr("_basemaster") = qv::global("BaseMaster")();
  return cls.attr("_basemaster");
}

// dbgLocks is read now: locks made earlier keep their kind.
py::object getThreadingLock() {
  if (truthy(baseDriver().attr("dbgLocks"))) return qv::global("DbgThreadingLock")();
  return qv::global("threading").attr("Lock")();
}

py::object getModuleVersions() {
  py::tuple modules = py::make_tuple(qv::global("psutil"), qv::global("bitstring"), qv::global("urllib3"),
                                     qv::global("getmac"), qv::global("icmplib"), qv::global("matplotlib"),
                                     "pillow", "PySide6", "PyQt6");
  return qv::T("getModuleVersions")(modules);
}

py::object numStreamingActive() {
  return baseDriver().attr("_numStreamingActive");
}

py::object numStreamPlottingActive() {
  return baseDriver().attr("_numStreamPlottingActive");
}

}  // namespace fw::base_driver
