// events.cpp — a simulated master's event store: events triggered at once or after a delay, read
// back in the order they were stored, and the master event table of its event mode.
// Tests: tests/simulator/test_sim_master_driver_events.py.
#include "simulator/master_driver/driver.hpp"
#include "simulator/master_driver/driver_rules.hpp"

namespace sim::driver::events {

namespace {

py::tuple noEventRead() {
  return py::make_tuple(py::none(), py::none(), false);
}

// A port that indexes the per-port event lists, refused with the interpreter's own errors; negative
// ports are refused too rather than counted from the end of the lists.
py::int_ eventPort(py::handle self, py::handle port) {
  py::object counters = self.attr(QV_ID("eventCounters"));
  py::object counter = py::reinterpret_steal<py::object>(PyObject_GetItem(counters.ptr(), port.ptr()));
  if (!counter) throw py::error_already_set();
  py::int_ p = py::reinterpret_steal<py::int_>(PyNumber_Index(port.ptr()));
  if (!p) throw py::error_already_set();
  if (p < py::int_(0)) qv::raiseBuiltin("IndexError", "list index out of range");
  return p;
}

// The master event table of the event mode, and the rule that turns master events into the
// wrong-device and lost-device state of a port.
py::object eventTable(py::handle self) {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[coreOf(self).attr(QV_ID("_masterEventMode"))];
}

py::object stateRule(py::handle self) {
  bool rir = qv::truthy(coreOf(self).attr(QV_ID("_useRirEvents"))());
  return masterAttr(rir ? "_processMasterRirEventsState" : "_processMasterStdEventsState");
}

void setEventFlag(py::handle self, py::handle port, bool available) {
  coreOf(self).attr(QV_ID("evPdOutStatus"))[port][py::int_(0)] = available;
}

// Whether an order entry still has a stored event: an entry left over from a
// dropped event (a port's queue holds at most 10) or from a port that no longer exists is stale.
bool hasStoredEvent(py::handle self, py::handle port) {
  py::object events = self.attr(QV_ID("events"));
  if (!PyLong_Check(port.ptr())) return false;
  py::int_ p = py::reinterpret_borrow<py::int_>(port);
  if (p < py::int_(0) || !(p < py::int_(py::len(events)))) return false;
  return qv::truthy(events[p]);
}

}  // namespace

py::object getStatusEventAvailable(py::object self, py::object port) {
  checkComm(self);
  return coreOf(self).attr(QV_ID("getStatusEventAvailable"))(port);
}

py::object triggerEvent(py::object self, py::object port, py::object code, py::object evtype, py::object mode,
                        py::object source, py::object delay) {
  py::tuple args = py::make_tuple(port, code, evtype, mode, source, delay);
  if (!(delay > py::int_(0))) {
    self.attr(QV_ID("_triggerEvent"))(*args);
    return py::none();
  }
  // A sleeping event must not keep the interpreter from exiting.
  py::object target = self.attr(QV_ID("_triggerEvent"));
  qv::global("threading")
      .attr(QV_ID("Thread"))("target"_a = target, "args"_a = args, "daemon"_a = true)
      .attr(QV_ID("start"))();
  return py::none();
}

py::object _triggerEvent(py::object self, py::object port, py::object code, py::object evtype,
                         py::object mode, py::object source, py::object delay) {
  if (delay > py::int_(0)) qv::sleep(py::float_(delay));
  self.attr(QV_ID("checkValid"))();
  qv::With held(self.attr(QV_ID("_threadLock")));
  py::int_ p = eventPort(self, port);
  py::list counters = self.attr(QV_ID("eventCounters"));
  py::object counter = py::object(counters[p]) + py::int_(1);
  counters[p] = counter;
  py::tuple record = py::make_tuple(code, evtype, mode, source, counter, qv::now(), py::none());
  py::list events = self.attr(QV_ID("events"));
  if (!qv::truthy(events[p])) events[p] = qv::global("deque")("maxlen"_a = kEventQueueSize);
  events[p].attr(QV_ID("append"))(record);
  self.attr(QV_ID("_addEventOrder"))(p);
  setEventFlag(self, p, true);
  if (qv::compare(source, deviceEnum("EventSource", "MASTER"), Py_EQ)) {
    stateRule(self)(mode, code, py::none(), self.attr(QV_ID("address")), p, self.attr(QV_ID("_wrongDevice")),
                    self.attr(QV_ID("_lostDevice")));
  }
  return py::none();
}

py::object disableEventChecking(py::object) {
  return py::none();
}

py::object enableEventChecking(py::object) {
  return py::none();
}

py::object getMasterEventDef(py::object self) {
  return eventTable(self);
}

py::object isMasterEventCode(py::object self, py::object code) {
  return py::bool_(eventTable(self).contains(code));
}

py::object getMasterEventName(py::object self, py::object code, py::object mode) {
  return masterAttr("getMasterEventNameEx")(eventTable(self), code, mode);
}

py::object readEvent(py::object self, py::object port, py::object) {
  checkComm(self);
  qv::With held(self.attr(QV_ID("_threadLock")));
  // The usual answer of a timer's poll, given without the IndexError of an empty order.
  if (port.is_none() && py::len(self.attr(QV_ID("eventOrder"))) == 0 && qv::isOwnMember(self, "_removeEventOrder"))
    return noEventRead();
  py::object removeOrder = self.attr(QV_ID("_removeEventOrder"));
  // Stale order entries are skipped, at most as many as there are: an override that answers without
  // shortening the order cannot keep the read (and the master's lock) forever.
  const size_t attempts = py::len(self.attr(QV_ID("eventOrder"))) + 1;
  for (size_t attempt = 0; attempt < attempts; ++attempt) {
    py::object next;
    try {
      next = removeOrder(port);
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_IndexError) || e.matches(PyExc_ValueError)) return noEventRead();
      throw;
    }
    if (!hasStoredEvent(self, next)) continue;
    py::object queue = self.attr(QV_ID("events"))[next];
    py::object record = queue.attr(QV_ID("popleft"))();
    setEventFlag(self, next, qv::truthy(queue));
    return py::make_tuple(next, record, false);
  }
  return noEventRead();
}

}  // namespace sim::driver::events

namespace sim::driver {

// SimMasterDriver's event store and master event table.
// Tests: tests/simulator/test_sim_master_driver_events.py.
void bindSimMasterDriverEvents(qv::ClassDef& c) {
  namespace op = events;
  py::object none = py::none();
  py::object fromMaster = deviceEnum("EventSource", "MASTER");
  c
      .def("getStatusEventAvailable", op::getStatusEventAvailable, py::arg("port") = none,
           "Returns the event-available flag of the port, or for port None the list of the flags of all\n"
           "ports. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged).")
      .def("triggerEvent", op::triggerEvent, py::arg("port"), py::arg("code"), py::arg("evtype"),
           py::arg("mode"), py::arg("source") = fromMaster, py::arg("delay") = 0,
           "Stores an event (code, evtype, mode, source) of the port with its count and time, sets the\n"
           "port's event flag and, for a master event, its wrong- or lost-device state; with delay > 0\n"
           "it is stored after delay seconds from a thread. Returns None. Raises DriverException when\n"
           "the master is invalid, IndexError for a port without event queue (without delay).")
      .def("_triggerEvent", op::_triggerEvent, py::arg("port"), py::arg("code"), py::arg("evtype"),
           py::arg("mode"), py::arg("source"), py::arg("delay"))
      .def("disableEventChecking", op::disableEventChecking,
           "Does nothing and returns None: the simulated master stores its events at once.")
      .def("enableEventChecking", op::enableEventChecking,
           "Does nothing and returns None: the simulated master stores its events at once.")
      .def("getMasterEventDef", op::getMasterEventDef,
           "Returns the master event table (code to definition) of the master's event mode.")
      .def("isMasterEventCode", op::isMasterEventCode, py::arg("code"),
           "Returns True when code is in the master event table of the master's event mode.")
      .def("getMasterEventName", op::getMasterEventName, py::arg("code"), py::arg("mode") = none,
           "Returns the name of the master event code in the table of the master's event mode (with\n"
           "mode, as getMasterEventNameEx gives it).")
      .def("readEvent", op::readEvent, py::arg("port") = none, py::arg("timeout") = 0,
           "Takes the oldest stored event of the port (None: of all ports) and returns (port, event\n"
           "record, False), or (None, None, False) when none is stored; timeout is not used. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged).");
}

}  // namespace sim::driver
