// base_driver.cpp — SimBaseDriver: construction, validity and closing, and its static answers.
// Tests: tests/simulator/test_sim_base_driver.py.
#include "simulator/base_driver/base.hpp"
#include "framework/base_driver/family_open.hpp"

namespace sim::base::base_driver {

namespace {

constexpr const char* kVersion = "1.8.0";
constexpr const char* kBuild = "0010";
constexpr const char* kDate = "2025/09/05";

// A master's removal refuses a device of its tables that is not plugged in (its plug-in failed after
// the registration, or it was registered alone), and every close would then fail on it. Such devices
// go directly, not through the core's unplug step, whose per-port writes fail as the plug-in did.
void dropUnpluggedDevices(py::handle master) {
  py::object core = master.attr(QV_ID("core"));
  py::dict drivers = core.attr(QV_ID("_simDeviceDrivers"));
  py::dict iodds = core.attr(QV_ID("_simDevices"));
  for (py::handle item : py::list(drivers.attr(QV_ID("items"))())) {
    py::object port = item[py::int_(0)], drv = item[py::int_(1)];
    if (qv::truthy(drv.attr(QV_ID("pluggedin"))())) continue;
    drivers.attr(QV_ID("__delitem__"))(port);
    if (iodds.contains(port)) iodds.attr(QV_ID("__delitem__"))(port);
    drv.attr(QV_ID("core")).attr(QV_ID("_valid")) = false;
  }
}

}  // namespace

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  py::object initMaster, masterEventMode;
  {
    // The family's open lock from the "already active" check to the registration.
    fw::base_driver::FamilyOpen opening(self);
    self.attr(QV_ID("_simMasterDrivers")) = py::dict();
    self.attr(QV_ID("_simUnassignedDeviceDrivers")) = py::list();
    self.attr(QV_ID("_simUnassignedDevices")) = py::list();
    if (options.is_none()) options = py::dict();
    initMaster = qv::getOr(options, py::str("initMaster"), py::str("sim"));
    masterEventMode = qv::getOr(options, py::str("masterEventMode"), py::str("RIR"));
    qv::global("SimMasterCore").attr(QV_ID("checkMasterEventMode"))(masterEventMode);
    qv::super(qv::cls("SimBaseDriver"), self).attr(QV_ID("__init__"))(driverPaths, options, portNumbering);
    self.attr(QV_ID("_version")) = kVersion;
    self.attr(QV_ID("_build")) = kBuild;
    self.attr(QV_ID("_datum")) = kDate;
    self.attr(QV_ID("_active")) = true;
    commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  }
  if (!qv::truthy(initMaster)) return py::none();
  try {
    self.attr(QV_ID("createSimMasterDriver"))(initMaster, 16, masterEventMode, options);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("close"))();
    throw;
  }
  return py::none();
}

py::object checkValid(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_active"))))
    qv::raiseT(
        "DriverException",
        py::str("Simulation base and its components are invalid. Please create new simulation components!"));
  return py::none();
}

// The masters go first, while this base driver is still active: their removal disconnects them (which
// stops their streams and event checking) and discards their devices, and both check its validity.
py::object close(py::object self) {
  py::dict masters = self.attr(QV_ID("_simMasterDrivers"));
  for (py::handle address : py::list(masters.attr(QV_ID("keys"))())) {
    dropUnpluggedDevices(masters[address]);
    self.attr(QV_ID("removeSimMasterDriver"))(address, true);
  }
  py::object devices = qv::builtin("list")(self.attr(QV_ID("_simUnassignedDeviceDrivers")));
  for (py::handle drv : devices) self.attr(QV_ID("removeUnpluggedSimDevice"))(drv, true);
  self.attr(QV_ID("_simUnassignedDeviceDrivers")) = py::list();
  self.attr(QV_ID("_simUnassignedDevices")) = py::list();
  qv::super(qv::cls("SimBaseDriver"), self).attr(QV_ID("close"))();
  return py::none();
}

py::object driverName() {
  return py::str("Sim");
}

py::object getMasterDriverType() {
  return qv::global("SimMasterDriver");
}

py::object exist(py::object) {
  return py::make_tuple("sim", py::none(), py::none());
}

}  // namespace sim::base::base_driver

namespace sim::base {

// SimBaseDriver's construction, validity, closing and its static answers.
// Tests: tests/simulator/test_sim_base_driver.py.
void bindSimBaseDriver(qv::ClassDef& c) {
  namespace op = base_driver;
  py::object none = py::none();
  c
      .def("__init__", op::init, py::arg("driverPaths") = none, py::arg("options") = none,
           py::arg("portNumbering") = 0)
      .def("checkValid", op::checkValid,
           "Raises DriverException when this simulation base driver has been closed; returns None.")
      .def("close", op::close,
           "Close base driver: removes its simulated masters with their devices and its unplugged\n"
           "simulated devices (forced), then closes it as every base driver; returns None.")
      .def_static("driverName", op::driverName, "Returns driver name: \"Sim\".")
      .def_static("getMasterDriverType", op::getMasterDriverType,
                  "Returns master driver type: SimMasterDriver.")
      .def_static("exist", op::exist, py::arg("searchPaths") = none,
                  "Returns driver location path: always (\"sim\", None, None), as the simulator needs no\n"
                  "driver library; searchPaths is ignored.");
}

}  // namespace sim::base
