// event_enums.cpp — operations of Corvane's event enums: alias texts and the event source tests.
#include "framework/device/binders.hpp"

namespace fw::device::event_enums {

// True when `name` equals `text` by Python's ==, so a non-text never matches.
bool isText(const py::object& name, const char* text) {
  return name.equal(py::str(text));
}

namespace event_type {

py::object fromStr(py::object cls, py::object name) {
  if (isText(name, "NOTICE")) return qv::cls("Corvane.EventType").attr(QV_ID("NOTIFICATION"));
  return cls.attr(QV_ID("_fromStr"))(name);
}

}  // namespace event_type

namespace event_mode {

py::object fromStr(py::object cls, py::object name) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"SINGLESHOT", "SINGLE_SHOT"}, {"APPEARS", "APPEARED"}, {"DISAPPEARS", "DISAPPEARED"}};
  for (const auto& [alias, member] : aliases) {
    if (isText(name, alias)) return qv::cls("Corvane.EventMode").attr(qv::interned(member));
  }
  return cls.attr(QV_ID("_fromStr"))(name);
}

}  // namespace event_mode

namespace event_source {

py::object fromSimple(py::object value) {
  return qv::cls("Corvane.EventSource")(qv::truthy(value) ? 2 : 0);
}

py::object isMaster(py::object self) {
  return py::bool_(self.attr(QV_ID("value")).cast<long long>() > 0);
}

py::object hasPort(py::object self) {
  return py::bool_(self.attr(QV_ID("value")).cast<long long>() <= 1);
}

}  // namespace event_source

}  // namespace fw::device::event_enums

namespace fw::device {

// Tests: tests/framework/test_class_tree.py, tests/framework/test_comm_rest_event.py.
void bindEventType(qv::ClassDef& c) {
  c.def_classmethod("fromStr", event_enums::event_type::fromStr, py::arg("name"),
                    "Returns the member named name in any case; \"NOTICE\" gives NOTIFICATION.\n"
                    "Raises ValueError for an unknown name.");
}

void bindEventMode(qv::ClassDef& c) {
  c.def_classmethod("fromStr", event_enums::event_mode::fromStr, py::arg("name"),
                    "Returns the member named name in any case; SINGLESHOT, APPEARS, DISAPPEARS give "
                    "SINGLE_SHOT, APPEARED, DISAPPEARED.\n"
                    "Raises ValueError for an unknown name.");
}

void bindEventSource(qv::ClassDef& c) {
  namespace op = event_enums::event_source;
  c.def_static("fromSimple", op::fromSimple, py::arg("value"),
               "Returns MASTER when value is true, else DEVICE.")
      .def("isMaster", op::isMaster,
           "Returns True for PORT, MASTER and GATEWAY (not the device), else False.")
      .def("hasPort", op::hasPort,
           "Returns True for DEVICE and PORT (events that belong to a port), else False.");
}

}  // namespace fw::device
