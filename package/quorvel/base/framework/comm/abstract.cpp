// abstract.cpp — the hooks of CommDriver that every transport's communication driver supplies.
#include "framework/comm/ops.hpp"

namespace fw::comm::comm_driver {

py::object _processEvent(py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object _processMasterEventsState(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object _checkUpdateEvents(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::comm::comm_driver
