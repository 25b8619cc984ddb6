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
           py::arg("iodd") = none, py::arg("noLock") = false)
      .def("write", op::write, py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("stat"), py::arg("iodd") = none)
      .def("readProcessData", op::readProcessData, py::arg("ports"), py::arg("stat"),
           py::arg("noLock") = false)
      .def("writeProcessData", op::writeProcessData, py::arg("ports"), py::arg("pdOut"), py::arg("stat"))
      .def("transferProcessData", op::transferProcessData, py::arg("ports"), py::arg("pdOut"),
           py::arg("stat"))
      .def("getWriteProcessData", op::getWriteProcessData, py::arg("ports"), py::arg("stat"))
      .def("setReadProcessData", op::setReadProcessData, py::arg("ports"), py::arg("pdIn"),
           py::arg("invalid") = false)
      .def("setReadDigitalInput", op::setReadDigitalInput, py::arg("ports"), py::arg("value"))
      .def("setReadSioInput", op::setReadSioInput, py::arg("ports"), py::arg("value"))
      .def("setBlobRead", op::setBlobRead, py::arg("port"), py::arg("bid"), py::arg("data"))
      .def("getBlobWritten", op::getBlobWritten, py::arg("port"), py::arg("bid"))
      .def("getStreamingSpec", op::getStreamingSpec)
      .def("getStatusPdInvalid", op::getStatusPdInvalid, py::arg("port"))
      .def("readDigitalInput", op::readDigitalInput, py::arg("ports"), py::arg("stat"))
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"))
      .def("readSioInput", op::readSioInput, py::arg("ports"), py::arg("stat"))
      .def("writeSioOutput", op::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteSioOutput", op::getWriteSioOutput, py::arg("ports"), py::arg("stat"))
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("ports") = none,
           py::arg("identIndexes") = identIndexes, py::arg("logger") = none)
      .def("getDevices", op::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
           py::arg("options") = none)
      .def("getMasterInfo", op::getMasterInfo)
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, py::arg("port"),
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none)
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, py::arg("data"), py::arg("finish"))
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd)
      .def("getIoddMasterBridge", op::getIoddMasterBridge)
      .def("_hasData", op::_hasData);
}

}  // namespace sim::driver
