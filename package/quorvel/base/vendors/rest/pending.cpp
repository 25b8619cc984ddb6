// pending.cpp — the REST classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest {

using py::arg;

void bindPortStatus(qv::ClassDef& c) {
  vend::Pending(c, "RestCommDriver.PortStatus").method("active");
}

void bindRestCommDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestCommDriver")
      .method("__init__")
      .method("_checkUpdateEvents", arg("address") = none)
      .staticmethod("_readJsonCodes")
      .staticmethod("_getMasterInfo", arg("address"), arg("options"), arg("sendRcvFnc"), arg("stat"),
                    arg("noLock") = false)
      .staticmethod("_setTlgValueStr", arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                    arg("value"), arg("auth") = none, arg("iodd") = none, arg("noLock") = false)
      .staticmethod("_setTlgValue", arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"), arg("value"),
                    arg("auth") = none, arg("iodd") = none, arg("noLock") = false, arg("asStr") = false)
      .staticmethod("_getTlgWithNoneCode", arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                    arg("noneCode"), arg("data") = none, arg("auth") = none, arg("iodd") = none,
                    arg("noLock") = false, arg("timeout") = 0)
      .staticmethod("_getTlg", arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"), arg("data") = none,
                    arg("auth") = none, arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0,
                    arg("req") = none);
}

void bindRestBaseDriver(qv::ClassDef& c) {
  vend::Pending(c, "RestBaseDriver").method("__init__");
}

void bindRestIpCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "RestIpCommDriver").method("__init__");
}

void bindRestIpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestIpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discoveryBlink", arg("target"))
      .method("refreshOptions", arg("options"))
      .method("readGatewayEvent", arg("address"), arg("sendRcvFnc"), arg("port") = none, arg("stat") = none,
              arg("timeout") = 0, arg("store") = false, arg("evtTmr") = false, arg("parsePorts") = none);
}

void bindRestMasterCommands(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestMasterDriver.RestMasterCommands")
      .method("__init__", arg("master"))
      .method("configNames", arg("names") = none, qv::VarKwargs{"kwargs"})
      .method("getTreeInfo")
      .method("getTree", arg("adr") = "", arg("port") = false, arg("masterNumber") = false,
              arg("device") = false)
      .method("getTreeTags")
      .method("helpTree", arg("adr") = "", arg("port") = false, arg("masterNumber") = false,
              arg("device") = false, arg("typeFilter") = none, arg("tag") = none, arg("doPrint") = true)
      .method("getValue", arg("adr"), arg("port") = none, arg("masterNumber") = none, arg("device") = false,
              arg("base") = none)
      .method("setValue", arg("adr"), arg("value"), arg("port") = none, arg("masterNumber") = none,
              arg("device") = false, arg("base") = none)
      .method("execService", arg("adr"), arg("data") = none, arg("port") = none, arg("base") = none)
      .method("reboot")
      .method("reset")
      .method("_getTree")
      .method("_chkDlTree")
      .method("_rawGetTree", arg("adr"), arg("port"), arg("masterNumber"), arg("device"), arg("typeFilter"),
              arg("tag"), arg("mode"), arg("descr"))
      .staticmethod("_getTypeInfo", arg("yaml"), arg("name"), arg("tinfo"), arg("addExample"), arg("descr"),
                    arg("vals"), arg("indent") = 2, arg("allOf") = none, arg("treq") = none)
      .staticmethod("_getExampInfo", arg("ind"), arg("examples"), arg("multiEx") = true)
      .staticmethod("_getPropInfo", arg("yaml"), arg("pname"), arg("pdef"), arg("req"), arg("addExample"),
                    arg("descr"), arg("vals"), arg("indent"), arg("isAllOf") = none)
      .staticmethod("_getSimpleInfo", arg("ind"), arg("name"), arg("aType"), arg("req"), arg("allOf"),
                    arg("vals") = false, arg("adef") = none)
      .staticmethod("_isAdrSpec", arg("adr"))
      .staticmethod("_getTreeInfo", arg("yaml"), arg("tree"), arg("adr"), arg("raiseException") = true)
      .staticmethod("_getType", arg("yaml"), arg("res"))
      .staticmethod("_getSchema", arg("yaml"), arg("tdef"))
      .staticmethod("_getTypeName", arg("adef"))
      .staticmethod("_isAnnot", arg("adef"))
      .staticmethod("_getParameters", arg("yaml"), arg("adef"))
      .staticmethod("_getDef", arg("yaml"), arg("adef"))
      .staticmethod("_getTreeRef", arg("yaml"), arg("ref"))
      .staticmethod("_getHelpAdr", arg("adr"), arg("port"), arg("masterNumber"), arg("device"))
      .staticmethod("_getAdr", arg("port"), arg("masterNumber"), arg("device"), arg("adr") = none,
                    arg("base") = none);
}

void bindBalluffRestMasterCommands(qv::ClassDef& c) {
  vend::Pending(c, "RestMasterDriver.BalluffRestMasterCommands")
      .method("login", arg("password"), arg("username") = "admin");
}

void bindSickRestMasterCommands(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestMasterDriver.SickRestMasterCommands")
      .method("findMe", arg("start") = true)
      .method("getPortOwner", arg("port") = none)
      .method("setPortOwner", arg("owner"), arg("port") = none)
      .method("getDataValue", arg("adr"), arg("port") = none, arg("masterNumber") = none,
              arg("device") = false, arg("base") = none)
      .method("_checkRet", arg("ret"))
      .method("setDataValue", arg("adr"), arg("value"), arg("port") = none, arg("masterNumber") = none,
              arg("device") = false, arg("base") = none)
      .method("_chkDlTree");
}

void bindRestMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  py::object identIndexes = qv::builtin("range")(16, 25);
  vend::Pending(c, "RestMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .method("isWrongDevice", arg("iodd"))
      .method("getPortMode", arg("port"), arg("noLock") = false)
      .method("getPortConfig", arg("port"), arg("noLock") = false, arg("cqModeOnly") = false)
      .method("setPortConfig", arg("port"), arg("pinCQ") = none, arg("pinDIO") = none, arg("inBytes") = 32,
              arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
              arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true,
              arg("noLock") = false)
      .method("getDeviceInfo", arg("ports") = none, arg("identIndexes") = identIndexes, arg("logger") = none)
      .method("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .method("prepareMultiData", arg("func"), arg("globalColl"), qv::VarArgs{"args"})
      .method("readMultiData", arg("coll"), arg("globalColl"))
      .method("writeMultiData", arg("coll"), arg("globalColl"), arg("values"), arg("mode"))
      .method("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .method("readEvent", arg("port") = none, arg("stat") = none, arg("timeout") = 0, arg("store") = false)
      .method("getStatusPdInvalid", arg("port"))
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
      .method("getStreamingSpec")
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("streamProcessDataStopCmd")
      .method("getDataStorage", arg("port"), arg("iodd") = none)
      .method("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
              arg("dsdata"), arg("ds0"), arg("iodd") = none)
      .method("dataStorageCommand", arg("port"), arg("cmd"), arg("iodd") = none)
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("isMasterEventCode", arg("code"))
      .method("getMasterEventName", arg("code"), arg("mode") = none)
      .method("_getModeVals", arg("port"), arg("noLock") = false, arg("cqModeOnly") = false)
      .method("_readPortModes")
      .method("_getStatusEventAvailableDirect", arg("port") = none)
      .method("_getNumPorts", arg("options") = none)
      .method("_isPortActive", arg("port"), arg("noLock") = false)
      .method("_getMasterCycleTime", arg("port"), arg("noLock") = false)
      .method("_getPortStatus", arg("port"), arg("noLock") = false)
      .method("_checkAndReactivateIolinkMode", arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled,
              arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .method("_readDsChunkSize", arg("port"), arg("base"), arg("stat"))
      .method("_readDataStorage", arg("port"), arg("iodd") = none)
      .method("_writeDataStorage", arg("port"), arg("data"), arg("iodd") = none)
      .method("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .method("_readProcessData", arg("ports"), arg("stat"), arg("mode") = -1, arg("wr") = false,
              arg("sio") = false)
      .method("_writeProcessData", arg("ports"), arg("pdOut"), arg("dOut"), arg("valid"), arg("stat"),
              arg("sio") = none)
      .method("_setTlgValueStr", arg("adr"), arg("stat"), arg("value"), arg("iodd") = none,
              arg("noLock") = false)
      .method("_setTlgValue", arg("adr"), arg("stat"), arg("value"), arg("iodd") = none,
              arg("noLock") = false)
      .method("_getTlg", arg("adr"), arg("stat"), arg("data") = none, arg("iodd") = none,
              arg("noLock") = false, arg("timeout") = 0, arg("req") = none)
      .method("_getTlgWithNoneCode", arg("adr"), arg("stat"), arg("noneCode"), arg("data") = none,
              arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0)
      .method("__repr__")
      .staticmethod("multiDataCapabilities")
      .staticmethod("getMasterEventDef")
      .staticmethod("_processDataStorageData", arg("data"), arg("chksum"))
      .staticmethod("_genDataStorageData", arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
                    arg("dsdata"), arg("ds0"))
      .staticmethod("_getIolEventAdr", arg("port"))
      .staticmethod("_getGatewayEventAdr")
      .staticmethod("_getDsAdr", arg("port"))
      .staticmethod("_getBlockAdr", arg("port"))
      .staticmethod("_getParamAdr", arg("index"), arg("subIdx") = 0)
      .staticmethod("_getDevAdr", arg("alias"), arg("base") = none)
      .staticmethod("_getDevsAdr", arg("base") = none)
      .staticmethod("_getPortAdr", arg("port"), arg("masterNumber") = 1, arg("base") = none)
      .staticmethod("_getMasterAdr", arg("masterNumber"), arg("base") = none)
      .staticmethod("_getMastersAdr", arg("base") = none)
      .staticmethod("_getGatewayAdr")
      .staticmethod("_getBaseAdr", arg("base") = none);
}

void bindRestIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestIpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .method("connected")
      .method("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .method("getMasterInfo")
      .method("getStatusEventAvailable", arg("port") = none)
      .staticmethod("getMinEventCheckPeriod");
}

void bindRestIp(qv::ClassDef& c) {
  vend::pendingIpDevice(c, "RestIp");
}

}  // namespace vend::rest
