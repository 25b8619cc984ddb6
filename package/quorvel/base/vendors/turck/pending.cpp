// pending.cpp — the Turck classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/turck/turck.hpp"

namespace vend::turck {

using py::arg;

void bindTurckIpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "TurckIpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("close")
      .method("discoveryBlink", arg("target"))
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("discoverHttp", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("discoverUdp", arg("address") = none, arg("options") = none, arg("match") = none,
              arg("mac") = none)
      .method("refreshOptions", arg("options"))
      .method("_processMasterEventsState", arg("mode"), arg("code"), arg("instance"), arg("address"),
              arg("port"))
      .method("_checkUpdateEvents", arg("address") = none)
      .method("_processDiscoverRet", arg("data"), arg("addr"))
      .method("_checkAndStopStreaming", arg("stat"))
      .method("_processDiscoverData", arg("data"), arg("addr"), arg("options") = none)
      .staticmethod("_reqDiscover")
      .staticmethod("_decodeDiscover", arg("data"))
      .staticmethod("_pdWrite", arg("port"), arg("data"))
      .staticmethod("_pdRead", arg("port"))
      .staticmethod("_setName", arg("name"))
      .staticmethod("_isduRequest", arg("port"), arg("index"), arg("subIdx") = 0)
      .staticmethod("_isduRead")
      .staticmethod("_isduWrite", arg("port"), arg("index"), arg("subIdx"), arg("data"))
      .staticmethod("_reqTcp", arg("idx"), arg("gom") = py::bytes(), arg("port") = 0,
                    arg("data") = py::bytes())
      .staticmethod("_decodeIsduRead", arg("data"))
      .staticmethod("_decodeIp", arg("data"))
      .staticmethod("_decodeTcp", arg("idx"), arg("data"), arg("hasGom") = true, arg("retString") = false)
      .staticmethod("_decodeTcpString", arg("idx"), arg("data"), arg("hasGom") = true)
      .staticmethod("_decodeString", arg("data"))
      .staticmethod("_reqHttp", arg("gom"), arg("data") = py::bytes(), arg("write") = true)
      .staticmethod("_crc", arg("data"))
      .staticmethod("_reflectbitorder", arg("width"), arg("value"));
}

void bindTurckMasterCommands(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "TurckIpMasterDriver.TurckMasterCommands")
      .method("__init__", arg("master"))
      .method("configNames", arg("name") = none)
      .method("getStatistics", arg("port") = none)
      .method("getDiagnostics", arg("port") = none)
      .staticmethod("_statusValue", arg("vals"), arg("val"));
}

void bindTurckIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  py::object identIndexes = qv::builtin("range")(16, 25);
  vend::Pending(c, "TurckIpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .method("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .method("refreshOptions", arg("options"))
      .method("getMasterInfo")
      .method("readFirmwareVer", arg("stat"))
      .method("isWrongDevice", arg("iodd"))
      .method("getPortMode", arg("port"), arg("noLock") = false)
      .method("getPortConfig", arg("port"), arg("noLock") = false)
      .method("getPortConfigs", arg("noLock") = false)
      .method("setPortConfig", arg("port"), arg("pinCQ") = none, arg("pinDIO") = none, arg("inBytes") = 32,
              arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
              arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true,
              arg("noLock") = false, arg("check") = true)
      .method("getDeviceInfo", arg("ports") = none, arg("identIndexes") = identIndexes, arg("logger") = none)
      .method("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .method("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .method("readAllPDin", arg("ports"), arg("stat"), arg("pdPorts") = none,
              arg("idx") = py::bytes("\x37", 1))
      .method("readIdent", arg("port"), arg("noLock") = false)
      .method("readPage1", arg("port"), arg("iodd") = none, arg("noneIfException") = false,
              arg("noLock") = false)
      .method("readProcessData", arg("ports"), arg("stat"), arg("noLock") = false,
              arg("idx") = py::bytes("\x07", 1))
      .method("writeProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("transferProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .method("getWriteProcessData", arg("ports"), arg("stat"))
      .method("readDigitalInput", arg("ports"), arg("stat"))
      .method("readSioInput", arg("ports"), arg("stat"))
      .method("writeDigitalOutput", arg("ports"), arg("value"), arg("stat"))
      .method("writeSioOutput", arg("ports"), arg("value"), arg("stat"))
      .method("getWriteDigitalOutput", arg("ports"), arg("stat"))
      .method("getWriteSioOutput", arg("ports"), arg("stat"))
      .method("writeAllPDout", arg("portsPd"), arg("pdOut"), arg("portsDo"), arg("sout"), arg("dout"),
              arg("stat"))
      .method("getStatusPdInvalid", arg("port"))
      .method("getDataStorage", arg("port"), arg("iodd") = none)
      .method("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
              arg("dsdata"), arg("ds0"), arg("iodd") = none)
      .method("dataStorageCommand", arg("port"), arg("cmd"), arg("iodd") = none)
      .method("prepareMultiData", arg("func"), arg("globalColl"), qv::VarArgs{"args"})
      .method("readMultiData", arg("coll"), arg("globalColl"))
      .method("writeMultiData", arg("coll"), arg("globalColl"), arg("values"), arg("mode"))
      .method("getStreamingSpec")
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("streamProcessDataStopCmd")
      .method("getStatusEventAvailable", arg("port") = none)
      .method("readEvent", arg("port") = none, arg("stat") = none, arg("timeout") = 0, arg("store") = false)
      .method("isMasterEventCode", arg("code"))
      .method("getMasterEventName", arg("code"), arg("mode") = none)
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_activateReadPortModes", arg("noLock"))
      .method("_activateSetPortConfigs", arg("ports"), arg("portMode"), arg("dscfg"), arg("logger"),
              arg("noLock"))
      .method("_activateDeactivatePorts", arg("ports"), arg("noLock"))
      .method("_isPortActive", arg("port"), arg("noLock") = false)
      .method("_checkAndReactivateIolinkMode", arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled,
              arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .method("_setRead", arg("gom"), arg("port"), arg("index"), arg("subIdx"), arg("iodd"))
      .method("_readBack", arg("gom"), arg("port"), arg("index"), arg("subIdx"), arg("iodd"),
              arg("errNone") = false)
      .method("_readAllPdData", arg("idx"))
      .method("_checkPdInLen", arg("ports"))
      .method("_startEventCallback")
      .method("_stopEventCallback", arg("disconnect") = false)
      .method("_startConnRefresh")
      .method("_stopConnRefresh")
      .method("_readEventFromHistory", arg("port"), arg("stat"), arg("store") = false)
      .method("_getStatusEventAvailableDirect", arg("port") = none)
      .staticmethod("multiDataCapabilities")
      .staticmethod("_processMasterEventsState", arg("mode"), arg("code"), arg("instance"), arg("address"),
                    arg("port"), arg("wrongDevice"), arg("lostDevice"))
      .method("_checkRefreshConnection")
      .method("_readEventHist")
      .staticmethod("_parseEventHist", arg("now"), arg("t"), arg("r"))
      .staticmethod("_parseRawEvent", arg("data"), arg("port"), arg("address"), arg("eventCounters"))
      .method("_readEventsActive")
      .method("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .method("_readPortData", arg("stat") = none, arg("noLock") = false)
      .method("_readMasterTagName", arg("stat"))
      .method("_getNumPorts", arg("options") = none)
      .method("_readMasterMac", arg("stat") = none)
      .method("_readNetCfg", arg("stat") = none)
      .method("_readDiagWrongDev", arg("port"), arg("stat") = none)
      .method("_readDiag", arg("port"), arg("stat") = none)
      .method("_readStatisticsStatusPreop", arg("port"), arg("stat") = none)
      .method("_readStatisticsStatusDataLink", arg("port"), arg("stat") = none)
      .method("_readStatistics", arg("port"), arg("stat") = none)
      .method("_readGomString", arg("gom"), arg("stat") = none)
      .method("_readGomInt", arg("gom"), arg("stat") = none)
      .method("_readGomRevision", arg("gom"), arg("stat") = none)
      .method("_readGom", arg("gom"), arg("stat") = none, arg("port") = 0, arg("retString") = false,
              arg("noLock") = false)
      .method("_writeGom", arg("gom"), arg("data"), arg("stat") = none, arg("port") = 0)
      .method("_readIdx", arg("idx"), arg("stat") = none, arg("retString") = false)
      .staticmethod("getMasterEventDef")
      .staticmethod("_decodePortConfig", arg("pr"), arg("oe"), arg("data"))
      .staticmethod("_encodePortConfig", arg("data"), arg("pinCQ"), arg("pinDIO"), arg("dsCfg"),
                    arg("iolVer"), arg("inspLevel"), arg("vid"), arg("did"))
      .staticmethod("_rwIdent", arg("port"), arg("index"), arg("subIdx"), arg("id"))
      .method("__repr__");
}

void bindTurckIp(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "TurckIp")
      .method("__init__", arg("master"), arg("port"), arg("iodd"))
      .method("connected")
      .method("disconnect", arg("options") = none, arg("iodd") = none)
      .method("connect", arg("options") = none, arg("iodd") = none)
      .method("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .method("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
              arg("simWriteValueCheck") = true)
      .method("setWriteProcessDataValid", arg("pdValid"))
      .method("hasIolink", arg("diag") = false)
      .method("_updateTimeout", arg("minTimeout"))
      .method("__repr__");
}

}  // namespace vend::turck
