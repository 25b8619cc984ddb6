// master_core.cpp — SimMasterCommon and SimMasterCore: the operations in their class order, and the
// helpers the core's bodies share.
// Tests: tests/simulator/test_sim_master_core*.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim {

namespace core {

py::object none() {
  return py::none();
}

py::object caller() {
  return qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd"));
}

void logInfo(const char* fmt, py::handle arg) {
  py::object iodd = caller();
  if (truthy(iodd)) iodd.attr(QV_ID("_logger")).attr(QV_ID("info"))(fmt, arg);
}

py::object masterAttr(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

py::object mode(const char* name) {
  return masterAttr("Mode").attr(name);
}

py::int_ intOf(py::handle value) {
  PyObject* converted = PyNumber_Long(value.ptr());
  if (!converted) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(converted);
}

py::int_ portNumber(py::handle value) {
  PyObject* converted = PyNumber_Long(value.ptr());
  if (!converted) {
    py::error_already_set e;
    if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError))
      throw e;
    qv::raiseT("DriverException", qv::pformat("Invalid port: %r", value));
  }
  py::int_ p = py::reinterpret_steal<py::int_>(converted);
  if (!py::isinstance<py::str>(value) && !p.equal(value))
    qv::raiseT("DriverException", qv::pformat("Invalid port: %r", value));
  return p;
}

py::int_ port(py::handle self, py::handle value) {
  py::int_ p = portNumber(value);
  py::object n = self.attr(QV_ID("numPorts"));
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(p.ptr(), &overflow);
  if (overflow != 0 || !portOnMaster(number, n.cast<long long>()))
    qv::raiseT("DriverException", qv::pformat("Invalid port: %r (the master has %s ports)", value, n));
  return p;
}

py::list portList(py::handle self, py::handle sel, py::handle data) {
  py::list checked;
  for (py::handle p : self.attr(QV_ID("_parsePorts"))(sel, data)) checked.append(port(self, p));
  return checked;
}

std::vector<long long> takenPorts(py::handle self) {
  std::vector<long long> taken;
  for (py::handle p : self.attr(QV_ID("getSimDevicePorts"))()) taken.push_back(p.cast<long long>());
  py::object open = qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("getPorts"))(self.attr(QV_ID("address")));
  for (py::handle p : open) taken.push_back(p.cast<long long>());
  return taken;
}

py::object shaped(py::list ret, py::handle sel) {
  if (truthy(masterAttr("isSinglePortRet")(ret, sel))) return ret[0];
  return std::move(ret);
}

py::object mul(py::handle a, py::handle b) {
  PyObject* r = PyNumber_Multiply(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

py::object div(py::handle a, py::handle b) {
  PyObject* r = PyNumber_TrueDivide(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

}  // namespace core

namespace {

void addCommon() {
  namespace op = core;
  qv::ClassDef::of(qv::cls("SimMasterCommon"))
      .def_static("getBaseDriverType", op::getBaseDriverType)
      .def_static("getDriverType", op::getDriverType)
      .def_static("driverName", op::driverName)
      .def_static("multiDataCapabilities", op::multiDataCapabilities);
}

void addCore() {
  namespace op = core;
  py::object none = py::none();
  py::object dsDisabled = core::masterAttr("DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = core::masterAttr("IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = core::masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"));
  py::object identIndexes = qv::builtin("range")(16, 25);
  qv::ClassDef::of(qv::cls("SimMasterCore"))
      .def("__init__", op::init, py::arg("baseDrv"), py::arg("address") = none, py::arg("options") = none,
           py::arg("connect") = false, py::arg("numPorts") = 16, py::arg("masterEventMode") = "RIR")
      .def("isValid", op::isValid)
      .def("plugin", op::plugin)
      .def("pluggedin", op::pluggedin)
      .def("unplug", op::unplug, py::arg("force") = false)
      .def("hasIolink", op::hasIolink, py::arg("port"))
      .def("getDevices", op::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
           py::arg("options") = none)
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("ports") = none,
           py::arg("identIndexes") = identIndexes, py::arg("logger") = none)
      .def("getMasterInfo", op::getMasterInfo)
      .def("getPortMode", op::getPortMode, py::arg("port"), py::arg("noLock") = false)
      .def("getPortConfig", op::getPortConfig, py::arg("port"))
      .def("setPortConfig", op::setPortConfig, py::arg("port"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("inBytes") = 32, py::arg("outBytes") = 32,
           py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck,
           py::arg("vid") = 0, py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false)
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
      .def("readSioInput", op::readSioInput, py::arg("ports"), py::arg("stat"))
      .def("readDigitalInput", op::readDigitalInput, py::arg("ports"), py::arg("stat"))
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"))
      .def("writeSioOutput", op::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteSioOutput", op::getWriteSioOutput, py::arg("ports"), py::arg("stat"))
      .def("setReadProcessData", op::setReadProcessData, py::arg("ports"), py::arg("pdIn"),
           py::arg("invalid") = false)
      .def("setReadDigitalInput", op::setReadDigitalInput, py::arg("ports"), py::arg("value"))
      .def("setReadSioInput", op::setReadSioInput, py::arg("ports"), py::arg("value"))
      .def("_setReadDigitalInput", op::_setReadDigitalInput, py::arg("ports"), py::arg("value"),
           py::arg("sio"))
      .def("setBlobRead", op::setBlobRead, py::arg("port"), py::arg("bid"), py::arg("data"))
      .def("getBlobWritten", op::getBlobWritten, py::arg("port"), py::arg("bid"))
      .def("getStreamingSpec", op::getStreamingSpec)
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, py::arg("port"),
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none)
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, py::arg("data"), py::arg("finish"))
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd)
      .def("readEvent", op::readEvent, py::arg("port") = none, py::arg("timeout") = 0)
      .def("getStatusEventAvailable", op::getStatusEventAvailable, py::arg("port") = none)
      .def("getStatusPdInvalid", op::getStatusPdInvalid, py::arg("port"))
      .def("getDataStorage", op::getDataStorage, py::arg("port"), py::arg("iodd") = none)
      .def("setDataStorage", op::setDataStorage, py::arg("port"), py::arg("vid"), py::arg("did"),
           py::arg("chksum"), py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none)
      .def("hasConnectionError", op::hasConnectionError)
      .def("getSimDevicePorts", op::getSimDevicePorts, py::arg("onlyConnected") = none)
      .def("getSimDevices", op::getSimDevices, py::arg("ports") = none, py::arg("onlyConnected") = none,
           py::arg("onlyActive") = none, py::arg("unlist") = true, py::arg("raiseException") = true)
      .def("getSimNewPort", op::getSimNewPort)
      .def("checkValid", op::checkValid)
      .def_static("checkMasterEventMode", op::checkMasterEventMode, py::arg("mode"))
      .def_static("_intVal", op::_intVal, py::arg("val"))
      .def_static("_intBytesVal", op::_intBytesVal, py::arg("val"))
      .def("_writeDigitalOutput", op::_writeDigitalOutput, py::arg("ports"), py::arg("value"),
           py::arg("stat"), py::arg("sio") = false)
      .def("_getWriteDigitalOutput", op::_getWriteDigitalOutput, py::arg("ports"), py::arg("stat"),
           py::arg("sio") = false)
      .def("_useRirEvents", op::_useRirEvents)
      .def("_isDsEnabled", op::_isDsEnabled, py::arg("port"))
      .def("_isDsInvalid", op::_isDsInvalid, py::arg("dsCfg"), py::arg("port"))
      .def("_getDsConfig", op::_getDsConfig, py::arg("port"))
      .def("_getSimDev", op::_getSimDev, py::arg("port"))
      .def("_getSimDrv", op::_getSimDrv, py::arg("port"))
      .def("_checkActiveConnection", op::_checkActiveConnection, py::arg("force"))
      .def("_unplugSimDevice", op::_unplugSimDevice, py::arg("sim"))
      .def("_pdGenStreamTimerCallback", op::_pdGenStreamTimerCallback)
      .def("getIoddMasterBridge", op::getIoddMasterBridge)
      .def("_getInfo", op::_getInfo, py::arg("name"))
      .def("__repr__", op::repr);
}

}  // namespace

void initMasterCore(py::module_&) {
  addCommon();
  addCore();
}

}  // namespace sim
