// pending.cpp — the vi-Vod classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod {

using py::arg;

void bindViVodBaseDriver(qv::ClassDef& c) {
  vend::Pending(c, "ViVodBaseDriver").method("discoveryBlink", arg("target"));
}

void bindViVodIpCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "ViVodIpCommDriver").method("__init__");
}

void bindViVodIpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodIpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("_getMasterInfo", arg("address"), arg("stat"), arg("options") = none, arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("refreshOptions", arg("options"))
      .method("_processDiscoverRet", arg("data"), arg("addr"))
      .method("_readCmdStr", arg("address"), arg("cmd"), arg("stat"), arg("noLock") = false)
      .method("_writeCmd", arg("address"), arg("cmd"), arg("stat"), arg("value") = py::bytes(),
              arg("noLock") = false)
      .method("_writeCmdEx", arg("address"), arg("cmd"), arg("stat"), arg("value") = py::bytes(),
              arg("noLock") = false, arg("rwIsdu") = none, arg("retries") = none)
      .method("_sendRcv", arg("address"), arg("udp"), arg("stat"), arg("stopRet"), arg("rwIsdu"),
              arg("retries"))
      .method("_sendRcvNoLock", arg("address"), arg("udp"), arg("stat"), arg("stopRet"), arg("rwIsdu"),
              arg("retries"))
      .method("_send", arg("address"), arg("udp"))
      .method("_rcv", arg("address"), arg("stat"), arg("stopRet"), arg("rwIsdu") = none,
              arg("readStream") = false, arg("retries") = none)
      .method("_processMasterEventsState", arg("mode"), arg("code"), arg("instance"), arg("address"),
              arg("port"))
      .method("_processDiscoverData", arg("data"), arg("addr"), arg("options") = none)
      .method("_checkAndStopStreaming", arg("stat"));
}

void bindViVodMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  py::object identIndexes = qv::builtin("range")(16, 25);
  vend::Pending(c, "ViVodMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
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
      .method("_getWrongDeviceInfo", arg("port"))
      .method("getLostDeviceInfo", arg("port"))
      .method("prepareMultiData", arg("func"), arg("globalColl"), qv::VarArgs{"args"})
      .method("readMultiData", arg("coll"), arg("globalColl"))
      .method("readEvent", arg("port") = none, arg("stat") = none, arg("timeout") = 0)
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
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("_processMasterEventsState", arg("mode"), arg("code"), arg("instance"), arg("address"),
              arg("port"))
      .staticmethod("_parseViVodRawEvent", arg("ret"), arg("port"), arg("address"), arg("eventCounters"))
      .method("_readPortModes")
      .method("_getNumPorts", arg("options") = none)
      .method("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .method("_checkAndReactivateIolinkMode", arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled,
              arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .method("__repr__")
      .staticmethod("isMasterEventCode", arg("code"))
      .staticmethod("getMasterEventName", arg("code"), arg("mode") = none)
      .staticmethod("getMasterEventDef")
      .staticmethod("multiDataCapabilities")
      .staticmethod("_processMasterViVodEventsState", arg("mode"), arg("code"), arg("instance"),
                    arg("address"), arg("port"), arg("wrongDevice"), arg("lostDevice"))
      .staticmethod("_genIsduCmd", arg("index"), arg("subIdx"), arg("value") = py::bytes())
      .staticmethod("_genCmd", arg("cmd"), arg("data") = py::bytes())
      .staticmethod("_checkCmdRet", arg("ret"), arg("idx"))
      .staticmethod("_processCmdRet", arg("ret"), arg("idx"))
      .staticmethod("_processIsduRet", arg("data"), arg("index"), arg("subIdx"), arg("iodd"));
}

void bindViVodIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodIpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .method("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .method("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .method("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .method("readProcessData", arg("ports"), arg("stat"), arg("noLock") = false)
      .method("writeProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("transferProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("setWriteProcessDataValid", arg("port"), arg("pdValid"))
      .method("getMasterInfo")
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("streamProcessDataStopCmd")
      .method("getIoddMasterBridge")
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_startConnRefresh")
      .method("_stopConnRefresh")
      .method("_hasData")
      .method("_checkRefreshConnection")
      .method("_sendConnectCmd", arg("noLock") = false, arg("timeout") = none)
      .method("_readCmdStr", arg("cmd"), arg("stat"), arg("noLock") = false)
      .method("_writeCmd", arg("cmd"), arg("stat"), arg("value") = py::bytes(), arg("noLock") = false)
      .method("_writeCmdEx", arg("cmd"), arg("stat"), arg("value") = py::bytes(), arg("noLock") = false,
              arg("rwIsdu") = none, arg("retries") = none)
      .staticmethod("getStreamPdInterval")
      .staticmethod("getMinEventCheckPeriod");
}

void bindViVodIp(qv::ClassDef& c) {
  vend::pendingIpDevice(c, "ViVodIp");
}

void bindViVodBleBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBleBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .hybrid("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .hybrid("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("refreshOptions", arg("options"))
      .coroutine("_getMasterInfo", arg("address"), arg("options") = none, arg("noLock") = false)
      .method("_processDiscoverAdv", arg("adv"))
      .method("_checkAndStopStreaming", arg("stat"))
      .staticmethod("isAsync");
}

void bindViVodBleMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBleMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .coroutineClassmethod("create", arg("baseDrv"), arg("address"), arg("options") = none,
                            arg("connect") = false)
      .hybrid("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .hybrid("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .hybrid("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .hybrid("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .hybrid("readPage1", arg("port"), arg("iodd") = none, arg("noneIfException") = false,
              arg("noLock") = false)
      .hybrid("readProcessData", arg("ports"), arg("stat"), arg("noLock") = false)
      .hybrid("writeProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .hybrid("transferProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .hybrid("setWriteProcessDataValid", arg("port"), arg("pdValid"))
      .hybrid("getMasterInfo")
      .hybrid("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .hybrid("streamProcessDataStopCmd")
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_hasData")
      .method("_pdHandler", arg("characteristic"), arg("data"))
      .method("_rwHandler", arg("characteristic"), arg("data"))
      .coroutine("_readCmdStr", arg("cmd"), arg("stat"))
      .coroutine("_writeCmd", arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .coroutine("_writeCmdEx", arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .method("_devDisconnectedCb", arg("client"))
      .coroutine("_initAfterConnect", arg("client"))
      .coroutine("_cleanupBeforeDisonnect", arg("client"))
      .staticmethod("getMinEventCheckPeriod");
}

void bindViVodBle(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBle")
      .method("__init__", arg("master"), arg("port"), arg("iodd"))
      .method("connected")
      .method("disconnect", arg("options") = none, arg("iodd") = none)
      .hybrid("connect", arg("options") = none, arg("iodd") = none)
      .hybrid("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .hybrid("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
              arg("simWriteValueCheck") = true)
      .hybrid("readProcessData")
      .hybrid("writeProcessData", arg("pdOut"))
      .hybrid("transferProcessData", arg("pdOut"))
      .hybrid("setWriteProcessDataValid", arg("pdValid"))
      .hybrid("readEvent")
      .method("_updateTimeout", arg("minTimeout"))
      .method("__repr__");
}

}  // namespace vend::vivod
