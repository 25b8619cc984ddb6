// init.hpp — the steps of loading the framework module _CorvaneBase.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw {

void initModuleGlobals(
    py::module_& m);                   // setup/globals.cpp: imports, platform flag, IS_DARWIN, hybrid_method
void initSharedTypes(py::module_& m);  // setup/shared_types.cpp: SubAccMode ... DbgThreadingLock
void initDriverClasses(py::module_& m);  // setup/driver_classes.cpp: IoddBaseDriver ... CommonDrv
void initTransportClasses(
    py::module_& m);                       // setup/transport_classes.cpp: TcpListenerBaseDriver ... UsbSerial
void initEventTableMerge(py::module_& m);  // setup/driver_classes.cpp: "RIR" master events into "IFM"

}  // namespace fw
