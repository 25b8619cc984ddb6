// base.hpp — SimBaseDriver: the simulation base driver, its registry of simulated masters and its
// registry of unplugged simulated devices.
#pragma once

#include "simulator/init.hpp"

namespace sim::base {

// The driver itself (base_driver.cpp)
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering);
py::object checkValid(py::object self);
py::object close(py::object self);
py::object driverName();
py::object getMasterDriverType();
py::object exist(py::object searchPaths);

// Simulated masters and discovery (registry.cpp)
py::object getMaster(py::object self, py::object target, py::object options, py::object connect);
py::object discover(py::object self, py::object address, py::object options, py::object match);
py::object discoveryBlink(py::object self, py::object target);
py::object isSimMasterDriver(py::object self, py::object address);
py::object getSimMasterAddresses(py::object self);
py::object getSimMasterDrivers(py::object self, py::object address);
py::object createSimMasterDriver(py::object self, py::object address, py::object numPorts,
                                 py::object masterEventMode, py::object options);
py::object addSimMasterDriver(py::object self, py::object master);
py::object removeSimMasterDriver(py::object self, py::object address, py::object force);
py::object _checkAddress(py::object self, py::object address);

// Unplugged simulated devices (registry.cpp)
py::object addUnpluggedSimDevice(py::object self, py::object simdrv);
py::object getUnpluggedSimDevices(py::object self, py::object onlyConnected);
py::object removeUnpluggedSimDevice(py::object self, py::object simdrv, py::object force);
py::object _deleteUnpluggedSimDevice(py::object self, py::object sim);

// Helpers shared by both files
py::object none();
using qv::truthy;
py::object commonDrivers();
bool callerSet();

}  // namespace sim::base
