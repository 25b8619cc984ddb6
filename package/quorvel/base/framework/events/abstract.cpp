// abstract.cpp — the abstract event operations of IoddMasterDriver: every concrete family supplies them.
#include "framework/events/events.hpp"

namespace fw::events {

// Tests: tests/framework/test_class_tree.py (abstract operations).
void bindIoddMasterDriverEventsAbstract(qv::ClassDef& c) {
  py::object none = py::none();
  c.def_abstract("readEvent", py::arg("port") = none, py::arg("timeout") = 0,
                 "Takes the oldest buffered event of port (None: of any port) from "
                 "the master; returns (port, event,\n"
                 "dioEvent), or (None, None, False) when there is none.\n"
                 "IoddMasterDriver itself raises NotImplementedAbstract; "
                 "each master family implements it.")
      .def_abstract("getStatusEventAvailable", py::arg("port") = none,
                    "Returns True when the master reports an event waiting for port; for "
                    "None, a list of such flags by port.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getStatusPdInvalid", py::arg("port"),
                    "Returns True when the master flags the process data in of port as invalid.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("disableEventChecking",
                    "Pauses the master's own event polling (around streaming "
                    "and data storage). Returns None.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("enableEventChecking",
                    "Resumes the master's event polling paused by disableEventChecking(). Returns None.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getMasterEventDef",
                    "Returns the master's event definition: a table of master event "
                    "codes, or (table, masked ranges).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getMasterEventName", py::arg("code"), py::arg("mode") = none,
                    "Returns the name of master event code for mode, or a false "
                    "value when the master has none.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.");
}

}  // namespace fw::events
