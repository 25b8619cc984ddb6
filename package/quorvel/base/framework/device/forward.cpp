// forward.cpp — Corvane's pin, event and streaming operations: the master's operation for this port.
// Tests: tests/framework/test_device_forwarding.py.
#include "framework/device/binders.hpp"
#include "framework/device/on_master.hpp"

namespace fw::device::forward {

// Pin operations: checked, then master.<op>(port, [value,] stat).
py::object pinRead(py::object self, const char* op) {
  requireConnected(self);
  return onMaster(self, op)(self.attr(QV_ID("port")), self.attr(QV_ID("stat")));
}

py::object pinWrite(py::object self, const char* op, py::object value) {
  requireConnected(self);
  onMaster(self, op)(self.attr(QV_ID("port")), value, self.attr(QV_ID("stat")));
  return py::none();
}

// Inputs of a device that sits on no master read 0.
py::object inputRead(py::object self, const char* op) {
  requireConnected(self);
  if (!qv::truthy(self.attr(QV_ID("master")))) return py::int_(0);
  return onMaster(self, op)(self.attr(QV_ID("port")), self.attr(QV_ID("stat")));
}

// Event and streaming operations: master.<op>(port, ...), unchecked.
template <typename... A>
py::object forPort(py::object self, const char* op, A&&... args) {
  return onMaster(self, op)(self.attr(QV_ID("port")), std::forward<A>(args)...);
}

py::object readDigitalInput(py::object self) {
  return inputRead(self, "readDigitalInput");
}
py::object writeDigitalOutput(py::object self, py::object value) {
  return pinWrite(self, "writeDigitalOutput", value);
}
py::object getWriteDigitalOutput(py::object self) {
  return pinRead(self, "getWriteDigitalOutput");
}
py::object readSioInput(py::object self) {
  return inputRead(self, "readSioInput");
}
py::object writeSioOutput(py::object self, py::object value) {
  return pinWrite(self, "writeSioOutput", value);
}
py::object getWriteSioOutput(py::object self) {
  return pinRead(self, "getWriteSioOutput");
}

py::object streamProcessDataGetNumErrors(py::object self) {
  return onMaster(self, "streamProcessDataGetNumErrors")();
}

py::object streamProcessDataStart(py::object self, py::object filename, py::object sampleTimeMs,
                                  py::object timedSampling, py::object iodd, py::object format,
                                  py::object append, py::object plot, py::object callback,
                                  py::object matlabFieldNaming, py::object readNamedValues,
                                  py::object maxPlotRows, py::kwargs plotFigKwArgs) {
  py::tuple args =
      py::make_tuple(self.attr(QV_ID("port")), filename, sampleTimeMs, timedSampling, iodd, format, append,
                     plot, callback, matlabFieldNaming, readNamedValues, maxPlotRows);
  py::dict kwargs = py::dict(plotFigKwArgs);  // the master gets a copy, never the caller's dict
  onMaster(self, "streamProcessDataStart")(*args, **kwargs);
  return py::none();
}

py::object getStreamTable(py::object self) {
  return onMaster(self, "getStreamTable")();
}
py::object streamProcessDataEstimatedTime(py::object self, py::object maxNumber, py::object maxDurationSecs) {
  return forPort(self, "streamProcessDataEstimatedTime", maxNumber, maxDurationSecs);
}
py::object streamProcessDataStop(py::object self, py::object maxNumber, py::object maxDurationSecs) {
  return forPort(self, "streamProcessDataStop", maxNumber, maxDurationSecs);
}

py::object readEvent(py::object self) {
  return forPort(self, "readEvent");
}
py::object getStatusEventAvailable(py::object self) {
  return forPort(self, "getStatusEventAvailable");
}
py::object getStatusPdInvalid(py::object self) {
  return forPort(self, "getStatusPdInvalid");
}
py::object getEventCollectionSize(py::object self) {
  return forPort(self, "getEventCollectionSize");
}
py::object setEventCollectionSize(py::object self, py::object size) {
  return forPort(self, "setEventCollectionSize", size);
}
py::object getEventCollection(py::object self) {
  return forPort(self, "getEventCollection");
}
py::object clearEventCollection(py::object self) {
  forPort(self, "clearEventCollection");
  return py::none();
}
py::object getEventCallback(py::object self) {
  return forPort(self, "getEventCallback");
}
py::object setEventCallback(py::object self, py::object callback, py::object iodd) {
  forPort(self, "setEventCallback", callback, iodd);
  return py::none();
}

}  // namespace fw::device::forward

namespace fw::device {

// Tests: tests/framework/test_device_forwarding.py.
void bindCorvaneForwarding(qv::ClassDef& c) {
  namespace op = forward;
  using py::arg;
  py::object none = py::none();
  c.def("readDigitalInput", op::readDigitalInput,
        "Reads the digital input of pin 2 through the master; 0 without master. Raises "
        "NotConnectedException when the device is not connected.")
      .def("writeDigitalOutput", op::writeDigitalOutput, arg("value"),
           "Sets the digital output of pin 2 to value through the master. Returns None. Raises "
           "NotConnectedException when the device is not connected.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput,
           "Returns the digital output of pin 2 last set, from the master. Raises NotConnectedException "
           "when the device is not connected.")
      .def("readSioInput", op::readSioInput,
           "Reads the standard input of pin 4 through the master; 0 without master. Raises "
           "NotConnectedException when the device is not connected.")
      .def("writeSioOutput", op::writeSioOutput, arg("value"),
           "Sets the standard output of pin 4 to value through the master. Returns None. Raises "
           "NotConnectedException when the device is not connected.")
      .def("getWriteSioOutput", op::getWriteSioOutput,
           "Returns the standard output of pin 4 last set, from the master. Raises NotConnectedException "
           "when the device is not connected.")
      .def("streamProcessDataGetNumErrors", op::streamProcessDataGetNumErrors,
           "Returns the master's count of stream read errors.")
      .def("streamProcessDataStart", op::streamProcessDataStart, arg("filename") = none,
           arg("sampleTimeMs") = 100, arg("timedSampling") = none, arg("iodd") = none, arg("format") = "",
           arg("append") = false, arg("plot") = none, arg("callback") = none,
           arg("matlabFieldNaming") = false, arg("readNamedValues") = none, arg("maxPlotRows") = none,
           arg("plotFigKwArgs"),
           "Starts recording this port's process data: the master's "
           "streamProcessDataStart with this port.\n"
           "Returns None.")
      .def("getStreamTable", op::getStreamTable,
           "Returns the master's stream table of the current or last stream, or None.")
      .def("streamProcessDataEstimatedTime", op::streamProcessDataEstimatedTime, arg("maxNumber") = 0,
           arg("maxDurationSecs") = 0,
           "Returns the recording time in seconds for the limits: the master's "
           "streamProcessDataEstimatedTime\n"
           "with this port.")
      .def("streamProcessDataStop", op::streamProcessDataStop, arg("maxNumber") = 0,
           arg("maxDurationSecs") = 0,
           "Stops the stream after the limits and returns the stream table: the "
           "master's streamProcessDataStop\n"
           "with this port.")
      .def("readEvent", op::readEvent,
           "Returns the next event of this port as (port, event, dioEvent), "
           "(None, None, False) without one:\n"
           "the master's readEvent(port).")
      .def("getStatusEventAvailable", op::getStatusEventAvailable,
           "Returns True when an event waits for this port: the master's getStatusEventAvailable(port).")
      .def("getStatusPdInvalid", op::getStatusPdInvalid,
           "Returns True when the process data in of this port is flagged invalid: the master's\n"
           "getStatusPdInvalid(port).")
      .def("getEventCollectionSize", op::getEventCollectionSize,
           "Returns this port's event collection bound: the master's getEventCollectionSize(port).")
      .def("setEventCollectionSize", op::setEventCollectionSize, arg("size"),
           "Sets this port's event collection bound: the master's setEventCollectionSize(port, size).\n"
           "Returns None.")
      .def("getEventCollection", op::getEventCollection,
           "Returns a list of this port's collected events: the master's getEventCollection(port).")
      .def("clearEventCollection", op::clearEventCollection,
           "Empties this port's collected events: the master's clearEventCollection(port). Returns None.")
      .def("getEventCallback", op::getEventCallback,
           "Returns this port's event callback, or None: the master's getEventCallback(port).")
      .def("setEventCallback", op::setEventCallback, arg("callback") = none, arg("iodd") = none,
           "Sets (None: removes) this port's event callback, kept with iodd: "
           "the master's setEventCallback.\n"
           "Returns None.");
}

}  // namespace fw::device
