// hybrid_method.hpp — the decorator that lets coroutine methods be called from plain threads.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw {

// Binds the module-level function hybrid_method(func).
void defineHybridMethod(py::module_& m);

}  // namespace fw
