// ifm_master_events.cpp — IfmMasterDriver's events: pushed events from the base driver's buffer,
// polled events from each port's "iolinkevent" item, and the pending-event check that reads ahead.
// Tests: tests/vendors/test_ifm_master_events.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::events {

using namespace pybind11::literals;

py::list asList(py::object port) {
  if (PyList_Check(port.ptr())) return py::reinterpret_borrow<py::list>(port);
  py::list one;
  one.append(port);
  return one;
}

py::tuple getEventPorts(py::object self, py::object port) {
  py::object address = self.attr(QV_ID("address"));
  py::object subscribed = self.attr(QV_ID("baseDrv")).attr(QV_ID("_getSubscribedPorts"))(address);
  py::list pushed, polled;
  if (port.is_none()) {
    py::object connected =
        qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("getConnectedDevPorts"))(address);
    for (py::handle p : connected)
      if (!qv::contains(subscribed, p)) polled.append(p);
    return py::make_tuple(subscribed, polled);
  }
  for (py::handle p : asList(port)) {
    if (qv::contains(subscribed, p)) pushed.append(p);
    else polled.append(p);
  }
  return py::make_tuple(pushed, polled);
}

bool timerRuns(py::object self) {
  return !py::getattr(self, QV_ID("_eventTimer"), py::none()).is_none();
}

py::tuple noEvent() {
  return py::make_tuple(py::none(), py::none(), false);
}

// Suspended by disableEventChecking: a counter of the USB master itself, or of the IP base driver per
// master address.
bool checkingPaused(py::object self) {
  py::object own = py::getattr(self, QV_ID("_eventCheckDisabled"), py::none());
  if (!own.is_none()) return qv::truthy(own);
  py::object counters = py::getattr(self.attr(QV_ID("baseDrv")), QV_ID("_eventCheckDisabled"), py::none());
  if (counters.is_none()) return false;
  return qv::truthy(qv::getOr(counters, self.attr(QV_ID("address")), py::int_(0)));
}

// A pass of the event-check timer while a transfer (data storage, stream) has checking suspended: it
// sends nothing, so no event poll comes between the transfer's requests.
bool pausedTimerPass(py::object self) {
  py::object timer = py::getattr(self, QV_ID("_eventTimer"), py::none());
  if (timer.is_none()) return false;
  if (!qv::import("threading").attr(QV_ID("current_thread"))().is(timer)) return false;
  return checkingPaused(self);
}

py::object readEvent(py::object self, py::object port, py::object stat, py::object timeout) {
  if (pausedTimerPass(self)) return noEvent();
  py::tuple split = qv::callMethod(self, QV_ID("_getEventPorts"), port);
  py::list pushed = py::list(split[0]);
  py::list polled = py::list(split[1]);
  py::object address = self.attr(QV_ID("address"));
  if (pushed.size() > 0 && timerRuns(self)) {
    py::object base = self.attr(QV_ID("baseDrv"));
    py::tuple buffered = port.is_none() ? py::tuple(base.attr(QV_ID("_readEventBuffer"))(address))
                                        : py::tuple(base.attr(QV_ID("_readEventBuffer"))(address, pushed[0]));
    if (qv::truthy(buffered[1])) return py::make_tuple(buffered[0], buffered[1], false);
  }
  py::dict ahead = self.attr(QV_ID("_statusEvents"));
  if (polled.size() == 1 && qv::contains(ahead, polled[0])) {
    py::object p = polled[0];
    return py::make_tuple(p, ahead.attr(QV_ID("pop"))(p), false);
  }
  if (port.is_none() && ahead.size() > 0) {
    py::tuple last = ahead.attr(QV_ID("popitem"))();
    return py::make_tuple(last[0], last[1], false);
  }
  py::dict lastEvent = self.attr(QV_ID("_lastEvent"));
  py::object ifm = qv::global("IfmMasterDriver");
  py::tuple found = noEvent();
  for (py::handle h : polled) {
    py::object p = py::reinterpret_borrow<py::object>(h);
    py::str adr(py::str(ifm.attr(QV_ID("_getDevAdr"))(p)).cast<std::string>() + "iolinkevent/getdata");
    py::object value = self.attr(QV_ID("_getTlgValueNotAvail"))(adr, stat, "timeout"_a = timeout);
    if (!qv::truthy(value)) continue;
    if (qv::compare(qv::getOr(lastEvent, p, py::none()), value, Py_EQ)) continue;
    // remembered before it is converted: a value that cannot be read is reported once, and the next
    // poll passes it and reaches the ports after it
    lastEvent[p] = value;
    py::object raw = hexData(value);
    py::object record = self.attr(QV_ID("_processEvent"))(
        p, raw, address, qv::global("CommDriver").attr(QV_ID("_parseRirRawEvent")), "store"_a = false);
    found = py::make_tuple(p, record, false);
    break;
  }
  if (timerRuns(self) && polled.size() == 0) qv::callMethod(self, QV_ID("_checkMasterComm"), stat);
  return std::move(found);
}

py::object getStatusEventAvailableDirect(py::object self, py::object port) {
  py::list ports;
  if (port.is_none()) {
    long long n = qv::index(self.attr(QV_ID("numPorts")));
    for (long long i = 0; i < n; ++i) ports.append(i);
  } else {
    ports = asList(port);
  }
  py::list flags;
  py::dict ahead = self.attr(QV_ID("_statusEvents"));
  py::object modes = self.attr(QV_ID("_portModes"));
  for (py::handle h : ports) {
    py::object p = py::reinterpret_borrow<py::object>(h);
    py::object mode = modes[p];
    bool flag = false;
    if (py::hasattr(mode, QV_ID("activated")) && qv::truthy(qv::callMethod(mode, QV_ID("activated")))) {
      if (qv::contains(ahead, p)) {
        flag = true;
      } else {
        py::tuple ev = qv::callMethod(self, QV_ID("readEvent"), p);
        if (qv::truthy(ev[1])) {
          ahead[p] = ev[1];
          flag = true;
        }
      }
    }
    flags.append(py::bool_(flag));
  }
  if (!port.is_none() && !PyList_Check(port.ptr())) return flags[0];
  return std::move(flags);
}

}  // namespace vend::ifm::events

namespace vend::ifm {

void bindIfmMasterEvents(qv::ClassDef& c) {
  namespace op = events;
  using py::arg;
  py::object none = py::none();
  c.def("readEvent", op::readEvent, arg("port") = none, arg("stat") = none, arg("timeout") = 0,
        "Takes the next event of `port` (None: any port): a pushed one from the base driver's buffer, one "
        "read ahead by the pending-event check, or one polled from the port's \"iolinkevent\" item; returns "
        "(port, event record, False), or (None, None, False) when there is none.\nRaises ValueError for an "
        "event that is not hexadecimal, RequestException when the master refuses.")
      .def("_getEventPorts", op::getEventPorts, arg("port"))
      .def("_getStatusEventAvailableDirect", op::getStatusEventAvailableDirect, arg("port") = none);
}

}  // namespace vend::ifm
