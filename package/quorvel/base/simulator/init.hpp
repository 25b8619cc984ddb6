// init.hpp — the steps of loading the simulator module _Mirelo.
#pragma once
#include "bindkit/bindkit.hpp"

namespace sim {

void initGlobals(py::module_& m);       // setup/: imports and the framework names the simulator uses
void initClasses(py::module_& m);       // setup/: the eight classes with their class attributes
void initBaseDriver(py::module_& m);    // base_driver/: SimBaseDriver, master registry, unplugged devices
void initMasterCore(py::module_& m);    // master_core/: SimMasterCommon, SimMasterCore
void initMasterDriver(py::module_& m);  // master_driver/: SimMasterDriver
void initDeviceCore(py::module_& m);    // device_core/: SimData, SimCommon, SimCore
void initDevice(py::module_& m);        // device/: device reset, system commands, data storage, Sim

}  // namespace sim
