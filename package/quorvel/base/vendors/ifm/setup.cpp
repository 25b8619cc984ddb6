// setup.cpp — the ifm family's classes: the JSON request codec with its duration and port-status
// enums, the base-driver mixin, the IP and USB base, master and device drivers, the link-independent
// master with its command set, the response-code table. Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm {

namespace {

struct ResponseCode {
  int code;
  const char* text;
  const char* descr;
};

const ResponseCode kCodes[] = {
    {200, "OK", "Request successfully processed"},
    {230, "OK but needs reboot", "Request successfully processed; IO-Link master must be restarted"},
    {231, "OK but block request not finished",
     "Request successfully processed; blockwise request, but not yet finished"},
    {232, "Data has been accepted, but internally modified",
     "New values have been accepted, but were adjusted by the IO-Link master (Master cycle time)"},
    {233,
     "IP settings (of IoT-Port) have been updated. Application needs to reload device. Wait at least 1 "
     "second "
     "before reloading device.",
     "IP settings have been successfully changed, IO-Link master will be reloaded; wait for at least 1 "
     "second"},
    {400, "Bad request", "Invalid request"},
    {401, "Unauthorized", "Non authorised request"},
    {403, "Forbidden", "Forbidden request"},
    {404, "Service not found", "Service not found"},
    {500, "Internal Server Error", "Internal fault"},
    {503, "Service Unavailable",
     "The service is not available (e. g. IO-Link port in wrong operating mode; no IO-Link device at IO-Link "
     "port)"},
    {530, "The requested data is invalid", "Invalid process data"},
    {531, "IO-Link error", "Error in IO-Link Master / device"},
    {532, "PLC connected Error",
     "Error while setting data, because IO-Link master is still connected to fieldbus PLC"},
};

py::dict responseCodes() {
  py::dict codes;
  for (const ResponseCode& c : kCodes) codes[py::int_(c.code)] = py::make_tuple(c.text, c.descr);
  return codes;
}

}  // namespace

void makeIfmCommDriver() {
  qv::ClassDef c("IfmCommDriver", {}, "ifm communication driver.");
  c.order({"Duration",        "PortStatus",        "_checkUpdateEvents",   "_getTagInfo",
           "_getMasterInfo",  "_getTlgValue",      "_getTlgMulti",         "_getTlgData",
           "_setTlgValueStr", "_setTlgValue",      "_getSubscriptionInfo", "_subscribe",
           "_unsubscribe",    "_getTlg",           "_getTreeSub",          "_getTreeValueList",
           "_getTreeType",    "_getTreeValueInfo", "_getServicesEnd",      "_hasService",
           "_getServices"});
  qv::ClassDef duration("Duration", {vend::base("DrvStrEnum")}, "Value or notifiction duration.");
  duration.order({"LIFETIME", "UPTIME", "ONCE"});
  duration.attr("LIFETIME", "lifetime");
  duration.attr("UPTIME", "uptime");
  duration.attr("ONCE", "once");
  c.nested(duration);
  vend::nestPortStatus(c);
  bindIfmCommDriver(c);
  c.create();
}

void makeIfmBaseDriver() {
  qv::ClassDef c("IfmBaseDriver", {}, "ifm base driver.");
  c.order({"__init__", "_getTree", "_getSubscribedPorts"});
  bindIfmBaseDriver(c);
  c.create();
}

void makeIfmIpCommDriver() {
  qv::ClassDef c("IfmIpCommDriver", {vend::base("IfmCommDriver"), vend::base("IpCommDriver")},
                 "ifm IP comm driver.");
  c.order({"__init__"});
  bindIfmIpCommDriver(c);
  c.create();
}

void makeIfmIpBaseDriver() {
  qv::ClassDef c("IfmIpBaseDriver",
                 {vend::base("HttpBaseDriver"), vend::base("TcpListenerBaseDriver"),
                  vend::base("IfmBaseDriver"), vend::base("IfmIpCommDriver")},
                 "ifm IP base driver.");
  c.order({"_discoverTimeout",
           "_codes",
           "__init__",
           "getMaster",
           "getMasterInfo",
           "discover",
           "discoveryBlink",
           "refreshOptions",
           "_getSmobListenerAddrPorts",
           "_getSmobListenerDtMs",
           "_startSmobListener",
           "_stopSmobListener",
           "_getTimerListenerAddrAdrs",
           "_getTimerListenerDtMs",
           "_getTimerActiveIndexes",
           "_hasTimerSubscribedPort",
           "_startTimerListener",
           "_stopTimerListener",
           "_getEventListenerAddrPorts",
           "_hasEventSubscribedPort",
           "_startEventListener",
           "_stopEventListener",
           "_hasSubscribedPort",
           "_eventListener",
           "_processTimer",
           "_timerPush",
           "_getTlgValue",
           "_getTlgMulti",
           "_getTlgData",
           "_setTlgValueStr",
           "_setTlgValue",
           "_getTlg",
           "_sendRcv",
           "driverName",
           "getMasterDriverType",
           "_getCodeText",
           "_getError",
           "_getErrorDescription"});
  c.attr("_discoverTimeout", 5.0);
  c.attr("_codes", py::object(responseCodes()));
  bindIfmIpBaseDriver(c);
  bindIfmResponseCodes(c);
  vend::bindDriverName(c, "ifm-IP");
  vend::bindDriverType(c, "getMasterDriverType", "IfmIpMasterDriver");
  c.create();
}

void makeIfmMasterDriver() {
  qv::ClassDef c("IfmMasterDriver", {vend::base("CommonMasterDriver")}, "ifm master communication driver.");
  c.order({"STR_IOT_SETUP",
           "STR_IOLINK_MASTER",
           "STR_IOLINK_EVENT",
           "STR_IOLINK_DEVICE",
           "STR_COUNTER",
           "IfmMasterCommands",
           "__init__",
           "isWrongDevice",
           "getPortMode",
           "getPortConfig",
           "setPortConfig",
           "getDeviceInfo",
           "read",
           "prepareMultiData",
           "readMultiData",
           "write",
           "readEvent",
           "readProcessData",
           "writeProcessData",
           "transferProcessData",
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
           "streamProcessDataStartCmd",
           "parseStreamProcessDataCmd",
           "streamProcessDataStopCmd",
           "_readPortModes",
           "_getEventPorts",
           "_getStatusEventAvailableDirect",
           "_getNumPorts",
           "_getDsMode",
           "_isPortActive",
           "_getMasterCycleTime",
           "_getPortStatus",
           "_checkAndReactivateIolinkMode",
           "_readDsChunkSize",
           "_readDataStorage",
           "_writeDataStorage",
           "_activatePorts",
           "_readProcessData",
           "_writeProcessData",
           "_readDigitalInput",
           "_writeDigitalOutput",
           "_getTimerInterval",
           "_setTimerInterval",
           "_getTimerSubscriptionInfo",
           "_subscribeTimer",
           "_unsubscribeTimer",
           "_setSmobAddr",
           "_setSmobInterval",
           "_enableSmobPort",
           "_disableSmobPort",
           "_setSmobSendData",
           "_getIolEventsSubscriptionInfo",
           "_subscribeIolEvents",
           "_unsubscribeIolEvents",
           "_getTree",
           "_getTlgValueNotAvail",
           "_getTlgValueNotExist",
           "_getTlgValueWithNoneCode",
           "_getTlgTreeValue",
           "_getTlgValue",
           "_getTlgMultiTreeValues",
           "_getTlgMulti",
           "_getTlgData",
           "_setTlgValueNotExist",
           "_setTlgValueWithNoneCode",
           "_setTlgValueStr",
           "_setTlgTreeValue",
           "_setTlgValue",
           "_getTlg",
           "__repr__",
           "isMasterEventCode",
           "getMasterEventName",
           "getMasterEventDef",
           "multiDataCapabilities",
           "_getIolEventAdr",
           "_getPortEventAdr",
           "_getTimerIntervalAdr",
           "_getTimerCounterAdr",
           "_getTimerAdr",
           "_getSmobAdr",
           "_getIotSetupAdr",
           "_getPdInAdrs",
           "_getDevAdr",
           "_getDsAdr",
           "_getPortAdr",
           "_parseAdrPort"});
  c.attr("STR_IOT_SETUP", "iotsetup");
  c.attr("STR_IOLINK_MASTER", "/iolinkmaster/");
  c.attr("STR_IOLINK_EVENT", "iolinkevent");
  c.attr("STR_IOLINK_DEVICE", "iolinkdevice/");
  c.attr("STR_COUNTER", "counter");
  qv::ClassDef ifmMasterCommands("IfmMasterCommands", {vend::base("IoddMasterDriver.IpMasterCommands")},
                                 "ifm master commands.\nAdded in version 1.6.6.");
  ifmMasterCommands.order({"__init__",
                           "configNames",
                           "getStatus",
                           "getIotSetup",
                           "getIotSecurity",
                           "getFieldbusSetup",
                           "getAccessRights",
                           "setAccessRights",
                           "getPortPowerControl",
                           "getTimerSubscriptionInfo",
                           "unsubscribeTimer",
                           "factoryReset",
                           "reboot",
                           "getTree",
                           "helpTree",
                           "getTreeValue",
                           "getTreeValueRaw",
                           "setTreeValue",
                           "execTreeService",
                           "_rawGetTree"});
  bindIfmMasterCommands(ifmMasterCommands);
  c.nested(ifmMasterCommands);
  bindIfmMasterTree(c);
  bindIfmMasterPorts(c);
  bindIfmMasterPd(c);
  bindIfmMasterEvents(c);
  bindIfmMasterInfo(c);
  bindIfmMasterDs(c);
  c.create();
}

void makeIfmIpMasterDriver() {
  qv::ClassDef c("IfmIpMasterDriver", {vend::base("IpMasterDriver"), vend::base("IfmMasterDriver")},
                 "ifm IP master.");
  c.order({"__init__",
           "connect",
           "connected",
           "disconnect",
           "getMasterInfo",
           "getStatusEventAvailable",
           "getStatusPdInvalid",
           "streamProcessDataStartCmd",
           "parseStreamProcessDataCmd",
           "streamProcessDataStopCmd",
           "disableEventChecking",
           "enableEventChecking",
           "_hasData",
           "_checkMasterComm",
           "_processEvent",
           "_getSubscriptionCallback",
           "_initEventCallbackIp",
           "_getEventCallbackAddr",
           "_startEventCallback",
           "_stopEventCallback",
           "_hasEventListener",
           "_addEventListener",
           "_removeEventListener",
           "_startPdListener",
           "_disableSmobAll",
           "_unsubscribeTimers",
           "_unsubscribeSmobTimer",
           "_stopPdListener",
           "_hasTimerListener",
           "_addTimerListener",
           "_removeTimerListener",
           "_resubscribeTimer",
           "getMinEventCheckPeriod",
           "driverName",
           "getBaseDriverType",
           "getDriverType"});
  bindIfmIpMasterDriver(c);
  vend::bindDriverNameOf(c, "IfmIpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "IfmIpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "IfmIp");
  c.create();
}

void makeIfmIp() {
  vend::makeDeviceClass("IfmIp", "ifm IP driver.", bindIfmIp, "IfmIpBaseDriver", "IfmIpMasterDriver");
}

void makeIfmUsbSerialBaseDriver() {
  qv::ClassDef c("IfmUsbSerialBaseDriver", {vend::base("SerialBaseDriver"), vend::base("IfmBaseDriver")},
                 "ifm USB base driver.");
  c.order({"__init__", "discover", "discoveryBlink", "driverName", "getMasterDriverType"});
  bindIfmUsbSerialBaseDriver(c);
  vend::bindDriverName(c, "ifm-USB");
  vend::bindDriverType(c, "getMasterDriverType", "IfmUsbSerialMasterDriver");
  c.create();
}

void makeIfmUsbCommDriver() {
  qv::ClassDef c("IfmUsbCommDriver", {vend::base("UsbCommDriver"), vend::base("IfmCommDriver")},
                 "ifm USB comm driver.");
  c.order({"__init__"});
  bindIfmUsbCommDriver(c);
  c.create();
}

void makeIfmUsbSerialMasterDriver() {
  qv::ClassDef c(
      "IfmUsbSerialMasterDriver",
      {vend::base("UsbSerialMasterDriver"), vend::base("IfmMasterDriver"), vend::base("IfmUsbCommDriver")},
      "ifm USB master driver.");
  c.order({"__init__", "getMasterInfo", "getStatusEventAvailable", "getLostDeviceInfo", "getStatusPdInvalid",
           "_checkMasterComm", "_sendRcv", "_sendRcvLock", "_sendRcvNoLock", "getDefaultEventCheckPeriod",
           "getMinEventCheckPeriod", "driverName", "getBaseDriverType", "getDriverType"});
  bindIfmUsbSerialMasterDriver(c);
  vend::bindDriverNameOf(c, "IfmUsbSerialBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "IfmUsbSerialBaseDriver");
  vend::bindDriverType(c, "getDriverType", "IfmUsbSerial");
  c.create();
}

void makeIfmUsbSerial() {
  qv::ClassDef c("IfmUsbSerial", {vend::base("UsbSerial")}, "ifm USB IO-Link driver.");
  c.order({"setWriteProcessDataValid", "getBaseDriverType", "getMasterDriverType"});
  bindIfmUsbSerial(c);
  vend::bindDriverType(c, "getBaseDriverType", "IfmUsbSerialBaseDriver");
  vend::bindDriverType(c, "getMasterDriverType", "IfmUsbSerialMasterDriver");
  c.create();
}

}  // namespace vend::ifm
