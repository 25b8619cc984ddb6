// setup.cpp — the IQ2 family's classes: the protocol and comm mixins with the port-status enum, the
// IP and USB base, master and device drivers, the merged ISDU error table and the USB link's error
// texts. Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/iq2/iq2.hpp"

namespace vend::iq2 {

namespace {

struct LinkError {
  int code;
  const char* text;
};

// Error codes of the master's USB link; nothing reads them yet, they are kept for the error texts.
const LinkError kLinkErrors[] = {
    {0x1201, "RS232 interbyte timeout"},
    {0x1202, "SSP interbyte timeout"},
    {0x1203, "checksum error"},
    {0x1204, "unknown command"},
    {0x1205, "illegal command data"},
    {0x1301, "bootloader error (no details)"},
    {0x1401, "fast download answer interbyte timeout (1 msec)"},
    {0x1402, "fast download answer in process"},
    {0x1501, "iq parameter does not exist"},
    {0x1502, "iq parameter access denied"},
    {0x1503, "iq parameter value out of range"},
    {0x1601, "master appl state conflict"},
    {0x1602, "wrong data length"},
    {0x1603, "no such master iq command"},
    {0x1701, "device appl state conflict"},
    {0x1702, "wrong data length"},
    {0x1703, "no such device iq command"},
    {0x1704, "ISDU internal error"},
    {0x1705, "ISDU does not exist"},
    {0x1706, "ISDU is locked"},
    {0x1707, "ISDU access denied"},
    {0x1708, "ISDU subindex is not available"},
    {0x1709, "ISDU value out of range"},
    {0x170A, "ISDU length underrun"},
    {0x170B, "ISDU length overrun"},
    {0x170C, "ISDU value underrun"},
    {0x170D, "ISDU value overrun"},
    {0x170E, "ISDU is unavaliable"},
    {0x170F, "ISDU is temporary unavaliable"},
    {0x1710, "ISDU inconsistent set"},
    {0x1801, "service mode common test error"},
    {0x1802, "no such service mode command"},
    {0x1803, "wrong RAM/ROM address"},
    {0x1804, "ZMD access error"},
};

py::dict linkErrors() {
  py::dict errors;
  for (const LinkError& e : kLinkErrors) errors[py::int_(e.code)] = e.text;
  return errors;
}

}  // namespace

void makeIq2CommDriver() {
  qv::ClassDef c("Iq2CommDriver", {}, "IQ2 communication driver.");
  c.order({"PortStatus", "_checkUpdateEvents"});
  vend::nestPortStatus(c);
  bindIq2CommDriver(c);
  c.create();
}

void makeIq2BaseDriver() {
  qv::ClassDef c("Iq2BaseDriver", {}, "IQ2 base driver.");
  c.order({});
  c.create();
}

void makeIq2IpCommDriver() {
  qv::ClassDef c("Iq2IpCommDriver", {vend::base("Iq2CommDriver"), vend::base("IpCommDriver")},
                 "IQ2 IP comm driver.");
  c.order({"__init__"});
  bindIq2IpCommDriver(c);
  c.create();
}

void makeIq2IpBaseDriver() {
  qv::ClassDef c("Iq2IpBaseDriver",
                 {vend::base("UdpBaseDriver"), vend::base("IoddBaseDriver"), vend::base("Iq2BaseDriver"),
                  vend::base("Iq2IpCommDriver")},
                 "IQ2 IP base driver.");
  c.order({"__init__", "getMaster", "getMasterInfo", "discover", "discoveryBlink", "refreshOptions",
           "_processDiscoverRet", "_processDiscoverData", "_checkAndStopStreaming", "driverName",
           "getMasterDriverType"});
  bindIq2IpBaseDriver(c);
  vend::bindDriverName(c, "IQ2-IP");
  vend::bindDriverType(c, "getMasterDriverType", "Iq2IpMasterDriver");
  c.create();
}

void makeIq2MasterDriver() {
  qv::ClassDef c("Iq2MasterDriver", {vend::base("CommonMasterDriver")}, "IQ2 master communication driver.");
  c.order({"isduErrorsDef",
           "Iq2MasterCommands",
           "__init__",
           "getMasterInfo",
           "getStatusEventAvailable",
           "getStatusPdInvalid",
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
           "_getNumPorts",
           "_getStatusOd",
           "_getStatusPdOutSet",
           "_getStatus",
           "_getStatusEx",
           "_getStatusPdIn",
           "_checkAndReactivateIolinkMode",
           "_activatePorts",
           "_getPortStatus",
           "_getMasterCycleTime",
           "_isPortActive",
           "_readParam",
           "_writeParam",
           "_iolCmd",
           "_serviceModeCmd",
           "_iq2comm",
           "_iq2sendRcv",
           "_iq2sendRcvLock",
           "_parseRawEvent",
           "_calc6bitChecksum",
           "__repr__",
           "isMasterEventCode",
           "getMasterEventName",
           "getMasterEventDef",
           "multiDataCapabilities"});
  c.attr("isduErrorsDef", py::object(vend::mergedIsduErrors()));
  qv::ClassDef iq2MasterCommands("Iq2MasterCommands", {vend::base("IoddMasterDriver.IpMasterCommands")},
                                 "IQ2 master commands");
  iq2MasterCommands.order({"__init__", "powerControl", "setIsduCacheMode", "interferenceActivateInvalidMSeq",
                           "factoryReset", "reboot"});
  bindIq2MasterCommands(iq2MasterCommands);
  c.nested(iq2MasterCommands);
  bindIq2MasterDriver(c);
  c.create();
}

void makeIq2IpMasterDriver() {
  qv::ClassDef c("Iq2IpMasterDriver", {vend::base("TcpMasterDriver"), vend::base("Iq2MasterDriver")},
                 "IQ2 IP master.");
  c.order({"__init__", "disableEventChecking", "enableEventChecking", "_hasData", "_iq2sendRcvNoLock",
           "_iq2processEvent", "getMinEventCheckPeriod", "driverName", "getBaseDriverType", "getDriverType"});
  bindIq2IpMasterDriver(c);
  vend::bindDriverNameOf(c, "Iq2IpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "Iq2IpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "Iq2Ip");
  c.create();
}

void makeIq2Ip() {
  vend::makeDeviceClass("Iq2Ip", "IQ2 IP driver.", bindIq2Ip, "Iq2IpBaseDriver", "Iq2IpMasterDriver");
}

void makeIq2UsbSerialBaseDriver() {
  qv::ClassDef c("Iq2UsbSerialBaseDriver", {vend::base("SerialBaseDriver"), vend::base("Iq2BaseDriver")},
                 "IQ2 USB base driver.");
  c.order({"__init__", "discover", "discoveryBlink", "driverName", "getMasterDriverType"});
  bindIq2UsbSerialBaseDriver(c);
  vend::bindDriverName(c, "IQ2-USB");
  vend::bindDriverType(c, "getMasterDriverType", "Iq2UsbSerialMasterDriver");
  c.create();
}

void makeIq2UsbCommDriver() {
  qv::ClassDef c("Iq2UsbCommDriver", {vend::base("UsbCommDriver"), vend::base("Iq2CommDriver")},
                 "IQ2 USB comm driver.");
  c.order({"__init__"});
  bindIq2UsbCommDriver(c);
  c.create();
}

void makeIq2UsbSerialMasterDriver() {
  qv::ClassDef c(
      "Iq2UsbSerialMasterDriver",
      {vend::base("UsbSerialMasterDriver"), vend::base("Iq2MasterDriver"), vend::base("Iq2UsbCommDriver")},
      "IQ2 USB master driver.");
  c.order({"_errors", "__init__", "getLostDeviceInfo", "_iq2processEvent", "_iq2sendRcvNoLock",
           "getDefaultEventCheckPeriod", "getMinEventCheckPeriod", "driverName", "getBaseDriverType",
           "getDriverType"});
  c.attr("_errors", py::object(linkErrors()));
  bindIq2UsbSerialMasterDriver(c);
  vend::bindDriverNameOf(c, "Iq2UsbSerialBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "Iq2UsbSerialBaseDriver");
  vend::bindDriverType(c, "getDriverType", "Iq2UsbSerial");
  c.create();
}

void makeIq2UsbSerial() {
  qv::ClassDef c("Iq2UsbSerial", {vend::base("UsbSerial")}, "IQ2 USB IO-Link driver.");
  c.order({"setWriteProcessDataValid", "getBaseDriverType", "getMasterDriverType"});
  bindIq2UsbSerial(c);
  vend::bindDriverType(c, "getBaseDriverType", "Iq2UsbSerialBaseDriver");
  vend::bindDriverType(c, "getMasterDriverType", "Iq2UsbSerialMasterDriver");
  c.create();
}

}  // namespace vend::iq2
