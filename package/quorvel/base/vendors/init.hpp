// init.hpp — the steps of loading the vendor module _Corvane.
#pragma once
#include "bindkit/bindkit.hpp"

namespace vend {

// setup/: the imported modules, the framework and simulator names, getModuleVersions.
void initImports(py::module_& m);
// setup/: driverlist of the device-driver classes and the process-wide statistics made from it.
void initDriverList(py::module_& m);

}  // namespace vend
