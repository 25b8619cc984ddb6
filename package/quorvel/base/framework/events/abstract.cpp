// abstract.cpp — the abstract event operations of IoddMasterDriver: every concrete family supplies them.
#include "framework/events/events.hpp"

namespace fw::events {

// Tests: tests/framework/test_class_tree.py (abstract operations).
void bindIoddMasterDriverEventsAbstract(qv::ClassDef& c) {
  py::object none = py::none();
  c.def_abstract("readEvent", py::arg("port") = none, py::arg("timeout") = 0)
      .def_abstract("getStatusEventAvailable", py::arg("port") = none)
      .def_abstract("getStatusPdInvalid", py::arg("port"))
      .def_abstract("disableEventChecking")
      .def_abstract("enableEventChecking")
      .def_abstract("getMasterEventDef")
      .def_abstract("getMasterEventName", py::arg("code"), py::arg("mode") = none);
}

}  // namespace fw::events
