// base_driver.hpp — helpers shared by the sources of IoddBaseDriver and IoddMasterBridge.
#pragma once
#include "framework/base_driver/ops.hpp"

namespace fw::base_driver {

// IoddBaseDriver as the module names it at the time of the call. Its class attributes are the state
// every driver of the process shares; hybrid_method reads the shared loop through the same name.
inline py::object baseDriver() {
  return qv::global("IoddBaseDriver");
}

using qv::truthy;

// isinstance(obj, str)
inline bool isText(py::handle obj) {
  return PyUnicode_Check(obj.ptr()) != 0;
}

}  // namespace fw::base_driver
