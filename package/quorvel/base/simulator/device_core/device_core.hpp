// device_core.hpp — SimData, SimCommon and SimCore of the simulated device: the helpers the body
// files of this directory share, and their binders.
#pragma once

#include <string>

#include "simulator/shared.hpp"

namespace sim::dc {

// ---------------------------------------------------------------------------------------------
// Helpers (device_core.cpp)

// The raw bytes of a bytes-like object; DriverException `what` for anything else (text, numbers).
std::string rawBytes(py::handle value, const char* what);
// Adds a duration in seconds to the device statistics' receiveDuration, under the base driver's lock.
void addReceiveDuration(py::handle self, double seconds);
// self.ParamState.<name>, read at call time.
py::object paramState(py::handle self, const char* name);

// The process data the device holds now, as bytes, without stepping its input sequence: the PD-in
// sample handed out last (the first one before any read), and the PD out stored at its master's
// port. None where the device has none (no PD of that direction, not plugged in).
namespace process_data {
py::object currentPdIn(py::handle self);   // process_data.cpp
py::object currentPdOut(py::handle self);  // process_data.cpp
}  // namespace process_data

// ---------------------------------------------------------------------------------------------
// Binders: the members of SimData, SimCommon and SimCore, bound beside their bodies (setup.cpp
// declares the classes; SimCore has more members in device/).

void bindSimData(qv::ClassDef& c);                // device_core.cpp
void bindSimCommon(qv::ClassDef& c);              // device_core.cpp
void bindSimCoreState(qv::ClassDef& c);           // device_core.cpp: construction, validity, state
void bindSimCoreIsdu(qv::ClassDef& c);            // isdu.cpp
void bindSimCoreProcessData(qv::ClassDef& c);     // process_data.cpp
void bindSimCoreBlob(qv::ClassDef& c);            // blob.cpp
void bindSimCoreIdentification(qv::ClassDef& c);  // identification.cpp

}  // namespace sim::dc
