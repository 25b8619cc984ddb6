// setup.cpp — the RIR family's classes: the RIR master protocol, RIR-IP, the Balluff web master and
// RIR-USB, with the discovery telegram data, the mode tables and the port-command and sensor-status
// enumerations. Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/rir/rir.hpp"

namespace vend::rir {

namespace {

const char kDtool[] = "IO-Link-Device-Tool";

// Discovery data: 00 10, the tool name, "-Device-Discovery", 00.
py::bytes discoveryData() {
  std::string data("\x00\x10", 2);
  data += kDtool;
  data += "-Device-Discovery";
  data.push_back('\0');
  return py::bytes(data);
}

// A raw RIR mode value: the code alone, (code, detail), or (code, detail, "def") for the entry taken
// when a master reports a detail that no entry lists.
struct RawMode {
  const char* key;  // member of the IoddMasterDriver enum; nullptr: the None key
  int code;
  int detail;  // -1: the code alone
  bool fallback;
};

py::object rawValue(const RawMode& m) {
  if (m.detail < 0) return py::int_(m.code);
  if (m.fallback) return py::make_tuple(m.code, m.detail, "def");
  return py::make_tuple(m.code, m.detail);
}

template <size_t N>
py::dict modeMap(const char* enumName, const RawMode (&entries)[N]) {
  py::dict map;
  for (const RawMode& m : entries) {
    py::object key = m.key ? vend::masterEnum(enumName, m.key) : py::none();
    map[key] = rawValue(m);
  }
  return map;
}

const RawMode kModeCQ[] = {
    {nullptr, 15, -1, false},
    {"INACTIVE", 0, -1, false},
    {"PREOPERATE", 1, -1, false},
    {"SIO_INPUT", 3, 0, true},
    {"SIO_DIAGNOSTIC_INPUT", 3, 1, false},
    {"SIO_INVERTED_INPUT", 3, 2, false},
    {"SIO_OUTPUT", 4, -1, false},
    {"PREOPERATE_FALLBACK", 10, -1, false},
    {"OPERATE_FALLBACK", 11, -1, false},
    {"OPERATE", 12, -1, false},
    {"FALLBACK", 13, -1, false},
};

const RawMode kModeDIO[] = {
    {nullptr, 15, -1, false},          {"DISABLED", 0, -1, false},      {"INPUT", 3, 0, true},
    {"DIAGNOSTIC_INPUT", 3, 1, false}, {"INVERTED_INPUT", 3, 2, false}, {"OUTPUT", 4, -1, false},
};

py::dict modeCQmap() {
  return modeMap("Mode", kModeCQ);
}

py::dict modeDIOmap() {
  return modeMap("DioMode", kModeDIO);
}

}  // namespace

void makeRirMasterDriver() {
  qv::ClassDef c("RirMasterDriver", {vend::base("CommonMasterDriver")}, "RIR master communication driver.");
  c.order({"PortCommand",
           "__init__",
           "isWrongDevice",
           "getPortMode",
           "getPortConfig",
           "setPortConfig",
           "getMode",
           "getDeviceInfo",
           "read",
           "write",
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
           "prepareMultiData",
           "readMultiData",
           "readAllPDin",
           "writeMultiData",
           "getStreamingSpec",
           "streamProcessDataStartCmd",
           "parseStreamProcessDataCmd",
           "getStatusPdInvalid",
           "dataStorageCommand",
           "getDataStorage",
           "setDataStorage",
           "setWriteProcessDataValid",
           "_isPortActive",
           "_getDioPort",
           "_checkPortRet",
           "_checkAndReactivateIolinkMode",
           "_setPortConfig",
           "_readPortModes",
           "_getNumPorts",
           "_readProcessData",
           "_writeProcessDataAll",
           "_writeProcessData",
           "_processPdIn",
           "_readDataStorage",
           "_readDataStorageChunk",
           "_writeDataStorage",
           "_setDataStorageChunk",
           "_setCommand",
           "_processTMGmsg",
           "_processRIR",
           "_sendTMGdata",
           "_recvRIR",
           "_processDioEvent",
           "_parsePdPorts",
           "isMasterEventCode",
           "getMasterEventName",
           "getMasterEventDef",
           "multiDataCapabilities",
           "_processPDret",
           "_cqToRaw",
           "_dioToRaw",
           "_modeToRaw",
           "_cqFromRaw",
           "_dioFromRaw",
           "_modeFromRaw",
           "_processDataStorageData",
           "_crc16Xmodem",
           "_genDataStorageData",
           "_genDataStorageChunk"});
  qv::ClassDef portCommand("PortCommand", {vend::base("IntEnum")},
                           "Commands that switch the state of a port through SM_SetCommand; not every change "
                           "of state is allowed at any time.");
  portCommand.order({"INACTIVE", "IO_LINK", "SIO_INPUT", "SIO_OUTPUT", "FALLBACK", "PD_OUT_VALID",
                     "PD_OUT_INVALID", "OPERATE", "RESTART"});
  portCommand.attr("INACTIVE", 0);
  portCommand.attr("IO_LINK", 1);
  portCommand.attr("SIO_INPUT", 3);
  portCommand.attr("SIO_OUTPUT", 4);
  portCommand.attr("FALLBACK", 5);
  portCommand.attr("PD_OUT_VALID", 6);
  portCommand.attr("PD_OUT_INVALID", 7);
  portCommand.attr("OPERATE", 8);
  portCommand.attr("RESTART", 9);
  c.nested(portCommand);
  bindRirMasterDriver(c);
  c.create();
}

void makeRirCommDriver() {
  qv::ClassDef c("RirCommDriver", {}, "RIR communication driver.");
  c.order({});
  c.create();
}

void makeRirIpCommDriver() {
  qv::ClassDef c("RirIpCommDriver", {vend::base("RirCommDriver"), vend::base("IpCommDriver")},
                 "RIR IP comm driver.");
  c.order({"__init__"});
  bindRirIpCommDriver(c);
  c.create();
}

void makeRirIpBaseDriver() {
  qv::ClassDef c("RirIpBaseDriver",
                 {vend::base("HttpBaseDriver"), vend::base("UdpBaseDriver"), vend::base("RirIpCommDriver")},
                 "RIR IP base driver.");
  c.order({"_dtool",
           "_discovery",
           "_modeCQmap",
           "_modeDIOmap",
           "__init__",
           "close",
           "getMaster",
           "discover",
           "_processDiscoverRet",
           "_processDiscoverData",
           "discoveryBlink",
           "getMasterInfo",
           "readEvent",
           "getStatusEventAvailable",
           "refreshOptions",
           "_processStream",
           "_checkAndStopStreaming",
           "_streamProcessDataStopCmd",
           "_sendRIR",
           "_sendTMGnoLock",
           "_sendTMGdata",
           "_recvRIR",
           "_processRIR",
           "_processTMGmsg",
           "_checkUpdateEvents",
           "driverName",
           "getMasterDriverType",
           "isMasterEventCode",
           "getMasterEventName",
           "_getMasterInfo"});
  c.attr("_dtool", py::object(py::bytes(kDtool)));
  c.attr("_discovery", py::object(discoveryData()));
  c.attr("_modeCQmap", py::object(modeCQmap()));
  c.attr("_modeDIOmap", py::object(modeDIOmap()));
  bindRirIpBaseDriver(c);
  vend::bindDriverName(c, "RIR-IP");
  vend::bindDriverType(c, "getMasterDriverType", "RirIpMasterDriver");
  c.create();
}

void makeRirIpMasterDriver() {
  qv::ClassDef c("RirIpMasterDriver", {vend::base("IpMasterDriver"), vend::base("RirMasterDriver")},
                 "RIR IP master.");
  c.order({"RirIpMasterCommands",
           "__init__",
           "connect",
           "connected",
           "disconnect",
           "getMasterInfo",
           "getDataStorage",
           "setDataStorage",
           "readEvent",
           "getStatusEventAvailable",
           "disableEventChecking",
           "enableEventChecking",
           "getIoddMasterBridge",
           "streamProcessDataStopCmd",
           "_activatePorts",
           "_setDataStorageChunk",
           "_hasData",
           "_checkRefreshConnection",
           "_sendConnectCmd",
           "_processTMGmsg",
           "_processRIR",
           "_sendTMGdata",
           "_recvRIR",
           "__repr__",
           "driverName",
           "getBaseDriverType",
           "getDriverType"});
  qv::ClassDef rirIpMasterCommands("RirIpMasterCommands", {vend::base("IoddMasterDriver.IpMasterCommands")},
                                   "RIR-IP master commands.");
  rirIpMasterCommands.order({"__init__", "factoryReset", "setRTC"});
  bindRirIpMasterCommands(rirIpMasterCommands);
  c.nested(rirIpMasterCommands);
  bindRirIpMasterDriver(c);
  vend::bindDriverNameOf(c, "RirIpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "RirIpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "RirIp");
  c.create();
}

void makeBalluffMasterDriver() {
  qv::ClassDef c("BalluffMasterDriver", {vend::base("RirIpMasterDriver")}, "Balluff webserver master.");
  c.order({"BalluffMasterCommandsV1", "BalluffMasterCommandsV2", "__init__", "getDriverInfo",
           "getMasterWebServerInfo", "getMasterInfo", "_getHtml", "_postHtmlRaw", "_postHtml", "_getJson",
           "_findLineData", "driverName"});
  qv::ClassDef balluffMasterCommandsV1(
      "BalluffMasterCommandsV1", {vend::base("RirIpMasterDriver.RirIpMasterCommands")},
      "Balluff V1 master commands additionally to RirIpMasterDriver.RirIpMasterCommands.");
  balluffMasterCommandsV1.order(
      {"configNames", "login", "logout", "reboot", "getLog", "clearLog", "getStatus"});
  bindBalluffMasterCommandsV1(balluffMasterCommandsV1);
  py::object balluffMasterCommandsV1Cls = c.nested(balluffMasterCommandsV1);
  qv::ClassDef balluffMasterCommandsV2("BalluffMasterCommandsV2", {balluffMasterCommandsV1Cls},
                                       "Balluff V2 master commands additionally to V1.");
  balluffMasterCommandsV2.order({"getRTC"});
  bindBalluffMasterCommandsV2(balluffMasterCommandsV2);
  c.nested(balluffMasterCommandsV2);
  bindBalluffMasterDriver(c);
  vend::bindDriverName(c, "Balluff");
  c.create();
}

void makeRirIp() {
  vend::makeDeviceClass("RirIp", "RIR IP driver.", bindRirIp, "RirIpBaseDriver", "RirIpMasterDriver");
}

void makeRirUsbSerialBaseDriver() {
  qv::ClassDef c("RirUsbSerialBaseDriver", {vend::base("SerialBaseDriver")}, "RIR USB base driver.");
  c.order({"__init__", "discover", "discoveryBlink", "driverName", "getMasterDriverType"});
  bindRirUsbSerialBaseDriver(c);
  vend::bindDriverName(c, "RIR-USB");
  vend::bindDriverType(c, "getMasterDriverType", "RirUsbSerialMasterDriver");
  c.create();
}

void makeRirUsbCommDriver() {
  qv::ClassDef c("RirUsbCommDriver", {vend::base("UsbCommDriver"), vend::base("RirCommDriver")},
                 "RIR USB comm driver.");
  c.order({"__init__"});
  bindRirUsbCommDriver(c);
  c.create();
}

void makeRirUsbSerialMasterDriver() {
  qv::ClassDef c(
      "RirUsbSerialMasterDriver",
      {vend::base("UsbSerialMasterDriver"), vend::base("RirUsbCommDriver"), vend::base("RirMasterDriver")},
      "RIR USB master driver.");
  c.order({"RirUsbMasterCommands",
           "SensorStatus",
           "__init__",
           "setPortConfig",
           "readEvent",
           "getStatusEventAvailable",
           "getMasterInfo",
           "getDataStorage",
           "setDataStorage",
           "streamProcessDataStopCmd",
           "getLostDeviceInfo",
           "_activatePorts",
           "_setDataStorageChunk",
           "_sendRIR",
           "_sendTMGnoLock",
           "_sendTMGdata",
           "_hasData",
           "_recvRIR",
           "_processTMGmsg",
           "_processRIR",
           "_checkUpdateEvents",
           "__repr__",
           "driverName",
           "getBaseDriverType",
           "getDriverType"});
  qv::ClassDef rirUsbMasterCommands("RirUsbMasterCommands", {vend::base("Tessaly.MasterCommands")},
                                    "RIR-USB master commands.");
  rirUsbMasterCommands.order({"__init__", "setTransparentMode"});
  bindRirUsbMasterCommands(rirUsbMasterCommands);
  c.nested(rirUsbMasterCommands);
  qv::ClassDef sensorStatus("SensorStatus", {vend::base("IntEnum")}, "Sensor Status");
  sensorStatus.order({"SS_LOST", "SS_CONNECTED", "SS_PREOPERATE", "SS_WRONGSENSOR", "SS_MASK",
                      "SS_EVENTAVAILABLE", "SS_PDVALID", "__repr__"});
  sensorStatus.attr("SS_LOST", 0);
  sensorStatus.attr("SS_CONNECTED", 1);
  sensorStatus.attr("SS_PREOPERATE", 2);
  sensorStatus.attr("SS_WRONGSENSOR", 16);
  sensorStatus.attr("SS_MASK", 19);
  sensorStatus.attr("SS_EVENTAVAILABLE", 4);
  sensorStatus.attr("SS_PDVALID", 8);
  bindSensorStatus(sensorStatus);
  c.nested(sensorStatus);
  bindRirUsbSerialMasterDriver(c);
  vend::bindDriverNameOf(c, "RirUsbSerialBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "RirUsbSerialBaseDriver");
  vend::bindDriverType(c, "getDriverType", "RirUsbSerial");
  c.create();
}

void makeRirUsbSerial() {
  qv::ClassDef c("RirUsbSerial", {vend::base("UsbSerial")}, "RIR USB IO-Link driver.");
  c.order({"setWriteProcessDataValid", "getBaseDriverType", "getMasterDriverType"});
  bindRirUsbSerial(c);
  vend::bindDriverType(c, "getBaseDriverType", "RirUsbSerialBaseDriver");
  vend::bindDriverType(c, "getMasterDriverType", "RirUsbSerialMasterDriver");
  c.create();
}

}  // namespace vend::rir
