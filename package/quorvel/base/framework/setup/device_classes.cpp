// device_classes.cpp — Corvane with its four event enums, and CommonDrv.
#include "framework/device/ops.hpp"
#include "framework/setup/driver_classes.hpp"

namespace fw::classes {

namespace {

qv::ClassDef eventEnum(const char* name, const char* doc, std::initializer_list<EnumMember> members) {
  return intEnumDef(name, qv::global("DrvEnum"), doc, members);
}

void addEventEnums(qv::ClassDef& corvane) {
  namespace op = fw::device;
  qv::ClassDef instance = eventEnum("EventInstance", "Event instance",
                                    {{"UNKNOWN", 0}, {"PL", 1}, {"DL", 2}, {"AL", 3}, {"APPLICATION", 4}});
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
  type.def_classmethod("fromStr", op::event_type::fromStr, py::arg("name"));
  corvane.nested(type);

  qv::ClassDef mode =
      eventEnum("EventMode", "Event mode.", {{"SINGLE_SHOT", 1}, {"DISAPPEARED", 2}, {"APPEARED", 3}});
  mode.def_classmethod("fromStr", op::event_mode::fromStr, py::arg("name"));
  corvane.nested(mode);

  qv::ClassDef source =
      eventEnum("EventSource", "Event source.", {{"DEVICE", 0}, {"PORT", 1}, {"MASTER", 2}, {"GATEWAY", 3}});
  source.def_static("fromSimple", op::event_source::fromSimple, py::arg("value"))
      .def("isMaster", op::event_source::isMaster)
      .def("hasPort", op::event_source::hasPort);
  corvane.nested(source);
}

void addOperations(qv::ClassDef& corvane) {
  namespace op = fw::device;
  py::object none = py::none();
  py::object identIndexes = qv::builtin("range")(16, 25);
  corvane
      .def("__init__", op::init, py::arg("master"), py::arg("port"), py::arg("iodd"),
           py::arg("baseDrv") = none)
      .def_static("encodePdLength", op::encodePdLength, py::arg("pdLen"), py::arg("sio") = false)
      .def_static("parsePdLength", op::parsePdLength, py::arg("pdLen"), py::arg("isPdIn") = false)
      .def_static("parseCycleTime", op::parseCycleTime, py::arg("cycleTime"))
      .def_static("parseCycleTimeMs", op::parseCycleTimeMs, py::arg("cycleTime"))
      .def_static("parseIolRev", op::parseIolRev, py::arg("val"))
      .def_static("toStr", op::toStr, py::arg("obj"))
      .def_static("parseDirectParameterPage", op::parseDirectParameterPage, py::arg("page"),
                  py::arg("subIdx") = 0)
      .def("connected", op::connected)
      .def("isStreamingActive", op::isStreamingActive)
      .def("hasIolink", op::hasIolink, py::arg("diag") = false)
      .def("disconnect", op::disconnect, py::arg("options") = none, py::arg("iodd") = none)
      .def("connect", op::connect, py::arg("options") = none, py::arg("iodd") = none)
      .def("isValid", op::isValid)
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("identIndexes") = identIndexes, py::arg("data") = none)
      .def("getCachedDevIdent", op::getCachedDevIdent)
      .def("getCachedPage1", op::getCachedPage1)
      .def("getMasterInfo", op::getMasterInfo)
      .def("read", op::read, py::arg("index"), py::arg("subIdx") = 0, py::arg("simAccessRightsCheck") = true,
           py::arg("data") = none)
      .def("write", op::write, py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("simAccessRightsCheck") = true, py::arg("simWriteValueCheck") = true)
      .def("readProcessData", op::readProcessData)
      .def("writeProcessData", op::writeProcessData, py::arg("pdOut"))
      .def("transferProcessData", op::transferProcessData, py::arg("pdOut"))
      .def("getWriteProcessData", op::getWriteProcessData)
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, py::arg("pdValid"))
      .def("readDigitalInput", op::readDigitalInput)
      .def("writeDigitalOutput", op::writeDigitalOutput, py::arg("value"))
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput)
      .def("readSioInput", op::readSioInput)
      .def("writeSioOutput", op::writeSioOutput, py::arg("value"))
      .def("getWriteSioOutput", op::getWriteSioOutput)
      .def("streamProcessDataGetNumErrors", op::streamProcessDataGetNumErrors)
      .def("streamProcessDataStart", op::streamProcessDataStart, py::arg("filename") = none,
           py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none, py::arg("iodd") = none,
           py::arg("format") = "", py::arg("append") = false, py::arg("plot") = none,
           py::arg("callback") = none, py::arg("matlabFieldNaming") = false,
           py::arg("readNamedValues") = none, py::arg("maxPlotRows") = none)
      .def("getStreamTable", op::getStreamTable)
      .def("streamProcessDataEstimatedTime", op::streamProcessDataEstimatedTime, py::arg("maxNumber") = 0,
           py::arg("maxDurationSecs") = 0)
      .def("streamProcessDataStop", op::streamProcessDataStop, py::arg("maxNumber") = 0,
           py::arg("maxDurationSecs") = 0)
      .def("readEvent", op::readEvent)
      .def("getStatusEventAvailable", op::getStatusEventAvailable)
      .def("getStatusPdInvalid", op::getStatusPdInvalid)
      .def("getEventCollectionSize", op::getEventCollectionSize)
      .def("setEventCollectionSize", op::setEventCollectionSize, py::arg("size"))
      .def("getEventCollection", op::getEventCollection)
      .def("clearEventCollection", op::clearEventCollection)
      .def("getEventCallback", op::getEventCallback)
      .def("setEventCallback", op::setEventCallback, py::arg("callback") = none, py::arg("iodd") = none)
      .def("hasIsduSupport", op::hasIsduSupport)
      .def("_connectReadPage1", op::_connectReadPage1)
      .def("_updateTimeout", op::_updateTimeout, py::arg("minTimeout"))
      .def_classmethod("driverName", op::driverName)
      .def_static("getBaseDriverType", op::getBaseDriverType)
      .def_static("getMasterDriverType", op::getMasterDriverType);
}

}  // namespace

void makeCorvane() {
  qv::ClassDef corvane("Corvane", {}, "Abstract IODD device class.");
  addEventEnums(corvane);
  addOperations(corvane);
  corvane.create();
}

void makeCommonDrv() {
  namespace op = fw::device::common_drv;
  qv::ClassDef("CommonDrv", {qv::global("Corvane")}, "Common driver.")
      .def("hasIolink", op::hasIolink, py::arg("diag") = false)
      .def("readProcessData", op::readProcessData)
      .def("writeProcessData", op::writeProcessData, py::arg("pdOut"))
      .def("transferProcessData", op::transferProcessData, py::arg("pdOut"))
      .def("getWriteProcessData", op::getWriteProcessData)
      .create();
}

}  // namespace fw::classes
