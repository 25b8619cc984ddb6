// base_driver.cpp — SimBaseDriver: its operations in their class order, construction, validity and
// closing.
// Tests: tests/simulator/test_sim_base_driver.py.
#include "simulator/base_driver/base.hpp"

namespace sim {

namespace base {

namespace {

constexpr const char* kVersion = "1.8.0";
constexpr const char* kBuild = "0010";
constexpr const char* kDate = "2025/09/05";

// Streams of the registered masters end first: no stream timer outlives the simulation.
void stopStreams(py::object self) {
  for (py::handle master : py::list(self.attr(QV_ID("_simMasterDrivers")).attr(QV_ID("values"))())) {
    py::object core = py::getattr(master, QV_ID("core"), none());
    if (!core.is_none()) core.attr(QV_ID("streamProcessDataStopCmd"))();
  }
}

}  // namespace

py::object none() {
  return py::none();
}

py::object commonDrivers() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

bool callerSet() {
  return truthy(qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd")));
}

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  if (truthy(commonDrivers().attr(QV_ID("checkBaseDriverActive"))(py::type::of(self))))
    qv::raiseT("DriverException", py::str(self.attr(QV_ID("driverName"))()) + py::str(" already active."));
  self.attr(QV_ID("_simMasterDrivers")) = py::dict();
  self.attr(QV_ID("_simUnassignedDeviceDrivers")) = py::list();
  self.attr(QV_ID("_simUnassignedDevices")) = py::list();
  if (options.is_none()) options = py::dict();
  py::object initMaster = options.attr(QV_ID("get"))("initMaster", "sim");
  py::object masterEventMode = options.attr(QV_ID("get"))("masterEventMode", "RIR");
  qv::global("SimMasterCore").attr(QV_ID("checkMasterEventMode"))(masterEventMode);
  qv::super(qv::cls("SimBaseDriver"), self).attr(QV_ID("__init__"))(driverPaths, options, portNumbering);
  self.attr(QV_ID("_version")) = kVersion;
  self.attr(QV_ID("_build")) = kBuild;
  self.attr(QV_ID("_datum")) = kDate;
  self.attr(QV_ID("_active")) = true;
  commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  if (!truthy(initMaster)) return none();
  try {
    self.attr(QV_ID("createSimMasterDriver"))(initMaster, 16, masterEventMode, options);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("close"))();
    throw;
  }
  return none();
}

py::object checkValid(py::object self) {
  if (!truthy(self.attr(QV_ID("_active"))))
    qv::raiseT(
        "DriverException",
        py::str("Simulation base and its components are invalid. Please create new simulation components!"));
  return none();
}

py::object close(py::object self) {
  stopStreams(self);
  py::object devices = qv::builtin("list")(self.attr(QV_ID("_simUnassignedDeviceDrivers")));
  for (py::handle drv : devices) self.attr(QV_ID("removeUnpluggedSimDevice"))(drv, true);
  self.attr(QV_ID("_simUnassignedDeviceDrivers")) = py::list();
  self.attr(QV_ID("_simUnassignedDevices")) = py::list();
  qv::super(qv::cls("SimBaseDriver"), self).attr(QV_ID("close"))();
  return none();
}

py::object driverName() {
  return py::str("Sim");
}

py::object getMasterDriverType() {
  return qv::global("SimMasterDriver");
}

py::object exist(py::object) {
  return py::make_tuple("sim", none(), none());
}

}  // namespace base

void initBaseDriver(py::module_&) {
  namespace op = base;
  py::object none = py::none();
  qv::ClassDef::of(qv::cls("SimBaseDriver"))
      .def("__init__", op::init, py::arg("driverPaths") = none, py::arg("options") = none,
           py::arg("portNumbering") = 0)
      .def("checkValid", op::checkValid)
      .def("close", op::close)
      .def("getMaster", op::getMaster, py::arg("target"), py::arg("options") = none,
           py::arg("connect") = false)
      .def("discover", op::discover, py::arg("address") = none, py::arg("options") = none,
           py::arg("match") = none)
      .def("discoveryBlink", op::discoveryBlink, py::arg("target"))
      .def("isSimMasterDriver", op::isSimMasterDriver, py::arg("address"))
      .def("addUnpluggedSimDevice", op::addUnpluggedSimDevice, py::arg("simdrv"))
      .def("getUnpluggedSimDevices", op::getUnpluggedSimDevices, py::arg("onlyConnected") = none)
      .def("removeUnpluggedSimDevice", op::removeUnpluggedSimDevice, py::arg("simdrv"),
           py::arg("force") = false)
      .def("getSimMasterAddresses", op::getSimMasterAddresses)
      .def("getSimMasterDrivers", op::getSimMasterDrivers, py::arg("address") = none)
      .def("createSimMasterDriver", op::createSimMasterDriver, py::arg("address"), py::arg("numPorts"),
           py::arg("masterEventMode") = none, py::arg("options") = none)
      .def("addSimMasterDriver", op::addSimMasterDriver, py::arg("master"))
      .def("removeSimMasterDriver", op::removeSimMasterDriver, py::arg("address"), py::arg("force") = false)
      .def("_checkAddress", op::_checkAddress, py::arg("address"))
      .def("_deleteUnpluggedSimDevice", op::_deleteUnpluggedSimDevice, py::arg("sim"))
      .def_static("driverName", op::driverName)
      .def_static("getMasterDriverType", op::getMasterDriverType)
      .def_static("exist", op::exist, py::arg("searchPaths") = none);
}

}  // namespace sim
