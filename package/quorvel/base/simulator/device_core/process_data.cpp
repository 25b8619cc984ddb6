// process_data.cpp — process data in and out of a simulated device, its digital and SIO inputs,
// its PD-in and event status, and its events.
// Tests: tests/simulator/test_sim_device_core_pd.py.
#include <algorithm>

#include "simulator/device_core/device_core.hpp"

namespace sim::dc::process_data {

namespace {

void requirePdIn(py::handle self) {
  if (!qv::compare(self.attr(QV_ID("pdInByteLength")), py::int_(0), Py_GT))
    qv::raiseT("DriverException", "Process data in is not available");
}

void requirePdOut(py::handle self) {
  if (!qv::compare(self.attr(QV_ID("pdOutByteLength")), py::int_(0), Py_GT))
    qv::raiseT("DriverException", "Process data out is not available");
}

bool callable(py::handle o) {
  return PyCallable_Check(o.ptr()) != 0;
}

py::list listOf(py::handle item) {
  py::list l;
  l.append(item);
  return l;
}

// The (sample, invalid flag) pair a PD-in function returns, unpacked as Python unpacks two values.
std::pair<py::object, py::object> samplePair(py::handle result) {
  py::tuple t = py::reinterpret_steal<py::tuple>(PySequence_Tuple(result.ptr()));
  if (!t) throw py::error_already_set();
  if (t.size() > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
  if (t.size() < 2)
    qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 2, got %d)", t.size()));
  return {t[0], t[1]};
}

// The master core entry of this device's port in the per-port list `name`.
py::object portEntry(py::handle self, const char* name) {
  return self.attr(QV_ID("master")).attr(QV_ID("core")).attr(name)[self.attr(QV_ID("port"))];
}

py::object asBytes(py::handle sample) {
  PyObject* r = PyBytes_FromObject(sample.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

}  // namespace

py::object currentPdIn(py::handle self) {
  if (!qv::compare(self.attr(QV_ID("pdInByteLength")), py::int_(0), Py_GT)) return py::none();
  py::object source = self.attr(QV_ID("pdIn"));
  long long pos = std::max(self.attr(QV_ID("pdIndex")).cast<long long>(), 0LL);
  if (callable(source)) return asBytes(samplePair(source(pos)).first);
  if (!PyList_Check(source.ptr()) && !PyTuple_Check(source.ptr())) return asBytes(source);
  long long n = static_cast<long long>(py::len(source));
  if (n == 0) return py::none();
  return asBytes(source[py::int_(std::min(pos, n - 1))]);
}

py::object currentPdOut(py::handle self) {
  if (!qv::compare(self.attr(QV_ID("pdOutByteLength")), py::int_(0), Py_GT)) return py::none();
  if (!qv::truthy(self.attr(QV_ID("_pluggedin")))) return py::none();
  py::object master = self.attr(QV_ID("master"));
  if (master.is_none()) return py::none();
  py::object stored = master.attr(QV_ID("core")).attr(QV_ID("pdOut"))[self.attr(QV_ID("port"))];
  return stored.is_none() ? py::none() : asBytes(stored);
}

py::object readProcessData(py::object self) {
  qv::callMethod(self, QV_ID("checkValid"));
  requirePdIn(self);
  long long pos = self.attr(QV_ID("pdIndex")).cast<long long>();
  py::object source = self.attr(QV_ID("pdIn"));
  // bytearray(sample), without looking the builtin up per read
  auto copy = [](py::handle sample) {
    PyObject* r = PyByteArray_FromObject(sample.ptr());
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
  };
  if (callable(source)) {
    auto [sample, invalid] = samplePair(source(pos + 1));
    py::object out = copy(sample);
    self.attr(QV_ID("pdInInvalid")) = invalid;
    self.attr(QV_ID("pdIndex")) = pos + 1;
    return out;
  }
  if (!PyList_Check(source.ptr()) && !PyTuple_Check(source.ptr())) {
    // one sample (a single SIO input value): handed out whole, the position stays
    return copy(source);
  }
  long long n = static_cast<long long>(py::len(source));
  if (pos < n - 1) ++pos;
  py::object out = copy(source[py::int_(pos)]);
  self.attr(QV_ID("pdIndex")) = pos;
  return out;
}

py::object writeProcessData(py::object self, py::object pdOut) {
  self.attr(QV_ID("checkValid"))();
  requirePdOut(self);
  if (PyByteArray_Check(pdOut.ptr()) || PyMemoryView_Check(pdOut.ptr())) pdOut = qv::builtin("bytes")(pdOut);
  if (!PyBytes_Check(pdOut.ptr())) qv::raiseT("DriverException", "Process data out requires bytes data");
  py::object expected = self.attr(QV_ID("pdOutByteLength"));
  if (!qv::compare(py::int_(py::len(pdOut)), expected, Py_EQ))
    qv::raiseT("DriverException", qv::pformat("Process data out expects %d bit, data is %d bit",
                                              py::int_(expected) * py::int_(8), py::len(pdOut) * 8));
  self.attr(QV_ID("master")).attr(QV_ID("core")).attr(QV_ID("pdOut"))[self.attr(QV_ID("port"))] = pdOut;
  return py::int_(0);
}

py::object transferProcessData(py::object self, py::object pdOut) {
  self.attr(QV_ID("checkValid"))();
  py::object core = qv::cls("SimCore");
  core.attr(QV_ID("writeProcessData"))(self, pdOut);
  return core.attr(QV_ID("readProcessData"))(self);
}

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  self.attr(QV_ID("checkValid"))();
  portEntry(self, "evPdOutStatus")[py::int_(1)] = pdValid;
  return py::int_(0);
}

py::object readSioInput(py::object self) {
  return self.attr(QV_ID("_readDigitalInput"))(self.attr(QV_ID("stat")), py::arg("sio") = true);
}

py::object readDigitalInput(py::object self) {
  return self.attr(QV_ID("_readDigitalInput"))(self.attr(QV_ID("stat")));
}

py::object setReadProcessData(py::object self, py::object pdIn, py::object invalid) {
  self.attr(QV_ID("checkValid"))();
  requirePdIn(self);
  py::object flags;
  if (callable(pdIn)) {
    flags = py::bool_(false);  // the function hands out its own flag on every read
  } else {
    if (pdIn.is_none()) qv::raiseT("DriverException", "No process data in values given");
    pdIn = self.attr(QV_ID("convertPdInRaw"))(pdIn);
    flags = qv::isListLike(invalid) ? invalid : py::object(listOf(invalid));
  }
  self.attr(QV_ID("pdIn")) = pdIn;
  self.attr(QV_ID("pdInInvalid")) = flags;
  self.attr(QV_ID("pdIndex")) = -1;
  return py::none();
}

py::object setReadDigitalInput(py::object self, py::object value) {
  py::object pair = self.attr(QV_ID("_setReadInput"))(value, qv::global("SimMasterCore").attr(QV_ID("_intVal")));
  self.attr(QV_ID("_digitalInput")) = pair[py::int_(0)];
  self.attr(QV_ID("diIndex")) = pair[py::int_(1)];
  return py::none();
}

py::object setReadSioInput(py::object self, py::object value) {
  py::object pair =
      self.attr(QV_ID("_setReadInput"))(value, qv::global("SimMasterCore").attr(QV_ID("_intBytesVal")));
  self.attr(QV_ID("pdIn")) = pair[py::int_(0)];
  self.attr(QV_ID("pdIndex")) = pair[py::int_(1)];
  return py::none();
}

py::object getWriteProcessData(py::object self) {
  requirePdOut(self);
  return self.attr(QV_ID("master")).attr(QV_ID("getWriteProcessData"))(self.attr(QV_ID("port")), self.attr(QV_ID("stat")));
}

py::object getStatusEventAvailable(py::object self) {
  return self.attr(QV_ID("master")).attr(QV_ID("getStatusEventAvailable"))(self.attr(QV_ID("port")));
}

py::object getStatusPdInvalid(py::object self) {
  py::object pos = self.attr(QV_ID("pdIndex"));
  // nothing handed out since the source was set
  if (qv::compare(pos, py::int_(0), Py_LT)) return py::bool_(true);
  py::object flags = self.attr(QV_ID("pdInInvalid"));
  Py_ssize_t n = PyObject_Length(flags.ptr());
  if (n < 0) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    // A PD-in function's flag is one value, the one it returned last, not one flag per position: it
    // is the status, and the position stays, so that reads go on passing 0, 1, 2, ... to the function.
    PyErr_Clear();
    return flags;
  }
  try {
    // Past the flags, the last flag answers and the PD-in sequence starts again from its first sample.
    if (!qv::compare(pos, py::int_(n), Py_LT)) {
      pos = py::int_(-1);
      self.attr(QV_ID("pdIndex")) = pos;
    }
    return flags[pos];
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return py::none();
  }
}

py::object triggerEvent(py::object self, py::object event, py::object evtype, py::object mode,
                        py::object source, py::object delay) {
  self.attr(QV_ID("checkValid"))();
  self.attr(QV_ID("_checkPluggedIn"))();
  self.attr(QV_ID("master")).attr(QV_ID("triggerEvent"))(self.attr(QV_ID("port")), event, evtype, mode, source, delay);
  return py::none();
}

}  // namespace sim::dc::process_data

namespace sim::dc {

// SimCore's process data, digital and SIO inputs, status and events.
// Tests: tests/simulator/test_sim_device_core_pd.py.
void bindSimCoreProcessData(qv::ClassDef& c) {
  namespace op = process_data;
  c
      .def("readProcessData", op::readProcessData,
           "Returns the next process data in sample as a bytearray: the next of a sequence (its last\n"
           "one repeating), a single value whole, or what a PD-in function gives (with its invalid\n"
           "flag). Raises DriverException when the device has no process data in or is invalid.")
      .def("writeProcessData", op::writeProcessData, py::arg("pdOut"),
           "Stores pdOut (bytes-like, exactly the device's output length) as the process data out of\n"
           "its master port; returns 0. Raises DriverException when the device has no process data out,\n"
           "is invalid, or the data are no bytes or of another length.")
      .def("transferProcessData", op::transferProcessData, py::arg("pdOut"),
           "Writes pdOut as SimCore.writeProcessData does, then returns the next process data in sample\n"
           "as SimCore.readProcessData does. Raises what those raise.")
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, py::arg("pdValid"),
           "Sets the process-data-out valid flag of the device's master port to pdValid; returns 0.\n"
           "Raises DriverException when invalid.")
      .def("readSioInput", op::readSioInput,
           "Returns the next SIO input value as an int: the next of a sequence (its last one\n"
           "repeating), a single value, or what an input function gives. Raises DriverException when\n"
           "invalid.")
      .def("readDigitalInput", op::readDigitalInput,
           "Returns the next digital input value: the next of a sequence (its last one repeating), a\n"
           "single value, or what an input function gives. Raises DriverException when invalid.")
      .def("setReadProcessData", op::setReadProcessData, py::arg("pdIn"), py::arg("invalid") = false,
           "Sets the process data in the device gives: one sample, a sequence of samples handed out in\n"
           "turn (see convertPdInRaw) or a function of the read count returning (sample, invalid);\n"
           "invalid is the flag, or one flag per sample. Returns None. Raises DriverException when the\n"
           "device has no process data in, is invalid, or pdIn is None; IndexError for an empty sequence.")
      .def("setReadDigitalInput", op::setReadDigitalInput, py::arg("value"),
           "Sets the digital input the device gives: one value, a sequence handed out in turn, or a\n"
           "function of the read count; values are taken as ints. Returns None. Raises DriverException\n"
           "when the device is invalid.")
      .def("setReadSioInput", op::setReadSioInput, py::arg("value"),
           "Sets the SIO input the device gives: one value, a sequence handed out in turn, or a\n"
           "function of the read count; values are kept as one byte. Returns None. Raises\n"
           "DriverException when the device is invalid.")
      .def("getWriteProcessData", op::getWriteProcessData,
           "Returns the process data out written to the device's master port, as the master's\n"
           "getWriteProcessData gives it. Raises DriverException when the device has no process data\n"
           "out.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable,
           "Returns the event-available flag of the device's port as its master's\n"
           "getStatusEventAvailable gives it (with the master's checks).")
      .def("getStatusPdInvalid", op::getStatusPdInvalid,
           "Returns the invalid flag of the process data in sample handed out last: True before the\n"
           "first read, the last flag when past the flags (the samples then start again), the flag a\n"
           "PD-in function returned last, None when no flag can be read.")
      .def("triggerEvent", op::triggerEvent, py::arg("event"), py::arg("evtype"), py::arg("mode"),
           py::arg("source"), py::arg("delay") = 0,
           "Has the master store an event (event code, evtype, mode, source) at the device's port,\n"
           "after delay seconds when delay > 0; returns None. Raises DriverException when the device or\n"
           "its base driver is invalid, SimNotPluggedinException while it or its master is not plugged\n"
           "in.");
}

}  // namespace sim::dc
