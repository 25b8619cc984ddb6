// event_text.cpp — readable events, the event log line, master event names and the device flags
// that master events set.
#include <array>
#include <unordered_map>

#include "framework/events/event_logic.hpp"
#include "framework/events/internal.hpp"

namespace fw::events {

using namespace pybind11::literals;

namespace event_text {

py::object eventEnum(const char* name) {
  return qv::global("Corvane").attr(qv::interned(name));
}

// `text` without its last `n` characters.
py::str cutEnd(py::str text, py::ssize_t n) {
  return text[py::slice(py::none(), py::int_(-n), py::none())];
}

// Seconds since the epoch as the local time of day, then the milliseconds rounded (ties to even). A
// fraction that rounds to 1000 ms shows as the next second: ".1000" would read as a tenth.
py::str stampText(py::handle t) {
  py::object timeMod = qv::import("time");
  py::object value = py::reinterpret_borrow<py::object>(t);
  py::object local = timeMod.attr(QV_ID("localtime"))(value);  // what is no number is refused here
  py::object whole = qv::builtin("int")(value);
  py::object ms = qv::builtin("round")((value - whole) * py::int_(1000));
  if (ms.equal(py::int_(1000))) {
    local = timeMod.attr(QV_ID("localtime"))(whole + py::int_(1));
    ms = py::int_(0);
  }
  py::str clock = timeMod.attr(QV_ID("strftime"))("%H:%M:%S.", local);
  return py::str(clock + qv::pformat("%03d", ms));
}

// Time text of an event: a duration or a time of day as received ("after startup": the master's own
// clock) and a datetime's time of day, each in its printed form cut to milliseconds, else a time
// stamp in seconds shown in local time.
py::str timeText(py::handle t) {
  py::object datetime = qv::global("datetime");
  if (qv::isInstance(t, datetime.attr(QV_ID("timedelta"))))
    return py::str(cutEnd(py::str(t), 3) + py::str(" after startup"));
  if (qv::isInstance(t, datetime.attr(QV_ID("datetime")))) return cutEnd(py::str(t.attr(QV_ID("time"))()), 3);
  if (qv::isInstance(t, datetime.attr(QV_ID("time")))) {
    // The first 12 characters hold HH:MM:SS.mmm; a time zone follows the microseconds.
    py::str text(t);
    py::str head = text[py::slice(py::none(), py::int_(12), py::none())];
    py::str zone = text[py::slice(py::int_(15), py::none(), py::none())];
    return py::str(head + zone + py::str(" after startup"));
  }
  return stampText(t);
}

// str() of a member of the event enums, made once per member: their __str__ reads the enum's name
// property on every call. Members of other types (subclasses too) are asked each time.
py::object memberText(py::handle value) {
  static auto* texts = new std::unordered_map<PyObject*, PyObject*>();  // members live as long
  // the enums as the module made them; a member of another type is not cached
  PYBIND11_CONSTINIT static qv::Once<std::array<PyObject*, 3>> enums;
  const auto& own = qv::once(enums, [] {
    return std::array<PyObject*, 3>{eventEnum("EventType").release().ptr(), eventEnum("EventMode").release().ptr(),
                                    eventEnum("EventSource").release().ptr()};
  });
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value.ptr()));
  if (type != own[0] && type != own[1] && type != own[2]) return py::str(value);
  auto it = texts->find(value.ptr());
  if (it != texts->end()) return py::reinterpret_borrow<py::object>(it->second);
  py::str text(value);
  texts->emplace(value.inc_ref().ptr(), text.inc_ref().ptr());
  return std::move(text);
}

// Type text: an EventType member by its name; a false type (0, and INFO, whose value is 0) is None.
py::object typeText(py::handle type) {
  if (!qv::truthy(type)) return py::none();  // 0 and EventType.INFO (value 0) alike
  return memberText(type);
}

py::object masterEventName(py::object self, py::handle drvev) {
  py::object text = drvev[py::int_(6)];
  if (qv::truthy(text)) return text;
  return self.attr(QV_ID("getMasterEventName"))(drvev[py::int_(0)], drvev[py::int_(2)]);
}

// The name text of a masked range; "%s" stands for the code without the mask bits.
py::object maskedName(py::handle text, py::handle code, py::handle mask) {
  if (!py::str(text).attr(QV_ID("__contains__"))("%s").cast<bool>()) return py::reinterpret_borrow<py::object>(text);
  py::object rest = code & ~py::reinterpret_borrow<py::object>(mask);
  return text.attr(QV_ID("__mod__"))(py::make_tuple(rest));
}

// The name of an entry that is not a plain text: (prefix, appearing text, disappearing text) by
// mode, otherwise its first element.
py::object entryName(py::handle entry, py::handle mode) {
  if (!qv::isPyTuple(entry) || py::len(entry) != 3) return entry[py::int_(0)];
  py::object prefix = entry[py::int_(0)];
  if (!qv::truthy(mode)) return prefix + entry[py::int_(1)] + py::str(" / ") + entry[py::int_(2)];
  bool disappeared =
      py::reinterpret_borrow<py::object>(mode).equal(eventEnum("EventMode").attr(QV_ID("DISAPPEARED")));
  return prefix + entry[py::int_(disappeared ? 2 : 1)];
}

void setFlag(py::handle flags, py::handle port, const std::optional<bool>& value) {
  if (value) flags[port] = py::bool_(*value);
}

// A code of another number type (a float from JSON) is compared as Python compares it.
logic::CodeKind codeKindOf(logic::MasterEventCodes codes, py::handle code) {
  if (PyLong_Check(code.ptr())) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(code.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    return overflow ? logic::CodeKind::Other : logic::codeKind(codes, value);  // no master event code is that large
  }
  const logic::CodeSet& set = logic::codeSet(codes);
  auto is = [&](long long c, int op) { return qv::compare(code, py::int_(c), op); };
  if ((is(set.wrongFirst, Py_GE) && is(set.wrongLast, Py_LE)) || is(set.wrongExtra, Py_EQ))
    return logic::CodeKind::WrongDevice;
  if (is(set.lost1, Py_EQ) || is(set.lost2, Py_EQ)) return logic::CodeKind::LostDevice;
  return logic::CodeKind::Other;
}

void applyFlags(logic::MasterEventCodes codes, py::handle mode, py::handle code, py::handle port,
                py::handle wrongDevice, py::handle lostDevice) {
  logic::CodeKind kind = codeKindOf(codes, code);
  bool appeared = py::reinterpret_borrow<py::object>(mode).equal(eventEnum("EventMode").attr(QV_ID("APPEARED")));
  logic::DeviceFlagChange change = logic::deviceFlagChange(kind, appeared);
  setFlag(wrongDevice, port, change.wrongDevice);
  setFlag(lostDevice, port, change.lostDevice);
}

py::object _parseEvent(py::object self, py::object drvev, py::object dioEvent, py::object iodd) {
  py::object code = drvev[py::int_(0)];
  bool deviceEvent = py::object(drvev[py::int_(3)]).equal(eventEnum("EventSource").attr(QV_ID("DEVICE")));
  py::object name = py::str(""), description = py::str("");
  if (deviceEvent && qv::truthy(iodd)) {
    py::tuple pair = detail::unpack(iodd.attr(QV_ID("_getEventNameDescr"))(code), 2);
    name = pair[0];
    description = pair[1];
  } else if (!deviceEvent &&
             (qv::truthy(drvev[py::int_(6)]) || qv::truthy(self.attr(QV_ID("isMasterEventCode"))(code)))) {
    name = masterEventName(self, drvev);
  }
  py::str time = timeText(drvev[py::int_(5)]);
  if (qv::truthy(dioEvent)) name = (name.is_none() ? py::str("") : name) + py::str(" (pin2)");
  py::tuple event = py::make_tuple(name, code, typeText(drvev[py::int_(1)]), memberText(drvev[py::int_(2)]),
                                   memberText(drvev[py::int_(3)]), drvev[py::int_(4)], time);
  return py::make_tuple(event, description);
}

py::object logEvent(py::object self, py::object port, py::object event, py::object description,
                    py::object logger) {
  if (!qv::truthy(logger)) logger = qv::logger();
  if (qv::isPyTuple(event)) {
    size_t n = py::len(event);
    if (n == 6 && PyLong_Check(event[py::int_(0)].ptr())) {
      event = py::make_tuple(event[py::int_(0)], py::str(event[py::int_(1)]), py::str(event[py::int_(2)]),
                             py::str(event[py::int_(3)]), event[py::int_(4)]);
    } else if (n == 7) {
      event = event[py::slice(0, 6, 1)];
    }
  }
  py::object suffix = qv::truthy(description) ? py::str(": ") + description : py::str("");
  logger.attr(QV_ID("info"))("%s port %s: Read event %s%s", self.attr(QV_ID("address")), port, py::str(event), suffix);
  return py::none();
}

py::object isMasterEventCode(py::object, py::object) {
  return py::bool_(false);
}

py::object getMasterEventNameEx(py::object events, py::object code, py::object mode) {
  py::object table = events, masks = py::none();
  if (qv::isPyTuple(events)) {
    py::tuple parts = detail::unpack(events, 2);
    table = parts[0];
    masks = parts[1];
  }
  py::object name = py::none();
  if (qv::truthy(masks)) {
    // No early exit: of several matching ranges the last one decides.
    for (py::handle key : masks) {
      py::tuple valueMask = detail::unpack(key, 2);
      if ((code & valueMask[1]).equal(valueMask[0])) name = maskedName(masks[key], code, valueMask[1]);
    }
  }
  if (!qv::truthy(name)) name = qv::getOr(table, code, py::str(""));
  if (qv::truthy(name) && !PyUnicode_Check(name.ptr())) name = entryName(name, mode);
  return name;
}

py::object _processMasterStdEventsState(py::object mode, py::object code, py::object, py::object,
                                        py::object port, py::object wrongDevice, py::object lostDevice) {
  applyFlags(logic::MasterEventCodes::Standard, mode, code, port, wrongDevice, lostDevice);
  return py::none();
}

py::object _processMasterRirEventsState(py::object mode, py::object code, py::object, py::object,
                                        py::object port, py::object wrongDevice, py::object lostDevice) {
  applyFlags(logic::MasterEventCodes::Rir, mode, code, port, wrongDevice, lostDevice);
  return py::none();
}

}  // namespace event_text

// Tests: tests/framework/test_events_text.py.
void bindIoddMasterDriverEventText(qv::ClassDef& c) {
  namespace op = event_text;
  py::object none = py::none();
  c.def("logEvent", op::logEvent, py::arg("port"), py::arg("event"), py::arg("description") = none,
        py::arg("logger") = none,
        "Writes one info line for event read on port, with \": description\" "
        "when given, to logger (None: the\n"
        "module's logger). Returns None.")
      .def("isMasterEventCode", op::isMasterEventCode, py::arg("code"),
           "Returns whether code is one of the master's own event codes: "
           "always False here; master families\n"
           "with master events override it.")
      .def("_parseEvent", op::_parseEvent, py::arg("drvev"), py::arg("dioEvent"), py::arg("iodd") = none)
      .def_static("getMasterEventNameEx", op::getMasterEventNameEx, py::arg("events"), py::arg("code"),
                  py::arg("mode") = none,
                  "Returns the name of master event code in the table events (or "
                  "(table, masked ranges)): the text for\n"
                  "mode, both texts joined by \" / \" without a mode, \"\" when the code is unknown.")
      .def_static("_processMasterStdEventsState", op::_processMasterStdEventsState, py::arg("mode"),
                  py::arg("code"), py::arg("instance"), py::arg("address"), py::arg("port"),
                  py::arg("wrongDevice"), py::arg("lostDevice"))
      .def_static("_processMasterRirEventsState", op::_processMasterRirEventsState, py::arg("mode"),
                  py::arg("code"), py::arg("instance"), py::arg("address"), py::arg("port"),
                  py::arg("wrongDevice"), py::arg("lostDevice"));
}

}  // namespace fw::events
