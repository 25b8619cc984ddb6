// turck_events.cpp — TurckIpMasterDriver: the master event table and names, the event status of the
// ports, and IO-Link events read from the master's event history (new records since the last delivery
// per port, the rest queued), and the printable form of the master.
// Tests: tests/vendors/test_turck_events.py.
#include "vendors/turck/turck.hpp"
#include "vendors/turck/turck_frame.hpp"

namespace vend::turck::events {

using namespace pybind11::literals;
using wire::bytesOf;
using wire::toBytes;

py::object masterClass() {
  return qv::global("TurckIpMasterDriver");
}

py::object getMasterEventDef() {
  return masterClass().attr(QV_ID("_masterEventsOwn"))[py::int_(0)];
}

py::object isMasterEventCode(py::object, py::object code) {
  long long c = qv::index(code);
  if ((c & 0xF000) == 0xC000 || (c & 0xF000) == 0xD000) return py::bool_(true);
  return py::bool_(qv::contains(masterClass().attr(QV_ID("getMasterEventDef"))(), code));
}

py::object getMasterEventName(py::object, py::object code, py::object mode) {
  return qv::global("IoddMasterDriver")
      .attr(QV_ID("getMasterEventNameEx"))(masterClass().attr(QV_ID("getMasterEventDef"))(), code, mode);
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  if (qv::truthy(self.attr(QV_ID("_eventTimer"))))
    return self.attr(QV_ID("baseDrv"))
        .attr(QV_ID("_getStatusEventAvailableFromBuffer"))(self.attr(QV_ID("address")), port, self.attr(QV_ID("numPorts")));
  return self.attr(QV_ID("_getStatusEventAvailableDirect"))(port);
}

py::object _getStatusEventAvailableDirect(py::object self, py::object port) {
  py::list check;
  if (port.is_none()) {
    for (long long p = 0, n = qv::index(self.attr(QV_ID("numPorts"))); p < n; ++p) check.append(p);
  } else if (qv::isPyList(port)) {
    check = py::reinterpret_borrow<py::list>(port);
  } else {
    check.append(port);
  }
  py::list hasEvent;
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object queued = self.attr(QV_ID("_statusEvents"));
  for (py::handle p : check) {
    bool found = false;
    long long i = qv::index(p);
    py::object mode = (i >= 0 && i < static_cast<long long>(py::len(modes))) ? py::object(modes[p]) : py::object(py::none());
    if (!mode.is_none() && qv::truthy(mode.attr(QV_ID("activated"))())) {
      if (qv::contains(queued, p)) {
        found = true;
      } else {
        py::tuple ret = self.attr(QV_ID("readEvent"))(p, "store"_a = true);
        found = qv::truthy(ret[1]);
      }
    }
    hasEvent.append(py::bool_(found));
  }
  if (!port.is_none() && !qv::isPyList(port)) return hasEvent[0];
  return std::move(hasEvent);
}

py::object nothing(py::object) {
  return py::none();
}

// ---------------------------------------------------------------- history

py::object _parseEventHist(py::object now, py::object t, py::object r) {
  long long host = static_cast<long long>(now.attr(QV_ID("timestamp"))().cast<double>() * 1000.0);
  py::object master = py::type::of(py::int_(0)).attr(QV_ID("from_bytes"))(t, "little");
  ::turck::Bytes raw = bytesOf(r);
  std::vector<::turck::HistoryEntry> entries;
  try {
    entries = ::turck::parseHistory(raw.data(), raw.size());
  } catch (const ::turck::HistoryError& e) {
    qv::raiseT("CommException", py::str(e.what()) + py::str(": ") + py::repr(r));
  }
  py::dict byPort;
  for (const ::turck::HistoryEntry& e : entries) {
    py::int_ port(e.port);
    if (!qv::contains(byPort, port)) byPort[port] = py::list();
    py::list(byPort[port]).append(py::make_tuple(py::bool_(e.stamped), toBytes(e.record)));
  }
  return py::make_tuple(py::int_(host) - master, byPort);
}

py::object _readEventHist(py::object self) {
  py::object now = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
  py::object stat = qv::stat(self, py::int_(-1));
  py::object t = self.attr(QV_ID("_readGom"))(py::bytes("\x05\x00\x1c", 3), stat);
  py::object r = self.attr(QV_ID("_readGom"))(py::bytes("\x18\x00\x3c", 3), stat);
  return masterClass().attr(QV_ID("_parseEventHist"))(now, t, r);
}

py::object _parseRawEvent(py::object data, py::object port, py::object, py::object eventCounters) {
  py::tuple triple(data);
  if (triple.size() != 3) qv::raiseBuiltin("ValueError", qv::pformat("event data of %s items, not 3", triple.size()));
  ::turck::Bytes rec = bytesOf(triple[2]);
  if (rec.size() < 7) qv::raiseBuiltin("ValueError", "event record shorter than 7 bytes");
  long long stamp = static_cast<long long>(rec[0] | (rec[1] << 8) | (rec[2] << 16) | (static_cast<std::uint32_t>(rec[3]) << 24));
  py::object time;
  if (qv::truthy(triple[1])) {
    py::object seconds = (py::object(triple[0]) + py::int_(stamp)) * py::float_(0.001);
    time = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("fromtimestamp"))(seconds);
  } else {
    time = qv::global("datetime").attr(QV_ID("timedelta"))("milliseconds"_a = stamp);
  }
  int quali = rec[4];
  bool fromMaster = (quali & 8) != 0;
  py::object common = qv::global("CommonMasterDriver");
  py::object type = common.attr(QV_ID("_evTypeFromRaw"))(quali & 0x30);
  py::object mode = common.attr(QV_ID("_evModeFromRaw"))(quali & 0xC0);
  int code = (rec[5] << 8) | rec[6];
  py::object count = py::int_(qv::getOr(eventCounters, port, py::int_(0))) + py::int_(1);
  eventCounters[port] = count;
  py::object source = qv::global("Corvane").attr(QV_ID("EventSource")).attr(QV_ID("fromSimple"))(fromMaster);
  py::tuple record = py::make_tuple(code, type, mode, source, count, time, py::none());
  return py::make_tuple(record, quali & 7, fromMaster, port);
}

py::object process(py::object self, py::object port, py::object triple) {
  py::object base = self.attr(QV_ID("baseDrv"));
  py::object record =
      base.attr(QV_ID("_processEvent"))(port, triple, self.attr(QV_ID("address")), masterClass().attr(QV_ID("_parseRawEvent")),
                                        base.attr(QV_ID("_processMasterEventsState")), "store"_a = false);
  if (!qv::truthy(record)) return py::make_tuple(py::none(), py::none(), false);
  return py::make_tuple(port, record, false);
}

py::object fromHistory(py::object self, py::object port, py::object store) {
  if (qv::truthy(self.attr(QV_ID("_eventTimer")))) {
    py::tuple buffered = self.attr(QV_ID("baseDrv")).attr(QV_ID("_readEventBuffer"))(self.attr(QV_ID("address")), port);
    if (qv::truthy(buffered[1])) return py::make_tuple(buffered[0], buffered[1], false);
  }
  py::dict queued = self.attr(QV_ID("_statusEvents"));
  py::list check;
  if (port.is_none() && py::len(queued)) {
    py::iterator first = py::iter(queued);
    check.append(*first);
  } else {
    check = self.attr(QV_ID("_parsePorts"))(port);
  }
  if (py::len(check) == 1 && qv::contains(queued, check[0])) {
    py::object p = check[0];
    py::list q = queued[p];
    py::object triple = q.attr(QV_ID("pop"))();
    if (py::len(q) == 0) queued.attr(QV_ID("pop"))(p);
    return process(self, p, triple);
  }
  py::tuple hist = self.attr(QV_ID("_readEventHist"))();
  py::object systime = hist[0];
  py::dict byPort = hist[1];
  py::dict last = self.attr(QV_ID("_lastEvent"));
  for (py::handle ph : check) {
    py::object p = py::reinterpret_borrow<py::object>(ph);
    py::object entries = qv::getOr(byPort, p, py::none());
    if (!qv::truthy(entries)) continue;
    py::list phist(entries);
    std::size_t i0 = 0;
    py::object lastevt = qv::getOr(last, p, py::none());
    if (!lastevt.is_none()) {
      for (std::size_t i = 0; i < py::len(phist); ++i)
        if (qv::compare(phist[i], lastevt, Py_EQ)) {
          i0 = i + 1;
          break;
        }
    }
    py::object eventdata = py::none();
    for (std::size_t i = i0; i < py::len(phist); ++i) {
      py::object triple = py::make_tuple(systime, py::tuple(phist[i])[0], py::tuple(phist[i])[1]);
      if (!eventdata.is_none() || qv::truthy(store)) {
        if (!qv::truthy(qv::getOr(queued, p, py::none()))) queued[p] = py::list();
        py::list(queued[p]).insert(0, triple);
      }
      if (eventdata.is_none()) eventdata = triple;
    }
    if (!eventdata.is_none()) {
      last[p] = phist[py::len(phist) - 1];
      return process(self, p, eventdata);
    }
  }
  return py::make_tuple(py::none(), py::none(), false);
}

// Event reads of the timer and of callers would otherwise interleave on the queues.
py::object _readEventFromHistory(py::object self, py::object port, py::object, py::object store) {
  return qv::withHeld(self.attr(QV_ID("_eventLock")), [&] { return fromHistory(self, port, store); });
}

py::object readEvent(py::object self, py::object port, py::object stat, py::object, py::object store) {
  return self.attr(QV_ID("_readEventFromHistory"))(port, stat, store);
}

py::object _readEventsActive(py::object self) {
  ::turck::Bytes d =
      bytesOf(self.attr(QV_ID("_readGom"))(py::bytes("\x1d\x00\x3c", 3), qv::stat(self, py::int_(-1))));
  py::list out;
  for (std::size_t a = 2; a < d.size(); a += 4) {
    if (a + 1 >= d.size()) qv::raiseT("CommException", qv::pformat("Active event record cut short: %r", toBytes(d)));
    int quali = d[a];
    // A record cut after its first code byte takes the value of the code bytes there are.
    int code = 0;
    for (std::size_t i = a + 2; i < a + 4 && i < d.size(); ++i) code = (code << 8) | d[i];
    out.append(py::make_tuple(d[a + 1] & 0x0F, quali & 7, (quali >> 3) & 1, (quali >> 4) & 3, (quali >> 6) & 3, code));
  }
  return std::move(out);
}

// ---------------------------------------------------------------- printable form

py::object repr(py::object self) {
  bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict outer;
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    outer["IoddMasterDriver"] = "invalid";
  } else {
    if (!locked && !qv::truthy(self.attr(QV_ID("_masterInfo")))) self.attr(QV_ID("getMasterInfo"))();
    py::object modes = self.attr(QV_ID("_portModes"));
    if (qv::truthy(modes)) {
      py::list names;
      for (py::handle m : modes) names.append(m.is_none() ? py::str("None") : py::str(m.attr(QV_ID("name"))));
      modes = names;
    }
    py::object undef = qv::global("Tessaly").attr(QV_ID("undefIfNone"));
    py::dict inner;
    inner["address"] = self.attr(QV_ID("address"));
    inner["driverInfo"] = undef(self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
    inner["masterInfo"] = undef(self.attr(QV_ID("_masterInfo")));
    inner["portInfo"] = undef(modes);
    inner["connected"] = self.attr(QV_ID("connected"))();
    outer["IoddMasterDriver"] = inner;
  }
  return qv::jsonDumps(outer);
}

}  // namespace vend::turck::events

namespace vend::turck {

void bindTurckMasterEvents(qv::ClassDef& c) {
  namespace e = events;
  using py::arg;
  py::object none = py::none();
  c.def("getStatusEventAvailable", e::getStatusEventAvailable, arg("port") = none,
        "Returns whether an event waits at `port` (a list for None or a list of ports), from the event "
        "buffer while event checking runs, else by reading the master's event history.")
      .def("readEvent", e::readEvent, arg("port") = none, arg("stat") = none, arg("timeout") = 0,
           arg("store") = false,
           "Returns the next new event of `port` (any port for None) from the master's event history as "
           "(port, event record, False), or (None, None, False) when there is none.\n"
           "Newer events stay queued for the next calls; with `store` the returned one is queued too. "
           "Raises CommException for a malformed history.")
      .def("isMasterEventCode", e::isMasterEventCode, arg("code"),
           "Returns True when `code` is a master event of a Turck master (its own table or an ISDU read or "
           "write error code 0xCxxx/0xDxxx).")
      .def("getMasterEventName", e::getMasterEventName, arg("code"), arg("mode") = none,
           "Returns the text of master event `code` from the Turck master event table.")
      .def("disableEventChecking", e::nothing, "Does nothing on a Turck master; returns None.")
      .def("enableEventChecking", e::nothing, "Does nothing on a Turck master; returns None.")
      .def("_readEventFromHistory", e::_readEventFromHistory, arg("port"), arg("stat"), arg("store") = false)
      .def("_getStatusEventAvailableDirect", e::_getStatusEventAvailableDirect, arg("port") = none)
      .def("_readEventHist", e::_readEventHist)
      .def("_readEventsActive", e::_readEventsActive)
      .def("__repr__", e::repr, "Returns the object data in JSON format");
  c.def_static("_parseEventHist", e::_parseEventHist, arg("now"), arg("t"), arg("r"))
      .def_static("_parseRawEvent", e::_parseRawEvent, arg("data"), arg("port"), arg("address"), arg("eventCounters"))
      .def_static("getMasterEventDef", e::getMasterEventDef,
                  "Returns the Turck master event table: event code to text.");
}

}  // namespace vend::turck
