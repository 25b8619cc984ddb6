// wait_and_pass.cpp — wait events and the event timer's pass: read the master's events and hand each
// to the wait events, the event log, the collections and the callbacks.
#include "framework/events/internal.hpp"

namespace fw::events {

using namespace pybind11::literals;

namespace wait_and_pass {

py::object waitEvents(py::handle self) {
  return self.attr(QV_ID("_waitEvents"));
}

// One result per element for a list; any other value is a single key.
template <typename F>
py::object perPort(py::handle ports, F&& one) {
  if (!qv::isPyList(ports)) return one(ports);
  py::list results;
  for (py::handle port : ports) results.append(one(port));
  return std::move(results);
}

py::object criteriaOf(py::handle record) {
  return qv::truthy(record) ? py::object(record[py::int_(0)]) : py::object(py::none());
}

bool criterionHolds(py::handle wanted, py::handle actual) {
  return wanted.is_none() || py::reinterpret_borrow<py::object>(wanted).equal(actual);
}

bool matchesCriteria(py::handle criteria, py::handle drvev) {
  py::tuple c = detail::unpack(criteria, 3);
  return criterionHolds(c[0], drvev[py::int_(0)]) && criterionHolds(c[1], drvev[py::int_(2)]) &&
         criterionHolds(c[2], drvev[py::int_(3)]);
}

// ---------------------------------------------------------------------------------------------
// One event

void addToCollection(py::handle self, py::handle port, py::handle drvev, py::handle dioEvent,
                     py::handle collSize, py::handle event) {
  py::object numPorts = self.attr(QV_ID("numPorts"));
  py::object colls = self.attr(QV_ID("_eventCollections"));
  if (!qv::truthy(colls)) {
    colls = py::list(py::make_tuple(py::none())) * numPorts;
    self.attr(QV_ID("_eventCollections")) = colls;
  }
  if (!qv::truthy(self.attr(QV_ID("eventCollectionFifo")))) {
    self.attr(QV_ID("eventCollectionFifo")) = py::list(py::make_tuple(0)) * numPorts;
  }
  // a negative port would index from the end and fill the last port's collection
  if (qv::compare(port, py::int_(0), Py_LT) || !qv::compare(port, py::int_(py::len(colls)), Py_LT)) {
    qv::raiseT("DriverException",
               qv::pformat("Event out of range: %s, port %s, event %s", self.attr(QV_ID("address")), port, event));
  }
  py::object coll = colls[port];
  if (coll.is_none()) {
    coll = py::list();
    colls[port] = coll;
  }
  py::object order = self.attr(QV_ID("eventCollectionOrder"));
  qv::callMethod(coll, QV_ID("append"), py::make_tuple(drvev, dioEvent));
  qv::callMethod(order, QV_ID("append"), port);
  if (qv::compare(py::int_(py::len(coll)), collSize, Py_GT)) {
    coll.attr(QV_ID("pop"))(0);
    order.attr(QV_ID("remove"))(port);
    py::object fifo = self.attr(QV_ID("eventCollectionFifo"));
    if (qv::compare(fifo[port], py::int_(0), Py_GT)) fifo[port] = py::object(fifo[port]) - py::int_(1);
  }
}

// Calls one callback entry for the event. With the caller's object, the object builds the arguments
// and decides whether its device takes events; without one the callback gets the readable event.
void callEntry(py::handle entry, py::handle port, py::handle drvev, py::handle dioEvent,
               py::handle readable) {
  py::tuple parts = detail::unpack(entry, 2);
  py::object callback = parts[0], iodd = parts[1];
  size_t narg = qv::parameterCount(callback);
  py::object event = py::reinterpret_borrow<py::object>(readable);
  if (!iodd.is_none()) {
    if (!qv::truthy(iodd.attr(QV_ID("connected")))) return;
    event = detail::unpack(iodd.attr(QV_ID("_parseEvent"))(drvev, port, dioEvent, narg), 2)[0];
  }
  if (!qv::isPyTuple(event) || (iodd.is_none() && narg == 1)) {
    callback(event);
  } else if (narg == 6) {
    callback(*event[py::slice(0, -1, 1)]);
  } else {
    callback(*event);
  }
}

// The entries to call for an event of `port`: the one for all ports first, then the port's own.
std::vector<py::object> entriesOf(py::handle self, py::handle port) {
  std::vector<py::object> entries;
  py::object global = self.attr(QV_ID("_eventCallback"));
  py::object perPort = self.attr(QV_ID("_eventCallbacks"));
  py::object own = py::none();
  if (qv::isPyList(perPort) && py::len(perPort) > 0) {
    // A negative port (an ifm push for port[0]) would index from the end: the last port's callback
    // got another port's event. Refused as a port past the list is.
    if (qv::compare(port, py::int_(0), Py_LT)) qv::raiseBuiltin("IndexError", "list index out of range");
    own = perPort[port];
  }
  if (qv::truthy(global)) entries.push_back(std::move(global));
  if (qv::truthy(own)) entries.push_back(std::move(own));
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Callback calls in progress, for registrations that must not return while an entry they dropped is
// still being called. The GIL guards the list; a waiter's Event is made only when someone waits.

struct Calling {
  unsigned long thread;
  std::vector<py::object> entries;
  py::object done;
};

std::list<Calling>& callsInProgress() {
  static auto* calls = new std::list<Calling>;  // never destroyed: it may hold objects at exit
  return *calls;
}

bool holdsAny(const Calling& call, const std::vector<py::object>& dropped) {
  for (const py::object& e : call.entries) {
    for (const py::object& d : dropped) {
      if (e.is(d)) return true;
    }
  }
  return false;
}

}  // namespace wait_and_pass

namespace detail {

struct CallbackCalls::Record {
  std::list<wait_and_pass::Calling>::iterator at;
};

CallbackCalls::CallbackCalls(std::vector<py::object> entries) : record_(new Record) {
  auto& calls = wait_and_pass::callsInProgress();
  record_->at = calls.insert(calls.end(), {PyThread_get_thread_ident(), std::move(entries), py::object()});
}

CallbackCalls::~CallbackCalls() {
  py::object done = std::move(record_->at->done);
  wait_and_pass::callsInProgress().erase(record_->at);
  delete record_;
  if (!done) return;
  try {
    done.attr(QV_ID("set"))();
  } catch (py::error_already_set& e) {
    e.discard_as_unraisable("setting the end of an event callback call");
  }
}

std::vector<py::object> registeredEntries(py::handle self) {
  std::vector<py::object> entries;
  py::object global = self.attr(QV_ID("_eventCallback"));
  if (qv::truthy(global)) entries.push_back(std::move(global));
  py::object perPort = self.attr(QV_ID("_eventCallbacks"));
  if (qv::isPyList(perPort)) {
    for (py::handle entry : perPort) {
      if (qv::truthy(entry)) entries.push_back(py::reinterpret_borrow<py::object>(entry));
    }
  }
  return entries;
}

std::vector<py::object> droppedEntries(py::handle self, const std::vector<py::object>& before) {
  std::vector<py::object> now = registeredEntries(self), dropped;
  for (const py::object& entry : before) {
    bool kept = false;
    for (const py::object& e : now) kept = kept || e.is(entry);
    if (!kept) dropped.push_back(entry);
  }
  return dropped;
}

void awaitCallsOf(const std::vector<py::object>& dropped) {
  if (dropped.empty()) return;
  unsigned long me = PyThread_get_thread_ident();
  for (;;) {
    wait_and_pass::Calling* busy = nullptr;
    for (auto& call : wait_and_pass::callsInProgress()) {
      if (call.thread != me && wait_and_pass::holdsAny(call, dropped)) {
        busy = &call;
        break;
      }
    }
    if (!busy) return;
    if (!busy->done) busy->done = qv::global("threading").attr(QV_ID("Event"))();
    py::object done = busy->done;
    done.attr(QV_ID("wait"))();
  }
}

}  // namespace detail

namespace wait_and_pass {

// ---------------------------------------------------------------------------------------------
// Reading

bool isTimeout(const py::error_already_set& e) {
  py::object urllib3 = qv::global("urllib3").attr(QV_ID("exceptions"));
  if (e.matches(urllib3.attr(QV_ID("ConnectTimeoutError"))) || e.matches(urllib3.attr(QV_ID("ReadTimeoutError"))))
    return true;
  if (py::hasattr(qv::thisModule(), QV_ID("serial")) &&
      e.matches(qv::global("serial").attr(QV_ID("SerialTimeoutException"))))
    return true;
  return e.matches(qv::global("socket").attr(QV_ID("timeout")));
}

py::tuple noEvent() {
  return py::make_tuple(py::none(), py::none(), false);
}

// The first read of a pass: failures are logged and counted (time-outs are not counted); after three
// failures in a row on a link not known to be broken, each further one is a warning.
py::tuple firstRead(py::handle self, py::handle logger, bool hasConnErr) {
  try {
    py::tuple read = detail::unpack(self.attr(QV_ID("readEvent"))("timeout"_a = 2.0), 3);
    self.attr(QV_ID("_nConnErr")) = 0;
    return read;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    py::object nConnErr = self.attr(QV_ID("_nConnErr"));
    if (isTimeout(e)) {
      logger.attr(QV_ID("debug"))("Failed to read event: %s", e.value());
    } else if (hasConnErr || qv::compare(nConnErr, py::int_(3), Py_LT)) {
      logger.attr(QV_ID("debug"))("Failed to read event: %s", e.value());
      self.attr(QV_ID("_nConnErr")) = nConnErr + py::int_(1);
    } else {
      logger.attr(QV_ID("warning"))("Failed to read event: %s%s", e.value(), detail::traceText(logger, e));
    }
    return noEvent();
  }
}

// The next event of a pass, while the master announces one; none for a slow master.
py::tuple nextRead(py::handle self, py::handle logger) {
  try {
    if (qv::truthy(qv::callMethod(self, QV_ID("isSpeedSlow")))) return noEvent();
    // any(self.getStatusEventAvailable()), without the builtin's look-up and call
    bool available = false;
    for (py::handle flag : qv::callMethod(self, QV_ID("getStatusEventAvailable"))) {
      if (qv::truthy(flag)) {
        available = true;
        break;
      }
    }
    if (!available) return noEvent();
    if (!qv::truthy(self.attr(QV_ID("_connected")))) return noEvent();
    return detail::unpack(qv::callMethod(self, QV_ID("readEvent")), 3);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    logger.attr(QV_ID("warning"))("Failed to read event: %s", e.value());
    return noEvent();
  }
}

void runPass(py::handle self, py::handle logger) {
  logger.attr(QV_ID("debugPeriodic"))("Event callback triggered: %s", self.attr(QV_ID("address")));
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return;
  bool hasConnErr = qv::truthy(self.attr(QV_ID("hasConnectionError"))());
  py::tuple read = firstRead(self, logger, hasConnErr);
  while (qv::truthy(read[1]) && qv::truthy(self.attr(QV_ID("_connected")))) {
    detail::handleEvent(self, read[0], read[1], read[2]);
    read = nextRead(self, logger);
  }
}

void setPassActive(py::handle self, bool active) {
  qv::withThreadLock(self, [&] {
    self.attr(QV_ID("_eventTimerCbActive")) = active;
    return py::none();
  });
}

// A pass whose error ends its timer's thread: the flag is cleared, and while that timer is still the
// master's and checking is enabled, a new timer takes over, so that one failing event or callback does
// not end event checking. A stop or a set-up made meanwhile has replaced `_eventTimer` and wins.
// Without a start line or hook: checking goes on as before.
void handOver(py::handle self) {
  qv::withThreadLock(self, [&] {
    self.attr(QV_ID("_eventTimerCbActive")) = false;
    py::object timer = self.attr(QV_ID("_eventTimer"));
    if (!timer.is(qv::global("threading").attr(QV_ID("current_thread"))())) return py::none();
    if (!qv::truthy(self.attr(QV_ID("_isEventCollectionEnabled"))())) return py::none();
    timer = detail::makeEventTimer(self, qv::logger());
    self.attr(QV_ID("_eventTimer")) = timer;
    timer.attr(QV_ID("start"))();
    return py::none();
  });
}

}  // namespace wait_and_pass

namespace detail {

// The event is collected and its callback entries looked up under the master's lock; the callbacks
// run after it is released, so that a callback may call anything of the master (set or clear
// callbacks, read events, disconnect). A registration that drops an entry being called here waits
// for these calls to end (CallbackCalls).
void handleEvent(py::handle self, py::handle port, py::handle drvev, py::handle dioEvent) {
  std::optional<CallbackCalls> calling;
  std::vector<py::object> entries;
  py::object readable = qv::withThreadLock(self, [&] {
    py::object collSize = qv::callMethod(self, QV_ID("_getEventCollectionSize"), port);
    py::tuple parsed = unpack(qv::callMethod(self, QV_ID("_processWaitEvent"), port, drvev, dioEvent), 2);
    qv::callMethod(self, QV_ID("logEvent"), port, parsed[0], parsed[1]);
    if (qv::compare(collSize, py::int_(0), Py_GT))
      wait_and_pass::addToCollection(self, port, drvev, dioEvent, collSize, parsed[0]);
    entries = wait_and_pass::entriesOf(self, port);
    if (!entries.empty()) calling.emplace(entries);
    return py::object(parsed[0]);
  });
  for (const py::object& entry : entries) wait_and_pass::callEntry(entry, port, drvev, dioEvent, readable);
}

}  // namespace detail

namespace wait_and_pass {

// An error is not absorbed: it ends the pass and, raised out of it, the timer's thread, where the
// interpreter reports it; a new timer goes on checking (handOver).
py::object _eventTimerCallback(py::object self) {
  setPassActive(self, true);
  try {
    runPass(self, qv::logger());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) {
      setPassActive(self, false);
      throw;
    }
    try {
      handOver(self);
    } catch (py::error_already_set& failed) {
      failed.value().attr(QV_ID("__context__")) = e.value();
      throw;
    }
    throw;
  }
  setPassActive(self, false);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Wait events

py::object registerWaitEvent(py::object self, py::object port, py::object eventcode, py::object drvmode,
                             py::object drvsource, py::object iodd, py::object command, py::object args,
                             py::object kwargs) {
  return qv::withThreadLock(self, [&] {
    self.attr(QV_ID("_waitEventRets")).attr(QV_ID("pop"))(port, py::none());
    py::object cmd =
        qv::truthy(command) ? py::object(py::make_tuple(command, args, kwargs)) : py::object(py::none());
    waitEvents(self)[port] = py::make_tuple(py::make_tuple(eventcode, drvmode, drvsource), cmd, iodd);
    return py::none();
  });
}

py::object getWaitEvent(py::object self, py::object ports) {
  if (!qv::truthy(self.attr(QV_ID("_eventTimer")))) {
    // No timer reads the master: read one event per pending port here. It is matched and logged
    // only; collections and callbacks are the timer's.
    py::object polled = qv::isPyList(ports) ? ports : py::object(py::make_tuple(ports));
    for (py::handle port : polled) {
      if (waitEvents(self).attr(QV_ID("get"))(port).is_none()) continue;
      py::tuple read = detail::unpack(self.attr(QV_ID("readEvent"))(port), 3);
      if (!qv::truthy(read[1])) continue;
      py::tuple parsed = qv::withThreadLock(self, [&] {
        return detail::unpack(qv::callMethod(self, QV_ID("_processWaitEvent"), read[0], read[1], read[2]), 2);
      });
      qv::callMethod(self, QV_ID("logEvent"), read[0], parsed[0], parsed[1]);
    }
  }
  return qv::withThreadLock(self, [&] {
    return perPort(ports, [&](py::handle p) { return self.attr(QV_ID("_getWaitEvent"))(p); });
  });
}

py::object popWaitEvent(py::object self, py::object ports) {
  return qv::withThreadLock(self, [&] {
    return perPort(ports, [&](py::handle p) { return self.attr(QV_ID("_popWaitEvent"))(p); });
  });
}

py::object getWaitEventRet(py::object self, py::object ports) {
  return qv::withThreadLock(self, [&] {
    py::object rets = self.attr(QV_ID("_waitEventRets"));
    return perPort(ports, [&](py::handle p) { return rets.attr(QV_ID("get"))(p); });
  });
}

py::object execWaitEventCommand(py::object self, py::object ports) {
  bool executed = false;
  py::list results;
  for (py::handle port : ports) {
    py::object record = qv::withThreadLock(self, [&] { return waitEvents(self).attr(QV_ID("get"))(port); });
    py::object result = py::none();
    if (qv::truthy(record) && qv::truthy(record[py::int_(1)])) {
      py::tuple command = detail::unpack(record[py::int_(1)], 3);
      py::tuple args = qv::truthy(command[1]) ? py::tuple(command[1]) : py::tuple();
      py::dict kwargs = qv::truthy(command[2]) ? py::dict(command[2]) : py::dict();
      result = command[0](*args, **kwargs);
      executed = true;
    }
    results.append(result);
  }
  return py::make_tuple(executed, results);
}

py::object _getWaitEvent(py::object self, py::object port) {
  return criteriaOf(waitEvents(self).attr(QV_ID("get"))(port));
}

py::object _popWaitEvent(py::object self, py::object port) {
  return criteriaOf(waitEvents(self).attr(QV_ID("pop"))(port, py::none()));
}

py::object _processWaitEvent(py::object self, py::object port, py::object drvev, py::object dioEvent) {
  qv::callMethod(self, QV_ID("_checkLock"));
  py::object key = py::make_tuple(self.attr(QV_ID("address")), port);
  py::object iodd =
      qv::callMethod(qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")), QV_ID("getConnectedDev"), key);
  py::object record = qv::callMethod(waitEvents(self), QV_ID("get"), port);
  if (qv::truthy(record) && qv::truthy(record[py::int_(0)]) && matchesCriteria(record[py::int_(0)], drvev)) {
    if (qv::truthy(record[py::int_(2)])) iodd = record[py::int_(2)];
    py::tuple parsed = detail::unpack(self.attr(QV_ID("_parseEvent"))(drvev, dioEvent, iodd), 2);
    waitEvents(self).attr(QV_ID("pop"))(port, py::none());
    self.attr(QV_ID("_waitEventRets"))[port] = parsed;
    return std::move(parsed);
  }
  return detail::unpack(qv::callMethod(self, QV_ID("_parseEvent"), drvev, dioEvent, iodd), 2);
}

}  // namespace wait_and_pass

// Tests: tests/framework/test_events_wait.py, tests/framework/test_events_pass.py.
void bindIoddMasterDriverWaitAndPass(qv::ClassDef& c) {
  namespace op = wait_and_pass;
  py::object none = py::none();
  c.def("registerWaitEvent", op::registerWaitEvent, py::arg("port"), py::arg("eventcode") = none,
        py::arg("drvmode") = none, py::arg("drvsource") = none, py::arg("iodd") = none,
        py::arg("command") = none, py::arg("args") = none, py::arg("kwargs") = none,
        "Registers a wait event for port: the next event matching eventcode, "
        "drvmode and drvsource (None: any)\n"
        "is kept as its result; command(*args, **kwargs) is kept for execWaitEventCommand. Returns None.")
      .def("getWaitEvent", op::getWaitEvent, py::arg("ports"),
           "Returns the criteria (code, mode, source) of the pending wait event "
           "of each port in the list ports\n"
           "(an int: just that port), None where none is pending; without event timer, "
           "polls one event per port first.")
      .def("popWaitEvent", op::popWaitEvent, py::arg("ports"),
           "Removes the pending wait events of ports (a list, or one port) and "
           "returns their criteria, None where\n"
           "there was none; kept results stay.")
      .def("getWaitEventRet", op::getWaitEventRet, py::arg("ports"),
           "Returns the (event, description) that matched the wait event of "
           "each port in the list ports (one\n"
           "port: not in a list), None where nothing matched yet.")
      .def("execWaitEventCommand", op::execWaitEventCommand, py::arg("ports"),
           "Runs the command registered with the wait event of each port in "
           "ports, outside the lock; returns\n"
           "(executed, results) with one result per port (None without command). Raises "
           "TypeError for a non-iterable ports.")
      .def("_getWaitEvent", op::_getWaitEvent, py::arg("port"))
      .def("_popWaitEvent", op::_popWaitEvent, py::arg("port"))
      .def("_eventTimerCallback", op::_eventTimerCallback)
      .def("_processWaitEvent", op::_processWaitEvent, py::arg("port"), py::arg("drvev"),
           py::arg("dioEvent"));
}

}  // namespace fw::events
