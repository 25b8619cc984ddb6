// access.cpp — a simulated master's access operations: each checks the communication state where
// it must and hands its arguments to the core, which reaches the simulated devices.
// Tests: tests/simulator/test_sim_master_driver_access.py.
#include "simulator/master_driver/driver.hpp"

namespace sim::driver::access {

namespace {

// The core's operation `name` with the arguments in the same order, after the communication gate.
template <typename... A>
py::object gatedCall(py::handle self, py::handle name, A&&... args) {
  checkComm(self);
  return coreOf(self).attr(name)(std::forward<A>(args)...);
}

// The core's operation `name` at once: the simulation controls and queries run in every state.
template <typename... A>
py::object coreCall(py::handle self, py::handle name, A&&... args) {
  return coreOf(self).attr(name)(std::forward<A>(args)...);
}

// The gate of the information operations: nothing to report while not connected.
bool reportsInfo(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("connected"))())) return false;
  if (!qv::truthy(self.attr(QV_ID("pluggedin"))())) qv::raiseT("CommunicationFailedError");
  return true;
}

}  // namespace

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  return gatedCall(self, QV_ID("read"), port, index, subIdx, stat, iodd, noLock);
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  return gatedCall(self, QV_ID("write"), port, index, subIdx, data, stat, iodd);
}

py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock) {
  return gatedCall(self, QV_ID("readProcessData"), ports, stat, noLock);
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  return gatedCall(self, QV_ID("writeProcessData"), ports, pdOut, stat);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  return gatedCall(self, QV_ID("transferProcessData"), ports, pdOut, stat);
}

py::object getWriteProcessData(py::object self, py::object ports, py::object stat) {
  return gatedCall(self, QV_ID("getWriteProcessData"), ports, stat);
}

py::object setReadProcessData(py::object self, py::object ports, py::object pdIn, py::object invalid) {
  return coreCall(self, QV_ID("setReadProcessData"), ports, pdIn, invalid);
}

py::object setReadDigitalInput(py::object self, py::object ports, py::object value) {
  return coreCall(self, QV_ID("setReadDigitalInput"), ports, value);
}

py::object setReadSioInput(py::object self, py::object ports, py::object value) {
  return coreCall(self, QV_ID("setReadSioInput"), ports, value);
}

py::object setBlobRead(py::object self, py::object port, py::object bid, py::object data) {
  return coreCall(self, QV_ID("setBlobRead"), port, bid, data);
}

py::object getBlobWritten(py::object self, py::object port, py::object bid) {
  return coreCall(self, QV_ID("getBlobWritten"), port, bid);
}

py::object getStreamingSpec(py::object self) {
  return coreCall(self, QV_ID("getStreamingSpec"));
}

py::object getStatusPdInvalid(py::object self, py::object port) {
  return gatedCall(self, QV_ID("getStatusPdInvalid"), port);
}

py::object readDigitalInput(py::object self, py::object ports, py::object stat) {
  return gatedCall(self, QV_ID("readDigitalInput"), ports, stat);
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return gatedCall(self, QV_ID("writeDigitalOutput"), ports, value, stat);
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat) {
  return gatedCall(self, QV_ID("getWriteDigitalOutput"), ports, stat);
}

py::object readSioInput(py::object self, py::object ports, py::object stat) {
  return gatedCall(self, QV_ID("readSioInput"), ports, stat);
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return gatedCall(self, QV_ID("writeSioOutput"), ports, value, stat);
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object stat) {
  return gatedCall(self, QV_ID("getWriteSioOutput"), ports, stat);
}

py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object) {
  if (!reportsInfo(self)) return py::none();
  return coreCall(self, QV_ID("getDeviceInfo"), ports, identIndexes);
}

py::object getDevices(py::object self, py::object maxNum, py::object ports, py::object options) {
  return gatedCall(self, QV_ID("getDevices"), maxNum, ports, options);
}

py::object getMasterInfo(py::object self) {
  if (!reportsInfo(self)) return py::none();
  return coreCall(self, QV_ID("getMasterInfo"));
}

py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling) {
  return gatedCall(self, QV_ID("streamProcessDataStartCmd"), port, sampleTimeMs, timedSampling);
}

py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object finish) {
  return gatedCall(self, QV_ID("parseStreamProcessDataCmd"), data, finish);
}

// A running stream is always stopped, also on a master that is unplugged or going away: its timer
// must not outlive the master's reachability.
py::object streamProcessDataStopCmd(py::object self) {
  if (!qv::truthy(coreOf(self).attr(QV_ID("_pdStreamTimer")))) checkComm(self);
  coreCall(self, QV_ID("streamProcessDataStopCmd"));
  return py::none();
}

py::object getIoddMasterBridge(py::object self) {
  return coreCall(self, QV_ID("getIoddMasterBridge"));
}

// A failed sampling step of the core, counted and reported as the framework's stream timer does a
// failed read: one error in `_pdErrors`, the traceback logged at log level 9 and above and issued as
// a warning. Runs on the reader's thread, which owns `_pdErrors` while a stream runs.
void countSamplingFailure(py::object self, py::object failure) {
  self.attr(QV_ID("_pdErrors")) = py::object(self.attr(QV_ID("_pdErrors"))) + py::int_(1);
  py::object trace = py::str("").attr(QV_ID("join"))(
      qv::import("traceback").attr(QV_ID("format_exception"))(failure));
  py::object logger = qv::loggerIfCaller();
  if (!logger.is_none() && py::object(logger.attr(QV_ID("_logLevel"))) >= py::int_(9))
    logger.attr(QV_ID("error"))("PD stream callback error: %s%s", failure, qv::T("format_exception")(failure));
  qv::import("warnings").attr(QV_ID("warn"))(trace);
}

// The framework's reader asks here each period; the core's failed sampling steps are counted on the
// way.
py::object _hasData(py::object self) {
  py::object core = coreOf(self);
  py::object failures = core.attr(QV_ID("_pdStreamFailures"));
  while (qv::truthy(failures)) countSamplingFailure(self, failures.attr(QV_ID("pop"))(0));
  py::object samples = core.attr(QV_ID("_pdStreamData"));
  // No stream was ever started: no sample can be waiting.
  bool waiting = !samples.is_none() && !qv::truthy(samples.attr(QV_ID("empty"))());
  return py::make_tuple(waiting, py::none());
}

}  // namespace sim::driver::access

namespace sim::driver {

// SimMasterDriver's access operations, handed to the core.
// Tests: tests/simulator/test_sim_master_driver_access.py.
void bindSimMasterDriverAccess(qv::ClassDef& c) {
  namespace op = access;
  py::object none = py::none();
  py::object identIndexes = qv::builtin("range")(16, 25);
  c
      .def("read", op::read, py::arg("port"), py::arg("index"), py::arg("subIdx") = 0, py::arg("stat") = none,
           py::arg("iodd") = none, py::arg("noLock") = false,
           "Reads ISDU index/sub-index from the simulated device on the port; returns the bytes. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged), and\n"
           "what SimMasterCore.read raises (IOLinkException 1 without IO-Link at the port,\n"
           "IOLinkException with the device's refusal).")
      .def("write", op::write, py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("stat"), py::arg("iodd") = none,
           "Writes data to ISDU index/sub-index of the simulated device on the port; returns 0. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged), and\n"
           "what SimMasterCore.write raises (IOLinkException 1 without IO-Link at the port,\n"
           "IOLinkException with the device's refusal).")
      .def("readProcessData", op::readProcessData, py::arg("ports"), py::arg("stat"),
           py::arg("noLock") = false,
           "Returns the process data in of the simulated device in each selected port (a zero byte for\n"
           "a port without one): one value for an int port, else a list. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged), and\n"
           "what SimMasterCore.readProcessData raises.")
      .def("writeProcessData", op::writeProcessData, py::arg("ports"), py::arg("pdOut"), py::arg("stat"),
           "Stores pdOut (one value, or one per port in a list or tuple) as the process data out of the\n"
           "selected ports; returns 0 per port: one value for an int port, else a list. Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged), and\n"
           "what SimMasterCore.writeProcessData raises.")
      .def("transferProcessData", op::transferProcessData, py::arg("ports"), py::arg("pdOut"),
           py::arg("stat"),
           "Hands each selected port's pdOut to its simulated device and returns the process data in\n"
           "each answers (a zero byte for a port without device): one value for an int port, else a\n"
           "list. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged), and what SimMasterCore.transferProcessData raises.")
      .def("getWriteProcessData", op::getWriteProcessData, py::arg("ports"), py::arg("stat"),
           "Returns the process data out written to each selected port, cut to the port's output\n"
           "length: one value for an int port, else a list. Raises MasterNotConnectedException (not\n"
           "connected) or CommunicationFailedError (unplugged), and what\n"
           "SimMasterCore.getWriteProcessData raises.")
      .def("setReadProcessData", op::setReadProcessData, py::arg("ports"), py::arg("pdIn"),
           py::arg("invalid") = false,
           "Simulation control, also while not connected: sets the process data in (and its invalid\n"
           "flag) that the simulated device in each selected port gives; returns None. Raises what\n"
           "SimMasterCore.setReadProcessData raises.")
      .def("setReadDigitalInput", op::setReadDigitalInput, py::arg("ports"), py::arg("value"),
           "Simulation control, also while not connected: sets the digital input that the simulated\n"
           "device in each selected port gives; returns None. Raises what\n"
           "SimMasterCore.setReadDigitalInput raises.")
      .def("setReadSioInput", op::setReadSioInput, py::arg("ports"), py::arg("value"),
           "Simulation control, also while not connected: sets the SIO input that the simulated device\n"
           "in each selected port gives; returns None. Raises what SimMasterCore.setReadSioInput\n"
           "raises.")
      .def("setBlobRead", op::setBlobRead, py::arg("port"), py::arg("bid"), py::arg("data"),
           "Simulation control, also while not connected: sets the data that the BLOB channel bid of\n"
           "the simulated device on the port gives to readers; returns None. Raises DriverException\n"
           "when invalid or the port holds no simulated device.")
      .def("getBlobWritten", op::getBlobWritten, py::arg("port"), py::arg("bid"),
           "Simulation query, also while not connected: returns the data written to the BLOB channel\n"
           "bid of the simulated device on the port. Raises DriverException when invalid or the port\n"
           "holds no simulated device.")
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the process data stream limits of the simulated master: (1, 10, 2550, 0.5).")
      .def("getStatusPdInvalid", op::getStatusPdInvalid, py::arg("port"),
           "Returns True when the port holds no simulated device, else the device's\n"
           "process-data-invalid flag. Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged).")
      .def("readDigitalInput", op::readDigitalInput, py::arg("ports"), py::arg("stat"),
           "Returns the digital input of the simulated device in each selected port (0 for a port\n"
           "without one): one value for an int port, else a list. Raises MasterNotConnectedException\n"
           "(not connected) or CommunicationFailedError (unplugged), and what\n"
           "SimMasterCore.readDigitalInput raises.")
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"),
           "Sets the digital output (pin 2) of the selected ports to value (one int, or one per port);\n"
           "returns 0. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged), and what SimMasterCore.writeDigitalOutput raises.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"),
           "Returns the digital output (pin 2) written to each selected port: one value for an int\n"
           "port, else a list. Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged), and what SimMasterCore.getWriteDigitalOutput raises.")
      .def("readSioInput", op::readSioInput, py::arg("ports"), py::arg("stat"),
           "Returns the SIO input of the simulated device in each selected port (0 for a port without\n"
           "one): one value for an int port, else a list. Raises MasterNotConnectedException (not\n"
           "connected) or CommunicationFailedError (unplugged), and what SimMasterCore.readSioInput\n"
           "raises.")
      .def("writeSioOutput", op::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"),
           "Sets the SIO output (0..65535) of the selected ports to value (one int, or one per port);\n"
           "returns 0. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged), and what SimMasterCore.writeSioOutput raises.")
      .def("getWriteSioOutput", op::getWriteSioOutput, py::arg("ports"), py::arg("stat"),
           "Returns the SIO output written to each selected port, as an int: one value for an int port,\n"
           "else a list. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged), and what SimMasterCore.getWriteSioOutput raises.")
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("ports") = none,
           py::arg("identIndexes") = identIndexes, py::arg("logger") = none,
           "Returns the device information of the selected ports as SimMasterCore.getDeviceInfo does,\n"
           "or None while the master is not connected. Raises CommunicationFailedError when it is\n"
           "connected but unplugged.")
      .def("getDevices", op::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
           py::arg("options") = none,
           "Returns the list of device records of the simulated devices in ports (see\n"
           "SimMasterCore.getDevices). Raises MasterNotConnectedException (not connected) or\n"
           "CommunicationFailedError (unplugged), and what SimMasterCore.getDevices raises.")
      .def("getMasterInfo", op::getMasterInfo,
           "Returns the master information dict (see SimMasterCore.getMasterInfo), or None while the\n"
           "master is not connected. Raises CommunicationFailedError when it is connected but\n"
           "unplugged.")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, py::arg("port"),
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none,
           "Starts sampling the process data in of the port every sampleTimeMs; returns (code, sample\n"
           "time), code 0 when started (see SimMasterCore.streamProcessDataStartCmd). Raises\n"
           "MasterNotConnectedException (not connected) or CommunicationFailedError (unplugged), and\n"
           "what SimMasterCore.streamProcessDataStartCmd raises.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, py::arg("data"), py::arg("finish"),
           "Returns the next sample of the process data stream without waiting (see\n"
           "SimMasterCore.parseStreamProcessDataCmd). Raises MasterNotConnectedException (not\n"
           "connected) or CommunicationFailedError (unplugged), and what\n"
           "SimMasterCore.parseStreamProcessDataCmd raises.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Stops the process data stream; returns None. A running stream is stopped in every state;\n"
           "without one, raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged).")
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Returns the master bridge (IoddMasterBridge) of this simulated master, made by its base\n"
           "driver.")
      .def("_hasData", op::_hasData);
}

}  // namespace sim::driver
