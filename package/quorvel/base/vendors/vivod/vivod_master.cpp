// vivod_master.cpp — ViVodMasterDriver, the transport-independent vi-Vod master: frame helpers, event
// decoding and lost-device state, the fixed one-port model, streaming record, refusals and printable
// form; ViVodBaseDriver's refusal of find-me blinking.
// Tests: tests/vendors/test_vivod_core.py.
#include "vendors/common/device_info.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::wire {

unsigned field(py::handle value, int bits) {
  long long v = qv::index(value);
  if (v < 0 || v > (1LL << bits) - 1)
    qv::raiseBuiltin("OverflowError", qv::pformat("%s does not fit %s bits", value, bits));
  return static_cast<unsigned>(v);
}

bool isTimeout(const py::error_already_set& e) {
  return qv::matches(e, qv::global("socket").attr(QV_ID("timeout")));
}

}  // namespace vend::vivod::wire

namespace vend::vivod::master {

using namespace pybind11::literals;

py::object masterClass() {
  return qv::global("ViVodMasterDriver");
}

py::object mdEnum(const char* enumName, const char* member) {
  return qv::global("IoddMasterDriver").attr(enumName).attr(member);
}

[[noreturn]] void refuse() {
  qv::raiseT("NotSupportedError");
}

// ---------------------------------------------------------------- frames

py::object _genCmd(py::object cmd, py::object data) {
  auto code = static_cast<std::uint8_t>(wire::field(cmd, 8));
  ::vivod::Bytes payload = wire::bytesOf(data);
  return wire::guarded([&] { return wire::toBytes(::vivod::request(code, payload)); });
}

py::object _genIsduCmd(py::object index, py::object subIdx, py::object value) {
  auto idx = static_cast<std::uint16_t>(wire::field(index, 16));
  auto sub = static_cast<std::uint8_t>(wire::field(subIdx, 8));
  ::vivod::Bytes data = wire::bytesOf(value);
  return wire::guarded([&] {
    return wire::toBytes(
        ::vivod::request(::vivod::kIsdu, ::vivod::isduPayload(idx, sub, !data.empty(), data)));
  });
}

py::object _checkCmdRet(py::object ret, py::object idx) {
  ::vivod::Bytes frame = wire::bytesOf(ret);
  unsigned got = wire::guarded([&] { return unsigned(::vivod::commandOf(frame)); });
  if (!qv::compare(py::int_(got), idx, Py_EQ)) {
    qv::raiseT("InvalidDataException", "Invalid data index: " + ::vivod::hexCode(got) + ". Expected " +
                                           ::vivod::hexCode(wire::field(idx, 8)));
  }
  return py::none();
}

py::object _processCmdRet(py::object ret, py::object idx) {
  ::vivod::Bytes frame = wire::bytesOf(ret);
  return wire::guarded([&] {
    std::uint8_t err = ::vivod::errorOf(frame);
    if (err != 0) {
      qv::raiseT("DriverException", "Failed command " + ::vivod::hexCode(wire::field(idx, 8)) + ": error " +
                                        ::vivod::hexCode(err));
    }
    return wire::toBytes(::vivod::payloadOf(frame));
  });
}

py::object _processIsduRet(py::object data, py::object index, py::object subIdx, py::object iodd) {
  ::vivod::Bytes frame = wire::bytesOf(data);
  return wire::guarded([&]() -> py::object {
    std::uint8_t err = ::vivod::errorOf(frame);
    ::vivod::IsduEcho echo = ::vivod::isduEchoOf(frame);
    if (!qv::compare(py::int_(echo.index), index, Py_EQ) ||
        !qv::compare(py::int_(echo.subIdx), subIdx, Py_EQ)) {
      qv::raiseT("InvalidDataException", qv::pformat("Invalid data received: %s. Expected read isdu %s, %s",
                                                     ::vivod::dottedHex(frame), index, subIdx));
    }
    ::vivod::Bytes payload = ::vivod::wholePayloadOf(frame);
    if (err == 0) return wire::toBytes(payload);
    if (payload.size() == 2) qv::raiseT("IOLinkException", py::int_(payload[0] * 256 + payload[1]), iodd);
    qv::raiseT("RequestException", qv::pformat("Failed read or write ISDU %s, %s", index, subIdx),
               py::int_(err));
  });
}

// ---------------------------------------------------------------- events

py::object _parseViVodRawEvent(py::object ret, py::object port, py::object, py::object eventCounters) {
  ::vivod::Bytes frame = wire::bytesOf(ret);
  ::vivod::EventFields ev = wire::guarded([&] { return ::vivod::parseEvent(frame); });
  py::object common = qv::global("CommonMasterDriver");
  py::object type = common.attr(QV_ID("_evTypeFromRaw"))(ev.typeBits << 4);
  py::object mode = common.attr(QV_ID("_evModeFromRaw"))(ev.modeBits << 6);
  py::object sourceFlag =
      ev.kind == ::vivod::kShortEvent ? py::object(py::bool_(true)) : py::object(py::int_(ev.source));
  py::object source = qv::global("Corvane").attr(QV_ID("EventSource")).attr(QV_ID("fromSimple"))(sourceFlag);
  if (!eventCounters.contains(port)) eventCounters[port] = 0;
  py::object counter = py::object(eventCounters[port]) + py::int_(1);
  eventCounters[port] = counter;
  // A short event's code is all its data bytes, however many.
  py::object code = qv::builtin("int").attr(QV_ID("from_bytes"))(wire::toBytes(ev.code), "little");
  py::tuple record = py::make_tuple(code, type, mode, source, counter, py::float_(qv::now()), py::none());
  return py::make_tuple(record, py::int_(ev.instance), sourceFlag, py::int_(0));
}

py::object _processMasterViVodEventsState(py::object, py::object code, py::object, py::object,
                                          py::object port, py::object, py::object lostDevice) {
  if (!lostDevice.contains(port)) lostDevice[port] = false;
  if (qv::compare(code, py::int_(0x05), Py_EQ)) {
    lostDevice[port] = true;
  } else if (qv::compare(code, py::int_(0x9A), Py_EQ) || qv::compare(code, py::int_(0x99), Py_EQ)) {
    lostDevice[port] = false;
  }
  return py::none();
}

py::object _processMasterEventsState(py::object self, py::object mode, py::object code, py::object instance,
                                     py::object address, py::object port) {
  return masterClass().attr(QV_ID("_processMasterViVodEventsState"))(
      mode, code, instance, address, port, self.attr(QV_ID("_wrongDevice")), self.attr(QV_ID("_lostDevice")));
}

py::object getMasterEventDef() {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[py::str("viVod")];
}

py::object isMasterEventCode(py::object code) {
  return py::bool_(qv::contains(masterClass().attr(QV_ID("getMasterEventDef"))(), code));
}

py::object getMasterEventName(py::object code, py::object mode) {
  return qv::global("IoddMasterDriver")
      .attr(QV_ID("getMasterEventNameEx"))(masterClass().attr(QV_ID("getMasterEventDef"))(), code, mode);
}

// ---------------------------------------------------------------- the one-port model

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts) {
  self.attr(QV_ID("_commAddr")) = py::none();
  self.attr(QV_ID("_timerWithIntervals")) = py::list();
  self.attr(QV_ID("_lastEvent")) = py::dict();
  self.attr(QV_ID("_statusEvents")) = py::dict();
  qv::global("CommonMasterDriver")
      .attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, numPorts);
  if (!qv::truthy(numPorts)) qv::callMethod(self, QV_ID("_getNumPorts"));
  return py::none();
}

py::object _getNumPorts(py::object self, py::object) {
  self.attr(QV_ID("numPorts")) = 1;
  self.attr(QV_ID("_portsActivated")) = py::list(py::make_tuple(true));
  self.attr(QV_ID("_portModes")) = py::list(py::make_tuple(mdEnum("Mode", "OPERATE")));
  self.attr(QV_ID("_dioModes")) = py::list(py::make_tuple(mdEnum("DioMode", "DISABLED")));
  self.attr(QV_ID("_status")) = py::list(py::make_tuple(0, 0));
  self.attr(QV_ID("_inspLevels")) = py::list(py::make_tuple(mdEnum("InspectionLevel", "NO_CHECK")));
  return py::none();
}

py::object getPortMode(py::object, py::object, py::object) {
  return mdEnum("Mode", "OPERATE");
}

py::object getPortConfig(py::object self, py::object port, py::object) {
  py::dict config;
  config["modeCQ"] = qv::callMethod(self, QV_ID("getPortMode"), port);
  config["modeDIO"] = mdEnum("DioMode", "DISABLED");
  config["iolRev"] = "1.1";
  config["DS"] = mdEnum("DataStorageCfg", "DISABLED");
  config["inspLevel"] = mdEnum("InspectionLevel", "NO_CHECK");
  config["vid"] = 0;
  config["did"] = 0;
  config["inBytes"] = py::none();
  config["outBytes"] = py::none();
  config["status"] = "ok";
  return std::move(config);
}

py::object setPortConfig(py::object, py::object, py::object pinCQ, py::object pinDIO, py::object, py::object,
                         py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                         py::object did, py::object, py::object, py::object) {
  std::pair<py::object, py::object> pairs[] = {
      {pinCQ, mdEnum("Mode", "OPERATE")},
      {pinDIO, mdEnum("DioMode", "DISABLED")},
      {dsCfg, mdEnum("DataStorageCfg", "DISABLED")},
      {iolVer, mdEnum("IolVersion", "IOL_11")},
      {inspLevel, mdEnum("InspectionLevel", "NO_CHECK")},
      {vid, py::int_(0)},
      {did, py::int_(0)},
  };
  for (auto& [asked, fixed] : pairs) {
    if (!asked.is_none() && !qv::compare(asked, fixed, Py_EQ)) refuse();
  }
  return py::none();
}

py::object _getWrongDeviceInfo(py::object, py::object) {
  return py::bool_(false);
}

py::object getLostDeviceInfo(py::object self, py::object port) {
  return qv::getOr(self.attr(QV_ID("_lostDevice")), port, py::bool_(false));
}

py::object _activatePorts(py::object, py::object, py::object, py::object) {
  return py::list(py::make_tuple(0));
}

py::object returnsZero() {
  return py::int_(0);
}

py::object getStreamingSpec(py::object) {
  bool windows = qv::compare(qv::global("platform").attr(QV_ID("system"))(), py::str("Windows"), Py_EQ);
  return py::make_tuple(1, 250, 1000, windows ? 50 : 10);
}

py::object parseStreamProcessDataCmd(py::object, py::object data, py::object) {
  return qv::truthy(data) ? data : py::none();
}

py::object multiDataCapabilities() {
  return py::tuple();
}

py::object __repr__(py::object self) {
  bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::object connected = qv::callMethod(self, QV_ID("connected"));
  py::dict out;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    out["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(out);
  }
  if (qv::truthy(connected) && !locked && !qv::truthy(self.attr(QV_ID("_masterInfo"))))
    qv::callMethod(self, QV_ID("getMasterInfo"));
  py::object undef = qv::T("undefIfNone");
  py::dict inner;
  inner["address"] = self.attr(QV_ID("address"));
  inner["driverInfo"] = undef(qv::callMethod(self, QV_ID("getDriverInfo")));
  inner["masterInfo"] = undef(self.attr(QV_ID("_masterInfo")));
  inner["portInfo"] = "OPERATE";
  inner["connected"] = connected;
  out["IoddMasterDriver"] = inner;
  return qv::jsonDumps(out);
}

py::object readEvent(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet");
}

}  // namespace vend::vivod::master

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_core.py.
void bindViVodBaseDriverBodies(qv::ClassDef& c) {
  c.def("discoveryBlink", [](py::object, py::object) -> py::object { master::refuse(); }, py::arg("target"),
        "Not supported by vi-Vod masters.\nRaises NotSupportedError.");
}

void bindViVodMasterDriverBodies(qv::ClassDef& c) {
  namespace op = master;
  using py::arg;
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  auto refusing1 = [](py::object, py::object) -> py::object { op::refuse(); };
  auto refusing2 = [](py::object, py::object, py::object) -> py::object { op::refuse(); };
  auto refusing3 = [](py::object, py::object, py::object, py::object) -> py::object { op::refuse(); };
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def("getStatusEventAvailable", refusing1, arg("port") = none,
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getStatusPdInvalid", refusing1, arg("port"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("isWrongDevice", refusing1, arg("iodd"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getPortMode", op::getPortMode, arg("port"), arg("noLock") = false,
           "Returns Mode.OPERATE: the master's one port is always an IO-Link port.")
      .def("getPortConfig", op::getPortConfig, arg("port"), arg("noLock") = false,
           "Returns the fixed configuration of the master's one port: OPERATE, pin 2 disabled, IO-Link 1.1, "
           "data storage disabled, no inspection, vid and did 0, status \"ok\".")
      .def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
           arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true,
           arg("noLock") = false, arg("check") = true,
           "Accepts only the fixed configuration (OPERATE, pin 2 disabled, data storage disabled, IO-Link "
           "1.1, no inspection, vid and did 0; None: unchanged) and writes nothing; returns None.\nRaises "
           "NotSupportedError for any other setting.")
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("port"))
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("port"),
           "Returns True after the master reported the device on `port` lost (event 0x05) and until it "
           "reported it back (0x99, 0x9A), else False.")
      .def(
          "prepareMultiData",
          [](py::object, py::object, py::object, py::args) -> py::object { op::refuse(); }, arg("func"),
          arg("globalColl"), "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("readMultiData", refusing2, arg("coll"), arg("globalColl"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("readEvent", op::readEvent, arg("port") = none, arg("stat") = none, arg("timeout") = 0,
           "Not implemented for vi-Vod masters.\nRaises NotImplementedYet.")
      .def("getWriteProcessData", refusing2, arg("ports"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("readDigitalInput", refusing2, arg("ports"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("writeDigitalOutput", refusing3, arg("ports"), arg("value"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getWriteDigitalOutput", refusing2, arg("ports"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("readSioInput", refusing2, arg("ports"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("writeSioOutput", refusing3, arg("ports"), arg("value"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getWriteSioOutput", refusing2, arg("ports"), arg("stat"),
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getDataStorage", refusing2, arg("port"), arg("iodd") = none,
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def(
          "setDataStorage",
          [](py::object, py::object, py::object, py::object, py::object, py::object, py::object, py::object,
             py::object) -> py::object { op::refuse(); },
          arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"), arg("dsdata"), arg("ds0"),
          arg("iodd") = none, "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("dataStorageCommand", refusing3, arg("port"), arg("cmd"), arg("iodd") = none,
           "Not supported by vi-Vod masters.\nRaises NotSupportedError.")
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the streaming limits (minimum interval 1, scale 250, maximum interval 1000, minimum "
           "interval of timed sampling 10 ms, 50 ms on Windows): the master streams in steps of 250 ms.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, arg("data"), arg("finish"),
           "Returns the streamed sample `data` itself, or None for an empty one.")
      .def("_processMasterEventsState", op::_processMasterEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def_static("_parseViVodRawEvent", op::_parseViVodRawEvent, arg("ret"), arg("port"), arg("address"),
                  arg("eventCounters"))
      .def("_readPortModes", [](py::object) { return py::none(); })
      .def("_getNumPorts", op::_getNumPorts, arg("options") = none)
      .def("_activatePorts", op::_activatePorts, arg("ports") = none, arg("options") = none,
           arg("noLock") = false)
      .def(
          "_checkAndReactivateIolinkMode",
          [](py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
            return op::returnsZero();
          },
          arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled, arg("outBytes") = 32,
          arg("checkConn") = false, arg("noLock") = false)
      .def("__repr__", op::__repr__, "Returns the object data in JSON format")
      .def_static("isMasterEventCode", op::isMasterEventCode, arg("code"),
                  "Returns True when `code` is one of the vi-Vod master's own event codes.")
      .def_static("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
                  "Returns the name of vi-Vod master event `code` (for `mode`, when given).")
      .def_static("getMasterEventDef", op::getMasterEventDef,
                  "Returns the table of the vi-Vod master's own events (code: definition).")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns an empty tuple: vi-Vod masters have no multi-data access.")
      .def_static("_processMasterViVodEventsState", op::_processMasterViVodEventsState, arg("mode"),
                  arg("code"), arg("instance"), arg("address"), arg("port"), arg("wrongDevice"),
                  arg("lostDevice"))
      .def_static("_genIsduCmd", op::_genIsduCmd, arg("index"), arg("subIdx"), arg("value") = py::bytes())
      .def_static("_genCmd", op::_genCmd, arg("cmd"), arg("data") = py::bytes())
      .def_static("_checkCmdRet", op::_checkCmdRet, arg("ret"), arg("idx"))
      .def_static("_processCmdRet", op::_processCmdRet, arg("ret"), arg("idx"))
      .def_static("_processIsduRet", op::_processIsduRet, arg("data"), arg("index"), arg("subIdx"),
                  arg("iodd"));
  device_info::bind(
      c, {device_info::portModeActivated, nullptr, /*stopWithoutName=*/true, /*quietWhenNotAvailable=*/true},
      "Reads the identification texts (ISDU `identIndexes`, default 16 to 24) of the device on `ports` "
      "(None: the one port) through read; returns a dict of name: text (None for a text that failed; a "
      "failed vendor or product name ends the port's reads), {} when nothing was read; one dict for a "
      "single port not given as a list. Failures are logged, not raised.");
}

}  // namespace vend::vivod
