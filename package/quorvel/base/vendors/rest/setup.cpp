// setup.cpp — the REST family's classes: the request layer with its HTTP status table, the IP base
// driver, the master driver with its mode tables and its three command sets, and the device class.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest {

namespace {

struct HttpCode {
  int status;
  const char* name;
  const char* descr;
};

const HttpCode kHttpCodes[] = {
    {200, "OK", "The request is completed successfully"},
    {201, "Created", "A new resource has been created successfully"},
    {204, "No Content", "Response code for POST requests without content and for DELETE requests"},
    {400, "Bad request", "Processing of request is rejected"},
    {403, "Forbidden", "The user is not permitted to perform the requested operation"},
    {404, "Not found", "The requested resource did not exist"},
    {500, "Server Error", "Request cannot be processed successfully due to issues on server side"},
};

py::dict httpCodes() {
  py::dict codes;
  for (const HttpCode& c : kHttpCodes) codes[py::int_(c.status)] = py::make_tuple(c.name, c.descr);
  return codes;
}

// Keys are the framework's enum members, so a look-up by number finds the same entry.
py::dict modeCQmap() {
  py::dict map;
  map[qv::masterEnum("Mode", "INACTIVE")] = "DEACTIVATED";
  map[qv::masterEnum("Mode", "SIO_INPUT")] = "DIGITAL_INPUT";
  map[qv::masterEnum("Mode", "SIO_OUTPUT")] = "DIGITAL_OUTPUT";
  map[qv::masterEnum("Mode", "OPERATE")] = py::make_tuple("IOLINK_MANUAL", "IOLINK_AUTOSTART");
  return map;
}

py::dict modeDIOmap() {
  py::dict map;
  map[qv::masterEnum("DioMode", "NOT_SUPPORTED")] = "NOT_SUPPORTED";
  map[qv::masterEnum("DioMode", "INPUT")] = "DIGITAL_INPUT";
  map[qv::masterEnum("DioMode", "OUTPUT")] = "DIGITAL_OUTPUT";
  return map;
}

// Validation and backup mode, by the port backup-mode number.
const char* const kDsModes[] = {
    "NO_DEVICE_CHECK", "TYPE_COMPATIBLE_DEVICE_V1.0", "TYPE_COMPATIBLE_DEVICE_V1.1",
    "TYPE_COMPATIBLE_DEVICE_V1.1_BACKUP_AND_RESTORE", "TYPE_COMPATIBLE_DEVICE_V1.1_RESTORE"};

py::dict dsmodeMap() {
  py::dict map;
  for (size_t i = 0; i < std::size(kDsModes); ++i) map[py::int_(i)] = kDsModes[i];
  return map;
}

const char* const kPortOwners[] = {"Fieldbus", "REST", "Logic Editor"};

py::dict portOwners() {
  py::dict map;
  for (size_t i = 0; i < std::size(kPortOwners); ++i) map[py::int_(i)] = kPortOwners[i];
  return map;
}

}  // namespace

void makeRestCommDriver() {
  qv::ClassDef c("RestCommDriver", {}, "REST API communication driver.");
  c.order({"FORMAT", "_httpCodes", "_tree", "_jsonCodes", "PortStatus", "__init__", "_checkUpdateEvents",
           "_readJsonCodes", "_getMasterInfo", "_setTlgValueStr", "_setTlgValue", "_getTlgWithNoneCode",
           "_getTlg"});
  c.attr("FORMAT", "?format=byteArray");
  c.attr("_httpCodes", py::object(httpCodes()));
  c.attr("_tree", py::object(py::none()));
  c.attr("_jsonCodes", py::object(py::dict()));
  vend::nestPortStatus(c);
  bindRestCommDriver(c);
  c.create();
}

void makeRestBaseDriver() {
  qv::ClassDef c("RestBaseDriver", {}, "Rest API base driver.");
  c.order({"__init__"});
  bindRestBaseDriver(c);
  c.create();
}

void makeRestIpCommDriver() {
  qv::ClassDef c("RestIpCommDriver", {vend::base("RestCommDriver"), vend::base("IpCommDriver")},
                 "REST API IP comm driver.");
  c.order({"__init__"});
  bindRestIpCommDriver(c);
  c.create();
}

void makeRestIpBaseDriver() {
  qv::ClassDef c("RestIpBaseDriver",
                 {vend::base("HttpBaseDriver"), vend::base("RestBaseDriver"), vend::base("RestIpCommDriver")},
                 "Rest API IP base driver.");
  c.order({"_discoverTimeout", "__init__", "getMaster", "getMasterInfo", "discoveryBlink", "refreshOptions",
           "readGatewayEvent", "driverName", "getMasterDriverType"});
  c.attr("_discoverTimeout", 5.0);
  bindRestIpBaseDriver(c);
  vend::bindDriverName(c, "REST-IP");
  vend::bindDriverType(c, "getMasterDriverType", "RestIpMasterDriver");
  c.create();
}

void makeRestMasterDriver() {
  qv::ClassDef c("RestMasterDriver", {vend::base("CommonMasterDriver")},
                 "REST API master communication driver.");
  c.order({"RestMasterCommands",
           "BalluffRestMasterCommands",
           "SickRestMasterCommands",
           "_modeCQmap",
           "_modeDIOmap",
           "_dsmodeMap",
           "__init__",
           "isWrongDevice",
           "getPortMode",
           "getPortConfig",
           "setPortConfig",
           "getDeviceInfo",
           "read",
           "prepareMultiData",
           "readMultiData",
           "writeMultiData",
           "write",
           "readEvent",
           "getStatusPdInvalid",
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
           "getStreamingSpec",
           "streamProcessDataStartCmd",
           "parseStreamProcessDataCmd",
           "streamProcessDataStopCmd",
           "getDataStorage",
           "setDataStorage",
           "dataStorageCommand",
           "disableEventChecking",
           "enableEventChecking",
           "isMasterEventCode",
           "getMasterEventName",
           "_getModeVals",
           "_readPortModes",
           "_getStatusEventAvailableDirect",
           "_getNumPorts",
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
           "_setTlgValueStr",
           "_setTlgValue",
           "_getTlg",
           "_getTlgWithNoneCode",
           "__repr__",
           "multiDataCapabilities",
           "getMasterEventDef",
           "_processDataStorageData",
           "_genDataStorageData",
           "_getIolEventAdr",
           "_getGatewayEventAdr",
           "_getDsAdr",
           "_getBlockAdr",
           "_getParamAdr",
           "_getDevAdr",
           "_getDevsAdr",
           "_getPortAdr",
           "_getMasterAdr",
           "_getMastersAdr",
           "_getGatewayAdr",
           "_getBaseAdr"});
  qv::ClassDef restMasterCommands("RestMasterCommands", {vend::base("IoddMasterDriver.IpMasterCommands")},
                                  "REST API master commands");
  restMasterCommands.order(
      {"_annots",        "__init__",       "configNames",  "getTreeInfo",  "getTree",       "getTreeTags",
       "helpTree",       "getValue",       "setValue",     "execService",  "reboot",        "reset",
       "_getTree",       "_chkDlTree",     "_rawGetTree",  "_getTypeInfo", "_getExampInfo", "_getPropInfo",
       "_getSimpleInfo", "_isAdrSpec",     "_getTreeInfo", "_getType",     "_getSchema",    "_getTypeName",
       "_isAnnot",       "_getParameters", "_getDef",      "_getTreeRef",  "_getHelpAdr",   "_getAdr"});
  restMasterCommands.attr("_annots", py::object(py::make_tuple("allOf", "oneOf", "anyOf")));
  bindRestMasterCommandsHelp(restMasterCommands);
  bindRestMasterCommandsCore(restMasterCommands);
  bindRestMasterCommandsLookups(restMasterCommands);
  py::object restMasterCommandsCls = c.nested(restMasterCommands);
  qv::ClassDef balluffRestMasterCommands("BalluffRestMasterCommands", {restMasterCommandsCls},
                                         "Balluff specific REST API master commands");
  balluffRestMasterCommands.order({"login"});
  bindBalluffRestMasterCommands(balluffRestMasterCommands);
  c.nested(balluffRestMasterCommands);
  qv::ClassDef sickRestMasterCommands("SickRestMasterCommands", {restMasterCommandsCls},
                                      "Sick specific REST API master commands");
  sickRestMasterCommands.order({"_portOwners", "findMe", "getPortOwner", "setPortOwner", "getDataValue",
                                "_checkRet", "setDataValue", "_chkDlTree"});
  sickRestMasterCommands.attr("_portOwners", py::object(portOwners()));
  bindSickRestMasterCommands(sickRestMasterCommands);
  c.nested(sickRestMasterCommands);
  c.attr("_modeCQmap", py::object(modeCQmap()));
  c.attr("_modeDIOmap", py::object(modeDIOmap()));
  c.attr("_dsmodeMap", py::object(dsmodeMap()));
  bindRestMasterCore(c);
  bindRestMasterPorts(c);
  bindRestMasterProcessData(c);
  bindRestMasterDataStorage(c);
  bindRestMasterMultiData(c);
  c.create();
}

void makeRestIpMasterDriver() {
  qv::ClassDef c("RestIpMasterDriver", {vend::base("IpMasterDriver"), vend::base("RestMasterDriver")},
                 "REST API IP master.");
  c.order({"__init__", "connect", "connected", "disconnect", "getMasterInfo", "getStatusEventAvailable",
           "getMinEventCheckPeriod", "driverName", "getBaseDriverType", "getDriverType"});
  bindRestIpMasterDriver(c);
  vend::bindDriverNameOf(c, "RestIpBaseDriver");
  vend::bindDriverType(c, "getBaseDriverType", "RestIpBaseDriver");
  vend::bindDriverType(c, "getDriverType", "RestIp");
  c.create();
}

void makeRestIp() {
  vend::makeDeviceClass("RestIp", "REST API IP driver.", bindRestIp, "RestIpBaseDriver", "RestIpMasterDriver");
}

}  // namespace vend::rest
