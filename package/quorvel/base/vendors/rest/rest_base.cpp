// rest_base.cpp — RestIpBaseDriver: construction and options, opening a master, its information for
// discovery, and the gateway-event reader that every REST master's readEvent uses.
// Tests: tests/vendors/test_rest_events.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/rest/rest.hpp"

namespace vend::rest::base {

using namespace pybind11::literals;

namespace {

// How far back one read looks for the last seen event before it reports a gap.
constexpr int kFirstRead = 5;
constexpr int kMaxReadBack = 40;

py::object urllib3Error(const char* name) {
  return qv::global("urllib3").attr(QV_ID("exceptions")).attr(name);
}

py::object storeKey(py::handle address, py::handle port) {
  return py::make_tuple(address, port);
}

}  // namespace

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  self.attr(QV_ID("_lastEvent")) = py::dict();
  self.attr(QV_ID("_statusEvents")) = py::dict();
  qv::cls("RestBaseDriver").attr(QV_ID("__init__"))(self);
  fw::base_driver::FamilyOpen opening(self);
  for (const char* table : {"_readBuffer", "_hasConnErr", "_lastEventCheckTime", "lastConnTime", "_masterThreadLocks"})
    self.attr(table) = py::dict();
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("_eventLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
  self.attr(QV_ID("_eventReadLocks")) = py::dict();
  qv::cls("RestIpCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("HttpBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering, 10.0);
  self.attr(QV_ID("_version")) = "1.7.0";
  self.attr(QV_ID("_build")) = "0002";
  self.attr(QV_ID("_datum")) = "2025/03/23";
  self.attr(QV_ID("_active")) = true;
  self.attr(QV_ID("_discoverRetries")) = 3;
  self.attr(QV_ID("_maxConnections")) = 10;
  self.attr(QV_ID("_eventReadLastest")) = 0;
  self.attr(QV_ID("refreshOptions"))(options);
  self.attr(QV_ID("initHttp"))("maxsize"_a = self.attr(QV_ID("_maxConnections")));
  qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  ownOptions(self, options);
  return py::none();
}

void ownOptions(py::handle self, py::handle options) {
  py::object builtinInt = qv::builtin("int");
  if (qv::contains(options, py::str("timeout"))) self.attr(QV_ID("_httpTimeout")) = options[py::str("timeout")];
  if (qv::contains(options, py::str("maxConnections")))
    self.attr(QV_ID("_maxConnections")) = builtinInt(options[py::str("maxConnections")]);
  if (qv::contains(options, py::str("discoverTimeout")))
    qv::cls("RestIpBaseDriver").attr(QV_ID("_discoverTimeout")) = options[py::str("discoverTimeout")];
  if (qv::contains(options, py::str("eventReadLatest")))
    self.attr(QV_ID("_eventReadLastest")) = builtinInt(options[py::str("eventReadLatest")]);
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object address = self.attr(QV_ID("_targetToAddress"))(target);
  py::object merged = self.attr(QV_ID("getOptions"))(options);
  try {
    return qv::cls("RestIpMasterDriver")(self, address, merged, connect);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, urllib3Error("TimeoutError")) && !qv::matches(e, urllib3Error("LocationValueError")))
      throw;
    py::object msg = py::str(e.value());
    qv::whileHandling(e, [&] { qv::raiseT("CouldNotOpenMasterException", msg); });
    throw;
  }
}

py::object getMasterInfo(py::object self, py::object address, py::object stat, py::object noLock) {
  py::object info = qv::cls("RestCommDriver")
                        .attr(QV_ID("_getMasterInfo"))(address, py::none(), self.attr(QV_ID("_sendRcv")), stat, noLock);
  self.attr(QV_ID("_registerMasterIp"))(address);
  return info;
}

py::object discoveryBlink(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

namespace {

// The newest entries of the gateway's list, newest first, reaching back to the last seen one when it
// can: the count is doubled up to kMaxReadBack. Gives (records, position of the marker or -1).
std::pair<py::list, long> readNewest(py::object address, py::object sendRcvFnc, py::object stat,
                                     py::object timeout, py::object marker, long count) {
  py::object getTlg = qv::cls("RestCommDriver").attr(QV_ID("_getTlg"));
  py::object path = qv::cls("RestMasterDriver").attr(QV_ID("_getGatewayEventAdr"))();
  while (true) {
    py::object answer = getTlg(address, sendRcvFnc, path + py::str("?bottom=") + py::str(py::int_(count)), stat,
                               "timeout"_a = timeout);
    bool sized = PyList_Check(answer.ptr()) || PyDict_Check(answer.ptr()) || PyUnicode_Check(answer.ptr());
    if (answer.is_none() || (sized && py::len(answer) == 0)) return {py::list(), -1};
    // Fails as taking its records does: an object has no first record, anything else no records at all.
    if (PyDict_Check(answer.ptr()))
      qv::raiseBuiltin("KeyError", qv::pformat("%s: gateway events answer is an object, not a list", address));
    if (!PyList_Check(answer.ptr()))
      qv::raiseBuiltin("TypeError", qv::pformat("%s: gateway events answer is no list: %r", address, answer));
    py::list records(answer);
    long found = -1;
    if (!marker.is_none())
      for (size_t i = 0; i < records.size() && found < 0; ++i)
        if (qv::compare(records[i], marker, Py_EQ)) found = static_cast<long>(i);
    bool full = static_cast<long>(records.size()) >= count;
    if (marker.is_none() || found >= 0 || !full || count >= kMaxReadBack) {
      if (!marker.is_none() && found < 0 && full)
        qv::log("warning", "%s: more than %s new gateway events, older ones were not read", address, count);
      return {records, found};
    }
    count = std::min<long>(count * 2, kMaxReadBack);
  }
}

void storeEvent(py::object self, py::object address, py::object port, py::object event) {
  py::object store = self.attr(QV_ID("_statusEvents"));
  py::object key = storeKey(address, port);
  if (!qv::contains(store, key)) store[key] = py::list();
  py::list events = store[key];
  events.insert(0, event);
}

py::object takeStored(py::object self, py::object address, py::object port) {
  py::object store = self.attr(QV_ID("_statusEvents"));
  py::object key = storeKey(address, port);
  py::list events = store[key];
  py::object event = events.attr(QV_ID("pop"))();
  if (events.size() == 0) store.attr(QV_ID("__delitem__"))(key);
  return event;
}

py::object firstStoredPort(py::object self, py::object address) {
  for (py::handle key : self.attr(QV_ID("_statusEvents"))) {
    py::tuple k = py::reinterpret_borrow<py::tuple>(key);
    if (qv::compare(k[0], address, Py_EQ)) return k[1];
  }
  return py::none();
}

// A record whose fields the parser refuses (no code or mode, a missing time, an unknown severity, a
// wrong JSON type) is logged and left out: raising would keep the marker where it is, so every later
// read would meet the same record again, hand out none of the events after it and keep the ones
// before it once more each time.
// The master numbers its ports from 1; the parser hands the number on as given, so one that is no
// port number is refused here, before the record counts as an event.
void checkPortNumber(py::handle record) {
  py::object origin = qv::getOr(record, py::str("origin"), py::none());
  if (!PyDict_Check(origin.ptr())) return;  // the parser refuses it
  py::object number = qv::getOr(origin, py::str("portNumber"), py::none());
  if (number.is_none()) return;
  if (!PyLong_Check(number.ptr()) || PyBool_Check(number.ptr()) || number < py::int_(1))
    qv::raiseBuiltin("ValueError", qv::pformat("REST event portNumber is no port number: %r", number));
}

py::object parseRecord(py::object self, py::handle record, py::handle address, py::handle parser) {
  try {
    checkPortNumber(record);
    return self.attr(QV_ID("_processEvent"))(py::none(), record, address, parser, "store"_a = false);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_KeyError) && !e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError) &&
        !e.matches(PyExc_OverflowError))
      throw;
    qv::log("warning", "%s: gateway event left out, %s: %s: %s", address,
            py::type::of(e.value()).attr(QV_ID("__name__")), e.value(), record);
    return py::none();
  }
}

// A record's port (0-based) when its source has one; None for master and gateway events.
py::object recordPort(py::handle record, py::handle parsed, py::handle address) {
  py::object source = py::reinterpret_borrow<py::object>(parsed)[py::int_(3)];
  // An origin without any of the known members gives no source at all.
  if (source.is_none() || !qv::truthy(source.attr(QV_ID("hasPort"))())) return py::none();
  // A device alias makes a device event even without a port number; such an event has no port.
  py::object number = qv::getOr(record[py::str("origin")], py::str("portNumber"), py::none());
  if (number.is_none()) qv::log("debug", "%s: gateway event without port number left out: %s", address, record);
  return number.is_none() ? number : number - py::int_(1);
}

// One lock per master for its event reads, so that two readers of one master never both take the same
// records as new; readers of different masters do not wait for each other.
py::object masterReadLock(py::object self, py::object address) {
  return qv::withHeld(self.attr(QV_ID("_eventLock")), [&] {
    py::object locks = self.attr(QV_ID("_eventReadLocks"));
    py::object lock = qv::getOr(locks, address, py::none());
    if (lock.is_none()) {
      lock = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
      locks[address] = lock;
    }
    return lock;
  });
}

py::tuple readLocked(py::object self, py::object address, py::object sendRcvFnc, py::object port, py::object stat,
                     py::object timeout, py::object store, py::object parsePorts) {
  py::object none = py::none();
  py::object eventLock = self.attr(QV_ID("_eventLock"));
  py::object checkports, marker;
  py::object markers = self.attr(QV_ID("_lastEvent"));
  bool primed;
  long latest, count;
  {
    qv::With shared(eventLock);
    py::object stored = port.is_none() ? firstStoredPort(self, address) : none;
    if (!stored.is_none()) {
      py::list one;
      one.append(stored);
      checkports = one;
    } else {
      checkports = parsePorts(port);
    }
    if (py::len(checkports) == 1 &&
        qv::contains(self.attr(QV_ID("_statusEvents")), storeKey(address, checkports[py::int_(0)]))) {
      py::object p = checkports[py::int_(0)];
      return py::make_tuple(p, takeStored(self, address, p), false);
    }
    // A master's marker is the newest record seen, or None once a read found the log empty: from then
    // on every record is new, so the first event after an empty log is reported too.
    primed = qv::contains(markers, address);
    marker = primed ? py::object(markers[address]) : none;
    latest = static_cast<long>(qv::index(self.attr(QV_ID("_eventReadLastest"))));
    count = primed ? kFirstRead : (latest != 0 ? latest : 1);
  }
  // The request runs without the shared lock: a slow master holds up only the readers of its own
  // events (the caller holds that master's read lock, so its marker cannot move meanwhile).
  auto [records, found] = readNewest(address, sendRcvFnc, stat, timeout, marker, count);
  qv::With shared(eventLock);
  if (records.size() == 0) {
    if (!primed && latest == 0) markers[address] = none;
    return py::make_tuple(none, none, false);
  }
  long numNew = static_cast<long>(records.size());
  if (latest == 0 && !primed) {
    markers[address] = records[0];
    numNew = 0;
  } else if (found >= 0) {
    numNew = found;
  }
  py::object outPort = none;
  py::object outEvent = none;
  py::object parser = qv::global("CommDriver").attr(QV_ID("_parseRestEvent"));
  for (long i = numNew - 1; i >= 0; --i) {
    py::object record = records[static_cast<size_t>(i)];
    py::object parsed = parseRecord(self, record, address, parser);
    if (parsed.is_none()) continue;
    py::object eport = recordPort(record, parsed, address);
    if (eport.is_none()) continue;
    bool valid = outEvent.is_none() && qv::contains(checkports, eport);
    if (!valid || qv::truthy(store)) storeEvent(self, address, eport, parsed);
    if (valid) {
      outPort = eport;
      outEvent = parsed;
    }
  }
  if (numNew > 0) markers[address] = records[0];
  return py::make_tuple(outPort, outEvent, false);
}

}  // namespace

py::object readGatewayEvent(py::object self, py::object address, py::object sendRcvFnc, py::object port,
                            py::object stat, py::object timeout, py::object store, py::object evtTmr,
                            py::object parsePorts) {
  if (qv::truthy(evtTmr)) {
    py::tuple buffered = self.attr(QV_ID("_readEventBuffer"))(address, port);
    if (!buffered[1].is_none()) return py::make_tuple(buffered[0], buffered[1], false);
  }
  qv::With reading(masterReadLock(self, address));
  return readLocked(self, address, sendRcvFnc, port, stat, timeout, store, parsePorts);
}

}  // namespace vend::rest::base

namespace vend::rest {

void bindRestIpBaseDriver(qv::ClassDef& c) {
  namespace op = base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Opens the REST master at `target` as a RestIpMasterDriver, connected when `connect`; returns "
           "it.\n"
           "Raises CouldNotOpenMasterException when the master cannot be reached.")
      .def("getMasterInfo", op::getMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
           "Reads the gateway and master identification of the master at `address`; returns a dict with "
           "Address, the identification fields (Firmware Version, Vendor ID, ...) and Mac Address.\n"
           "Raises DriverException when the answers are not those of a REST API master.")
      .def("discoveryBlink", op::discoveryBlink, arg("target"),
           "Not available for REST masters: raises NotSupportedError.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Applies the driver options (timeout, maxConnections, discoverTimeout, eventReadLatest and the "
           "host interfaces); returns None.")
      .def("readGatewayEvent", op::readGatewayEvent, arg("address"), arg("sendRcvFnc"), arg("port") = none,
           arg("stat") = none, arg("timeout") = 0, arg("store") = false, arg("evtTmr") = false,
           arg("parsePorts") = none,
           "Reads the newest gateway events of the master at `address`, keeps those of other ports (all "
           "with `store`) and returns (port, event, False) for the oldest new event of the selected ports, "
           "or (None, None, False); the first read only marks where new events begin.\n"
           "Raises KeyError or TypeError when the master's events are no list.");
}

}  // namespace vend::rest
