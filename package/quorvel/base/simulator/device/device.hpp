// device.hpp — the second half of the simulated device: SimCore's reset, inputs, summary, system and
// data-storage commands, and the device driver Sim: the helpers their files share and the binders.
#pragma once

#include <utility>

#include "simulator/shared.hpp"

namespace sim::dev {

// Identity of a device without description (the same maker as every simulated master).
constexpr long long kIoddLessVendorId = 0xFFFF;
constexpr const char* kIoddLessVendorName = "Quorvel";
constexpr const char* kIoddLessVendorText = "Simulated IO-Link devices";

// ---------------------------------------------------------------------------------------------
// Helpers shared by the files of this directory (device.cpp)

// SimCore.ParamState.<name>, read at call time.
py::object paramState(const char* name);
// `a, b = item`, with the interpreter's messages for the wrong number of values.
std::pair<py::object, py::object> unpackPair(py::handle item);

// ---------------------------------------------------------------------------------------------
// Binders: SimCore's second half and Sim, bound beside their bodies (setup.cpp declares the classes).

void bindSimCoreReset(qv::ClassDef& c);     // reset.cpp
void bindSimCoreCommands(qv::ClassDef& c);  // commands.cpp
void bindSim(qv::ClassDef& c);              // sim.cpp

}  // namespace sim::dev
