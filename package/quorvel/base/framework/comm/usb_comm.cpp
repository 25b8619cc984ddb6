// usb_comm.cpp — UsbCommDriver: the event state and the stream queue kept on a USB (or Bluetooth LE)
// master object itself, keyed by port.
#include "framework/comm/binders.hpp"
#include "framework/comm/stream_queue.hpp"

namespace fw::comm::usb_comm_driver {

namespace {

bool hasBufferedEvent(py::handle events, py::handle port) {
  return qv::truthy(qv::getOr(events, port, py::none()));
}

// The abstract master's static flag handler `name`, applied to this object's own flags.
void applyMasterEvent(py::object self, const char* name, py::object mode, py::object code,
                      py::object instance, py::object address, py::object port) {
  qv::cls("IoddMasterDriver")
      .attr(name)(mode, code, instance, address, port, self.attr(QV_ID("_wrongDevice")),
                  self.attr(QV_ID("_lostDevice")));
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
  if (qv::truthy(store) && self.attr(QV_ID("eventOrder")).is_none())
    self.attr(QV_ID("eventOrder")) = qv::global("deque")();
  py::object handler = qv::truthy(processMasterEvents) ? processMasterEvents
                                                       : self.attr(QV_ID("_processUsbMasterRirEventsState"));
  return qv::cls("CommDriver")
      .attr(QV_ID("_processEventEx"))(port, ret, address, self.attr(QV_ID("events")),
                                      self.attr(QV_ID("eventOrder")), self.attr(QV_ID("eventCounters")),
                                      self.attr(QV_ID("_eventBufferSize")), parseRawEvent, handler, store);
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

namespace fw::comm {

// Tests: tests/framework/test_comm_usb.py.
void bindUsbCommDriver(qv::ClassDef& c) {
  namespace op = usb_comm_driver;
  using py::arg;
  c.def("__init__", op::init)
      .def("clearStreamBuffer", op::clearStreamBuffer,
           "Empties the master's stream queue, creating it when absent. Returns None.")
      .def("getStreamBuffer", op::getStreamBuffer,
           "Returns the master's stream queue, or None before clearStreamBuffer() made it.")
      .def("_processEvent", op::_processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = py::none(), arg("store") = true)
      .def("_processUsbMasterRirEventsState", op::_processUsbMasterRirEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_processUsbMasterStdEventsState", op::_processUsbMasterStdEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_getStatusEventAvailableFromBuffer", op::_getStatusEventAvailableFromBuffer,
           arg("port") = py::none(), py::doc("Returns event available of event buffer."));
}

}  // namespace fw::comm
