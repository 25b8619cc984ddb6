// master_class.cpp — IoddMasterDriver: class tables, IpMasterCommands, the nine port enums, 150 operations.
#include "framework/events/ops.hpp"
#include "framework/master/ops.hpp"
#include "framework/setup/driver_classes.hpp"
#include "framework/streaming/ops.hpp"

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

const char* const kGetPortModesDoc =
    "Get port mode.\n"
    "\n"
    "ports: None for all ports, int for one port, list of int for several ports\n"
    "Returns one Mode for one port, else a list of Mode.";

const char* const kSetPortModesDoc =
    "Set port(s) mode.\n"
    "\n"
    "ports: None for all ports, int for one port, list of int for several ports\n"
    "pinCQ: mode for pin 4 (C/Q), None: no change\n"
    "pinDIO: mode for pin 2 (DI/DO), None: no change";

const char* const kVendorUrl = "https://io-link.com/share/Downloads/Vendor_ID_Table.xml";

// An enum nested in `outer`, its members in the given order, with optional operations added by `ops`.
template <typename Ops>
py::object nestedEnum(qv::ClassDef& outer, const char* name, py::handle base, const char* doc,
                      std::initializer_list<EnumMember> members, Ops ops) {
  qv::ClassDef e = intEnumDef(name, base, doc, members);
  ops(e);
  return outer.nested(e);
}

py::object nestedEnum(qv::ClassDef& outer, const char* name, py::handle base, const char* doc,
                      std::initializer_list<EnumMember> members) {
  return nestedEnum(outer, name, base, doc, members, [](qv::ClassDef&) {});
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
  commands.def("discoveryBlink", fw::master::ip_master_commands::discoveryBlink);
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
             [](qv::ClassDef& e) {
               e.def("activated", op::mode::activated)
                   .def("inactive", op::mode::inactive)
                   .def("isSioInput", op::mode::isSioInput)
                   .def("isSioOutput", op::mode::isSioOutput)
                   .def("isUnknown", op::mode::isUnknown);
             });
  nestedEnum(md, "DioMode", drvEnum, "Digital input/output mode.",
             {{"DISABLED", 0},
              {"INPUT", 1},
              {"OUTPUT", 2},
              {"DIAGNOSTIC_INPUT", 3},
              {"INVERTED_INPUT", 4},
              {"NOT_SUPPORTED", 0xFF}},
             [](qv::ClassDef& e) {
               e.def("isInput", op::dio_mode::isInput)
                   .def("isOutput", op::dio_mode::isOutput)
                   .def("isUnknown", op::dio_mode::isUnknown);
             });
  nestedEnum(
      md, "DataStorageCfg", drvEnum, "Data Storage port config.",
      {{"DISABLED", 0}, {"ENABLED", 0x80}, {"UPLOAD", 0x81}, {"DOWNLOAD", 0x82}, {"UPLOAD_DOWNLOAD", 0x83}},
      [](qv::ClassDef& e) {
        e.def("hasUpload", op::data_storage_cfg::hasUpload)
            .def("hasUpOrDownload", op::data_storage_cfg::hasUpOrDownload);
      });
  nestedEnum(md, "DataStorageCmd", drvEnum, "Data Storage command.",
             {{"UPLOAD", 1}, {"DOWNLOAD", 2}, {"CLEAR", 3}});
  nestedEnum(
      md, "IolVersion", drvEnum, "IO-Link revision.", {{"IOL_10", 0x10}, {"IOL_11", 0x11}},
      [](qv::ClassDef& e) { e.def_classmethod("fromStr", op::iol_version::fromStr, py::arg("name")); });
  nestedEnum(md, "InspectionLevel", drvEnum, "Inspection level (validation).",
             {{"NO_CHECK", 0}, {"COMPATIBLE", 1}, {"IDENTICAL", 2}, {"FAMILY_COMPATIBLE", 3}});
}

// Runs 1 to 3: constructor, event queries and collections, the port, device and access operations.
void addAccessOperations(qv::ClassDef& md) {
  namespace m8 = fw::master;
  namespace m11 = fw::events;
  py::object none = py::none();
  py::object dsDisabled = qv::cls("IoddMasterDriver.DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = qv::cls("IoddMasterDriver.IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = qv::cls("IoddMasterDriver.InspectionLevel").attr(QV_ID("NO_CHECK"));
  py::object identIndexes = qv::builtin("range")(16, 25);
  md.def("__init__", m8::init, py::arg("baseDrv"), py::arg("address"), py::arg("options") = none,
         py::arg("connect") = false)
      .def("readEvent", m11::readEvent, py::arg("port") = none, py::arg("timeout") = 0)
      .def("logEvent", m11::logEvent, py::arg("port"), py::arg("event"), py::arg("description") = none,
           py::arg("logger") = none)
      .def("getStatusEventAvailable", m11::getStatusEventAvailable, py::arg("port") = none)
      .def("getStatusPdInvalid", m11::getStatusPdInvalid, py::arg("port"))
      .def("disableEventChecking", m11::disableEventChecking)
      .def("enableEventChecking", m11::enableEventChecking)
      .def("getEventCallback", m11::getEventCallback, py::arg("port") = none)
      .def("setEventCallback", m11::setEventCallback, py::arg("port") = none, py::arg("callback") = none,
           py::arg("iodd") = none)
      .def("getEventCollectionSize", m11::getEventCollectionSize, py::arg("port") = none)
      .def("_getEventCollectionSize", m11::_getEventCollectionSize, py::arg("port") = none)
      .def("setEventCollectionSize", m11::setEventCollectionSize, py::arg("port"), py::arg("size"))
      .def("popEventFifo", m11::popEventFifo, py::arg("port") = none)
      .def("getEventCollection", m11::getEventCollection, py::arg("port") = none)
      .def("clearEventCollection", m11::clearEventCollection, py::arg("port") = none)
      .def("registerWaitEvent", m11::registerWaitEvent, py::arg("port"), py::arg("eventcode") = none,
           py::arg("drvmode") = none, py::arg("drvsource") = none, py::arg("iodd") = none,
           py::arg("command") = none, py::arg("args") = none, py::arg("kwargs") = none)
      .def("getWaitEvent", m11::getWaitEvent, py::arg("ports"))
      .def("popWaitEvent", m11::popWaitEvent, py::arg("ports"))
      .def("getWaitEventRet", m11::getWaitEventRet, py::arg("ports"))
      .def("execWaitEventCommand", m11::execWaitEventCommand, py::arg("ports"))
      .def("getDriverInfo", m8::getDriverInfo, "Get driver information.")
      .def("getDriverVersion", m8::getDriverVersion, "Get driver version.")
      .def("hasIolink", m8::hasIolink, py::arg("port"), "Get IO-Link mode")
      .def("connected", m8::connected, "Retrieve connection state.")
      .def("isStreamingActive", m8::isStreamingActive, py::arg("port") = none, "Is PD streaming active?")
      .def("checkWrongDevice", m8::checkWrongDevice, py::arg("port"), py::arg("vid"), py::arg("did"),
           "Check if device is wrong (by event or inspection level).")
      .def("getLostDeviceInfo", m8::getLostDeviceInfo, py::arg("port"))
      .def("getCachedPortMode", m8::getCachedPortMode, py::arg("port"), "Get cached port mode (pin 4)")
      .def("getCachedDioMode", m8::getCachedDioMode, py::arg("port"), "Get cached DIO mode (pin 2)")
      .def("getCachedInspectionLevel", m8::getCachedInspectionLevel, py::arg("port"),
           "Get cached inspection level (vid, did).\nEmpty tuple, if no inspection level set.")
      .def("hasConnectionError", m8::hasConnectionError)
      .def("isWrongDevice", m8::isWrongDevice, py::arg("iodd"))
      .def("getPortMode", m8::getPortMode, py::arg("port"), py::arg("noLock") = false)
      .def("getPortConfig", m8::getPortConfig, py::arg("port"))
      .def("setPortConfig", m8::setPortConfig, py::arg("port"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("inBytes") = 32, py::arg("outBytes") = 32,
           py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck,
           py::arg("vid") = 0, py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false,
           py::arg("check") = true)
      .def("getPortModes", m8::getPortModes, py::arg("ports") = none, kGetPortModesDoc)
      .def("setPortModes", m8::setPortModes, py::arg("ports"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11,
           py::arg("inspLevel") = noCheck, py::arg("vid") = 0, py::arg("did") = 0, py::arg("inBytes") = 32,
           py::arg("outBytes") = 32, kSetPortModesDoc)
      .def("getDeviceInfo", m8::getDeviceInfo, py::arg("ports") = none,
           py::arg("identIndexes") = identIndexes, py::arg("logger") = none)
      .def("getDevices", m8::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
           py::arg("options") = none)
      .def("connect", m8::connect, py::arg("options") = none, py::arg("check") = false,
           py::arg("activatePorts") = true)
      .def("disconnect", m8::disconnect, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("check") = false)
      .def("reconnect", m8::reconnect, py::arg("options") = none)
      .def("readPage1", m8::readPage1, py::arg("port"), py::arg("iodd") = none,
           py::arg("noneIfException") = false, py::arg("noLock") = false, "Read direct parameter page 1.")
      .def("read", m8::read, py::arg("port"), py::arg("index"), py::arg("subIdx") = 0, py::arg("stat") = none,
           py::arg("iodd") = none, py::arg("noLock") = false)
      .def("prepareMultiData", m8::prepareMultiData, py::arg("func"), py::arg("globalColl"))
      .def("readMultiData", m8::readMultiData, py::arg("coll"), py::arg("globalColl"))
      .def("writeMultiData", m8::writeMultiData, py::arg("coll"), py::arg("globalColl"), py::arg("values"),
           py::arg("mode"))
      .def("write", m8::write, py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("stat"), py::arg("iodd") = none)
      .def("readProcessData", m8::readProcessData, py::arg("ports"), py::arg("stat"),
           py::arg("noLock") = false)
      .def("writeProcessData", m8::writeProcessData, py::arg("ports"), py::arg("pdOut"), py::arg("stat"))
      .def("transferProcessData", m8::transferProcessData, py::arg("ports"), py::arg("pdOut"),
           py::arg("stat"))
      .def("getWriteProcessData", m8::getWriteProcessData, py::arg("ports"), py::arg("stat"))
      .def("readDigitalInput", m8::readDigitalInput, py::arg("ports"), py::arg("stat"))
      .def("writeDigitalOutput", m8::writeDigitalOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteDigitalOutput", m8::getWriteDigitalOutput, py::arg("ports"), py::arg("stat"))
      .def("readSioInput", m8::readSioInput, py::arg("ports"), py::arg("stat"))
      .def("writeSioOutput", m8::writeSioOutput, py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def("getWriteSioOutput", m8::getWriteSioOutput, py::arg("ports"), py::arg("stat"));
}

// Run 4: streaming.
void addStreamingOperations(qv::ClassDef& md) {
  namespace m17 = fw::streaming;
  py::object none = py::none();
  md.def("getStreamingSpec", m17::getStreamingSpec)
      .def("clearStreamBuffer", m17::clearStreamBuffer)
      .def("getStreamBuffer", m17::getStreamBuffer)
      .def("streamProcessDataGetNumErrors", m17::streamProcessDataGetNumErrors)
      .def("streamProcessDataStart", m17::streamProcessDataStart, py::arg("port"), py::arg("filename") = none,
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none, py::arg("iodd") = none,
           py::arg("format") = "", py::arg("append") = false, py::arg("plot") = none,
           py::arg("callback") = none, py::arg("matlabFieldNaming") = false,
           py::arg("readNamedValues") = none, py::arg("maxPlotRows") = none)
      .def("_plotConv", m17::_plotConv, py::arg("pl"), py::arg("figKwArgs"))
      .def("getPlotCanvas", m17::getPlotCanvas)
      .def("getStreamTable", m17::getStreamTable)
      .def("streamProcessDataEstimatedTime", m17::streamProcessDataEstimatedTime, py::arg("port") = none,
           py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0)
      .def("streamProcessDataStop", m17::streamProcessDataStop, py::arg("port") = none,
           py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0)
      .def("readStreamProcessData", m17::readStreamProcessData, py::arg("finish") = false)
      .def_static("_minutesFormat", m17::_minutesFormat, py::arg("x"), py::arg("pos"))
      .def_static("_timeFormat", m17::_timeFormat, py::arg("x"), py::arg("pos"))
      .def("_updatePlots", m17::_updatePlots)
      .def("streamProcessDataStartCmd", m17::streamProcessDataStartCmd, py::arg("port"),
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none)
      .def("parseStreamProcessDataCmd", m17::parseStreamProcessDataCmd, py::arg("data"), py::arg("finish"))
      .def("streamProcessDataStopCmd", m17::streamProcessDataStopCmd);
}

// Runs 5 to 16: master information, data storage, event names and settings, internal steps.
void addMiddleOperations(qv::ClassDef& md) {
  namespace m8 = fw::master;
  namespace m11 = fw::events;
  namespace m17 = fw::streaming;
  py::object none = py::none();
  md.def("stopAllThreads", m8::stopAllThreads, "Stop all master threads")
      .def("getCachedMasterInfo", m8::getCachedMasterInfo)
      .def("getMasterInfo", m8::getMasterInfo)
      .def("isValid", m8::isValid, "Return True, iff base driver is valid.")
      .def("refreshOptions", m8::refreshOptions, py::arg("options"), "Refresh driver options.")
      .def("dataStorageCommand", m8::dataStorageCommand, py::arg("port"), py::arg("cmd"),
           py::arg("iodd") = none)
      .def("getDataStorage", m8::getDataStorage, py::arg("port"), py::arg("iodd") = none)
      .def("setDataStorage", m8::setDataStorage, py::arg("port"), py::arg("vid"), py::arg("did"),
           py::arg("chksum"), py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none)
      .def("isMasterEventCode", m11::isMasterEventCode, py::arg("code"))
      .def("getMasterEventDef", m11::getMasterEventDef)
      .def("getMasterEventName", m11::getMasterEventName, py::arg("code"), py::arg("mode") = none)
      .def("getIoddMasterBridge", m8::getIoddMasterBridge)
      .def_property("eventCheckPeriod", m11::get_eventCheckPeriod, m11::set_eventCheckPeriod)
      .def("_pdStreamStopped", m17::_pdStreamStopped)
      .def("_stopPlotUpdateTimer", m17::_stopPlotUpdateTimer)
      .def("_streamProcessDataStopTime", m17::_streamProcessDataStopTime, py::arg("port") = none,
           py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0)
      .def("_reconnectCheck", m8::_reconnectCheck, py::arg("info"))
      .def("_setEventCallback", m11::_setEventCallback, py::arg("port") = none, py::arg("callback") = none,
           py::arg("iodd") = none)
      .def("_setEventCollectionSize", m11::_setEventCollectionSize, py::arg("port"), py::arg("size"))
      .def("_setEventCheckPeriod", m11::_setEventCheckPeriod, py::arg("value"))
      .def("updateEventSettings", m11::updateEventSettings, py::arg("port"), py::arg("period"),
           py::arg("collectionSize"), py::arg("callback"), py::arg("iodd"))
      .def("_hasData", m17::_hasData)
      .def("_checkRefreshConnection", m8::_checkRefreshConnection, "Check and refresh connection if needed")
      .def("_getWrongDeviceInfo", m8::_getWrongDeviceInfo, py::arg("port"))
      .def("_connectStat", m8::_connectStat, py::arg("dt"))
      .def("_setCachedInspLevel", m8::_setCachedInspLevel, py::arg("port"), py::arg("inspLevel"),
           py::arg("vid"), py::arg("did"))
      .def("_getWaitEvent", m11::_getWaitEvent, py::arg("port"))
      .def("_popWaitEvent", m11::_popWaitEvent, py::arg("port"))
      .def("_addEventOrder", m11::_addEventOrder, py::arg("port"))
      .def("_removeEventOrder", m11::_removeEventOrder, py::arg("port") = none)
      .def("_eventTimerCallback", m11::_eventTimerCallback)
      .def("_pdStreamTimerCallback", m17::_pdStreamTimerCallback)
      .def("_parseEvent", m11::_parseEvent, py::arg("drvev"), py::arg("dioEvent"), py::arg("iodd") = none)
      .def("_processWaitEvent", m11::_processWaitEvent, py::arg("port"), py::arg("drvev"),
           py::arg("dioEvent"))
      .def("_checkLock", m11::_checkLock)
      .def("_stopEventTimer", m11::_stopEventTimer, py::arg("disconnect") = false)
      .def("_isEventCollectionEnabled", m11::_isEventCollectionEnabled)
      .def("_setupEventTimer", m11::_setupEventTimer)
      .def("_startEventCallback", m11::_startEventCallback)
      .def("_stopEventCallback", m11::_stopEventCallback, py::arg("disconnect") = false)
      .def("_checkStreamSetup", m17::_checkStreamSetup, py::arg("sampleTimeMs"), py::arg("scale"),
           py::arg("minDt"), py::arg("maxDt"), py::arg("minDtTimedMs"), py::arg("timedSampling") = none)
      .def("_stopPdStreamTimer", m17::_stopPdStreamTimer)
      .def("_preparePdStream", m17::_preparePdStream, py::arg("filename"), py::arg("iodd"), py::arg("format"),
           py::arg("append") = false, py::arg("plot") = none);
}

// Runs 17 to 21: disconnect steps, port selection, type links and the static helpers.
void addStaticOperations(qv::ClassDef& md) {
  namespace m8 = fw::master;
  namespace m11 = fw::events;
  namespace m17 = fw::streaming;
  py::object none = py::none();
  md.def("_disconnectDefault", m8::_disconnectDefault, py::arg("ports"), py::arg("options") = none,
         py::arg("check") = false, py::arg("iodd") = none, py::arg("defMode") = none,
         "Default disconnect actions to be called within disconnect.")
      .def("_disconnectMaster", m8::_disconnectMaster, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("checkOnly") = false)
      .def("_getPorts", m8::_getPorts, py::arg("onlyConnected") = none, "Get list of master port ids.")
      .def("_isMultiPorts", m8::_isMultiPorts, py::arg("ports"))
      .def("_parsePorts", m8::_parsePorts, py::arg("ports"), py::arg("data") = none)
      .def("_getStat", m8::_getStat, py::arg("port"), "Get device statistics")
      .def_static("driverName", m8::driverName, "Returns driver name")
      .def_static("getBaseDriverType", m8::getBaseDriverType, "Returns base driver type.")
      .def_static("getDriverType", m8::getDriverType, "Returns IO-Link driver type for the master.")
      .def_static("getDefaultEventCheckPeriod", m11::getDefaultEventCheckPeriod)
      .def_static("getMinEventCheckPeriod", m11::getMinEventCheckPeriod)
      .def_static("multiDataCapabilities", m8::multiDataCapabilities)
      .def_static("isSpeedSlow", m11::isSpeedSlow)
      .def_static("getStreamPdInterval", m17::getStreamPdInterval)
      .def_static("getMasterEventNameEx", m11::getMasterEventNameEx, py::arg("events"), py::arg("code"),
                  py::arg("mode") = none)
      .def_static("_hasIolink", m8::_hasIolink, py::arg("mode"))
      .def_static("extractData", m8::extractData, py::arg("data"), py::arg("index"), py::arg("islist"),
                  py::arg("length"))
      .def_static("_isMultiPortVar", m8::_isMultiPortVar, py::arg("coll"))
      .def_static("getIdentName", m8::getIdentName, py::arg("index"), py::arg("var") = none)
      .def_static("checkValidationCfg", m8::checkValidationCfg, py::arg("inspLevel"), py::arg("vid"),
                  py::arg("did"))
      .def_static("_decodeDS", m8::_decodeDS, py::arg("dsbytes"), py::arg("endian"))
      .def_static("_encodeDS", m8::_encodeDS, py::arg("indexList"), py::arg("dsdata"), py::arg("endian"))
      .def_static("getBoolValue", m8::getBoolValue, py::arg("val"))
      .def_static("_getMultiDataPort", m8::_getMultiDataPort, py::arg("func"), py::arg("args"))
      .def_static("_processMasterStdEventsState", m11::_processMasterStdEventsState, py::arg("mode"),
                  py::arg("code"), py::arg("instance"), py::arg("address"), py::arg("port"),
                  py::arg("wrongDevice"), py::arg("lostDevice"))
      .def_static("_processMasterRirEventsState", m11::_processMasterRirEventsState, py::arg("mode"),
                  py::arg("code"), py::arg("instance"), py::arg("address"), py::arg("port"),
                  py::arg("wrongDevice"), py::arg("lostDevice"))
      .def_static("clearVendorList", m8::clearVendorList)
      .def_static("_readVendorList", m8::_readVendorList)
      .def_static("isSinglePortRet", m8::isSinglePortRet, py::arg("ret"), py::arg("ports"))
      .def_static("_readVendorListEx", m8::_readVendorListEx, py::arg("file") = none, py::arg("path") = none)
      .def_static("deleteUserVendorList", m8::deleteUserVendorList)
      .def_static("_updateVendorList", m8::_updateVendorList, py::arg("checkOnly") = false);
}

}  // namespace

void makeIoddMasterDriver() {
  qv::ClassDef md("IoddMasterDriver", {}, "Abstract master driver class.");
  addTables(md);
  addIpMasterCommands(md);
  addEnums(md);
  addAccessOperations(md);
  addStreamingOperations(md);
  addMiddleOperations(md);
  addStaticOperations(md);
  // The end-of-stream flag that families with master-side streaming set; false for all others.
  md.attr("_pdStreamEnd", false);
  md.create();
}

}  // namespace fw::classes
