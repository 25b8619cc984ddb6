// abstract.cpp — the abstract event operations of IoddMasterDriver: every concrete class supplies them.
#include "framework/events/ops.hpp"

namespace fw::events {

py::object readEvent(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getStatusEventAvailable(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getStatusPdInvalid(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object disableEventChecking(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object enableEventChecking(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getMasterEventDef(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getMasterEventName(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::events
