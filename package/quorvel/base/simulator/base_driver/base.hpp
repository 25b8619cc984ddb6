// base.hpp — SimBaseDriver: the simulation base driver, its registry of simulated masters and its
// registry of unplugged simulated devices.
#pragma once

#include "simulator/shared.hpp"

namespace sim::base {

// Binders: SimBaseDriver's members, bound beside their bodies (setup.cpp declares the class).
void bindSimBaseDriver(qv::ClassDef& c);          // base_driver.cpp
void bindSimBaseDriverRegistry(qv::ClassDef& c);  // registry.cpp

}  // namespace sim::base
