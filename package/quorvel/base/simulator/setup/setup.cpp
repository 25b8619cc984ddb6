// setup.cpp — module globals of _Mirelo and its eight classes: bases, docstrings, class data and
// member order; each subsystem binds its members beside their bodies.
// Tests: tests/simulator/test_sim_module.py.
#include "simulator/base_driver/base.hpp"
#include "simulator/device/device.hpp"
#include "simulator/device_core/device_core.hpp"
#include "simulator/init.hpp"
#include "simulator/master_core/core.hpp"
#include "simulator/master_driver/driver.hpp"

namespace sim {

namespace {

// One module global: `import module as global` (attr null) or `from module import attr`.
struct Import {
  const char* global;
  const char* module;
  const char* attr;
};

constexpr Import kStandard[] = {
    {"IntEnum", "enum", "IntEnum"}, {"deque", "collections", "deque"},   {"re", "re", nullptr},
    {"zlib", "zlib", nullptr},      {"queue", "queue", nullptr},         {"time", "time", nullptr},
    {"json", "json", nullptr},      {"threading", "threading", nullptr}, {"struct", "struct", nullptr},
};

// The framework names the simulator builds on, taken from the sibling _CorvaneBase.
constexpr const char* kFramework[] = {"Tessaly",        "MultiDataFunc",      "SubAccMode",
                                      "IoddBaseDriver", "CommonMasterDriver", "IoddMasterDriver",
                                      "Corvane"};

}  // namespace

void initGlobals(py::module_& m) {
  for (const Import& row : kStandard)
    m.attr(row.global) = row.attr ? qv::importFrom(row.module, row.attr) : qv::import(row.module);
  // `import os.path` binds the package os.
  m.attr(QV_ID("os")) = qv::builtin("__import__")("os.path");
  m.attr(QV_ID("bitstring")) = qv::import("bitstring");
  std::string framework = qv::packageName() + "._CorvaneBase";
  for (const char* name : kFramework) m.attr(name) = qv::importFrom(framework.c_str(), name);
}

void makeSimBaseDriver() {
  qv::ClassDef baseDriver("SimBaseDriver", {qv::global("IoddBaseDriver")}, "IODD simulation base driver.");
  baseDriver.attr("_masterSerial", 0);
  baseDriver.order({"_masterSerial", "__init__", "checkValid", "close", "getMaster", "discover",
                    "discoveryBlink", "isSimMasterDriver", "addUnpluggedSimDevice",
                    "getUnpluggedSimDevices", "removeUnpluggedSimDevice", "getSimMasterAddresses",
                    "getSimMasterDrivers", "createSimMasterDriver", "addSimMasterDriver",
                    "removeSimMasterDriver", "_checkAddress", "_deleteUnpluggedSimDevice", "driverName",
                    "getMasterDriverType", "exist"});
  base::bindSimBaseDriver(baseDriver);
  base::bindSimBaseDriverRegistry(baseDriver);
  baseDriver.create();
}

void makeSimMasterCommon() {
  // The very table of the standard ISDU errors, shared with the framework.
  py::object stdErrors = qv::global("CommonMasterDriver").attr(QV_ID("_isduErrors"))["STD"];
  qv::ClassDef common("SimMasterCommon", {qv::global("IoddMasterDriver")}, "Simulation master common");
  common.attr("isduErrorsDef", stdErrors);
  common.order({"isduErrorsDef", "getBaseDriverType", "getDriverType", "driverName",
                "multiDataCapabilities"});
  core::bindSimMasterCommon(common);
  common.create();
}

void makeSimMasterCore() {
  qv::ClassDef masterCore("SimMasterCore", {qv::cls("SimMasterCommon")}, "IODD simulation master core.");
  masterCore.order({"__init__", "isValid", "plugin", "pluggedin", "unplug", "hasIolink", "getDevices",
                    "getDeviceInfo", "getMasterInfo", "getPortMode", "getPortConfig", "setPortConfig",
                    "read", "write", "readProcessData", "writeProcessData", "transferProcessData",
                    "getWriteProcessData", "readSioInput", "readDigitalInput", "writeDigitalOutput",
                    "getWriteDigitalOutput", "writeSioOutput", "getWriteSioOutput", "setReadProcessData",
                    "setReadDigitalInput", "setReadSioInput", "_setReadDigitalInput", "setBlobRead",
                    "getBlobWritten", "getStreamingSpec", "streamProcessDataStartCmd",
                    "parseStreamProcessDataCmd", "streamProcessDataStopCmd", "readEvent",
                    "getStatusEventAvailable", "getStatusPdInvalid", "getDataStorage", "setDataStorage",
                    "hasConnectionError", "getSimDevicePorts", "getSimDevices", "getSimNewPort",
                    "checkValid", "checkMasterEventMode", "_intVal", "_intBytesVal", "_writeDigitalOutput",
                    "_getWriteDigitalOutput", "_useRirEvents", "_isDsEnabled", "_isDsInvalid",
                    "_getDsConfig", "_getSimDev", "_getSimDrv", "_checkActiveConnection",
                    "_unplugSimDevice", "_pdGenStreamTimerCallback", "getIoddMasterBridge", "_getInfo",
                    "__repr__"});
  core::bindSimMasterCoreState(masterCore);
  core::bindSimMasterCorePorts(masterCore);
  core::bindSimMasterCoreIo(masterCore);
  masterCore.create();
}

void makeSimMasterDriver() {
  qv::ClassDef masterDriver("SimMasterDriver", {qv::cls("SimMasterCommon")}, "IODD simulation master.");
  masterDriver.order({"__init__", "isValid", "checkValid", "hasIolink", "plugin", "pluggedin", "unplug",
                      "connected", "connect", "disconnect", "reconnect", "setNumPorts", "isWrongDevice",
                      "read", "write", "readProcessData", "writeProcessData", "transferProcessData",
                      "getWriteProcessData", "setReadProcessData", "setReadDigitalInput",
                      "setReadSioInput", "setBlobRead", "getBlobWritten", "getStreamingSpec",
                      "getStatusEventAvailable", "getStatusPdInvalid", "triggerEvent", "_triggerEvent",
                      "disableEventChecking", "enableEventChecking", "getMasterEventDef",
                      "isMasterEventCode", "getMasterEventName", "dataStorageCommand", "getDataStorage",
                      "setDataStorage", "hasConnectionError", "getPortMode", "getPortConfig",
                      "setPortConfig", "getPortModes", "setPortModes", "readDigitalInput",
                      "writeDigitalOutput", "getWriteDigitalOutput", "readSioInput", "writeSioOutput",
                      "getWriteSioOutput", "readEvent", "prepareMultiData", "readMultiData",
                      "writeMultiData", "getDeviceInfo", "getDevices", "getMasterInfo",
                      "streamProcessDataStartCmd", "parseStreamProcessDataCmd", "streamProcessDataStopCmd",
                      "getIoddMasterBridge", "getSimDevicePorts", "getSimDevices", "createSimDevice",
                      "addSimDevice", "removeSimDevice", "getSimNewPort", "_checkComm", "_hasData",
                      "_getWrongDeviceInfo", "getLostDeviceInfo", "__repr__"});
  driver::bindSimMasterDriverConnection(masterDriver);
  driver::bindSimMasterDriverPorts(masterDriver);
  driver::bindSimMasterDriverAccess(masterDriver);
  driver::bindSimMasterDriverEvents(masterDriver);
  driver::bindSimMasterDriverDataStorage(masterDriver);
  driver::bindSimMasterDriverMultiData(masterDriver);
  driver::bindSimMasterDriverDevices(masterDriver);
  masterDriver.create();
}

void makeSimData() {
  qv::ClassDef data("SimData", {reinterpret_cast<PyObject*>(&PyBaseObject_Type)}, "Simulation data reader.");
  data.order({"__init__", "read", "readRaw", "help"});
  dc::bindSimData(data);
  data.create();
}

void makeSimCommon() {
  qv::ClassDef simCommon("SimCommon", {qv::global("Corvane")}, "Simulation device common");
  simCommon.order({"getBaseDriverType", "getMasterDriverType", "convertPdInRaw"});
  dc::bindSimCommon(simCommon);
  simCommon.create();
}

void makeSimCore() {
  qv::ClassDef simCore("SimCore", {qv::cls("SimCommon")}, "IODD Read / write simulation core");
  simCore.order({"ParamState", "__init__", "isValid", "pluggedin", "connected", "hasIolink", "read",
                 "write", "setBlockParamWriteCheckDataCallback", "setWriteCallback", "readProcessData",
                 "writeProcessData", "transferProcessData", "setWriteProcessDataValid", "readSioInput",
                 "readDigitalInput", "setReadProcessData", "setReadDigitalInput", "setReadSioInput",
                 "setBlobRead", "getBlobWritten", "setChunkDuration", "getWriteProcessData",
                 "getStatusEventAvailable", "getStatusPdInvalid", "getDeviceInfo", "triggerEvent",
                 "isSimDevice", "matchIdentifier", "checkValid", "_isBlobCh", "_hasBlobCh", "_getBlobRead",
                 "_getBlobWritten", "_readBlobCh", "_writeBlobCh", "_checkBlobStarted",
                 "_checkActiveConnection", "_checkPluggedIn", "_updateDSchecksum", "_execSysCmd", "_reset",
                 "_resetPdValues", "_setReadInput", "_readDigitalInput", "_execDsCmd",
                 "_blockParamWriteCheckInactive", "_blockParamWriteCheckData", "_uploadRequest", "_setPdLen",
                 "_getInfo", "__repr__"});
  qv::ClassDef state("ParamState", {qv::global("IntEnum")}, "Block parameter/data storage state.");
  state.attr("INACTIVE", 0).attr("UPLOAD", 1).attr("DOWNLOAD", 2).order({"INACTIVE", "UPLOAD", "DOWNLOAD"});
  simCore.nested(state);
  dc::bindSimCoreState(simCore);
  dc::bindSimCoreIsdu(simCore);
  dc::bindSimCoreProcessData(simCore);
  dc::bindSimCoreBlob(simCore);
  dc::bindSimCoreIdentification(simCore);
  dev::bindSimCoreReset(simCore);
  dev::bindSimCoreCommands(simCore);
  simCore.create();
}

void makeSim() {
  qv::ClassDef simDriver("Sim", {qv::cls("SimCommon")}, "IODD Read / write simulation class");
  simDriver.order({"__init__", "plugin", "unplug", "isValid", "pluggedin", "checkValid", "isSimDevice",
                   "matchIdentifier", "connect", "disconnect", "connected", "hasIolink", "_hasIolink",
                   "_checkMasterComm", "_checkComm", "getDeviceInfo", "getMasterInfo", "_updateTimeout",
                   "read", "write", "readProcessData", "writeProcessData", "getWriteProcessData",
                   "readDigitalInput", "readSioInput", "transferProcessData", "setWriteProcessDataValid",
                   "getStatusEventAvailable", "getStatusPdInvalid", "setBlockParamWriteCheckDataCallback",
                   "setWriteCallback", "setReadProcessData", "setReadDigitalInput", "setReadSioInput",
                   "setBlobRead", "getBlobWritten", "setChunkDuration", "triggerEvent", "__repr__"});
  dev::bindSim(simDriver);
  simDriver.create();
}

}  // namespace sim
