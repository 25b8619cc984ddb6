// setup.cpp — the vi-Vod family's classes: the protocol core, the UDP base, master and device
// drivers, and the Bluetooth LE base, master and device drivers with their GATT identifiers.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod {

namespace {

// The Bluetooth LE master's bases put CommDriver's abstract hook ahead of the vi-Vod master's handling
// of master events (which keeps the lost-device and wrong-device state): the class takes the vi-Vod
// master's own function, which keeps its name (the class's creation names the functions it holds).
py::object bindMasterEventsStateOfViVodMaster(qv::ClassDef& c) {
  py::object fn = qv::global("ViVodMasterDriver").attr(QV_ID("__dict__"))["_processMasterEventsState"];
  c.attr("_processMasterEventsState", fn);
  return fn.attr(QV_ID("__qualname__"));
}

}  // namespace

void makeViVodBaseDriver() {
  qv::ClassDef c("ViVodBaseDriver", {}, "vi-Vod base driver.");
  c.order({"discoveryBlink"});
  bindViVodBaseDriverBodies(c);
  c.create();
}

void makeViVodIpCommDriver() {
  qv::ClassDef c("ViVodIpCommDriver", {vend::base("IpCommDriver")}, "vi-Vod IP comm driver.");
  c.order({"__init__"});
  bindViVodIpCommDriverBodies(c);
  c.create();
}

void makeViVodIpBaseDriver() {
  qv::ClassDef c("ViVodIpBaseDriver",
                 {vend::base("ViVodBaseDriver"), vend::base("UdpBaseDriver"), vend::base("IoddBaseDriver"),
                  vend::base("ViVodIpCommDriver")},
                 "vi-Vod IP base driver.");
  c.order({"__init__", "getMaster", "getMasterInfo", "_getMasterInfo", "discover", "refreshOptions", "_processDiscoverRet", "_processDiscoverFound", "_readCmdStr", "_writeCmd", "_writeCmdEx", "_sendRcv", "_sendRcvNoLock",
           "_send", "_rcv", "_processMasterEventsState", "_processDiscoverData", "_checkAndStopStreaming",
           "driverName", "getMasterDriverType"});
  bindViVodIpBaseDriverBodies(c);
  vend::bindDriverName(c, "viVod-IP");
  vend::bindDriverType(c, "getMasterDriverType", "ViVodIpMasterDriver");
  c.create();
}

void makeViVodMasterDriver() {
  qv::ClassDef c("ViVodMasterDriver", {vend::base("CommonMasterDriver")},
                 "vi-Vod master communication driver.");
  c.order({"isduErrorsDef",
           "__init__",
           "getStatusEventAvailable",
           "getStatusPdInvalid",
           "isWrongDevice",
           "getPortMode",
           "getPortConfig",
           "setPortConfig",
           "getDeviceInfo",
           "_getWrongDeviceInfo",
           "getLostDeviceInfo",
           "prepareMultiData",
           "readMultiData",
           "readEvent",
           "getWriteProcessData",
           "readDigitalInput",
           "writeDigitalOutput",
           "getWriteDigitalOutput",
           "readSioInput",
           "writeSioOutput",
           "getWriteSioOutput",
           "getDataStorage",
           "setDataStorage",
           "dataStorageCommand",
           "getStreamingSpec",
           "parseStreamProcessDataCmd",
           "_processMasterEventsState",
           "_parseViVodRawEvent",
           "_readPortModes",
           "_getNumPorts",
           "_activatePorts",
           "_checkAndReactivateIolinkMode",
           "__repr__",
           "isMasterEventCode",
           "getMasterEventName",
           "getMasterEventDef",
           "multiDataCapabilities",
           "_processMasterViVodEventsState",
           "_genIsduCmd",
           "_genCmd",
           "_checkCmdRet",
           "_processCmdRet",
           "_processIsduRet"});
  c.attr("isduErrorsDef", py::object(vend::mergedIsduErrors()));
  bindViVodMasterDriverBodies(c);
  c.create();
}

void makeViVodIpMasterDriver() {
  qv::ClassDef c("ViVodIpMasterDriver", {vend::base("IpMasterDriver"), vend::base("ViVodMasterDriver")},
                 "vi-Vod IP master.");
  c.order({"__init__",
           "connect",
           "disconnect",
           "read",
           "write",
           "readProcessData",
           "writeProcessData",
           "transferProcessData",
           "setWriteProcessDataValid",
           "getMasterInfo",
           "streamProcessDataStartCmd",
           "streamProcessDataStopCmd",
           "getIoddMasterBridge",
           "disableEventChecking",
           "enableEventChecking",
           "_startConnRefresh",
           "_stopConnRefresh",
           "_hasData",
           "_checkRefreshConnection",
           "_sendConnectCmd",
           "_readCmdStr",
           "_writeCmd",
           "_writeCmdEx",
           "getStreamPdInterval",
           "getMinEventCheckPeriod",
           "driverName",
           "getBaseDriverType",
           "getDriverType"});
  bindViVodIpMasterDriverBodies(c);
  vend::bindDriverNameOf(c, "ViVodIpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "ViVodIpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "ViVodIp");
  c.create();
}

void makeViVodIp() {
  vend::makeDeviceClass("ViVodIp", "vi-Vod IP driver.", bindViVodIpBodies, "ViVodIpBaseDriver", "ViVodIpMasterDriver");
}

void makeViVodBleBaseDriver() {
  qv::ClassDef c("ViVodBleBaseDriver", {vend::base("ViVodBaseDriver"), vend::base("BleBaseDriver")},
                 "vi-Vod Bluetooth LE base driver.");
  c.order({"RW_UUID", "R_PD_IN_UUID", "__init__", "getMaster", "getMasterInfo", "discover", "refreshOptions",
           "_getMasterInfo", "_processDiscoverAdv", "_checkAndStopStreaming", "isAsync", "driverName",
           "getMasterDriverType"});
  c.attr("RW_UUID", "309bafc8-8203-4782-0d4a-7f33a3d1dbc9");
  c.attr("R_PD_IN_UUID", "35163022-af20-20ae-164a-c8d66593bf13");
  bindViVodBleBaseDriver(c);
  vend::bindDriverName(c, "viVod-BLE");
  vend::bindDriverType(c, "getMasterDriverType", "ViVodBleMasterDriver");
  c.create();
}

void makeViVodBleMasterDriver() {
  qv::ClassDef c(
      "ViVodBleMasterDriver",
      {vend::base("BleMasterDriver"), vend::base("UsbCommDriver"), vend::base("ViVodMasterDriver")},
      "vi-Vod Bluetooth LE master.");
  c.order({"__init__",
           "create",
           "connect",
           "disconnect",
           "read",
           "write",
           "readPage1",
           "readProcessData",
           "writeProcessData",
           "transferProcessData",
           "setWriteProcessDataValid",
           "getMasterInfo",
           "streamProcessDataStartCmd",
           "streamProcessDataStopCmd",
           "disableEventChecking",
           "enableEventChecking",
           "_hasData",
           "_pdHandler",
           "_rwHandler",
           "_readCmdStr",
           "_writeCmd",
           "_writeCmdEx",
           "_devDisconnectedCb",
           "_initAfterConnect",
           "_cleanupBeforeDisonnect",
           "getMinEventCheckPeriod",
           "driverName",
           "getBaseDriverType",
           "getDriverType",
           "_processMasterEventsState"});
  bindViVodBleMasterDriver(c);
  vend::bindDriverNameOf(c, "ViVodBleBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "ViVodBleBaseDriver");
  vend::bindDriverType(c, "getDriverType", "ViVodBle");
  py::object ownName = bindMasterEventsStateOfViVodMaster(c);
  c.create();
  qv::global("ViVodMasterDriver").attr(QV_ID("__dict__"))["_processMasterEventsState"].attr(QV_ID("__qualname__")) =
      ownName;
}

void makeViVodBle() {
  vend::makeDeviceClass("ViVodBle", "vi-Vod Bluetooth LE driver.", bindViVodBle, "ViVodBleBaseDriver", "ViVodBleMasterDriver", {"readProcessData", "writeProcessData", "transferProcessData", "setWriteProcessDataValid", "readEvent"});
}

}  // namespace vend::vivod
