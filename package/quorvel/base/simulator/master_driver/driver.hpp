// driver.hpp — SimMasterDriver: the helpers its body files share and their binders.
#pragma once

#include "simulator/shared.hpp"

namespace sim::driver {

using namespace pybind11::literals;

// ---------------------------------------------------------------------------------------------
// Helpers (master_driver.cpp)

// The master's `_checkComm()`.
void checkComm(py::handle self);

// ---------------------------------------------------------------------------------------------
// Binders: SimMasterDriver's members, bound beside their bodies (setup.cpp declares the class).

void bindSimMasterDriverConnection(qv::ClassDef& c);   // connection.cpp
void bindSimMasterDriverPorts(qv::ClassDef& c);        // ports.cpp
void bindSimMasterDriverAccess(qv::ClassDef& c);       // access.cpp
void bindSimMasterDriverEvents(qv::ClassDef& c);       // events.cpp
void bindSimMasterDriverDataStorage(qv::ClassDef& c);  // data_storage.cpp
void bindSimMasterDriverMultiData(qv::ClassDef& c);    // multi_data.cpp
void bindSimMasterDriverDevices(qv::ClassDef& c);      // devices.cpp

}  // namespace sim::driver
