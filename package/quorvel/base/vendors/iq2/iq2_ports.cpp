// iq2_ports.cpp — Iq2MasterDriver's one port: its mode and configuration (the mode command and seven
// master parameters), the port count and the hooks of the framework's port activation, and the
// wrong-device test.
#include "vendors/iq2/iq2_parts.hpp"

namespace vend::iq2::ports {

using namespace pybind11::literals;

constexpr int kModeReads = 100;
constexpr double kModePollSecs = 0.05;
constexpr double kInactiveSettleSecs = 0.5;

py::object modeEnum() {
  return qv::global("IoddMasterDriver").attr(QV_ID("Mode"));
}

// A parameter answer whose first byte is used; an empty one is refused.
std::uint8_t firstByte(py::object value, int par) {
  ::iq2::Bytes data = wire::bytesOf(value);
  if (data.empty()) qv::raiseT("DriverException", qv::pformat("IQI parameter 0x%02X answered without data", par));
  return data[0];
}

py::object readParam(py::object self, int par, py::object stat, py::object noLock) {
  return self.attr(QV_ID("_readParam"))(par, stat, noLock);
}

// With the caller holding the lock the write goes out as the plain command, so the lock is not taken again.
void writeParam(py::object self, int par, py::bytes value, py::object stat, bool noLock) {
  if (!noLock) {
    self.attr(QV_ID("_writeParam"))(par, value, stat);
    return;
  }
  py::object data = wire::oneByte(py::int_(par)) + value;
  self.attr(QV_ID("_iolCmd"))(int(::iq2::kWriteParam), data, stat, true);
}

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  py::object status = self.attr(QV_ID("_getStatusEx"))(qv::stat(self, port), noLock);
  const int state = static_cast<int>(qv::index(status)) & 0x07;
  std::optional<int> mode = ::iq2::modeOfState(state);
  if (!mode) return py::int_(state);
  return modeEnum()(*mode);
}

py::object getPortConfig(py::object self, py::object port, py::object noLock) {
  py::object st = qv::stat(self, port);
  py::object master = qv::global("IoddMasterDriver");
  const std::uint8_t rev = firstByte(readParam(self, 0x18, st, noLock), 0x18);
  py::object inspLevel = master.attr(QV_ID("InspectionLevel"))(firstByte(readParam(self, 0x19, st, noLock), 0x19));
  ::iq2::Bytes vidBytes = wire::bytesOf(readParam(self, 0x1A, st, noLock));
  ::iq2::Bytes didBytes = wire::bytesOf(readParam(self, 0x1B, st, noLock));
  std::uint64_t vid = 0, did = 0;
  try {
    vid = ::iq2::bigEndian(vidBytes.data(), vidBytes.size());
    did = ::iq2::bigEndian(didBytes.data(), didBytes.size());
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
  const std::uint8_t off = firstByte(readParam(self, 0x3C, st, noLock), 0x3C);
  const std::uint8_t down = firstByte(readParam(self, 0x3D, st, noLock), 0x3D);
  const std::uint8_t up = firstByte(readParam(self, 0x3E, st, noLock), 0x3E);
  py::object mode = self.attr(QV_ID("getPortMode"))(port, noLock);
  py::int_ vidValue(vid), didValue(did);
  self.attr(QV_ID("_setCachedInspLevel"))(port, inspLevel, vidValue, didValue);
  py::object none = py::none();
  py::dict cfg;
  cfg["modeCQ"] = mode;
  cfg["modeDIO"] = none;
  cfg["iolRev"] = rev == 0x11 ? "1.1" : "1.0";
  cfg["DS"] = master.attr(QV_ID("DataStorageCfg"))(::iq2::dsCfgOf(off, down, up));
  cfg["inspLevel"] = inspLevel;
  cfg["vid"] = vidValue;
  cfg["did"] = didValue;
  cfg["inBytes"] = none;
  cfg["outBytes"] = none;
  cfg["status"] = "ok";
  return std::move(cfg);
}

py::str memberName(py::handle member) {
  return py::str(py::hasattr(member, QV_ID("name")) ? py::object(member.attr(QV_ID("name")))
                                                     : py::object(py::str(member)));
}

py::bytes bigEndianBytes(std::uint32_t value, int size) {
  std::uint8_t b[4];
  for (int i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
  return wire::toBytes(b, size);
}

py::bytes byte(std::uint8_t b) {
  return wire::toBytes(&b, 1);
}

void recordMode(py::object self, py::object port, py::object mode) {
  self.attr(QV_ID("_portModes"))[port] = mode;
  self.attr(QV_ID("_portsActivated"))[port] =
      py::hasattr(mode, QV_ID("activated")) ? py::object(mode.attr(QV_ID("activated"))())
                                            : py::object(py::bool_(false));
}

// Polls the status until the mode shows. A mode that does not show is no failure: the activation's
// own check of the port decides whether the port runs.
void waitForMode(py::object self, py::object port, py::object pinCQ, py::object noLock) {
  if (qv::compare(pinCQ, py::int_(0), Py_EQ)) {
    qv::sleep(kInactiveSettleSecs);
    return;
  }
  for (int i = 0; i < kModeReads; ++i) {
    if (qv::compare(self.attr(QV_ID("getPortMode"))(port, noLock), pinCQ, Py_EQ)) return;
    qv::sleep(kModePollSecs);
  }
}

// Each setting is checked at its own step: a refusal leaves the steps before it made, as they are on
// the master.
py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO, py::object,
                         py::object, py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                         py::object did, py::object lastPort, py::object noLock, py::object) {
  const bool held = qv::truthy(noLock);
  py::object st = qv::stat(self, port);
  if (!pinDIO.is_none()) qv::raiseT("NotSupportedError", "IQ2 does not support DIO mode");
  if (!pinCQ.is_none()) {
    std::optional<std::uint8_t> code = ::iq2::modeCode(static_cast<int>(qv::index(pinCQ)));
    if (!code) qv::raiseT("NotSupportedError", py::str("IQ2 not supporting this port mode: ") + memberName(pinCQ));
    self.attr(QV_ID("_iolCmd"))(int(::iq2::kPortMode), byte(*code), st, noLock);
    recordMode(self, port, pinCQ);
    waitForMode(self, port, pinCQ, noLock);
  }
  if (!iolVer.is_none()) writeParam(self, 0x18, byte(static_cast<std::uint8_t>(wire::field(iolVer, 8))), st, held);
  if (!inspLevel.is_none()) {
    long long level = qv::index(inspLevel);
    if (level < 0 || level >= 3)
      qv::raiseT("NotSupportedError",
                 py::str("IQ2 not supporting this inspection level: ") + memberName(inspLevel));
    writeParam(self, 0x19, byte(static_cast<std::uint8_t>(level)), st, held);
  }
  if (!vid.is_none()) writeParam(self, 0x1A, bigEndianBytes(wire::field(vid, 16), 2), st, held);
  if (!did.is_none()) writeParam(self, 0x1B, bigEndianBytes(wire::field(did, 24), 3), st, held);
  if (!dsCfg.is_none()) {
    ::iq2::DsSwitches ds = ::iq2::dsSwitches(static_cast<int>(qv::index(dsCfg)));
    writeParam(self, 0x3C, byte(ds.off), st, held);
    writeParam(self, 0x3D, byte(ds.download), st, held);
    writeParam(self, 0x3E, byte(ds.upload), st, held);
  }
  self.attr(QV_ID("_updatePortCfg"))(port, pinCQ, py::none(), lastPort, noLock, true);
  self.attr(QV_ID("_setCachedInspLevel"))(port, inspLevel, vid, did);
  return py::none();
}

py::object _readPortModes(py::object) {
  return py::none();
}

py::list filled(py::object value, long long count) {
  py::list l;
  for (long long i = 0; i < count; ++i) l.append(value);
  return l;
}

py::object _getNumPorts(py::object self, py::object) {
  self.attr(QV_ID("numPorts")) = 1;
  self.attr(QV_ID("_portsActivated")) = filled(py::bool_(false), 1);
  self.attr(QV_ID("_portModes")) = filled(py::none(), 1);
  self.attr(QV_ID("_dioModes")) = filled(py::none(), 1);
  self.attr(QV_ID("_status")) = filled(py::int_(0), 2);
  self.attr(QV_ID("_inspLevels")) = filled(py::none(), 1);
  return py::none();
}

py::object _activatePorts(py::object self, py::object portList, py::object options, py::object noLock) {
  return self.attr(QV_ID("_activatePortsEx"))(portList, options, "auto", noLock);
}

// The port's state as the port-status enum: operate (3, 5), pre-operate (4), no IO-Link
// communication (inactive and SIO), or a state the master does not define (6, 7).
py::object _getPortStatus(py::object self, py::object port, py::object noLock) {
  py::object status = self.attr(QV_ID("_getStatusEx"))(qv::stat(self, port), noLock);
  const int state = static_cast<int>(qv::index(status)) & 0x07;
  int value = 0;
  if (state == 3 || state == 5)
    value = 2;
  else if (state == 4)
    value = 1;
  else if (state > 5)
    value = 3;
  return qv::global("Iq2CommDriver").attr(QV_ID("PortStatus"))(value);
}

// The master reports no cycle time of its own; the device's page 1 holds the one it runs with.
py::object _getMasterCycleTime(py::object self, py::object port, py::object noLock) {
  py::object status = self.attr(QV_ID("_getPortStatus"))(port, noLock);
  if (!qv::truthy(status.attr(QV_ID("active"))())) return py::none();
  py::object page;
  try {
    page = self.attr(QV_ID("read"))(port, 0, 0, py::none(), py::none(), noLock);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "IOLinkException")) throw;
    return py::none();
  }
  ::iq2::Bytes p = wire::bytesOf(page);
  if (p.size() < 2 || p[1] == 0) return py::none();
  py::object parsed = qv::global("Corvane").attr(QV_ID("parseCycleTimeMs"))(p[1]);
  return py::isinstance<py::tuple>(parsed) ? py::object(parsed[py::int_(0)]) : parsed;
}

py::object _isPortActive(py::object self, py::object port, py::object noLock) {
  py::object status = self.attr(QV_ID("_getPortStatus"))(port, noLock);
  const bool active = qv::truthy(status.attr(QV_ID("active"))());
  return py::make_tuple(active, active ? status : py::object(py::none()), py::str(status));
}

py::object _checkAndReactivateIolinkMode(py::object self, py::object port, py::object, py::object, py::object,
                                         py::object checkConn, py::object noLock) {
  const bool conn = qv::truthy(checkConn);
  for (int attempt = 0; attempt < 2; ++attempt) {
    py::object status = self.attr(QV_ID("_getPortStatus"))(port, noLock);
    py::object cycle = py::none();
    if (conn) cycle = self.attr(QV_ID("_getMasterCycleTime"))(port, noLock);
    if (qv::truthy(status.attr(QV_ID("active"))()) && (!conn || !cycle.is_none())) return py::int_(attempt);
  }
  return py::int_(0);
}

py::object isWrongDevice(py::object, py::object iodd) {
  py::object wrong = iodd.attr(QV_ID("_checkInspectionLevelWrongDev"))();
  if (!qv::truthy(wrong)) return wrong;
  return py::bool_(!qv::truthy(iodd.attr(QV_ID("_checkLostDev"))()));
}

}  // namespace vend::iq2::ports

namespace vend::iq2 {

void bindIq2MasterPorts(qv::ClassDef& c) {
  namespace op = ports;
  using py::arg;
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  c.def("isWrongDevice", op::isWrongDevice, arg("iodd"),
        "Returns True when the inspection level check of `iodd` finds a wrong device and the device is not "
        "lost; else that check's result.")
      .def("getPortMode", op::getPortMode, arg("port"), arg("noLock") = false,
           "Reads the master's status byte; returns the port mode of its state (a Mode member), or the "
           "state number when no mode matches.")
      .def("getPortConfig", op::getPortConfig, arg("port"), arg("noLock") = false,
           "Reads the port's IO-Link revision, inspection level, IDs, data storage switches and mode; "
           "returns the configuration dictionary. Raises DriverException for an answer without data.")
      .def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = dsDisabled,
           arg("iolVer") = vend::masterEnum("IolVersion", "IOL_11"),
           arg("inspLevel") = vend::masterEnum("InspectionLevel", "NO_CHECK"), arg("vid") = 0, arg("did") = 0,
           arg("lastPort") = true, arg("noLock") = false, arg("check") = true,
           "Writes the port mode (waiting up to 5 s until the port reports it), IO-Link revision, "
           "inspection level, IDs and data storage of the port; returns None.\n"
           "Raises NotSupportedError for a DIO mode, a port mode or an inspection level the master does not "
           "offer.")
      .def("_readPortModes", op::_readPortModes)
      .def("_getNumPorts", op::_getNumPorts, arg("options") = none)
      .def("_checkAndReactivateIolinkMode", op::_checkAndReactivateIolinkMode, arg("port"), arg("portMode"),
           arg("dsCfg") = dsDisabled, arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false)
      .def("_activatePorts", op::_activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def("_getPortStatus", op::_getPortStatus, arg("port"), arg("noLock") = false)
      .def("_getMasterCycleTime", op::_getMasterCycleTime, arg("port"), arg("noLock") = false)
      .def("_isPortActive", op::_isPortActive, arg("port"), arg("noLock") = false);
}

}  // namespace vend::iq2
