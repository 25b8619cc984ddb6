// common_master_classes.cpp — BaseMaster and CommonMasterDriver declared, with the master event text tables.
#include "framework/common_master/binders.hpp"
#include "framework/setup/driver_classes.hpp"

namespace fw::classes {

namespace {

// One entry of a master event table: a text, a pair (short, long) or, with `third`, a triple.
struct EventText {
  int code;
  const char* first;
  const char* second = nullptr;
  const char* third = nullptr;
};

// "RIR" code 0x10 names "line break" for a coming event and "device is in operate" for a going one.
const EventText kRirEvents[] = {
    {0x02, "a frame with a CRC error has been received"},
    {0x10, "Device has been disconnected: ", "line break", "device is in operate"},
    {0x1A, "a wrong sensor has been detected. Unspecific error. The normal case is code 64-72"},
    {0x1B, "Retries have been detected"},
    {0x1E, "a short circuit has been detected on the C/Q line"},
    {0x1F, "there is an error in the Sensor supply"},
    {0x20, "there is an error in the Actor supply"},
    {0x21, "there is an error in the Power Supply of the IO-Link master"},
    {0x22, "an event is send if a port has been resetted"},
    {0x23, "fallback has been done successful, device is back in SIO state"},
    {0x24, "device has reached the preoperate state"},
    {0x28, "data storage come to the end, but there is no action, because the CRC was correct"},
    {0x29, "the sensor doesnt match the content in the data storage"},
    {0x2A, "the sensor parameters doesnt fit in the memory of the data storage"},
    {0x2B, "error in uploading the data storage"},
    {0x2C, "error in downloading the data storage"},
    {0x2F, "error in data storage function because the device is locked"},
    {0x32, "the parameter download has come to the end"},
    {0x33, "the parameter upload has come to the end"},
    {0x40, "process data input length dont match"},
    {0x41, "process data output length dont match"},
    {0x42, "device revision doesnt match"},
    {0x43, "vendor id is wrong V1.1 sensor"},
    {0x44, "device id is wrong V1.1 sensor"},
    {0x45, "vendor id is wrong V1.0 sensor"},
    {0x46, "device id is wrong V1.0 sensor"},
    {0x47, "serial number is wrong"},
    {0x48, "cycle time not matching"},
};

const EventText kIfmEvents[] = {
    {0x1600, "Overvoltage US", "US error message"},
    {0x1601, "Overvoltage UA", "UA error message"},
    {0x1800, "No Device",
     "IO-Link - No device information: no IO-Link device connected - pull/plug deactivated"},
    {0x1801, "Wrong sensor",
     "IO-Link - wrong sensor: connected IO-Link device does not match the set validation value - unspecific "
     "- "
     "IO-Link device not recognised"},
    {0x1802, "Incorrect VendorID",
     "IO-Link - incorrect Vendor ID: connected IO-Link device does not match the set Vendor ID (VID)"},
    {0x1803, "Incorrect DeviceID",
     "IO-Link - incorrect device ID: connected IO-Link device does not match the set Device ID (DID)"},
    {0x1804, "Short circuit at C/Q - check wire connection",
     "Short circuit: Port operating mode 'IO-Link' and pin 4 + 3 or pin 1 + 3"},
    {0x1806, "Short circuit at L+ - check wire connection", "Short circuit: pins 1 + 3"},
    {0x1807, "Overcurrent at L+ - check power supply (e.g. L1+)", "Excessive current"},
    {0x180E, "P24 (Class B) missing or undervoltage", "Undervoltage UA"},
    {0x180F, "Short circuit at P24 (Class B) - check wire connection (e.g. L2+)",
     "Short circuit: Port operating mode 'DO' and pin 2 + 5 or Type B supply and pin 2 + 5"},
    {0x1811, "Short circuit at C/Q - check load",
     "Short circuit: Port operating mode 'DO' and Pin 4 + 3 or Pin 1 + 3"},
    {0x6000, "Invalid cycle time",
     "IO-Link - incorrect cycle time: connected IO-Link device does not match the set cycle time"},
    {0x6001, "Revision fault",
     "IO-Link - incorrect revision: connected IO-Link device does not match the set revision"},
};

// The separator in these texts is an en dash (U+2013).
const EventText kStdEvents[] = {
    {0x1800, "No Device communication (COMLOST)"},
    {0x1802, "Incorrect VendorID \u2013 Inspection Level mismatch"},
    {0x1803, "Incorrect DeviceID \u2013 Inspection Level mismatch"},
    {0x180A, "Backup inconsistency \u2013 identity fault"},
    {0x180C, "Backup inconsistency \u2013 upload fault"},
    {0x180D, "Parameter inconsistency \u2013 download fault"},
    {0x6001, "Revision fault \u2013 incompatible protocol version"},
    {0xFF22, "No Device communication (COMLOST)"},
    {0xFF27, "Data Storage upload completed and new data object available"},
};

const EventText kViVodEvents[] = {
    {0x05, "Device has been disconnected: line break"},
    {0x9A, "Device has been disconnected: device is in operate"},
    {0x99, "Device ready"},
};

py::object entry(const EventText& e) {
  if (!e.second) return py::str(e.first);
  if (!e.third) return py::make_tuple(e.first, e.second);
  return py::make_tuple(e.first, e.second, e.third);
}

template <size_t N>
py::dict eventTable(const EventText (&entries)[N]) {
  py::dict table;
  for (const EventText& e : entries) table[py::int_(e.code)] = entry(e);
  return table;
}

// The master event text tables, keyed "RIR", "IFM", "STD" and "viVod".
py::dict masterEventTables() {
  py::dict tables;
  tables["RIR"] = eventTable(kRirEvents);
  tables["IFM"] = eventTable(kIfmEvents);
  tables["STD"] = eventTable(kStdEvents);
  tables["viVod"] = eventTable(kViVodEvents);
  return tables;
}

}  // namespace

// Tests: tests/framework/test_common_master_base_master.py.
void makeBaseMaster() {
  qv::ClassDef c("BaseMaster", {qv::global("IoddMasterDriver")}, "Base master driver.");
  c.order({"__init__", "connect", "disconnect", "getEventCallback", "setEventCallback",
           "getEventCollectionSize", "setEventCollectionSize", "getEventCollection", "clearEventCollection",
           "registerWaitEvent", "getWaitEvent", "popWaitEvent", "getWaitEventRet", "execWaitEventCommand",
           "eventCheckPeriod", "multiDataCapabilities", "driverName", "getIoddMasterBridge", "__repr__"});
  fw::common_master::bindBaseMaster(c);
  c.create();
}

// Tests: tests/framework/test_class_tree.py (event tables, member order),
// tests/framework/test_common_master_*.py.
void makeCommonMasterDriver() {
  namespace cm = fw::common_master;
  qv::ClassDef c("CommonMasterDriver", {qv::global("IoddMasterDriver")},
                 "Common master communication driver.");
  c.attr("_masterEvents", py::object(masterEventTables()))
      .order({"_masterEvents", "__init__", "_didToNameCode", "getDevices", "getIoddMasterBridge",
              "_activateReadPortModes", "_activateSetPortConfigs", "_activateDeactivatePorts",
              "_activatePorts", "_isPortActive", "_cfgToBackupMode", "_parseDsMode", "_updatePortCfg",
              "_activatePortsEx", "_checkAndReactivateIolinkMode", "_evModeFromRaw", "_evTypeFromRaw"});
  cm::bindCommonMasterDriverAbstract(c);
  cm::bindCommonMasterDriver(c);
  cm::bindCommonMasterDriverActivation(c);
  cm::bindCommonMasterDriverPortConfig(c);
  cm::bindCommonMasterDriverScan(c);
  c.create();
}

}  // namespace fw::classes
