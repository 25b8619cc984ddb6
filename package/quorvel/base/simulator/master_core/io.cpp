// io.cpp — a simulated master's process data, digital and SIO inputs and outputs, and its
// hardware-timed process-data stream.
// Tests: tests/simulator/test_sim_master_core_io.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim::core::io {

namespace {

py::bytearray zeroByte() {
  return py::bytearray(std::string(1, '\0'));
}

// How many entries a per-port argument holds when it is given per port, else 0.
py::int_ count(bool islist, py::handle value) {
  return py::int_(islist ? py::len(value) : 0);
}

// extractData(value, index, islist, length) of the framework: a port's share of an argument.
py::object share(py::handle value, size_t index, bool islist, py::handle length) {
  return masterAttr("extractData")(value, index, islist, length);
}

// A PD-out argument given per port: a list or a tuple (subclasses too).
bool perPortPdOut(py::handle pdOut) {
  return py::isinstance<py::list>(pdOut) || py::isinstance<py::tuple>(pdOut);
}

// One input per selected port, read from the port's device (0 without one).
py::object readInputs(py::handle self, py::handle ports, const char* input) {
  self.attr(QV_ID("checkValid"))();
  py::list values;
  forEachPort(self, ports, py::none(), [&](size_t, py::int_ p) {
    if (qv::contains(self.attr(QV_ID("getSimDevicePorts"))(), p))
      values.append(self.attr(QV_ID("_getSimDev"))(p).attr(input)());
    else
      values.append(0);
  });
  return shaped(values, ports);
}

// SIO output of a port: its value in two bytes, unsigned, most significant first.
py::bytes sioImage(py::handle value) {
  py::int_ v(py::reinterpret_borrow<py::object>(value));
  if (v < py::int_(0) || py::int_(0xFFFF) < v)
    refuseAs(PyExc_OverflowError, qv::pformat("SIO output value out of range (0..65535): %s", v));
  return v.attr(QV_ID("to_bytes"))(2, "big");
}

// Hands each plugged device of the selection its share of `value` through `setter`.
void setDeviceInputs(py::handle self, py::handle ports, py::handle value, bool islist, const char* setter,
                     py::handle extra = py::handle(), bool extraList = false) {
  py::int_ n = count(islist, value);
  py::int_ nExtra = extra ? count(extraList, extra) : py::int_(0);
  forEachPort(self, ports, py::none(), [&](size_t index, py::int_ p) {
    py::object dev = self.attr(QV_ID("getSimDevices"))(p, py::arg("raiseException") = false);
    if (!qv::truthy(dev)) return;
    py::object target = dev.attr(QV_ID("_dev")).attr(setter);
    if (extra)
      target(share(value, index, islist, n), share(extra, index, extraList, nExtra));
    else
      target(share(value, index, islist, n));
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Process data

py::object readProcessData(py::object self, py::object ports, py::object, py::object) {
  qv::callMethod(self, QV_ID("checkValid"));
  py::list values;
  forEachPort(self, ports, py::none(), [&](size_t, py::int_ p) {
    if (qv::contains(qv::callMethod(self, QV_ID("getSimDevicePorts")), p))
      values.append(qv::callMethod(self.attr(QV_ID("_getSimDev"))(p), QV_ID("readProcessData")));
    else
      values.append(zeroByte());
  });
  return shaped(values, ports);
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object) {
  self.attr(QV_ID("checkValid"))();
  bool islist = perPortPdOut(pdOut);
  py::int_ n = count(islist, pdOut);
  // Stored as written, whatever its type or length: the master keeps what the host sends.
  py::list zeros;
  py::object stored = self.attr(QV_ID("pdOut"));
  forEachPort(self, ports, pdOut, [&](size_t i, py::int_ p) {
    stored[p] = share(pdOut, i, islist, n);
    zeros.append(0);
  });
  return shaped(zeros, ports);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object) {
  self.attr(QV_ID("checkValid"))();
  bool islist = perPortPdOut(pdOut);
  size_t n = islist ? py::len(pdOut) : 0;
  py::object devicePorts = self.attr(QV_ID("getSimDevicePorts"))();
  // Port by port, as a master exchanges them: a failure at one port ends the call, and the ports
  // before it keep their exchange.
  py::list pdIn;
  forEachPort(self, ports, pdOut, [&](size_t index, py::int_ p) {
    if (!qv::contains(devicePorts, p)) {
      pdIn.append(zeroByte());
      return;
    }
    if (islist && index >= n)
      refuseAs(PyExc_IndexError, qv::pformat("Process data out list has no entry for port %s", p));
    py::object value = islist ? py::object(pdOut[py::int_(index)]) : pdOut;
    pdIn.append(self.attr(QV_ID("_getSimDev"))(p).attr(QV_ID("transferProcessData"))(value));
  });
  return shaped(pdIn, ports);
}

py::object getWriteProcessData(py::object self, py::object ports, py::object) {
  self.attr(QV_ID("checkValid"))();
  py::object sioInput = mode("SIO_INPUT");
  py::object sioOutput = mode("SIO_OUTPUT");
  py::list values;
  forEachPort(self, ports, py::none(), [&](size_t, py::int_ p) {
    py::object image = self.attr(QV_ID("pdOut"))[p];
    py::object portMode = self.attr(QV_ID("_cfgPortMode"))[p];
    py::object nout = portMode.equal(sioInput)    ? py::object(py::int_(0))
                      : portMode.equal(sioOutput) ? py::object(py::int_(1))
                                                  : py::object(self.attr(QV_ID("_cfgPdOutBytes"))[p]);
    if (nout.not_equal(py::int_(0)))
      values.append(image[qv::builtin("slice")(nout)]);
    else
      values.append(py::bytes(std::string(1, '\0')));
  });
  return shaped(values, ports);
}

py::object setReadProcessData(py::object self, py::object ports, py::object pdIn, py::object invalid) {
  self.attr(QV_ID("checkValid"))();
  bool plist = qv::truthy(qv::T("is_list_none")(ports));
  bool islist = plist && qv::isListLike(pdIn) && !qv::truthy(qv::T("is_int_list")(pdIn));
  bool islist2 = plist && qv::isListLike(invalid);
  setDeviceInputs(self, ports, pdIn, islist, "setReadProcessData", invalid, islist2);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Digital and SIO input and output

py::object readSioInput(py::object self, py::object ports, py::object) {
  return readInputs(self, ports, "readSioInput");
}

py::object readDigitalInput(py::object self, py::object ports, py::object) {
  return readInputs(self, ports, "readDigitalInput");
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return self.attr(QV_ID("_writeDigitalOutput"))(ports, value, stat);
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("_getWriteDigitalOutput"))(ports, stat);
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return self.attr(QV_ID("_writeDigitalOutput"))(ports, value, stat, py::arg("sio") = true);
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("_getWriteDigitalOutput"))(ports, stat, py::arg("sio") = true);
}

py::object setReadDigitalInput(py::object self, py::object ports, py::object value) {
  return self.attr(QV_ID("_setReadDigitalInput"))(ports, value, false);
}

py::object setReadSioInput(py::object self, py::object ports, py::object value) {
  return self.attr(QV_ID("_setReadDigitalInput"))(ports, value, true);
}

py::object _setReadDigitalInput(py::object self, py::object ports, py::object value, py::object sio) {
  self.attr(QV_ID("checkValid"))();
  bool islist = qv::truthy(qv::T("is_list_none")(ports)) && qv::isListLike(value);
  setDeviceInputs(self, ports, value, islist, qv::truthy(sio) ? "setReadSioInput" : "setReadDigitalInput");
  return py::none();
}

py::object _intVal(py::object val) {
  return intOf(val);
}

py::object _intBytesVal(py::object val) {
  return intOf(val).attr(QV_ID("to_bytes"))(1, "big");
}

py::object _writeDigitalOutput(py::object self, py::object ports, py::object value, py::object,
                               py::object sio) {
  self.attr(QV_ID("checkValid"))();
  bool islist = qv::isListLike(value);
  py::int_ n = count(islist, value);
  bool toSio = qv::truthy(sio);
  py::object target = self.attr(toSio ? "pdOut" : "_digitalOutput");
  // A value without an integer form ends the call, the ports before it keep theirs.
  forEachPort(self, ports, py::none(), [&](size_t k, py::int_ p) {
    py::int_ v = intOf(share(value, k, islist, n));
    target[p] = toSio ? py::object(sioImage(v)) : py::object(v);
  });
  return py::int_(0);
}

py::object _getWriteDigitalOutput(py::object self, py::object ports, py::object, py::object sio) {
  self.attr(QV_ID("checkValid"))();
  bool fromSio = qv::truthy(sio);
  py::object source = self.attr(fromSio ? "pdOut" : "_digitalOutput");
  py::object fromBytes = qv::builtin("int").attr(QV_ID("from_bytes"));
  py::list values;
  forEachPort(self, ports, py::none(), [&](size_t, py::int_ p) {
    py::object stored = source[p];
    values.append(fromSio ? fromBytes(stored, "big") : stored);
  });
  return shaped(values, ports);
}

// ---------------------------------------------------------------------------------------------
// Hardware-timed streaming

namespace {

// Time a stopping stream waits for a sampling step under way.
constexpr double kStreamJoinTimeoutSecs = 5.0;

py::object callerLogger() {
  py::object iodd = caller();
  return qv::truthy(iodd) ? py::object(iodd.attr(QV_ID("_logger"))) : py::object(py::none());
}

// The end marker goes in after the timer has ended, so no sample can follow it (a step under way
// put its sample behind the marker, where the reader never took it). A timer whose thread has not
// started yet (a start on another thread between storing and starting it) is only cancelled: it ends
// at once when started. The stream's fields are cleared only while they still hold this timer, as a
// start on another thread may have stored a new one meanwhile.
void endStream(py::handle self, py::handle timer, py::handle samples) {
  timer.attr(QV_ID("cancel"))();
  if (qv::truthy(timer.attr(QV_ID("is_alive"))()) &&
      !timer.is(qv::global("threading").attr(QV_ID("current_thread"))()))
    timer.attr(QV_ID("join"))(kStreamJoinTimeoutSecs);
  samples.attr(QV_ID("put"))(py::none());
  if (py::object(self.attr(QV_ID("_pdStreamTimer"))).is(timer)) {
    self.attr(QV_ID("_pdStreamTimer")) = py::none();
    self.attr(QV_ID("_pdPort")) = py::none();
  }
}

}  // namespace

void endStoredStream(py::handle self) {
  py::object timer = self.attr(QV_ID("_pdStreamTimer"));
  if (!qv::truthy(timer)) return;
  endStream(self, timer, self.attr(QV_ID("_pdStreamData")));
}

py::object getStreamingSpec(py::object) {
  return py::make_tuple(1, 10, 2550, 0.5);
}

py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling) {
  self.attr(QV_ID("checkValid"))();
  int refusal = streamStartRefusal(py::float_(sampleTimeMs), qv::truthy(self.attr(QV_ID("_pdStreamTimer"))));
  if (refusal != kStreamStartOk) return py::make_tuple(refusal, 0);
  py::tuple limits = self.attr(QV_ID("getStreamingSpec"))();
  py::tuple setup =
      self.attr(QV_ID("_checkStreamSetup"))(sampleTimeMs, limits[0], limits[1], limits[2], limits[3], timedSampling);
  py::object dt = setup[0];
  py::object sampleTime = multiply(dt, setup[1]);
  if (qv::truthy(setup[2])) return py::make_tuple(-1, sampleTime);
  // A port the master's process-data read refuses is refused before anything starts: a timer on it
  // would never sample. The port is kept as given, as that read takes it.
  forEachPort(self, port, py::none(), [](size_t, py::int_) {});
  py::object p = port;
  self.attr(QV_ID("_pdPort")) = p;
  py::object samples = qv::global("queue").attr(QV_ID("Queue"))();
  self.attr(QV_ID("_pdStreamData")) = samples;
  self.attr(QV_ID("_pdStreamFailures")) = py::list();
  py::str name = qv::pformat("SimPdStream ('%s', %s)", self.attr(QV_ID("address")), p);
  py::object timer = qv::T("RepeatTimer")(name, trueDiv(dt, py::int_(1000)),
                                            self.attr(QV_ID("_pdGenStreamTimerCallback")), callerLogger());
  // A stream left running must not keep the interpreter from exiting.
  timer.attr(QV_ID("daemon")) = true;
  self.attr(QV_ID("_pdStreamTimer")) = timer;
  timer.attr(QV_ID("start"))();
  // A removal on another thread may have stopped the stream before this timer was stored and made
  // the master invalid since: the timer would outlive its master.
  try {
    self.attr(QV_ID("checkValid"))();
  } catch (py::error_already_set&) {
    endStream(self, timer, samples);
    throw;
  }
  return py::make_tuple(0, sampleTime);
}

py::object parseStreamProcessDataCmd(py::object self, py::object, py::object finish) {
  py::object samples = self.attr(QV_ID("_pdStreamData"));
  if (qv::truthy(finish) && qv::truthy(samples.attr(QV_ID("empty"))())) return py::none();
  return samples.attr(QV_ID("get_nowait"))();
}

py::object streamProcessDataStopCmd(py::object self) {
  self.attr(QV_ID("checkValid"))();
  endStoredStream(self);
  return py::none();
}

py::object _pdGenStreamTimerCallback(py::object self) {
  py::object p = self.attr(QV_ID("_pdPort"));
  py::object samples = self.attr(QV_ID("_pdStreamData"));
  try {
    samples.attr(QV_ID("put"))(self.attr(QV_ID("readProcessData"))(p, py::none()));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    // The step adds no sample and the sampling goes on, as a failing read of a timer-read stream
    // does; the master driver counts the failure in the framework's stream.
    self.attr(QV_ID("_pdStreamFailures")).attr(QV_ID("append"))(e.value());
  }
  return py::none();
}

}  // namespace sim::core::io

namespace sim::core {

// SimMasterCore's process data, digital and SIO I/O and process-data stream.
// Tests: tests/simulator/test_sim_master_core_io.py.
void bindSimMasterCoreIo(qv::ClassDef& c) {
  namespace op = io;
  py::object none = py::none();
  c
      .def("readProcessData", op::readProcessData, py::arg("ports"), py::arg("stat"),
           py::arg("noLock") = false,
           "Returns the process data in of the simulated device in each selected port (a zero byte for\n"
           "a port without one): one value for an int port, else a list. Raises DriverException when\n"
           "invalid, or (also an IndexError) for a port not on the master.")
      .def("writeProcessData", op::writeProcessData, py::arg("ports"), py::arg("pdOut"), py::arg("stat"),
           "Stores pdOut (one value, or one per port in a list or tuple) as the process data out of the\n"
           "selected ports; returns 0 per port: one value for an int port, else a list. Raises\n"
           "DriverException when invalid, or (also an IndexError) for a port not on the master.")
      .def("transferProcessData", op::transferProcessData, py::arg("ports"), py::arg("pdOut"),
           py::arg("stat"),
           "Hands each selected port's pdOut to its simulated device and returns the process data in\n"
           "each answers (a zero byte for a port without device): one value for an int port, else a\n"
           "list. Raises DriverException when invalid, or (also an IndexError) for a port not on the\n"
           "master, IndexError when a pdOut list has no entry for a port.")
      .def("getWriteProcessData", op::getWriteProcessData, py::arg("ports"), py::arg("stat"),
           "Returns the process data out written to each selected port, cut to the port's output length\n"
           "(1 byte in SIO output mode, a zero byte when it has none): one value for an int port, else\n"
           "a list. Raises DriverException when invalid, or (also an IndexError) for a port not on the\n"
           "master.")
      .def("readSioInput", op::readSioInput, py::arg("ports"), py::arg("stat"),
           "Returns the SIO input of the simulated device in each selected port (0 for a port without\n"
           "one): one value for an int port, else a list. Raises DriverException when invalid, or (also\n"
           "an IndexError) for a port not on the master.")
      .def("readDigitalInput", op::readDigitalInput, py::arg("ports"), py::arg("stat"),
           "Returns the digital input of the simulated device in each selected port (0 for a port\n"
           "without one): one value for an int port, else a list. Raises DriverException when invalid,\n"
           "or (also an IndexError) for a port not on the master.")
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"),
           "Sets the digital output (pin 2) of the selected ports to value (one int, or one per port);\n"
           "returns 0. Raises DriverException when invalid, or (also an IndexError) for a port not on\n"
           "the master, TypeError or ValueError for a value without an int form.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"),
           "Returns the digital output (pin 2) written to each selected port: one value for an int\n"
           "port, else a list. Raises DriverException when invalid, or (also an IndexError) for a port\n"
           "not on the master.")
      .def("writeSioOutput", op::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"),
           "Sets the SIO output of the selected ports to value (one int, or one per port), kept as two\n"
           "bytes of process data out; returns 0. Raises DriverException when invalid, or (also an\n"
           "IndexError) for a port not on the master, OverflowError for a value outside 0..65535.")
      .def("getWriteSioOutput", op::getWriteSioOutput, py::arg("ports"), py::arg("stat"),
           "Returns the SIO output written to each selected port, as an int: one value for an int port,\n"
           "else a list. Raises DriverException when invalid, or (also an IndexError) for a port not on\n"
           "the master.")
      .def("setReadProcessData", op::setReadProcessData, py::arg("ports"), py::arg("pdIn"),
           py::arg("invalid") = false,
           "Sets the process data in (and its invalid flag) that the simulated device in each selected\n"
           "port gives; one value for all ports or one per port. Ports without device are skipped;\n"
           "returns None. Raises DriverException when invalid, or (also an IndexError) for a port not\n"
           "on the master.")
      .def("setReadDigitalInput", op::setReadDigitalInput, py::arg("ports"), py::arg("value"),
           "Sets the digital input that the simulated device in each selected port gives (one value, or\n"
           "one per port); ports without device are skipped; returns None. Raises DriverException when\n"
           "invalid, or (also an IndexError) for a port not on the master.")
      .def("setReadSioInput", op::setReadSioInput, py::arg("ports"), py::arg("value"),
           "Sets the SIO input that the simulated device in each selected port gives (one value, or one\n"
           "per port); ports without device are skipped; returns None. Raises DriverException when\n"
           "invalid, or (also an IndexError) for a port not on the master.")
      .def("_setReadDigitalInput", op::_setReadDigitalInput, py::arg("ports"), py::arg("value"),
           py::arg("sio"))
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the process data stream limits of the simulated master: (1, 10, 2550, 0.5).")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, py::arg("port"),
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none,
           "Starts sampling the process data in of the port every sampleTimeMs on a timer; returns\n"
           "(code, sample time): code 0 when started, 1 for a sample time of 0 or less, 2 while a\n"
           "stream runs, -1 when the timing cannot be met. Raises DriverException when invalid, or\n"
           "(also an IndexError) for a port not on the master.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, py::arg("data"), py::arg("finish"),
           "Returns the next sample of the process data stream without waiting (None once the stream\n"
           "has stopped, or when finish is true and no sample waits). Raises AttributeError when no\n"
           "stream was started (no queue yet), queue.Empty when no sample waits and finish is false.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Stops the process data stream, if one runs, and queues its end marker; returns None. Raises\n"
           "DriverException when invalid.")
      .def_static("_intVal", op::_intVal, py::arg("val"))
      .def_static("_intBytesVal", op::_intBytesVal, py::arg("val"))
      .def("_writeDigitalOutput", op::_writeDigitalOutput, py::arg("ports"), py::arg("value"),
           py::arg("stat"), py::arg("sio") = false)
      .def("_getWriteDigitalOutput", op::_getWriteDigitalOutput, py::arg("ports"), py::arg("stat"),
           py::arg("sio") = false)
      .def("_pdGenStreamTimerCallback", op::_pdGenStreamTimerCallback);
}

}  // namespace sim::core
