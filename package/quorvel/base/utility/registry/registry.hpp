// registry.hpp — the steps of binding the driver options and the driver registry, in load order.
#pragma once

#include "utility/init.hpp"

namespace tessaly {

void initDriverOptions(py::module_& m);  // driver_options.cpp: DriverOptions
void initDriverManager(py::module_& m);  // driver_manager.cpp: CommonDriverManager

}  // namespace tessaly
