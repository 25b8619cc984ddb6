// master_class.cpp — IoddMasterDriver declared: class tables, IpMasterCommands, the nine port enums and
// the member order; the operations are bound beside their bodies in master/, events/ and streaming/.
#include <vector>

#include "framework/events/events.hpp"
#include "framework/master/master.hpp"
#include "framework/setup/driver_classes.hpp"
#include "framework/streaming/streaming.hpp"

namespace fw::classes {

namespace {

struct IsduError {
  int code;
  const char* name;
  const char* descr;  // nullptr: the entry has a name only
};

// ErrorTypes that an IO-Link master generates itself.
const IsduError kStdIsduErrors[] = {
    {0x1000, "Master - communication error",
     "The Master generates a negative service response with this ErrorType if a communication error occurred "
     "during a read or write service, for example the SDCI connection is interrupted"},
    {0x1100, "Master - ISDU error / timeout",
     "The Master generates a negative service response with this ErrorType, if a Read or Write service is "
     "pending longer than the specified I-Service timeout in the Master"},
    {0x5600, "Master - ISDU checksum error",
     "The Master generates a negative service response with this ErrorType, if its data link layer detects "
     "an "
     "ISDU checksum error"},
    {0x5700, "Master - ISDU illegal service primitive",
     "The Master generates a negative service response with this ErrorType, if its data link layer detects "
     "an "
     "ISDU illegal service primitive"},
};

const IsduError kIq2IsduErrors[] = {
    {0x7E00, "Index and/or subindex discrepancy in start and get ISDU services response", nullptr},
    {0x7F00, "On-request data write access in process", nullptr},
    {0x7F01, "On-request data read access in process", nullptr},
};

template <size_t N>
py::dict isduTable(const IsduError (&entries)[N]) {
  py::dict table;
  for (const IsduError& e : entries) {
    py::dict record;
    record["name"] = e.name;
    if (e.descr) record["descr"] = e.descr;
    table[py::int_(e.code)] = record;
  }
  return table;
}

const char* const kIdentNames[] = {"vendorName",       "vendorText",       "productName",
                                   "productId",        "productText",      "serialNumber",
                                   "hardwareRevision", "firmwareRevision", "applicationSpecificTag"};

const char* const kVendorUrl = "https://io-link.com/share/Downloads/Vendor_ID_Table.xml";

// An enum nested in `outer`, its members in the given order, then the operations `ops` adds, which
// `methods` names in their order.
template <typename Ops>
py::object nestedEnum(qv::ClassDef& outer, const char* name, py::handle base, const char* doc,
                      std::initializer_list<EnumMember> members, std::initializer_list<const char*> methods,
                      Ops ops) {
  qv::ClassDef e = intEnumDef(name, base, doc, members);
  std::vector<const char*> names;
  for (const EnumMember& m : members) names.push_back(m.name);
  names.insert(names.end(), methods.begin(), methods.end());
  e.order(names);
  ops(e);
  return outer.nested(e);
}

py::object nestedEnum(qv::ClassDef& outer, const char* name, py::handle base, const char* doc,
                      std::initializer_list<EnumMember> members) {
  return nestedEnum(outer, name, base, doc, members, {}, [](qv::ClassDef&) {});
}

void addTables(qv::ClassDef& md) {
  py::dict isduErrors;
  isduErrors["STD"] = isduTable(kStdIsduErrors);
  isduErrors["IQ2"] = isduTable(kIq2IsduErrors);
  py::tuple identNames(std::size(kIdentNames));
  for (size_t i = 0; i < std::size(kIdentNames); ++i) identNames[i] = py::str(kIdentNames[i]);
  md.attr("_isduErrors", py::object(isduErrors))
      .attr("isduErrorsDef", py::object(isduErrors["STD"]))
      .attr("_identNames", py::object(identNames))
      .attr("_userDir", py::object(py::none()))
      .attr("_vendorUrl", kVendorUrl)
      .attr("_vendors", py::object(py::dict()))
      .attr("_vendorsVersion", 0)
      .attr("_emptyCommands", qv::T("MasterCommands")());
}

void addIpMasterCommands(qv::ClassDef& md) {
  qv::ClassDef commands("IpMasterCommands", {qv::T("MasterCommands")}, "Base IP master commands.");
  commands.order({"discoveryBlink"});
  fw::master::bindIpMasterCommands(commands);
  md.nested(commands);
}

void addEnums(qv::ClassDef& md) {
  namespace op = fw::master;
  py::object intEnum = qv::global("IntEnum");
  py::object drvEnum = qv::global("DrvEnum");
  nestedEnum(md, "MultiDataCapabilities", intEnum, "Multi data capabilities",
             {{"READ", 1},
              {"WRITE", 2},
              {"PROCESSDATA_VALID", 4},
              {"READ_PROCESSDATA", 1 + 8},
              {"WRITE_PROCESSDATA", 2 + 8},
              {"READ_DIGITAL_INPUT", 1 + 16},
              {"WRITE_DIGITAL_OUTPUT", 2 + 16},
              {"MULTI_PORT", 0x80}});
  nestedEnum(md, "MultiDataWriteMode", intEnum, "Multi data write error mode",
             {{"MDW_ERR_RETURN", 0}, {"MDW_ERR_FAIL", 1}});
  nestedEnum(md, "BaudRate", drvEnum,
             "Baud rate.\n\n    COM1: 4800 bit/s\n    COM2: 38400 bit/s\n    COM3: 230400 bit/s\n",
             {{"COM1", 0}, {"COM2", 1}, {"COM3", 2}});
  nestedEnum(md, "Mode", drvEnum, "IO-Link port mode.",
             {{"INACTIVE", 0},
              {"SIO_INPUT", 1},
              {"SIO_INVERTED_INPUT", 2},
              {"SIO_DIAGNOSTIC_INPUT", 3},
              {"SIO_OUTPUT", 4},
              {"STARTUP", 5},
              {"PREOPERATE", 6},
              {"PREOPERATE_FALLBACK", 7},
              {"OPERATE", 8},
              {"OPERATE_FALLBACK", 9},
              {"FALLBACK", 10},
              {"SIO_PARAM_INPUT", 11},
              {"UNKNOWN", 0x100}},
             {"activated", "inactive", "isSioInput", "isSioOutput", "isUnknown"}, op::bindMode);
  nestedEnum(md, "DioMode", drvEnum, "Digital input/output mode.",
             {{"DISABLED", 0},
              {"INPUT", 1},
              {"OUTPUT", 2},
              {"DIAGNOSTIC_INPUT", 3},
              {"INVERTED_INPUT", 4},
              {"NOT_SUPPORTED", 0xFF}},
             {"isInput", "isOutput", "isUnknown"}, op::bindDioMode);
  nestedEnum(
      md, "DataStorageCfg", drvEnum, "Data Storage port config.",
      {{"DISABLED", 0}, {"ENABLED", 0x80}, {"UPLOAD", 0x81}, {"DOWNLOAD", 0x82}, {"UPLOAD_DOWNLOAD", 0x83}},
      {"hasUpload", "hasUpOrDownload"}, op::bindDataStorageCfg);
  nestedEnum(md, "DataStorageCmd", drvEnum, "Data Storage command.",
             {{"UPLOAD", 1}, {"DOWNLOAD", 2}, {"CLEAR", 3}});
  nestedEnum(md, "IolVersion", drvEnum, "IO-Link revision.", {{"IOL_10", 0x10}, {"IOL_11", 0x11}}, {"fromStr"},
             op::bindIolVersion);
  nestedEnum(md, "InspectionLevel", drvEnum, "Inspection level (validation).",
             {{"NO_CHECK", 0}, {"COMPATIBLE", 1}, {"IDENTICAL", 2}, {"FAMILY_COMPATIBLE", 3}});
}

}  // namespace

void makeIoddMasterDriver() {
  qv::ClassDef md("IoddMasterDriver", {}, "Abstract master driver class.");
  // clang-format off: the names stay packed, in the class body's order
  md.order({
      "_isduErrors", "isduErrorsDef", "_identNames", "_userDir", "_vendorUrl", "_vendors", "_vendorsVersion",
      "_emptyCommands", "IpMasterCommands", "MultiDataCapabilities", "MultiDataWriteMode", "BaudRate", "Mode",
      "DioMode", "DataStorageCfg", "DataStorageCmd", "IolVersion", "InspectionLevel", "__init__", "readEvent",
      "logEvent", "getStatusEventAvailable", "getStatusPdInvalid", "disableEventChecking",
      "enableEventChecking", "getEventCallback", "setEventCallback", "getEventCollectionSize",
      "_getEventCollectionSize", "setEventCollectionSize", "popEventFifo", "getEventCollection",
      "clearEventCollection", "registerWaitEvent", "getWaitEvent", "popWaitEvent", "getWaitEventRet",
      "execWaitEventCommand", "getDriverInfo", "getDriverVersion", "hasIolink", "connected",
      "isStreamingActive", "checkWrongDevice", "getLostDeviceInfo", "getCachedPortMode", "getCachedDioMode",
      "getCachedInspectionLevel", "hasConnectionError", "isWrongDevice", "getPortMode", "getPortConfig",
      "setPortConfig", "getPortModes", "setPortModes", "getDeviceInfo", "getDevices", "connect", "disconnect",
      "reconnect", "readPage1", "read", "prepareMultiData", "readMultiData", "writeMultiData", "write",
      "readProcessData", "writeProcessData", "transferProcessData", "getWriteProcessData", "readDigitalInput",
      "writeDigitalOutput", "getWriteDigitalOutput", "readSioInput", "writeSioOutput", "getWriteSioOutput",
      "getStreamingSpec", "clearStreamBuffer", "getStreamBuffer", "streamProcessDataGetNumErrors",
      "streamProcessDataStart", "_plotConv", "getPlotCanvas", "getStreamTable",
      "streamProcessDataEstimatedTime", "streamProcessDataStop", "readStreamProcessData", "_minutesFormat",
      "_timeFormat", "_updatePlots", "streamProcessDataStartCmd", "parseStreamProcessDataCmd",
      "streamProcessDataStopCmd", "stopAllThreads", "getCachedMasterInfo", "getMasterInfo", "isValid",
      "refreshOptions", "dataStorageCommand", "getDataStorage", "setDataStorage", "isMasterEventCode",
      "getMasterEventDef", "getMasterEventName", "getIoddMasterBridge", "eventCheckPeriod", "_pdStreamStopped",
      "_stopPlotUpdateTimer", "_streamProcessDataStopTime", "_reconnectCheck", "_setEventCallback",
      "_setEventCollectionSize", "_setEventCheckPeriod", "updateEventSettings", "_hasData",
      "_checkRefreshConnection", "_getWrongDeviceInfo", "_connectStat", "_setCachedInspLevel", "_getWaitEvent",
      "_popWaitEvent", "_addEventOrder", "_removeEventOrder", "_eventTimerCallback", "_pdStreamTimerCallback",
      "_parseEvent", "_processWaitEvent", "_checkLock", "_stopEventTimer", "_isEventCollectionEnabled",
      "_setupEventTimer", "_startEventCallback", "_stopEventCallback", "_checkStreamSetup",
      "_stopPdStreamTimer", "_preparePdStream", "_disconnectDefault", "_disconnectMaster", "_getPorts",
      "_isMultiPorts", "_parsePorts", "_getStat", "driverName", "getBaseDriverType", "getDriverType",
      "getDefaultEventCheckPeriod", "getMinEventCheckPeriod", "multiDataCapabilities", "isSpeedSlow",
      "getStreamPdInterval", "getMasterEventNameEx", "_hasIolink", "extractData", "_isMultiPortVar",
      "getIdentName", "checkValidationCfg", "_decodeDS", "_encodeDS", "getBoolValue", "_getMultiDataPort",
      "_processMasterStdEventsState", "_processMasterRirEventsState", "clearVendorList", "_readVendorList",
      "isSinglePortRet", "_readVendorListEx", "deleteUserVendorList", "_updateVendorList"
  });
  // clang-format on
  addTables(md);
  addIpMasterCommands(md);
  addEnums(md);
  // The operations, bound beside their bodies; the enums above give the defaults of some of them.
  fw::master::bindIoddMasterDriverAbstract(md);
  fw::master::bindIoddMasterDriverState(md);
  fw::master::bindIoddMasterDriverPorts(md);
  fw::master::bindIoddMasterDriverPortCache(md);
  fw::master::bindIoddMasterDriverDataStorage(md);
  fw::master::bindIoddMasterDriverDisconnect(md);
  fw::master::bindIoddMasterDriverVendorTable(md);
  fw::events::bindIoddMasterDriverEventsAbstract(md);
  fw::events::bindIoddMasterDriverPeriodTimer(md);
  fw::events::bindIoddMasterDriverEventText(md);
  fw::events::bindIoddMasterDriverCollections(md);
  fw::events::bindIoddMasterDriverWaitAndPass(md);
  fw::streaming::bindIoddMasterDriverStreamingAbstract(md);
  fw::streaming::bindIoddMasterDriverStreamState(md);
  fw::streaming::bindIoddMasterDriverStreamPrepare(md);
  fw::streaming::bindIoddMasterDriverStreamStart(md);
  fw::streaming::bindIoddMasterDriverStreamReading(md);
  fw::streaming::bindIoddMasterDriverStreamStop(md);
  fw::streaming::bindIoddMasterDriverPlotSetup(md);
  fw::streaming::bindIoddMasterDriverPlotRefresh(md);
  md.create();
}

}  // namespace fw::classes
