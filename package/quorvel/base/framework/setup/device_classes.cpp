// device_classes.cpp — Corvane with its four event enums, and CommonDrv, declared.
#include "framework/device/binders.hpp"
#include "framework/setup/driver_classes.hpp"

namespace fw::classes {

namespace {

qv::ClassDef eventEnum(const char* name, const char* doc, std::initializer_list<EnumMember> members) {
  return intEnumDef(name, qv::global("DrvEnum"), doc, members);
}

void addEventEnums(qv::ClassDef& corvane) {
  namespace dev = fw::device;
  qv::ClassDef instance = eventEnum("EventInstance", "Event instance",
                                    {{"UNKNOWN", 0}, {"PL", 1}, {"DL", 2}, {"AL", 3}, {"APPLICATION", 4}});
  instance.order({"UNKNOWN", "PL", "DL", "AL", "APPLICATION"});
  corvane.nested(instance);

  qv::ClassDef type = eventEnum("EventType", "Event type (severity)",
                                {{"DEBUG", -1},
                                 {"INFO", 0},
                                 {"NOTIFICATION", 1},
                                 {"WARNING", 2},
                                 {"ERROR", 3},
                                 {"CRITICAL", 4},
                                 {"ALERT", 5},
                                 {"EMERGENCY", 6}});
  type.order(
      {"DEBUG", "INFO", "NOTIFICATION", "WARNING", "ERROR", "CRITICAL", "ALERT", "EMERGENCY", "fromStr"});
  dev::bindEventType(type);
  corvane.nested(type);

  qv::ClassDef mode =
      eventEnum("EventMode", "Event mode.", {{"SINGLE_SHOT", 1}, {"DISAPPEARED", 2}, {"APPEARED", 3}});
  mode.order({"SINGLE_SHOT", "DISAPPEARED", "APPEARED", "fromStr"});
  dev::bindEventMode(mode);
  corvane.nested(mode);

  qv::ClassDef source =
      eventEnum("EventSource", "Event source.", {{"DEVICE", 0}, {"PORT", 1}, {"MASTER", 2}, {"GATEWAY", 3}});
  source.order({"DEVICE", "PORT", "MASTER", "GATEWAY", "fromSimple", "isMaster", "hasPort"});
  dev::bindEventSource(source);
  corvane.nested(source);
}

}  // namespace

// Tests: tests/framework/test_class_tree.py (member order), tests/framework/test_device_*.py.
void makeCorvane() {
  namespace dev = fw::device;
  qv::ClassDef c("Corvane", {}, "Abstract IODD device class.");
  c.order({"EventInstance",
           "EventType",
           "EventMode",
           "EventSource",
           "__init__",
           "encodePdLength",
           "parsePdLength",
           "parseCycleTime",
           "parseCycleTimeMs",
           "parseIolRev",
           "toStr",
           "parseDirectParameterPage",
           "connected",
           "isStreamingActive",
           "hasIolink",
           "disconnect",
           "connect",
           "isValid",
           "getDeviceInfo",
           "getCachedDevIdent",
           "getCachedPage1",
           "getMasterInfo",
           "read",
           "write",
           "readProcessData",
           "writeProcessData",
           "transferProcessData",
           "getWriteProcessData",
           "setWriteProcessDataValid",
           "readDigitalInput",
           "writeDigitalOutput",
           "getWriteDigitalOutput",
           "readSioInput",
           "writeSioOutput",
           "getWriteSioOutput",
           "streamProcessDataGetNumErrors",
           "streamProcessDataStart",
           "getStreamTable",
           "streamProcessDataEstimatedTime",
           "streamProcessDataStop",
           "readEvent",
           "getStatusEventAvailable",
           "getStatusPdInvalid",
           "getEventCollectionSize",
           "setEventCollectionSize",
           "getEventCollection",
           "clearEventCollection",
           "getEventCallback",
           "setEventCallback",
           "hasIsduSupport",
           "_connectReadPage1",
           "_updateTimeout",
           "driverName",
           "getBaseDriverType",
           "getMasterDriverType"});
  addEventEnums(c);
  dev::bindCorvaneAbstract(c);
  dev::bindCorvaneCodings(c);
  dev::bindCorvaneDevice(c);
  dev::bindCorvaneForwarding(c);
  c.create();
}

// Tests: tests/framework/test_device_common_drv.py.
void makeCommonDrv() {
  qv::ClassDef c("CommonDrv", {qv::global("Corvane")}, "Common driver.");
  c.order({"hasIolink", "readProcessData", "writeProcessData", "transferProcessData", "getWriteProcessData"});
  fw::device::bindCommonDrv(c);
  c.create();
}

}  // namespace fw::classes
