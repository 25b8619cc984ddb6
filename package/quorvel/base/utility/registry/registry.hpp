// registry.hpp — the binders of the registry directory: each binds one class's members from the file
// that holds their bodies; registry.cpp declares the classes and calls them.
#pragma once

#include "utility/init.hpp"

namespace tessaly {

void bindDriverOptions(qv::ClassDef& c);        // driver_options.cpp
void bindCommonDriverManager(qv::ClassDef& c);  // driver_manager.cpp

}  // namespace tessaly
