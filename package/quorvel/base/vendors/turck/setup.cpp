// setup.cpp — the Turck IP family's classes: the base driver with its bit-reversal table, the master
// driver with its own event tables and command set, and the device class; and the merge of the RIR
// event texts into the Turck table at the end of the module's load.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/turck/turck.hpp"

namespace vend::turck {

namespace {

// Entry i is i with its eight bits in reverse order; the checksum reflects each byte by one look-up.
py::tuple reflectTable() {
  py::tuple table(256);
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (i & (1 << bit)) r |= 1 << (7 - bit);
    }
    table[static_cast<size_t>(i)] = py::int_(r);
  }
  return table;
}

struct EventText {
  int code;
  const char* text;
};

const EventText kOwnEvents[] = {
    {0xFFE1, "Address increment error"},
    {0xFFE2, "Access outside PD length"},
    {0xFFE3, "Incomplete PD length"},
    {0xFFE4, "Read at input length 0"},
    {0xFFE5, "Write at output length 0"},
    {0xFF21, "Device (re-)connected, perhaps port configuration changed"},
    {0xFF22, "Device communication lost - connect device"},
    {0xFF23, "Data storage identification mismatch - Device exchange"},
    {0xFF24, "Data storage buffer overflow - Device exchange"},
    {0xFF25, "Data storage parameter access denied - Unlock Data storage lock"},
    {0xFF31, "Incorrect event signalling"},
    {0xFF91, "Data storage upload request"},
};

struct MaskedEventText {
  int value;
  int mask;
  const char* text;
};

// A code belongs to an entry when code & mask == value; "%s" takes the code's bits outside the mask.
const MaskedEventText kMaskedEvents[] = {
    {0xC000, 0xF000, "ISDU write error with index %s"},
    {0xD000, 0xF000, "ISDU read error with index %s"},
};

py::tuple masterEventsOwn() {
  py::dict plain;
  for (const EventText& e : kOwnEvents) plain[py::int_(e.code)] = e.text;
  py::dict masked;
  for (const MaskedEventText& e : kMaskedEvents) masked[py::make_tuple(e.value, e.mask)] = e.text;
  return py::make_tuple(plain, masked);
}

}  // namespace

void makeTurckIpBaseDriver() {
  qv::ClassDef c("TurckIpBaseDriver",
                 {vend::base("HttpBaseDriver"), vend::base("UdpBaseDriver"), vend::base("IpCommDriver")},
                 "Turck IP base driver.");
  c.order({"REFLECT_TABLE",
           "__init__",
           "close",
           "discoveryBlink",
           "getMaster",
           "getMasterInfo",
           "discover",
           "discoverHttp",
           "discoverUdp",
           "refreshOptions",
           "_processMasterEventsState",
           "_checkUpdateEvents",
           "_processDiscoverRet",
           "_checkAndStopStreaming",
           "_processDiscoverData",
           "_reqDiscover",
           "_decodeDiscover",
           "_pdWrite",
           "_pdRead",
           "_setName",
           "_isduRequest",
           "_isduRead",
           "_isduWrite",
           "_reqTcp",
           "_decodeIsduRead",
           "_decodeIp",
           "_decodeTcp",
           "_decodeTcpString",
           "_decodeString",
           "_reqHttp",
           "_crc",
           "_reflectbitorder",
           "driverName",
           "getMasterDriverType"});
  c.attr("REFLECT_TABLE", py::object(reflectTable()));
  bindTurckIpBaseDriver(c);
  vend::bindDriverName(c, "Turck-IP");
  vend::bindDriverType(c, "getMasterDriverType", "TurckIpMasterDriver");
  c.create();
}

void makeTurckIpMasterDriver() {
  qv::ClassDef c("TurckIpMasterDriver", {vend::base("TcpMasterDriver"), vend::base("CommonMasterDriver")},
                 "Turck IP master.");
  c.order({"_masterEventsOwn",
           "TurckMasterCommands",
           "__init__",
           "connect",
           "disconnect",
           "refreshOptions",
           "getMasterInfo",
           "readFirmwareVer",
           "isWrongDevice",
           "getPortMode",
           "getPortConfig",
           "getPortConfigs",
           "setPortConfig",
           "getDeviceInfo",
           "read",
           "write",
           "readAllPDin",
           "readIdent",
           "readPage1",
           "readProcessData",
           "writeProcessData",
           "transferProcessData",
           "getWriteProcessData",
           "readDigitalInput",
           "readSioInput",
           "writeDigitalOutput",
           "writeSioOutput",
           "getWriteDigitalOutput",
           "getWriteSioOutput",
           "writeAllPDout",
           "getStatusPdInvalid",
           "getDataStorage",
           "setDataStorage",
           "dataStorageCommand",
           "prepareMultiData",
           "readMultiData",
           "writeMultiData",
           "getStreamingSpec",
           "streamProcessDataStartCmd",
           "parseStreamProcessDataCmd",
           "streamProcessDataStopCmd",
           "getStatusEventAvailable",
           "readEvent",
           "isMasterEventCode",
           "getMasterEventName",
           "disableEventChecking",
           "enableEventChecking",
           "_activateReadPortModes",
           "_activateSetPortConfigs",
           "_activateDeactivatePorts",
           "_isPortActive",
           "_checkAndReactivateIolinkMode",
           "_setRead",
           "_readBack",
           "_readAllPdData",
           "_checkPdInLen",
           "_startEventCallback",
           "_stopEventCallback",
           "_startConnRefresh",
           "_stopConnRefresh",
           "_readEventFromHistory",
           "_getStatusEventAvailableDirect",
           "multiDataCapabilities",
           "_processMasterEventsState",
           "_checkRefreshConnection",
           "_readEventHist",
           "_parseEventHist",
           "_parseRawEvent",
           "_readEventsActive",
           "_activatePorts",
           "_readPortData",
           "_readMasterTagName",
           "_getNumPorts",
           "_readMasterMac",
           "_readNetCfg",
           "_readDiagWrongDev",
           "_readDiag",
           "_readStatisticsStatusPreop",
           "_readStatisticsStatusDataLink",
           "_readStatistics",
           "_readGomString",
           "_readGomInt",
           "_readGomRevision",
           "_readGom",
           "_writeGom",
           "_readIdx",
           "driverName",
           "getBaseDriverType",
           "getDriverType",
           "getMasterEventDef",
           "_decodePortConfig",
           "_encodePortConfig",
           "_rwIdent",
           "__repr__"});
  c.attr("_masterEventsOwn", py::object(masterEventsOwn()));
  qv::ClassDef turckMasterCommands("TurckMasterCommands", {vend::base("IoddMasterDriver.IpMasterCommands")},
                                   "Turck master commands (added in version 1.7.0).");
  turckMasterCommands.order({"__init__", "configNames", "getStatistics", "getDiagnostics", "_statusValue"});
  bindTurckMasterCommands(turckMasterCommands);
  c.nested(turckMasterCommands);
  bindTurckMasterCore(c);
  bindTurckMasterPorts(c);
  bindTurckMasterProcessData(c);
  bindTurckMasterStreaming(c);
  bindTurckMasterEvents(c);
  bindTurckMasterMultiData(c);
  vend::bindDriverNameOf(c, "TurckIpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "TurckIpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "TurckIp");
  c.create();
}

void makeTurckIp() {
  vend::makeDeviceClass("TurckIp", "Turck IP driver.", bindTurckIp, "TurckIpBaseDriver", "TurckIpMasterDriver", {"setWriteProcessDataValid", "hasIolink"});
}

void mergeRirEventTexts() {
  py::object own = qv::global("TurckIpMasterDriver").attr(QV_ID("_masterEventsOwn"));
  py::object rir = qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))["RIR"];
  py::object(own[py::int_(0)]).attr(QV_ID("update"))(rir);
}

}  // namespace vend::turck
