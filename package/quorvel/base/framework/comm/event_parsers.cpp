// event_parsers.cpp — the raw-event parsers of CommDriver: RIR event data and REST gateway event
// objects, each turned into the buffered event entry (code, type, mode, source, counter, time, text)
// and the parser result (entry, instance, sourceIsMaster, port).
#include <algorithm>
#include <string>

#include "framework/comm/binders.hpp"
#include "framework/comm/rest_time.hpp"
#include "codec/rir_event.hpp"

namespace fw::comm {

namespace event_parsers {

namespace {

// Bytes-like objects and sequences of ints (a list of byte values) as bytes() takes them; text is no data.
std::string rawEventBytes(py::handle ret, const char* what) {
  if (PyUnicode_Check(ret.ptr()))
    qv::raiseBuiltin("TypeError", qv::pformat("%s must be bytes or a list of ints, not str", what));
  PyObject* copy = PyBytes_FromObject(ret.ptr());
  if (!copy) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(copy).cast<std::string>();
}

py::object eventSource(const char* member) {
  return qv::cls("Corvane.EventSource").attr(member);
}

// Counts one event of `port` (first event: 1) and gives the port's new count.
py::object countEvent(py::handle eventCounters, py::handle port) {
  if (!eventCounters.contains(port)) eventCounters[port] = 0;
  py::object counter = py::object(eventCounters[port]) + py::int_(1);
  eventCounters[port] = counter;
  return counter;
}

py::tuple parserResult(py::object code, py::object type, py::object mode, py::object source,
                       py::object counter, py::object time, py::object text, py::object instance,
                       bool sourceIsMaster, py::object port) {
  py::tuple entry = py::make_tuple(code, type, mode, source, counter, time, text);
  return py::make_tuple(entry, instance, sourceIsMaster, port);
}

// --- REST ---------------------------------------------------------------------------------------

struct RestSource {
  py::object source;
  bool sourceIsMaster;
};

// The origin must be a JSON object: a peer's text or number there is refused like any bad value, with a
// ValueError that the REST reader's leaving out of bad records catches (the AttributeError of a look-up
// on a text escaped it and stopped the reading at that record on every read).
py::object restOrigin(py::handle record) {
  py::object origin = py::reinterpret_borrow<py::object>(record)[py::str("origin")];
  if (!PyDict_Check(origin.ptr()))
    qv::raiseBuiltin("ValueError", qv::pformat("REST event origin is not an object: %r", origin));
  return origin;
}

// Only a device alias makes the event the device's; everything else is the master's own.
RestSource restSource(py::handle origin, py::handle port) {
  auto has = [&](const char* key) { return qv::truthy(qv::getOr(origin, py::str(key), py::none())); };
  if (has("deviceAlias")) return {eventSource("DEVICE"), false};
  if (qv::truthy(port)) return {eventSource("PORT"), true};
  if (has("masterNumber")) return {eventSource("MASTER"), true};
  if (has("gateway")) return {eventSource("GATEWAY"), true};
  return {py::none(), true};
}

// Days before the first ":", then "%H:%M:%S.%f" on the 1900-01-01 default date.
py::object daysAndTime(py::str text) {
  py::list parts = text.attr(QV_ID("split"))(":", 1);
  py::object days = qv::builtin("int")(parts[0]);
  py::object dt = qv::global("datetime");
  return dt.attr(QV_ID("datetime")).attr(QV_ID("strptime"))(parts[1], "%H:%M:%S.%f") +
         dt.attr(QV_ID("timedelta"))(py::arg("days") = days);
}

// A time that is no text is refused the same way, for the same reader.
py::object restTime(py::object timeText) {
  if (!py::isinstance<py::str>(timeText))
    qv::raiseBuiltin("ValueError", qv::pformat("REST event time is not a text: %r", timeText));
  py::object isodate = qv::global("isodate");
  switch (codec::classifyRestTime(timeText.cast<std::string>())) {
    case codec::RestTimeForm::Duration:
      return qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))() +
             isodate.attr(QV_ID("parse_duration"))(timeText);
    case codec::RestTimeForm::DateTime:
      return isodate.attr(QV_ID("parse_datetime"))(timeText);
    case codec::RestTimeForm::TimeOfDay:
      return isodate.attr(QV_ID("parse_time"))(timeText);
    case codec::RestTimeForm::DaysAndTime:
      return daysAndTime(timeText);
    case codec::RestTimeForm::Text:
      break;
  }
  return timeText;
}

}  // namespace

// Bytes up to and including the source byte of RIR event data.
constexpr std::size_t kRirRawEventSourceEnd = 5;

py::object _parseRirRawEvent(py::object ret, py::object port, py::object, py::object eventCounters) {
  std::string data = rawEventBytes(ret, "RIR event data");
  // The source byte must be there; an event code cut short reads from the bytes that came (none: 0).
  if (data.size() < kRirRawEventSourceEnd)
    qv::raiseT("DriverIndexError", qv::pformat("RIR event data too short (%d of at least %d bytes): %r",
                                               data.size(), kRirRawEventSourceEnd, py::bytes(data)));
  data.resize(std::max(data.size(), codec::kRirRawEventSize), '\0');
  auto decoded =
      codec::decodeRirRawEvent(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const auto& ev = decoded.event;
  py::object common = qv::cls("CommonMasterDriver");
  py::object mode = common.attr(QV_ID("_evModeFromRaw"))(ev.modeBits);
  py::object type = common.attr(QV_ID("_evTypeFromRaw"))(ev.typeBits);
  py::object source = qv::cls("Corvane.EventSource").attr(QV_ID("fromSimple"))(ev.sourceIsMaster);
  py::object counter = countEvent(eventCounters, port);
  return parserResult(py::int_(ev.code), type, mode, source, counter, py::float_(qv::now()), py::none(),
                      py::int_(ev.instance), ev.sourceIsMaster, port);
}

py::object _parseRestEvent(py::object ret, py::object, py::object, py::object eventCounters) {
  py::object type = qv::cls("Corvane.EventType").attr(QV_ID("fromStr"))(ret[py::str("severity")]);
  py::object origin = restOrigin(ret);
  // The port as the master numbers it (from 1): the event buffers and flags are keyed by the parser's
  // port as the raw data gives it; the REST family counts from 0 where it hands events out.
  py::object port = qv::getOr(origin, py::str("portNumber"), py::none());
  RestSource source = restSource(origin, port);
  py::object message = ret[py::str("message")];
  py::object code = message[py::str("code")];
  py::object mode = qv::cls("Corvane.EventMode").attr(QV_ID("fromStr"))(message[py::str("mode")]);
  py::object text = qv::getOr(message, py::str("text"), py::none());
  py::object time = restTime(ret[py::str("time")]);
  py::object counter = countEvent(eventCounters, port);
  return parserResult(code, type, mode, source.source, counter, time, text, py::none(), source.sourceIsMaster,
                      port);
}

}  // namespace event_parsers

// Tests: tests/framework/test_comm_rir_event.py, tests/framework/test_comm_rest_event.py.
void bindCommDriverParsers(qv::ClassDef& c) {
  namespace op = event_parsers;
  using py::arg;
  c.def_static("_parseRirRawEvent", op::_parseRirRawEvent, arg("ret"), arg("port"), arg("address"),
               arg("eventCounters"))
      .def_static("_parseRestEvent", op::_parseRestEvent, arg("ret"), arg("port"), arg("address"),
                  arg("eventCounters"));
}

}  // namespace fw::comm
