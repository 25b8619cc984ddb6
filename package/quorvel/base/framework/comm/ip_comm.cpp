// ip_comm.cpp — IpCommDriver: the event, device-flag, connection-error and stream state of every master
// of an IP family, kept once in the family's base driver and keyed by master address.
#include "framework/comm/binders.hpp"
#include "framework/comm/first_connect.hpp"

namespace fw::comm::ip_comm_driver {

namespace {

bool callerLogs() {
  return qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd")));
}

// The address's entry of one of the per-address dictionaries, None when it has none.
py::object perAddress(py::object self, const char* table, py::handle address) {
  return qv::getOr(self.attr(table), address, py::none());
}

// The flag of `port` in the address's dictionary of `table`, `fallback` when either has no entry.
py::object portFlag(py::object self, const char* table, py::handle address, py::handle port,
                    py::handle fallback) {
  py::object flags = perAddress(self, table, address);
  if (flags.is_none()) return py::reinterpret_borrow<py::object>(fallback);
  return qv::getOr(flags, port, fallback);
}

void applyMasterEvent(py::object self, const char* name, py::object mode, py::object code,
                      py::object instance, py::object address, py::object port) {
  qv::cls("IoddMasterDriver")
      .attr(name)(mode, code, instance, address, port, self.attr(QV_ID("_wrongDevice"))[address],
                  self.attr(QV_ID("_lostDevice"))[address]);
}

// Takes the oldest entry of `port`'s buffer; None when the port has no entry waiting.
py::object takeEntry(py::handle buffers, py::handle port) {
  if (buffers.is_none()) return py::none();
  py::object buffer = qv::getOr(buffers, port, py::none());
  if (!qv::truthy(buffer)) return py::none();
  return buffer.attr(QV_ID("popleft"))();
}

py::tuple noEvent() {
  return py::make_tuple(py::none(), py::none());
}

}  // namespace

py::object init(py::object self) {
  qv::cls("CommDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("eventOrder")) = py::dict();
  self.attr(QV_ID("_pdStreamBuffer")) = py::dict();
  self.attr(QV_ID("_pdUnknownStreams")) = py::dict();
  return py::none();
}

py::object hasConnectionError(py::object self, py::object address) {
  py::object states = self.attr(QV_ID("_hasConnErr"));
  if (!qv::truthy(address)) return states;
  return qv::getOr(states, address, py::bool_(false));
}

py::object getLostDeviceInfo(py::object self, py::object address, py::object port) {
  return portFlag(self, "_lostDevice", address, port, py::bool_(false));
}

py::object _getWrongDeviceInfo(py::object self, py::object address, py::object port) {
  return portFlag(self, "_wrongDevice", address, port, py::none());
}

py::object clearStatus(py::object self, py::object address, py::object port) {
  for (const char* table : {"_lostDevice", "_wrongDevice"}) {
    py::object flags = perAddress(self, table, address);
    if (!flags.is_none() && flags.contains(port) && qv::truthy(flags[port])) flags[port] = false;
  }
  return py::none();
}

py::object _readEventBuffer(py::object self, py::object address, py::object port) {
  // A polling family fetches new events here, and its poll takes _threadLock itself.
  self.attr(QV_ID("_checkUpdateEvents"))(address);
  return qv::withHeld(self.attr(QV_ID("_threadLock")), [&]() -> py::object {
    py::object order = perAddress(self, "eventOrder", address);
    py::object buffers = perAddress(self, "events", address);
    if (port.is_none()) {
      // Arrival order across ports: the oldest order element names the port to read.
      if (order.is_none() || !qv::truthy(order)) return noEvent();
      port = order.attr(QV_ID("popleft"))();
    } else if (!order.is_none() && qv::truthy(order)) {
      if (!order.contains(port)) return noEvent();
      order.attr(QV_ID("remove"))(port);
    }
    py::object entry = takeEntry(buffers, port);
    if (entry.is_none()) return noEvent();
    return py::make_tuple(port, entry);
  });
}

py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store) {
  // Only masters of the registry, or in their first connect, are served: a sender at any other
  // address would grow the per-address state without bound.
  if (!qv::truthy(qv::commonDrivers().attr(QV_ID("checkMasterDriver"))(address)) &&
      !first_connect::running(self, address)) {
    if (callerLogs()) qv::log("debug", "Event from %s dropped: no master registered for it", address);
    return py::none();
  }
  py::object buffers = py::none();
  py::object order = py::none();
  if (qv::truthy(store)) {
    py::object events = self.attr(QV_ID("events"));
    if (!events.contains(address)) {
      events[address] = py::dict();
      self.attr(QV_ID("eventOrder"))[address] = qv::global("deque")();
    }
    buffers = events[address];
    order = self.attr(QV_ID("eventOrder"))[address];
  }
  py::object counters = self.attr(QV_ID("eventCounters"));
  if (!counters.contains(address)) counters[address] = py::dict();
  py::object wrong = self.attr(QV_ID("_wrongDevice"));
  if (!wrong.contains(address)) {
    wrong[address] = py::dict();
    self.attr(QV_ID("_lostDevice"))[address] = py::dict();
  }
  py::object handler = qv::truthy(processMasterEvents) ? processMasterEvents
                                                       : self.attr(QV_ID("_processIpMasterRirEventsState"));
  return qv::cls("CommDriver")
      .attr(QV_ID("_processEventEx"))(port, ret, address, buffers, order, counters[address],
                               self.attr(QV_ID("_eventBufferSize")), parseRawEvent, handler, store);
}

py::object _processIpMasterRirEventsState(py::object self, py::object mode, py::object code,
                                          py::object instance, py::object address, py::object port) {
  applyMasterEvent(self, "_processMasterRirEventsState", mode, code, instance, address, port);
  return py::none();
}

py::object _processIpMasterStdEventsState(py::object self, py::object mode, py::object code,
                                          py::object instance, py::object address, py::object port) {
  applyMasterEvent(self, "_processMasterStdEventsState", mode, code, instance, address, port);
  return py::none();
}

py::object _getStatusEventAvailableFromBuffer(py::object self, py::object address, py::object port,
                                              py::object numPorts) {
  self.attr(QV_ID("_checkUpdateEvents"))(address);
  return qv::withHeld(self.attr(QV_ID("_threadLock")), [&]() -> py::object {
    py::object buffers = qv::getOr(self.attr(QV_ID("events")), address, py::dict());
    auto available = [&](py::handle p) { return qv::truthy(qv::getOr(buffers, p, py::none())); };
    if (!port.is_none()) return py::bool_(available(port));
    py::list states;
    for (py::handle p : qv::builtin("range")(numPorts)) states.append(available(p));
    return std::move(states);
  });
}

py::object _tryGetMasterInfo(py::object self, py::object addr) {
  try {
    py::object registry = qv::commonDrivers();
    py::object master = qv::truthy(registry.attr(QV_ID("checkMasterDriver"))(addr))
                            ? registry.attr(QV_ID("getMasterDriver"))(addr)
                            : self.attr(QV_ID("getMaster"))(addr);
    return py::make_tuple(master.attr(QV_ID("getCachedMasterInfo"))(), py::none());
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "DriverException")) throw;
    py::str text(e.value());
    std::string message = "failed to read master";
    if (py::len(text)) message += " (" + text.cast<std::string>() + ")";
    qv::log("warning", "%s: %s", addr, message);
    return py::make_tuple(py::none(), "Error: " + message);
  }
}

}  // namespace fw::comm::ip_comm_driver

namespace fw::comm {

// Tests: tests/framework/test_comm_ip.py.
void bindIpCommDriver(qv::ClassDef& c) {
  namespace op = ip_comm_driver;
  using py::arg;
  c.def("__init__", op::init)
      .def("hasConnectionError", op::hasConnectionError, arg("address") = py::none(),
           py::doc("Returns connection error state."))
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("address"), arg("port"),
           "Returns True when a lost-device event of port of the master "
           "address was received, else False.")
      .def("clearStatus", op::clearStatus, arg("address"), arg("port"),
           "Clears the lost-device and wrong-device flags of port of the master address. Returns None.")
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("address"), arg("port"))
      .def("_readEventBuffer", op::_readEventBuffer, arg("address"), arg("port") = py::none())
      .def("_processEvent", op::_processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = py::none(), arg("store") = true)
      .def("_processIpMasterRirEventsState", op::_processIpMasterRirEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_processIpMasterStdEventsState", op::_processIpMasterStdEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_getStatusEventAvailableFromBuffer", op::_getStatusEventAvailableFromBuffer, arg("address"),
           arg("port") = py::none(), arg("numPorts") = 0, py::doc("Returns event available of event buffer."))
      .def("_tryGetMasterInfo", op::_tryGetMasterInfo, arg("addr"));
}

}  // namespace fw::comm
