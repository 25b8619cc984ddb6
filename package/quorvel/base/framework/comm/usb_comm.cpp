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
      .attr(name)(mode, code, instance, address, port, self.attr(QV_ID("_wrongDevice")), self.attr(QV_ID("_lostDevice")));
}

}  // namespace

py::object init(py::object self) {
  qv::cls("CommDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("_pdStreamBuffer")) = py::none();
  return py::none();
}

py::object clearStreamBuffer(py::object self) {
  py::object queue = self.attr(QV_ID("_pdStreamBuffer"));
  if (queue.is_none())
    self.attr(QV_ID("_pdStreamBuffer")) = newStreamQueue();
  else
    clearStreamQueue(queue);
  return py::none();
}

py::object getStreamBuffer(py::object self) {
  return self.attr(QV_ID("_pdStreamBuffer"));
}

py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store) {
  if (truthy(store) && self.attr(QV_ID("eventOrder")).is_none()) self.attr(QV_ID("eventOrder")) = qv::global("deque")();
  py::object handler =
      truthy(processMasterEvents) ? processMasterEvents : self.attr(QV_ID("_processUsbMasterRirEventsState"));
  return qv::cls("CommDriver")
      .attr(QV_ID("_processEventEx"))(port, ret, address, self.attr(QV_ID("events")), self.attr(QV_ID("eventOrder")),
                               self.attr(QV_ID("eventCounters")), self.attr(QV_ID("_eventBufferSize")), parseRawEvent,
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
  self.attr(QV_ID("_checkUpdateEvents"))();
  return qv::withHeld(self.attr(QV_ID("_threadLock")), [&]() -> py::object {
    py::object events = self.attr(QV_ID("events"));
    if (!port.is_none()) return py::bool_(hasBufferedEvent(events, port));
    py::list available;
    for (py::handle p : qv::builtin("range")(self.attr(QV_ID("numPorts"))))
      available.append(hasBufferedEvent(events, p));
    return std::move(available);
  });
}

}  // namespace fw::comm::usb_comm_driver
