// init.hpp — the steps of loading the simulator module _Mirelo.
#pragma once
#include "bindkit/bindkit.hpp"

namespace sim {

void initGlobals(py::module_& m);  // setup/: imports and the framework names the simulator uses
// setup/: the eight classes, one function each, called in the module's class order; each gives its
// class data and member order and lets its subsystems bind the members (base_driver/, master_core/,
// master_driver/, device_core/, device/)
void makeSimBaseDriver();
void makeSimMasterCommon();
void makeSimMasterCore();
void makeSimMasterDriver();
void makeSimData();
void makeSimCommon();
void makeSimCore();
void makeSim();

}  // namespace sim
