// iq2_master.cpp — Iq2MasterDriver's telegram layer (one IQI exchange, parameters, IO-Link and
// service-mode commands), its status byte, master information, printable form and events; the port
// status enum, the comm mixin's event hook and the master commands.
// Tests: tests/vendors/test_iq2_protocol.py.
#include "vendors/iq2/iq2.hpp"
#include "vendors/iq2/iq2_parts.hpp"

namespace vend::iq2::wire {

py::bytes oneByte(py::handle value) {
  const auto b = static_cast<std::uint8_t>(field(value, 8));
  return toBytes(&b, 1);
}

void raiseBad(const std::exception& e) {
  qv::raiseT("DriverException", e.what());
}

}  // namespace vend::iq2::wire

namespace vend::iq2::proto {

using namespace pybind11::literals;

// ---------------------------------------------------------------- one exchange

py::object _iq2comm(py::object self, py::object ch, py::object cmd, py::object val, py::object stat,
                    py::object noLock) {
  const auto channel = static_cast<std::uint8_t>(wire::field(ch, 8));
  const auto command = static_cast<std::uint8_t>(wire::field(cmd, 8));
  ::iq2::Bytes data = wire::bytesOf(val);
  ::iq2::Bytes telegram;
  try {
    telegram = ::iq2::request(channel, command, data.data(), data.size());
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
  py::object answer =
      qv::callMethodKw(self, QV_ID("_iq2sendRcv"), {QV_ID("noLock")}, wire::toBytes(telegram), stat, noLock);
  ::iq2::Bytes a = wire::bytesOf(answer);
  std::size_t offset = 0;
  try {
    offset = ::iq2::checkAnswer(a.data(), a.size(), channel, command);
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
  return wire::toBytes(a.data() + offset, a.size() - offset);
}

py::object _iolCmd(py::object self, py::object cmd, py::object data, py::object stat, py::object noLock) {
  return self.attr(QV_ID("_iq2comm"))(::iq2::kChannelIoLink, cmd, data, stat, noLock);
}

py::object _serviceModeCmd(py::object self, py::object cmd, py::object data) {
  py::object val = wire::oneByte(cmd) + py::bytes(data);
  return self.attr(QV_ID("_iq2comm"))(::iq2::kChannelService, ::iq2::kServiceCommand, val,
                                      qv::stat(self, py::int_(-1)));
}

py::object _readParam(py::object self, py::object par, py::object stat, py::object noLock) {
  return self.attr(QV_ID("_iolCmd"))(int(::iq2::kReadParam), wire::oneByte(par), stat, noLock);
}

py::object _writeParam(py::object self, py::object par, py::object val, py::object stat) {
  py::object data = wire::oneByte(par) + py::bytes(val);
  return self.attr(QV_ID("_iolCmd"))(int(::iq2::kWriteParam), data, stat);
}

py::object _iq2sendRcv(py::object self, py::object data, py::object stat, py::object noLock) {
  if (qv::truthy(noLock)) return self.attr(QV_ID("_iq2sendRcvNoLock"))(data, stat);
  return self.attr(QV_ID("_iq2sendRcvLock"))(data, stat);
}

py::object _iq2sendRcvLock(py::object self, py::object data, py::object stat) {
  return qv::withThreadLock(self, [&] { return py::object(self.attr(QV_ID("_iq2sendRcvNoLock"))(data, stat)); });
}

py::object _calc6bitChecksum(py::object data) {
  ::iq2::Bytes t = wire::bytesOf(data);
  try {
    return py::int_(::iq2::checksum6(t.data(), t.size()));
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
}

// ---------------------------------------------------------------- status byte

py::object _getStatusPdIn(py::object self, py::object stat, py::object noLock) {
  return self.attr(QV_ID("_iolCmd"))(int(::iq2::kStatusPdIn), py::bytes(), stat, noLock);
}

std::uint8_t statusOf(py::object self, py::object stat, py::object noLock) {
  py::object value = self.attr(QV_ID("_getStatusEx"))(stat, noLock);
  return static_cast<std::uint8_t>(wire::field(value, 8));
}

py::object _getStatusEx(py::object self, py::object stat, py::object noLock) {
  ::iq2::Bytes data = wire::bytesOf(self.attr(QV_ID("_getStatusPdIn"))(stat, noLock));
  try {
    return py::int_(::iq2::statusByte(data.data(), data.size()));
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
}

py::object _getStatus(py::object self, py::object stat, py::object noLock) {
  ::iq2::Status s = ::iq2::decodeStatus(statusOf(self, stat, noLock));
  py::dict d;
  d["state"] = s.state;
  d["pdOutInvalid"] = s.pdOutInvalid;
  d["pdInInvalid"] = s.pdInInvalid;
  d["event"] = s.event;
  d["od"] = s.od;
  d["pdOutSet"] = s.pdOutSet;
  return std::move(d);
}

py::object _getStatusOd(py::object self, py::object stat, py::object noLock) {
  return py::bool_(::iq2::decodeStatus(statusOf(self, stat, noLock)).od);
}

py::object _getStatusPdOutSet(py::object self, py::object stat, py::object noLock) {
  return py::bool_(::iq2::decodeStatus(statusOf(self, stat, noLock)).pdOutSet);
}

// The master's one port whatever `port` names; None or a list asks for the list form.
py::object portAnswer(py::object port, bool flag) {
  if (port.is_none() || qv::isPyList(port)) {
    py::list one;
    one.append(py::bool_(flag));
    return std::move(one);
  }
  return py::bool_(flag);
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  bool event = ::iq2::decodeStatus(statusOf(self, qv::stat(self, py::int_(0)), py::bool_(false))).event;
  return portAnswer(port, event);
}

py::object getStatusPdInvalid(py::object self, py::object port) {
  bool invalid =
      ::iq2::decodeStatus(statusOf(self, qv::stat(self, py::int_(0)), py::bool_(false))).pdInInvalid;
  return portAnswer(port, invalid);
}

// ---------------------------------------------------------------- set-up and master information

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect,
                py::object numPorts) {
  qv::global("CommonMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, numPorts);
  // The result fetch carries no data and the telegrams no port: two ISDUs of different threads would
  // take each other's results. They take turns by this lock; other exchanges still go between their
  // telegrams.
  self.attr(QV_ID("_isduLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
  return py::none();
}

py::object getMasterInfo(py::object self, py::object noLock) {
  py::object st = qv::stat(self, py::int_(-1));
  py::object serial = self.attr(QV_ID("_readParam"))(0x05, st, noLock).attr(QV_ID("decode"))("utf-8");
  ::iq2::Bytes version = wire::bytesOf(self.attr(QV_ID("_readParam"))(0x10, st, noLock));
  std::string stack;
  try {
    stack = ::iq2::stackVersion(version.data(), version.size());
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
  py::object none = py::none();
  py::dict info;
  info["Address"] = self.attr(QV_ID("address"));
  info["Vendor ID"] = none;
  info["Device ID"] = none;
  info["Vendor Name"] = "unknown";
  info["Product Name"] = none;
  info["Product Code"] = none;
  info["Firmware Version"] = none;
  info["Serial Number"] = serial;
  info["Stack Version"] = py::str(stack);
  self.attr(QV_ID("_masterInfo")) = info;
  return std::move(info);
}

// The lock is only sampled: printing never waits for a running exchange.
py::object repr(py::object self) {
  const bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  const bool connected = qv::truthy(self.attr(QV_ID("connected"))());
  py::dict result;
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    result["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(result);
  }
  if (connected && !locked && !qv::truthy(self.attr(QV_ID("_masterInfo")))) self.attr(QV_ID("getMasterInfo"))();
  py::object modes = self.attr(QV_ID("_portModes"));
  if (qv::truthy(modes)) {
    py::list shown;
    for (py::handle m : modes) shown.append(py::str(m));
    modes = shown;
  }
  py::object undef = qv::T("undefIfNone");
  py::dict inner;
  inner["address"] = self.attr(QV_ID("address"));
  inner["driverInfo"] = undef(self.attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(self.attr(QV_ID("_masterInfo")));
  inner["portInfo"] = undef(modes);
  inner["connected"] = py::bool_(connected);
  result["IoddMasterDriver"] = inner;
  return qv::jsonDumps(result);
}

// ---------------------------------------------------------------- events

py::object readEvent(py::object self, py::object, py::object, py::object) {
  py::int_ port(0);
  if (!qv::truthy(self.attr(QV_ID("getStatusEventAvailable"))(port)))
    return py::make_tuple(py::none(), py::none(), false);
  py::object answer = self.attr(QV_ID("_iolCmd"))(int(::iq2::kReadEvent), py::bytes(), qv::stat(self, port));
  py::object event = self.attr(QV_ID("_iq2processEvent"))(port, answer, self.attr(QV_ID("address")),
                                                          qv::global("Iq2MasterDriver").attr(QV_ID("_parseRawEvent")),
                                                          "store"_a = false);
  return py::make_tuple(port, event, false);
}

py::object _parseRawEvent(py::object ret, py::object port, py::object, py::object eventCounters) {
  ::iq2::Bytes data = wire::bytesOf(ret);
  ::iq2::Event e;
  try {
    e = ::iq2::decodeEvent(data.data(), data.size());
  } catch (const ::iq2::TelegramError& err) {
    wire::raiseBad(err);
  }
  py::object common = qv::global("CommonMasterDriver");
  py::int_ qualifier(e.qualifier);
  py::object type = common.attr(QV_ID("_evTypeFromRaw"))(qualifier);
  py::object mode = common.attr(QV_ID("_evModeFromRaw"))(qualifier);
  if (!qv::contains(eventCounters, port)) eventCounters[port] = 0;
  eventCounters[port] = py::object(eventCounters[port]) + py::int_(1);
  py::object source = qv::global("Corvane").attr(QV_ID("EventSource")).attr(QV_ID("fromSimple"))(e.fromMaster());
  py::tuple record = py::make_tuple(py::int_(e.code), type, mode, source, eventCounters[port], qv::now(), py::none());
  return py::make_tuple(record, e.instance(), e.fromMaster(), port);
}

py::object getMasterEventDef() {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[py::str("STD")];
}

py::object isMasterEventCode(py::object code) {
  return py::bool_(qv::contains(qv::global("Iq2MasterDriver").attr(QV_ID("getMasterEventDef"))(), code));
}

py::object getMasterEventName(py::object code, py::object mode) {
  py::object table = qv::global("Iq2MasterDriver").attr(QV_ID("getMasterEventDef"))();
  return qv::global("IoddMasterDriver").attr(QV_ID("getMasterEventNameEx"))(table, code, mode);
}

py::object _checkUpdateEvents(py::object, py::object) {
  return py::none();
}

// ---------------------------------------------------------------- master commands

py::object commandsInit(py::object self, py::object master) {
  qv::global("IoddMasterDriver").attr(QV_ID("IpMasterCommands")).attr(QV_ID("__init__"))(self, master);
  self.attr(QV_ID("_stat")) = master.attr(QV_ID("_getStat"))(-1);
  return py::none();
}

py::object master(py::object self) {
  return self.attr(QV_ID("_master"));
}

py::object powerControl(py::object self, py::object sw) {
  py::object value = wire::oneByte(qv::builtin("int")(sw));
  return master(self).attr(QV_ID("_iolCmd"))(int(::iq2::kPower), value, self.attr(QV_ID("_stat")));
}

// The commands take ints as they are (no conversion): a bool or float is refused like a non-int.
py::bytes exactInt(py::handle value) {
  if (!PyLong_Check(value.ptr())) {
    qv::raiseBuiltin("TypeError", py::str("an int is required, not '{}'")
                                      .format(py::type::of(value).attr(QV_ID("__name__"))));
  }
  return wire::oneByte(value);
}

py::object setIsduCacheMode(py::object self, py::object mode) {
  py::object value = exactInt(mode) + py::bytes("\x00", 1);
  return master(self).attr(QV_ID("_writeParam"))(0x5A, value, self.attr(QV_ID("_stat")));
}

py::object interferenceActivateInvalidMSeq(py::object self, py::object freq, py::object itype) {
  py::object value = exactInt(freq) + exactInt(itype);
  return master(self).attr(QV_ID("_writeParam"))(0x16, value, self.attr(QV_ID("_stat")));
}

py::object factoryReset(py::object self) {
  return master(self).attr(QV_ID("_writeParam"))(0x27, py::bytes("\x00", 1), self.attr(QV_ID("_stat")));
}

py::object reboot(py::object self) {
  return master(self).attr(QV_ID("_writeParam"))(0x26, py::bytes("\x00", 1), self.attr(QV_ID("_stat")));
}

}  // namespace vend::iq2::proto

namespace vend::iq2 {

using py::arg;

void bindIq2CommDriver(qv::ClassDef& c) {
  c.def("_checkUpdateEvents", proto::_checkUpdateEvents, arg("address") = py::none());
}

void bindIq2MasterCommands(qv::ClassDef& c) {
  namespace op = proto;
  c.def("__init__", op::commandsInit, arg("master"))
      .def("powerControl", op::powerControl, arg("switch"),
           "Power supply control\n"
           "`switch` true switches the master's power supply on, false off; returns the answer data "
           "(bytes). Raises DriverException for a faulty answer.")
      .def("setIsduCacheMode", op::setIsduCacheMode, arg("mode"),
           "Set ISDU cache mode\n"
           "`mode` (an int): 0 cache disabled, 1 cache enabled, 2 fast ISDU processing; returns the answer "
           "data (bytes). Raises TypeError when `mode` is no int.")
      .def("interferenceActivateInvalidMSeq", op::interferenceActivateInvalidMSeq, arg("freq"), arg("itype") = 0,
           "Activate invalid M-SEQ\n"
           "It is supported only by the zuZivuvarav model (not by viViza), from hardware version 3.0 and "
           "with firmware version 1.2.3.x.\n"
           "`freq` (0 disabled, 1, 2 or 3 of each three M-sequences) and `itype` (0 invalid CRC, 1 wrong "
           "length, 2 invalid message type with wrong CRC); returns the answer data (bytes). Raises "
           "TypeError for arguments that are no int.")
      .def("factoryReset", op::factoryReset,
           "Resets the master to its factory settings (master parameter 0x27); returns the answer data "
           "(bytes). Raises DriverException for a faulty answer.")
      .def("reboot", op::reboot, py::doc("Reboot master"));
}

void bindIq2MasterProtocol(qv::ClassDef& c) {
  namespace op = proto;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def("getMasterInfo", op::getMasterInfo, arg("noLock") = false,
           "Reads the master's serial number and stack version; caches and returns the master information "
           "dictionary. Raises DriverException for a faulty answer.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, arg("port") = none,
           "Reads the master's status byte; returns whether an event waits (a one-item list for None or a "
           "list of ports: the master has one port).")
      .def("getStatusPdInvalid", op::getStatusPdInvalid, arg("port"),
           "Reads the master's status byte; returns whether the PD in is invalid (a one-item list for None "
           "or a list of ports).")
      .def("readEvent", op::readEvent, arg("port") = none, arg("stat") = none, arg("timeout") = 0,
           "Reads the waiting event of the master's one port; returns (0, event record, False), or (None, "
           "None, False) when no event waits. Raises DriverException for a faulty answer.")
      .def("_getStatusOd", op::_getStatusOd, arg("stat"), arg("noLock") = false)
      .def("_getStatusPdOutSet", op::_getStatusPdOutSet, arg("stat"), arg("noLock") = false)
      .def("_getStatus", op::_getStatus, arg("stat"), arg("noLock") = false)
      .def("_getStatusEx", op::_getStatusEx, arg("stat"), arg("noLock") = false)
      .def("_getStatusPdIn", op::_getStatusPdIn, arg("stat"), arg("noLock") = false)
      .def("_readParam", op::_readParam, arg("par"), arg("stat"), arg("noLock") = false)
      .def("_writeParam", op::_writeParam, arg("par"), arg("val"), arg("stat"))
      .def("_iolCmd", op::_iolCmd, arg("cmd"), arg("data") = py::bytes(), arg("stat") = none, arg("noLock") = false)
      .def("_serviceModeCmd", op::_serviceModeCmd, arg("cmd"), arg("data") = py::bytes())
      .def("_iq2comm", op::_iq2comm, arg("ch"), arg("cmd"), arg("val") = py::bytes(), arg("stat") = none,
           arg("noLock") = false)
      .def("_iq2sendRcv", op::_iq2sendRcv, arg("data"), arg("stat"), arg("noLock") = false)
      .def("_iq2sendRcvLock", op::_iq2sendRcvLock, arg("data"), arg("stat"))
      .def("__repr__", op::repr, py::doc("Returns the object data in JSON format"));
  c.def_static("_parseRawEvent", op::_parseRawEvent, arg("ret"), arg("port"), arg("address"), arg("eventCounters"))
      .def_static("_calc6bitChecksum", op::_calc6bitChecksum, arg("data"))
      .def_static("isMasterEventCode", op::isMasterEventCode, arg("code"),
                  "Returns True when `code` is in the standard master event table.")
      .def_static("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
                  "Returns the text of master event `code` from the standard master event table.")
      .def_static("getMasterEventDef", op::getMasterEventDef,
                  "Returns the master event table of IQ2 masters (the standard one): event code to text.");
}

void bindIq2MasterDriver(qv::ClassDef& c) {
  bindIq2MasterProtocol(c);
  bindIq2MasterPorts(c);
  bindIq2MasterData(c);
}

}  // namespace vend::iq2
