// life_cycle.cpp — IoddBaseDriver: constructor, information, close and destruction, printable form,
// statistics views and the process-wide services (base master, locks, module versions, stream
// counters). Tests: tests/framework/test_base_driver.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::life_cycle {

// The abstract constructor registers nothing and refuses nothing: the families do that.
py::object init(py::object self, py::object, py::object, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  self.attr(QV_ID("portNumbering")) = portNumbering;
  self.attr(QV_ID("_version")) = py::none();
  self.attr(QV_ID("_build")) = py::none();
  self.attr(QV_ID("_datum")) = py::none();
  self.attr(QV_ID("_threadLock")) = baseDriver().attr(QV_ID("getThreadingLock"))();
  self.attr(QV_ID("debugEventTimer")) = 0;
  return py::none();
}

py::object getDriverInfo(py::object self) {
  py::object name = self.attr(QV_ID("driverName"))();
  if (self.attr(QV_ID("_version")).is_none())
    qv::raiseBuiltin("RuntimeError", qv::pformat("No info for driver: %s", name));
  py::dict info;
  info["name"] = name;
  info["version"] = self.attr(QV_ID("_version"));
  info["build"] = self.attr(QV_ID("_build"));
  info["date"] = self.attr(QV_ID("_datum"));
  return std::move(info);
}

py::object getDriverVersion(py::object self) {
  return self.attr(QV_ID("getDriverInfo"))()["version"];
}

py::object connect(py::object self, py::object target, py::object options) {
  return self.attr(QV_ID("getMaster"))(target, options, py::arg("connect") = true);
}

py::object refreshOptions(py::object self, py::object options) {
  if (qv::truthy(options))
    self.attr(QV_ID("debugEventTimer")) = qv::getOr(options, QV_ID("debugEventTimer"), py::int_(0));
  return py::none();
}

py::object isValid(py::object self) {
  return self.attr(QV_ID("_active"));
}

// Inactive first, so the registry does not call this close() again while it removes the family. Only
// the registered driver that is this object goes: an old, closed driver of the class must not close
// the one opened after it, with its masters.
py::object close(py::object self) {
  self.attr(QV_ID("_active")) = false;
  py::object family = py::type::of(self);
  py::object registry = baseDriver().attr(QV_ID("commonDrivers"));
  if (qv::truthy(registry.attr(QV_ID("checkBaseDriverActive"))(family)) &&
      registry.attr(QV_ID("getBaseDriver"))(family).is(self))
    registry.attr(QV_ID("removeBaseDriver"))(family, py::arg("force") = true);
  return py::none();
}

py::object del_(py::object self) {
  if (qv::truthy(self.attr(QV_ID("_active")))) self.attr(QV_ID("close"))();
  return py::none();
}

py::object repr(py::object self) {
  py::dict data;
  if (!qv::truthy(self.attr(QV_ID("_active")))) {
    data["IoddBaseDriver"] = "invalid";
  } else {
    py::dict inner;
    inner["libaryName"] = self.attr(QV_ID("driverName"))();
    inner["driverInfo"] = self.attr(QV_ID("getDriverInfo"))();
    data["IoddBaseDriver"] = inner;
  }
  return qv::jsonDumps(data);
}

py::object _getStat(py::object self, py::object address, py::object port) {
  py::object stat = globalStat();
  if (port.is_none()) return stat.attr(QV_ID("getMasterStatistics"))(self, address);
  return stat.attr(QV_ID("getDevStatistics"))(self, port, address);
}

py::object isAsync() {
  return py::bool_(false);
}

py::object getBaseMaster() {
  py::object cls = baseDriver();
  if (cls.attr(QV_ID("_basemaster")).is_none()) cls.attr(QV_ID("_basemaster")) = qv::global("BaseMaster")();
  return cls.attr(QV_ID("_basemaster"));
}

// dbgLocks is read now: locks made earlier keep their kind.
py::object getThreadingLock() {
  if (qv::truthy(baseDriver().attr(QV_ID("dbgLocks")))) return qv::global("DbgThreadingLock")();
  return qv::global("threading").attr(QV_ID("Lock"))();
}

py::object getModuleVersions() {
  py::tuple modules = py::make_tuple(qv::global("psutil"), qv::global("bitstring"), qv::global("urllib3"),
                                     qv::global("getmac"), qv::global("icmplib"), qv::global("matplotlib"),
                                     "pillow", "PySide6", "PyQt6");
  return qv::T("getModuleVersions")(modules);
}

py::object numStreamingActive() {
  return baseDriver().attr(QV_ID("_numStreamingActive"));
}

py::object numStreamPlottingActive() {
  return baseDriver().attr(QV_ID("_numStreamPlottingActive"));
}

}  // namespace fw::base_driver::life_cycle

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver.py.
void bindIoddBaseDriverLifeCycle(qv::ClassDef& c) {
  namespace op = life_cycle;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getDriverInfo", op::getDriverInfo, "Get driver information.")
      .def("getDriverVersion", op::getDriverVersion, "Get driver version.")
      .def("connect", op::connect, arg("target"), arg("options") = none, "Connect to the specified master.")
      .def("refreshOptions", op::refreshOptions, arg("options"), "Refresh driver options")
      .def("isValid", op::isValid, "Return True, iff valid")
      .def("close", op::close, "Close base driver.")
      .def("_getStat", op::_getStat, arg("address"), arg("port") = none, "Get statistics")
      .def("__del__", op::del_)
      .def("__repr__", op::repr, "Returns the object data in JSON format")
      .def_static("isAsync", op::isAsync, "Return True, iff async driver")
      .def_static("getBaseMaster", op::getBaseMaster,
                  "Returns the process's one BaseMaster (a master without "
                  "function), made on the first call.")
      .def_static("getModuleVersions", op::getModuleVersions,
                  "Returns the text listing the versions of the packages the framework "
                  "uses, one \"name = version\" line\n"
                  "each.")
      .def_static("numStreamingActive", op::numStreamingActive,
                  "Returns the number of process-data streams running in the process.")
      .def_static("numStreamPlottingActive", op::numStreamPlottingActive,
                  "Returns the number of running process-data streams that plot.")
      .def_static("getThreadingLock", op::getThreadingLock,
                  "Returns a new plain lock, or a new DbgThreadingLock while "
                  "IoddBaseDriver.dbgLocks is true.");
}

}  // namespace fw::base_driver
