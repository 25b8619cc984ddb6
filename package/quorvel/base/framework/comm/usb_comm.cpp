// usb_comm.cpp — UsbCommDriver: the event state and the stream queue kept on a USB (or Bluetooth LE)
// master object itself, keyed by port. Tests: tests/framework/test_comm_usb.py.
#include "framework/comm/comm_util.hpp"
#include "framework/comm/ops.hpp"

namespace fw::comm::usb_comm_driver {

namespace {

bool hasBufferedEvent(py::handle events, py::handle port) {
  return truthy(getOr(events, port, py::none()));
}

// The abstract master's static flag handler `name`, applied to this object's own flags.
void applyMasterEvent(py::object self, const char* name, py::object mode, py::object code,
                      py::object instance, py::object address, py::object port) {
  qv::cls("IoddMasterDriver")
      .attr(name)(mode, code, instance, address, port, self.attr("_wrongDevice"), self.attr("_lostDevice"));
}

}  // namespace

py::object init(py::object self) {
  qv::cls("CommDriver").attr("__init__")(self);
  self.attr("_pdStreamBuffer") = py::none();
  return py::none();
}

py::object clearStreamBuffer(py::object self) {
  py::object queue = self.attr("_pdStreamBuffer");
  if (queue.is_none())
    self.attr("_pdStreamBuffer") = newStreamQueue();
  else
    clearStreamQueue(queue);
  return py::none();
}

py::object getStreamBuffer(py::object self) {
  return self.attr("_pdStreamBuffer");
}

py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store) {
  if (truthy(store) && self.attr("eventOrder").is_none()) self.attr("eventOrder") = qv::global("deque")();
  py::object handler =
      truthy(processMasterEvents) ? processMasterEvents : self.attr("_processUsbMasterRirEventsState");
  return qv::cls("CommDriver")
      .attr("_processEventEx")(port, ret, address, self.attr("events"), self.attr("eventOrder"),
                               self.attr("eventCounters"), self.attr("_eventBufferSize"), parseRawEvent,
                               handler, store);
}

py::object _processUsbMasterRirEventsState(py::object self, py::object mode, py::object code,
                                           py::object instance, py::object address, py::object port) {
  applyMasterEvent(self, "_processMasterRirEventsState", mode, code, instance, address, port);
  return py::none();
}

py::object _processUsbMasterStdEventsState(py::object self, py::object mode, py::object code,
                                           py::object instance, py::object address, py::object port) {
  applyMasterEvent(self, "_processMasterStdEventsState", mode, code, instance, address, port);
  return py::none();
}

py::object _getStatusEventAvailableFromBuffer(py::object self, py::object port) {
  // The vendor's poll exchanges a telegram under _threadLock itself, which is not re-entrant.
  self.attr("_checkUpdateEvents")();
  return qv::withHeld(self.attr("_threadLock"), [&]() -> py::object {
    py::object events = self.attr("events");
    if (!port.is_none()) return py::bool_(hasBufferedEvent(events, port));
    py::list available;
    for (py::handle p : qv::builtin("range")(self.attr("numPorts")))
      available.append(hasBufferedEvent(events, p));
    return std::move(available);
  });
}

}  // namespace fw::comm::usb_comm_driver
