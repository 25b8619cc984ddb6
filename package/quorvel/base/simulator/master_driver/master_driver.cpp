// master_driver.cpp — SimMasterDriver, the simulated master as the framework sees it: its operations
// in their class order, and the helpers the binding files of this directory share.
// Tests: tests/simulator/test_sim_master_driver*.py.
#include "simulator/master_driver/driver.hpp"

namespace sim {

namespace driver {

py::object none() {
  return py::none();
}

py::object masterAttr(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

py::object deviceEnum(const char* name, const char* member) {
  return qv::global("Corvane").attr(name).attr(member);
}

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

py::object caller() {
  return qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd"));
}

void checkComm(py::handle self) {
  self.attr(QV_ID("_checkComm"))();
}

py::object coreOf(py::handle self) {
  return self.attr(QV_ID("core"));
}

}  // namespace driver

void initMasterDriver(py::module_&) {
  namespace op = driver;
  py::object none = py::none();
  py::object dsDisabled = op::masterAttr("DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = op::masterAttr("IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = op::masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"));
  py::object fromMaster = op::deviceEnum("EventSource", "MASTER");
  py::object identIndexes = qv::builtin("range")(16, 25);
  qv::ClassDef::of(qv::cls("SimMasterDriver"))
      .def("__init__", op::init, py::arg("baseDrv"), py::arg("address") = none, py::arg("options") = none,
           py::arg("connect") = false, py::arg("numPorts") = 16, py::arg("masterEventMode") = "RIR")
      .def("isValid", op::isValid)
      .def("checkValid", op::checkValid)
      .def("hasIolink", op::hasIolink, py::arg("port"))
      .def("plugin", op::plugin)
      .def("pluggedin", op::pluggedin)
      .def("unplug", op::unplug, py::arg("force") = false)
      .def("connected", op::connected)
      .def("connect", op::connect, py::arg("options") = none, py::arg("check") = false,
           py::arg("activatePorts") = true)
      .def("disconnect", op::disconnect, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("check") = false)
      .def("reconnect", op::reconnect, py::arg("options") = none)
      .def("setNumPorts", op::setNumPorts, py::arg("numPorts"))
      .def("isWrongDevice", op::isWrongDevice, py::arg("iodd"))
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
      .def("getStatusEventAvailable", op::getStatusEventAvailable, py::arg("port") = none)
      .def("getStatusPdInvalid", op::getStatusPdInvalid, py::arg("port"))
      .def("triggerEvent", op::triggerEvent, py::arg("port"), py::arg("code"), py::arg("evtype"),
           py::arg("mode"), py::arg("source") = fromMaster, py::arg("delay") = 0)
      .def("_triggerEvent", op::_triggerEvent, py::arg("port"), py::arg("code"), py::arg("evtype"),
           py::arg("mode"), py::arg("source"), py::arg("delay"))
      .def("disableEventChecking", op::disableEventChecking)
      .def("enableEventChecking", op::enableEventChecking)
      .def("getMasterEventDef", op::getMasterEventDef)
      .def("isMasterEventCode", op::isMasterEventCode, py::arg("code"))
      .def("getMasterEventName", op::getMasterEventName, py::arg("code"), py::arg("mode") = none)
      .def("dataStorageCommand", op::dataStorageCommand, py::arg("port"), py::arg("cmd"),
           py::arg("iodd") = none)
      .def("getDataStorage", op::getDataStorage, py::arg("port"), py::arg("iodd") = none)
      .def("setDataStorage", op::setDataStorage, py::arg("port"), py::arg("vid"), py::arg("did"),
           py::arg("chksum"), py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none)
      .def("hasConnectionError", op::hasConnectionError)
      .def("getPortMode", op::getPortMode, py::arg("port"), py::arg("noLock") = false)
      .def("getPortConfig", op::getPortConfig, py::arg("port"))
      .def("setPortConfig", op::setPortConfig, py::arg("port"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("inBytes") = 32, py::arg("outBytes") = 32,
           py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck,
           py::arg("vid") = 0, py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false)
      .def("getPortModes", op::getPortModes, py::arg("ports") = none)
      .def("setPortModes", op::setPortModes, py::arg("ports"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11,
           py::arg("inspLevel") = noCheck, py::arg("vid") = 0, py::arg("did") = 0, py::arg("inBytes") = 32,
           py::arg("outBytes") = 32)
      .def("readDigitalInput", op::readDigitalInput, py::arg("ports"), py::arg("stat"))
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"))
      .def("readSioInput", op::readSioInput, py::arg("ports"), py::arg("stat"))
      .def("writeSioOutput", op::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteSioOutput", op::getWriteSioOutput, py::arg("ports"), py::arg("stat"))
      .def("readEvent", op::readEvent, py::arg("port") = none, py::arg("timeout") = 0)
      .def("prepareMultiData", op::prepareMultiData, py::arg("func"), py::arg("globalColl"))
      .def("readMultiData", op::readMultiData, py::arg("coll"), py::arg("globalColl"))
      .def("writeMultiData", op::writeMultiData, py::arg("coll"), py::arg("globalColl"), py::arg("values"),
           py::arg("mode"))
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
      .def("getSimDevicePorts", op::getSimDevicePorts, py::arg("onlyConnected") = none)
      .def("getSimDevices", op::getSimDevices, py::arg("ports") = none, py::arg("onlyConnected") = none,
           py::arg("onlyActive") = none, py::arg("unlist") = true, py::arg("raiseException") = true)
      .def("createSimDevice", op::createSimDevice, py::arg("port"), py::arg("iodd"))
      .def("addSimDevice", op::addSimDevice, py::arg("simdrv"), py::arg("port") = none)
      .def("removeSimDevice", op::removeSimDevice, py::arg("simdrv"), py::arg("force") = false)
      .def("getSimNewPort", op::getSimNewPort)
      .def("_checkComm", op::_checkComm)
      .def("_hasData", op::_hasData)
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, py::arg("port"))
      .def("getLostDeviceInfo", op::getLostDeviceInfo, py::arg("port"))
      .def("__repr__", op::repr);
}

}  // namespace sim
