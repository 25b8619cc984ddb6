// rir_ports.cpp — RirMasterDriver: the RIR mode codes of pin 4 and pin 2, the actual-mode request,
// reading and writing a port's configuration, and the hooks of the framework's port activation.
// Tests: tests/vendors/test_rir_ports.py.
#include "vendors/rir/master_parts.hpp"

namespace vend::rir::ports {

using namespace pybind11::literals;

py::object rirMaster() {
  return qv::global("RirMasterDriver");
}

py::object modeTables() {
  return qv::global("RirIpBaseDriver");
}

py::object masterEnum(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

// ---------------------------------------------------------------- mode codes

py::object _modeToRaw(py::object modeMap, py::object pinMode) {
  py::object raw = qv::getOr(modeMap, pinMode, py::none());
  if (qv::isPyTuple(raw)) return py::make_tuple(raw[py::int_(0)], raw[py::int_(1)]);
  return py::make_tuple(raw, 0);
}

py::object _modeFromRaw(py::object modeMap, py::object pinMode, py::object detail, py::object address,
                        py::object port) {
  py::object result = py::none();
  py::object assumed = py::none();
  for (auto item : py::dict(modeMap)) {
    py::object key = py::reinterpret_borrow<py::object>(item.first);
    py::object raw = py::reinterpret_borrow<py::object>(item.second);
    if (qv::isPyTuple(raw)) {
      if (!qv::compare(raw[py::int_(0)], pinMode, Py_EQ)) continue;
      if (qv::compare(raw[py::int_(1)], detail, Py_EQ)) {
        result = key;
        break;
      }
      if (py::len(raw) == 3) assumed = key;
    } else if (qv::compare(raw, pinMode, Py_EQ)) {
      result = key;  // the None key (code 15) ends the walk with no member
      break;
    }
  }
  if (!result.is_none()) return result;
  if (!assumed.is_none()) {
    qv::log("warning", "%s, port %s: unknown port mode detail: %s,%s. Assuming mode %s", address, port,
            pinMode, detail, py::str(assumed));
    return assumed;
  }
  qv::log("warning", "%s, port %s: unknown port mode: %s,%s", address, port, pinMode, detail);
  return masterEnum("Mode").attr(QV_ID("UNKNOWN"));
}

py::object _cqToRaw(py::object pinCQ) {
  return rirMaster().attr(QV_ID("_modeToRaw"))(modeTables().attr(QV_ID("_modeCQmap")), pinCQ);
}

py::object _dioToRaw(py::object pinDio) {
  return rirMaster().attr(QV_ID("_modeToRaw"))(modeTables().attr(QV_ID("_modeDIOmap")), pinDio);
}

py::object _cqFromRaw(py::object cqMode, py::object detail, py::object address, py::object port) {
  return rirMaster().attr(QV_ID("_modeFromRaw"))(modeTables().attr(QV_ID("_modeCQmap")), cqMode, detail,
                                                 address, port);
}

py::object _dioFromRaw(py::object dioMode, py::object detail, py::object address, py::object port) {
  return rirMaster().attr(QV_ID("_modeFromRaw"))(modeTables().attr(QV_ID("_modeDIOmap")), dioMode, detail,
                                                 address, port);
}

// ---------------------------------------------------------------- actual mode

// One request to `port` that carries no data; the payload of its confirmation, its port checked.
::rir::Bytes askPort(py::object self, std::uint8_t code, py::object port, py::object stat,
                     py::object noLock) {
  ::rir::Bytes request = ::rir::request(code, wire::portByte(self, port));
  wire::Triple t = wire::triple(
      self.attr(QV_ID("_processRIR"))(wire::toBytes(request), stat, "retPort"_a = true, "noLock"_a = noLock));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, py::none());
  qv::callMethod(self, QV_ID("_checkPortRet"), port, t.port);
  return payload;
}

py::object bigEndian(const ::rir::Bytes& data, std::size_t from, std::size_t to) {
  to = std::min(to, data.size());
  py::bytes slice = from < to ? wire::toBytes(data.data() + from, to - from) : py::bytes("");
  return py::type::of(py::int_(0)).attr(QV_ID("from_bytes"))(slice, "big");
}

py::object getMode(py::object self, py::object port, py::object noLock) {
  ::rir::Bytes payload = askPort(self, ::rir::kActualMode, port, qv::stat(self, port), noLock);
  // (mode text, cycle text); a payload too short for them is an unknown mode
  auto decodeMode = [&]() -> std::pair<py::str, py::str> {
    if (payload.size() < 2) return {py::str("unknown"), py::str("none")};
    py::object member =
        rirMaster().attr(QV_ID("_cqFromRaw"))(payload[1], 0, self.attr(QV_ID("address")), port);
    if (!qv::truthy(member.attr(QV_ID("activated"))())) {
      return {py::str(py::str(member).attr(QV_ID("lower"))()), py::str("none")};
    }
    if (payload.size() < 3) return {py::str("unknown"), py::str("none")};
    return {py::str("io-link"), py::str(qv::global("Corvane").attr(QV_ID("parseCycleTime"))(payload[2]))};
  };
  py::str mode("unknown"), cycle("none");
  try {
    std::tie(mode, cycle) = decodeMode();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    mode = py::str("unknown");
    cycle = py::str("none");
  }
  bool inactive = qv::compare(mode, py::str("inactive"), Py_EQ);
  py::object did = inactive ? py::object(py::int_(0)) : bigEndian(payload, 7, payload.size());
  py::object vid = inactive ? py::object(py::int_(0)) : bigEndian(payload, 5, 7);
  py::dict result;
  result["DeviceID"] = did;
  result["VendorID"] = vid;
  result["MasterCycleTime"] = cycle;
  result["ActualMode"] = mode;
  return std::move(result);
}

// ---------------------------------------------------------------- port configuration

::rir::PortConfig decode(const ::rir::Bytes& payload, bool dio) {
  try {
    return dio ? ::rir::decodeDioConfig(payload.data(), payload.size())
               : ::rir::decodePortConfig(payload.data(), payload.size());
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
}

// The caches are indexed by port: a port beyond the master's is refused before anything is sent (a
// negative one fails the port byte's conversion, before any cache is touched).
void requirePort(py::object self, py::object port) {
  py::object count = self.attr(QV_ID("numPorts"));
  if (qv::compare(port, count, Py_GE)) {
    qv::raiseT("DriverIndexError", qv::pformat("Port %s outside the %s ports of master %s", port, count,
                                               self.attr(QV_ID("address"))));
  }
}

py::object getPortConfig(py::object self, py::object port, py::object noLock, py::object cqModeOnly) {
  requirePort(self, port);
  py::object stat = qv::stat(self, port);
  py::object address = self.attr(QV_ID("address"));
  ::rir::PortConfig cfg = decode(askPort(self, ::rir::kGetPortConfig, port, stat, noLock), false);
  py::object modeCQ = rirMaster().attr(QV_ID("_cqFromRaw"))(cfg.mode, cfg.detail, address, port);
  self.attr(QV_ID("_portModes"))[port] = modeCQ;
  py::object modeDIO = py::none();
  bool cqOnly = qv::truthy(cqModeOnly);
  if (!cqOnly) {
    py::object dioPort = qv::callMethod(self, QV_ID("_getDioPort"), port);
    ::rir::PortConfig dio = decode(askPort(self, ::rir::kGetPortConfig, dioPort, stat, noLock), true);
    modeDIO = rirMaster().attr(QV_ID("_dioFromRaw"))(dio.mode, dio.detail, address, port);
    self.attr(QV_ID("_dioModes"))[port] = modeDIO;
  }
  // the enumeration's own lookup: a level it does not know is its ValueError, the validation cache untouched
  py::object inspLevel = masterEnum("InspectionLevel")(py::int_(cfg.inspLevel));
  py::int_ vid(cfg.vid), did(cfg.did);
  qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, inspLevel, vid, did);
  py::object status = py::none();
  if (!cqOnly) {
    status = py::str("ok");
    if (qv::truthy(modeCQ.attr(QV_ID("activated"))())) {
      py::object m = self.attr(QV_ID("getMode"))(port, noLock);
      if (!qv::compare(m[py::str("DeviceID")], py::int_(0), Py_GT) ||
          qv::compare(m[py::str("MasterCycleTime")], py::str("none"), Py_EQ)) {
        status = py::str("failed");
      }
    }
  }
  // the enumeration's own lookup, last: an unknown byte fails with every cache already refreshed
  py::object ds = masterEnum("DataStorageCfg")(py::int_(cfg.dsCfg));
  py::dict result;
  result["modeCQ"] = modeCQ;
  result["modeDIO"] = modeDIO;
  result["iolRev"] = qv::pformat("%X.%X", cfg.iolRev >> 4, cfg.iolRev & 0x0F);
  result["DS"] = ds;
  result["inspLevel"] = inspLevel;
  result["vid"] = vid;
  result["did"] = did;
  result["inBytes"] = py::int_(cfg.inBytes);
  result["outBytes"] = py::int_(cfg.outBytes);
  result["status"] = status;
  return std::move(result);
}

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  return self.attr(QV_ID("getPortConfig"))(port, noLock, "cqModeOnly"_a = true)[py::str("modeCQ")];
}

py::object _setPortConfig(py::object self, py::object port, py::object stat, py::object noLock,
                          py::object detail, py::object mode, py::object iolRevID, py::object dsCfg,
                          py::object inspLevel, py::object vid, py::object did, py::object inBytes,
                          py::object outBytes) {
  auto byte = [](py::object v) { return static_cast<std::uint8_t>(wire::field(v, 8)); };
  ::rir::PortConfig cfg;
  cfg.detail = byte(detail);
  cfg.mode = byte(mode);
  cfg.iolRev = byte(iolRevID);
  cfg.dsCfg = byte(dsCfg);
  cfg.inspLevel = byte(inspLevel);
  cfg.vid = static_cast<std::uint16_t>(wire::field(vid, 16));
  cfg.did = wire::field(did, 24);
  cfg.inBytes = byte(inBytes);
  cfg.outBytes = byte(outBytes);
  ::rir::Bytes request = ::rir::setPortConfig(wire::portByte(self, port), cfg);
  wire::Triple t = wire::triple(
      self.attr(QV_ID("_processRIR"))(wire::toBytes(request), stat, "retPort"_a = true,
                                      "errStr"_a = "Failed to set port mode.", "noLock"_a = noLock));
  if (t.payload.is_none()) qv::raiseT("DriverException", "Failed to set port mode.");
  qv::callMethod(self, QV_ID("_checkPortRet"), port, t.port);
  return py::none();
}

// (code, detail) of a mode to write; a mode without a RIR code cannot be set.
std::pair<py::object, py::object> rawMode(py::object pair, py::object mode) {
  py::object code = pair[py::int_(0)];
  if (code.is_none())
    qv::raiseT("DriverException", qv::pformat("Mode %s cannot be set on a RIR master", mode));
  return {code, pair[py::int_(1)]};
}

bool isActivated(py::object mode) {
  return !mode.is_none() && qv::truthy(mode.attr(QV_ID("activated"))());
}

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object lastPort,
                         py::object noLock, py::object check) {
  requirePort(self, port);
  py::object current = py::none();
  for (py::handle v : {pinCQ, inBytes, outBytes, dsCfg, iolVer, inspLevel, vid, did}) {
    if (v.is_none()) {
      current = self.attr(QV_ID("getPortConfig"))(port, noLock);
      break;
    }
  }
  auto or_ = [&](py::object v, const char* key) {
    return v.is_none() ? py::object(current[py::str(key)]) : v;
  };
  py::object toInt = qv::builtin("int");
  py::object rev = iolVer.is_none() ? toInt(current[py::str("iolRev")].attr(QV_ID("replace"))(".", ""), 16)
                                    : toInt(iolVer);
  pinCQ = or_(pinCQ, "modeCQ");
  inBytes = or_(inBytes, "inBytes");
  outBytes = or_(outBytes, "outBytes");
  dsCfg = or_(dsCfg, "DS");
  inspLevel = or_(inspLevel, "inspLevel");
  vid = or_(vid, "vid");
  did = or_(did, "did");
  pinCQ = masterEnum("Mode")(pinCQ);
  if (!pinDIO.is_none()) pinDIO = masterEnum("DioMode")(pinDIO);
  qv::global("IoddMasterDriver").attr(QV_ID("checkValidationCfg"))(inspLevel, vid, did);
  auto [code, detail] = rawMode(rirMaster().attr(QV_ID("_cqToRaw"))(pinCQ), pinCQ);
  bool activated = isActivated(pinCQ);
  if (activated) {
    if (!qv::truthy(inBytes) && !qv::truthy(outBytes)) inBytes = outBytes = py::int_(32);
    if (!qv::truthy(rev)) rev = py::int_(0x11);
  }
  py::object stat = qv::stat(self, port);
  self.attr(QV_ID("_setPortConfig"))(port, stat, noLock, detail, code, rev, toInt(dsCfg), toInt(inspLevel),
                                     vid, did, inBytes, outBytes);
  if (!pinDIO.is_none()) {
    auto [dioCode, dioDetail] = rawMode(rirMaster().attr(QV_ID("_dioToRaw"))(pinDIO), pinDIO);
    self.attr(QV_ID("_setPortConfig"))(qv::callMethod(self, QV_ID("_getDioPort"), port), stat, noLock,
                                       dioDetail, dioCode);
  }
  if (activated) {
    py::object m = self.attr(QV_ID("getMode"))(port, noLock);
    if (qv::compare(m[py::str("ActualMode")], py::str("io-link"), Py_NE)) {
      qv::log("warning", "%s port %s IO-Link failed, try to revive", self.attr(QV_ID("address")), port);
      py::object commands = rirMaster().attr(QV_ID("PortCommand"));
      self.attr(QV_ID("_setCommand"))(port, commands.attr(QV_ID("INACTIVE")), noLock);
      self.attr(QV_ID("_setCommand"))(port, commands.attr(QV_ID("IO_LINK")), noLock);
    }
  }
  self.attr(QV_ID("_updatePortCfg"))(port, pinCQ, pinDIO, lastPort, noLock, check);
  qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, inspLevel, vid, did);
  return py::none();
}

// ---------------------------------------------------------------- activation hooks

py::object _readPortModes(py::object self) {
  bool anyActive = false;
  py::object operate = masterEnum("Mode").attr(QV_ID("OPERATE"));
  py::object count = self.attr(QV_ID("numPorts"));
  for (py::handle port : qv::builtin("range")(count)) {
    py::object cfg = qv::callMethod(self, QV_ID("getPortConfig"), port);
    self.attr(QV_ID("_portModes"))[port] = cfg[py::str("modeCQ")];
    self.attr(QV_ID("_dioModes"))[port] = cfg[py::str("modeDIO")];
    bool activated = qv::compare(cfg[py::str("modeCQ")], operate, Py_EQ);
    self.attr(QV_ID("_portsActivated"))[port] = activated;
    anyActive = anyActive || activated;
  }
  return py::bool_(anyActive);
}

py::object _isPortActive(py::object self, py::object port, py::object noLock) {
  py::object m = self.attr(QV_ID("getMode"))(port, noLock);
  py::object status = m[py::str("ActualMode")];
  return py::make_tuple(qv::compare(status, py::str("io-link"), Py_EQ), m[py::str("DeviceID")], status);
}

py::object _checkAndReactivateIolinkMode(py::object self, py::object port, py::object portMode,
                                         py::object dsCfg, py::object outBytes, py::object checkConn,
                                         py::object noLock) {
  py::object address = self.attr(QV_ID("address"));
  py::object inactive = masterEnum("Mode").attr(QV_ID("INACTIVE"));
  for (int repeat = 0;; ++repeat) {
    py::object m = self.attr(QV_ID("getMode"))(port, noLock);
    bool up = qv::compare(m[py::str("ActualMode")], py::str("io-link"), Py_EQ) &&
              (!qv::truthy(checkConn) || qv::compare(m[py::str("MasterCycleTime")], py::str("none"), Py_NE));
    if (up) return py::int_(repeat);
    if (repeat == 1) {
      qv::log("warning", "%s, port %s: port activation failed. Deactivating it.", address, port);
      self.attr(QV_ID("setPortConfig"))(port, inactive, "lastPort"_a = false, "noLock"_a = noLock);
      py::object dioPorts = self.attr(QV_ID("_dioPorts"));
      if (!qv::truthy(checkConn) && !qv::contains(dioPorts, port)) dioPorts.attr(QV_ID("append"))(port);
      return py::int_(0);
    }
    qv::log("warning", "%s, port %s: set port mode failed. Retrying...", address, port);
    self.attr(QV_ID("setPortConfig"))(port, inactive, "lastPort"_a = false, "noLock"_a = noLock);
    self.attr(QV_ID("setPortConfig"))(port, portMode, "dsCfg"_a = dsCfg, "outBytes"_a = outBytes,
                                      "lastPort"_a = false, "noLock"_a = noLock);
  }
}

}  // namespace vend::rir::ports

namespace vend::rir {

void bindRirMasterPorts(qv::ClassDef& c) {
  namespace op = ports;
  using py::arg;
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  c.def("getPortMode", op::getPortMode, arg("port"), arg("noLock") = false, "Get port mode.")
      .def("getPortConfig", op::getPortConfig, arg("port"), arg("noLock") = false, arg("cqModeOnly") = false,
           "Reads the configuration of `port` (and of its pin 2 unless `cqModeOnly`) and refreshes the "
           "caches; returns a dict of modeCQ, modeDIO, iolRev, DS, inspLevel, vid, did, inBytes, outBytes "
           "and status (\"ok\" or \"failed\", None with cqModeOnly).\n"
           "Raises DriverIndexError for a port the master does not have.")
      .def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
           arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true,
           arg("noLock") = false, arg("check") = true,
           "Writes the configuration of `port` (pin 4 and pin 2 modes, sizes, data storage, IO-Link "
           "revision, validation), keeping the current value of each argument left None, and restarts "
           "IO-Link once when an activated port does not come up; returns None.\n"
           "Raises DriverIndexError for a port the master does not have, DriverException for a mode without a "
           "RIR code.")
      .def("getMode", op::getMode, arg("port"), arg("noLock") = false,
           "Asks the master for the actual mode of `port`; returns a dict of DeviceID, VendorID, "
           "MasterCycleTime (\"none\" outside IO-Link) and ActualMode (\"io-link\", the mode's name in "
           "lower case or \"unknown\").")
      .def("_setPortConfig", op::_setPortConfig, arg("port"), arg("stat"), arg("noLock"), arg("detail"),
           arg("mode"), arg("iolRevID") = 0, arg("dsCfg") = 0, arg("inspLevel") = 0, arg("vid") = 0,
           arg("did") = 0, arg("inBytes") = 0, arg("outBytes") = 0)
      .def("_readPortModes", op::_readPortModes)
      .def("_isPortActive", op::_isPortActive, arg("port"), arg("noLock") = false, "Check port is active?")
      .def("_checkAndReactivateIolinkMode", op::_checkAndReactivateIolinkMode, arg("port"), arg("portMode"),
           arg("dsCfg") = dsDisabled, arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .def_static("_cqToRaw", op::_cqToRaw, arg("pinCQ"))
      .def_static("_dioToRaw", op::_dioToRaw, arg("pinDio"))
      .def_static("_modeToRaw", op::_modeToRaw, arg("modeMap"), arg("pinMode"))
      .def_static("_cqFromRaw", op::_cqFromRaw, arg("cqMode"), arg("detail"), arg("address"), arg("port"))
      .def_static("_dioFromRaw", op::_dioFromRaw, arg("dioMode"), arg("detail"), arg("address"), arg("port"))
      .def_static("_modeFromRaw", op::_modeFromRaw, arg("modeMap"), arg("pinMode"), arg("detail"),
                  arg("address"), arg("port"));
}

}  // namespace vend::rir
