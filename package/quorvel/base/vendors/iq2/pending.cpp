// pending.cpp — the IQ2 classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/iq2/iq2.hpp"

namespace vend::iq2 {

using py::arg;

void bindPortStatus(qv::ClassDef& c) {
  vend::Pending(c, "Iq2CommDriver.PortStatus").method("active");
}

void bindIq2CommDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "Iq2CommDriver").method("_checkUpdateEvents", arg("address") = none);
}

void bindIq2IpCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "Iq2IpCommDriver").method("__init__");
}

void bindIq2IpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "Iq2IpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("discoveryBlink", arg("target"))
      .method("refreshOptions", arg("options"))
      .method("_processDiscoverRet", arg("data"), arg("addr"))
      .method("_processDiscoverData", arg("data"), arg("addr"), arg("options") = none)
      .method("_checkAndStopStreaming", arg("stat"));
}

void bindIq2MasterCommands(qv::ClassDef& c) {
  vend::Pending(c, "Iq2MasterDriver.Iq2MasterCommands")
      .method("__init__", arg("master"))
      .method("powerControl", arg("switch"))
      .method("setIsduCacheMode", arg("mode"))
      .method("interferenceActivateInvalidMSeq", arg("freq"), arg("itype") = 0)
      .method("factoryReset")
      .method("reboot");
}

void bindIq2MasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  py::object identIndexes = qv::builtin("range")(16, 25);
  vend::Pending(c, "Iq2MasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .method("getMasterInfo", arg("noLock") = false)
      .method("getStatusEventAvailable", arg("port") = none)
      .method("getStatusPdInvalid", arg("port"))
      .method("isWrongDevice", arg("iodd"))
      .method("getPortMode", arg("port"), arg("noLock") = false)
      .method("getPortConfig", arg("port"), arg("noLock") = false)
      .method("setPortConfig", arg("port"), arg("pinCQ") = none, arg("pinDIO") = none, arg("inBytes") = 32,
              arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
              arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true,
              arg("noLock") = false, arg("check") = true)
      .method("getDeviceInfo", arg("ports") = none, arg("identIndexes") = identIndexes, arg("logger") = none)
      .method("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .method("prepareMultiData", arg("func"), arg("globalColl"), qv::VarArgs{"args"})
      .method("readMultiData", arg("coll"), arg("globalColl"))
      .method("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .method("readEvent", arg("port") = none, arg("stat") = none, arg("timeout") = 0)
      .method("readProcessData", arg("ports"), arg("stat"), arg("noLock") = false)
      .method("writeProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("transferProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("getWriteProcessData", arg("ports"), arg("stat"))
      .method("readDigitalInput", arg("ports"), arg("stat"))
      .method("writeDigitalOutput", arg("ports"), arg("value"), arg("stat"))
      .method("getWriteDigitalOutput", arg("ports"), arg("stat"))
      .method("readSioInput", arg("ports"), arg("stat"))
      .method("writeSioOutput", arg("ports"), arg("value"), arg("stat"))
      .method("getWriteSioOutput", arg("ports"), arg("stat"))
      .method("getDataStorage", arg("port"), arg("iodd") = none)
      .method("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
              arg("dsdata"), arg("ds0"), arg("iodd") = none)
      .method("dataStorageCommand", arg("port"), arg("cmd"), arg("iodd") = none)
      .method("getStreamingSpec")
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("streamProcessDataStopCmd")
      .method("_readPortModes")
      .method("_getNumPorts", arg("options") = none)
      .method("_getStatusOd", arg("stat"), arg("noLock") = false)
      .method("_getStatusPdOutSet", arg("stat"), arg("noLock") = false)
      .method("_getStatus", arg("stat"), arg("noLock") = false)
      .method("_getStatusEx", arg("stat"), arg("noLock") = false)
      .method("_getStatusPdIn", arg("stat"), arg("noLock") = false)
      .method("_checkAndReactivateIolinkMode", arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled,
              arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .method("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .method("_readParam", arg("par"), arg("stat"), arg("noLock") = false)
      .method("_writeParam", arg("par"), arg("val"), arg("stat"))
      .method("_iolCmd", arg("cmd"), arg("data") = py::bytes(), arg("stat") = none, arg("noLock") = false)
      .method("_serviceModeCmd", arg("cmd"), arg("data") = py::bytes())
      .method("_iq2comm", arg("ch"), arg("cmd"), arg("val") = py::bytes(), arg("stat") = none,
              arg("noLock") = false)
      .method("_iq2sendRcv", arg("data"), arg("stat"), arg("noLock") = false)
      .method("_iq2sendRcvLock", arg("data"), arg("stat"))
      .staticmethod("_parseRawEvent", arg("ret"), arg("port"), arg("address"), arg("eventCounters"))
      .staticmethod("_calc6bitChecksum", arg("data"))
      .method("__repr__")
      .staticmethod("isMasterEventCode", arg("code"))
      .staticmethod("getMasterEventName", arg("code"), arg("mode") = none)
      .staticmethod("getMasterEventDef")
      .staticmethod("multiDataCapabilities");
}

void bindIq2IpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "Iq2IpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_hasData")
      .method("_iq2sendRcvNoLock", arg("data"), arg("stat"))
      .method("_iq2processEvent", arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
              arg("store") = true)
      .staticmethod("getMinEventCheckPeriod");
}

void bindIq2Ip(qv::ClassDef& c) {
  vend::pendingIpDevice(c, "Iq2Ip");
}

void bindIq2UsbSerialBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "Iq2UsbSerialBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none,
              arg("info") = none, arg("noLock") = false)
      .method("discoveryBlink", arg("target"));
}

void bindIq2UsbCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "Iq2UsbCommDriver").method("__init__");
}

void bindIq2UsbSerialMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "Iq2UsbSerialMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("getLostDeviceInfo", arg("port"))
      .method("_iq2processEvent", arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
              arg("store") = true)
      .method("_iq2sendRcvNoLock", arg("data"), arg("stat"), arg("wait") = 0.0001)
      .staticmethod("getDefaultEventCheckPeriod")
      .staticmethod("getMinEventCheckPeriod");
}

void bindIq2UsbSerial(qv::ClassDef& c) {
  vend::Pending(c, "Iq2UsbSerial").method("setWriteProcessDataValid", arg("pdValid"));
}

}  // namespace vend::iq2
