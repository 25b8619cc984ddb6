// init.hpp — the steps of loading the simulator module _Mirelo.
#pragma once
#include "bindkit/bindkit.hpp"

namespace sim {

void initGlobals(py::module_& m);  // setup/: imports and the framework names the simulator uses
// setup/: the eight classes, each with its class data, member order and the members its subsystems
// bind (base_driver/, master_core/, master_driver/, device_core/, device/)
void initClasses(py::module_& m);

}  // namespace sim
