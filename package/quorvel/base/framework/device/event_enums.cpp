// event_enums.cpp — operations of Corvane's event enums: alias texts and the event source tests.
#include "framework/device/ops.hpp"

namespace fw::device {

namespace {

// True when `name` equals `text` by Python's ==, so a non-text never matches.
bool isText(const py::object& name, const char* text) {
  return name.equal(py::str(text));
}

}  // namespace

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
    if (isText(name, alias)) return qv::cls("Corvane.EventMode").attr(member);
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

}  // namespace fw::device
