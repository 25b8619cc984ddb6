// helpers.hpp — small helpers shared by the binding files of the master driver core.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::master {

using namespace pybind11::literals;

using Held = qv::With;

// IoddMasterDriver itself: the class whose attributes hold the process-wide tables.
inline py::object masterClass() {
  return qv::cls("IoddMasterDriver");
}

// Tessaly.is_list(obj): a collection of ports rather than one port.
inline bool isList(py::handle obj) {
  return py::bool_(qv::T("is_list")(obj));
}

using qv::truthy;

}  // namespace fw::master
