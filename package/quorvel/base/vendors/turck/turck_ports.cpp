// turck_ports.cpp — TurckIpMasterDriver: the port-data object (6-byte header and one 16-byte record
// per port) with its record codec, port modes and configuration, and the activation hooks that work
// on the whole object at once.
// Tests: tests/vendors/test_turck_ports.py.
#include "vendors/turck/turck.hpp"
#include "vendors/turck/turck_frame.hpp"

namespace vend::turck::ports {

using namespace pybind11::literals;
using wire::bytesOf;
using wire::toBytes;

const ::turck::Bytes kPortDataObject = {0x39, 0x10, 0x44};

py::object masterEnum(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

py::object member(const char* e, const char* name) {
  return masterEnum(e).attr(name);
}

const char* kDiagDeactivate[] = {"no", "information", "information + warning", "yes"};
const char* kMapping[] = {"direct", "rotate 16 bit", "rotate 32 bit", "rotate all"};
const char* kDsNames[] = {"UPLOAD_DOWNLOAD", "DOWNLOAD", "UPLOAD", "DISABLED"};
const char* kInspNames[] = {"NO_CHECK", "FAMILY_COMPATIBLE", "COMPATIBLE", "IDENTICAL"};

py::object modeOf(::turck::PinMode m) {
  switch (m) {
    case ::turck::PinMode::SioInput:
      return member("Mode", "SIO_INPUT");
    case ::turck::PinMode::SioParamInput:
      return member("Mode", "SIO_PARAM_INPUT");
    default:
      return member("Mode", "OPERATE");
  }
}

py::object _readPortData(py::object self, py::object stat, py::object noLock) {
  py::object data = self.attr(QV_ID("_readGom"))(toBytes(kPortDataObject), stat, "noLock"_a = noLock);
  self.attr(QV_ID("_portCache")) = qv::builtin("bytearray")(data);
  return data;
}

py::object _decodePortConfig(py::object pr, py::object oe, py::object data) {
  ::turck::Bytes rec = bytesOf(data);
  if (rec.size() < ::turck::kRecordSize)
    qv::raiseT("DriverException", qv::pformat("Port record of %s bytes, not 16: %r", rec.size(), data));
  ::turck::PortRecord r = ::turck::decodeRecord(rec.data());
  py::dict special;
  special["manual output reset on overcurrent"] = py::bool_(qv::index(pr) & 0x02);
  special["quickStartup"] = py::bool_(r.quickStartup);
  special["diag on PDin invalid"] = py::bool_(r.diagPdinInvalid);
  special["diag deactivate"] = kDiagDeactivate[r.diagDeactivate >> 2];
  special["data mapping PDin"] = kMapping[r.mapIn];
  special["data mapping PDout"] = kMapping[r.mapOut];
  py::dict cfg;
  cfg["modeCQ"] = modeOf(r.mode);
  cfg["modeDIO"] = member("DioMode", (qv::index(oe) & 0x02) ? "OUTPUT" : "INPUT");
  cfg["iolRev"] = r.rev10 ? "1.0" : "1.1";
  cfg["DS"] = member("DataStorageCfg", kDsNames[r.dsCode]);
  cfg["inspLevel"] = member("InspectionLevel", kInspNames[r.inspLevel]);
  cfg["vid"] = r.vid;
  cfg["did"] = r.did;
  cfg["inBytes"] = py::none();
  cfg["outBytes"] = py::none();
  cfg["special"] = special;
  cfg["status"] = "ok";
  return std::move(cfg);
}

int codeIn(py::handle value, const char* e, const char* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (qv::compare(value, member(e, names[i]), Py_EQ)) return i;
  return -1;
}

py::object _encodePortConfig(py::object data, py::object pinCQ, py::object pinDIO, py::object dsCfg,
                             py::object iolVer, py::object inspLevel, py::object vid, py::object did) {
  py::object current = qv::global("TurckIpMasterDriver").attr(QV_ID("_decodePortConfig"))(0, 0, data);
  if (!pinCQ.is_none() || !dsCfg.is_none() || !inspLevel.is_none()) {
    if (pinCQ.is_none()) pinCQ = current["modeCQ"];
    ::turck::PinMode mode;
    int insp = 0;
    if (qv::compare(pinCQ, member("Mode", "OPERATE"), Py_EQ)) {
      mode = ::turck::PinMode::Operate;
      if (inspLevel.is_none()) inspLevel = current["inspLevel"];
      insp = codeIn(inspLevel, "InspectionLevel", kInspNames, 4);
      if (insp < 0) qv::raiseBuiltin("KeyError", inspLevel);
    } else if (qv::compare(pinCQ, member("Mode", "SIO_INPUT"), Py_EQ)) {
      mode = ::turck::PinMode::SioInput;
    } else if (qv::compare(pinCQ, member("Mode", "SIO_PARAM_INPUT"), Py_EQ)) {
      mode = ::turck::PinMode::SioParamInput;
    } else {
      qv::raiseT("NotSupportedError", "Turck only supports OPERATE, SIO_INPUT and SIO_PARAM_INPUT for pin 4 mode");
    }
    if (dsCfg.is_none()) dsCfg = current["DS"];
    int ds = codeIn(dsCfg, "DataStorageCfg", kDsNames, 4);
    if (ds < 0) qv::raiseT("NotSupportedError", "Turck does not support ENABLED data storage mode");
    data[py::int_(0)] = ::turck::recordByte0(static_cast<std::uint8_t>(qv::index(data[py::int_(0)])), mode,
                                             static_cast<unsigned>(insp), static_cast<unsigned>(ds));
  }
  py::object oe = py::none();
  if (!pinDIO.is_none()) {
    if (qv::compare(pinDIO, member("DioMode", "INPUT"), Py_EQ))
      oe = py::int_(0);
    else if (qv::compare(pinDIO, member("DioMode", "OUTPUT"), Py_EQ))
      oe = py::int_(2);
    else
      qv::raiseT("NotSupportedError", "Turck only supports DI/DO for DIO port mode");
  }
  if (!iolVer.is_none()) {
    long long b2 = qv::index(data[py::int_(2)]) & 0xFE;
    if (qv::compare(iolVer, member("IolVersion", "IOL_10"), Py_EQ)) b2 |= 0x01;
    data[py::int_(2)] = b2;
  }
  if (!vid.is_none()) {
    std::uint32_t v = wire::field(vid, 0xFFFF);
    data[py::int_(8)] = v & 0xFF;
    data[py::int_(9)] = (v >> 8) & 0xFF;
  }
  if (!did.is_none()) {
    std::uint32_t v = wire::field(did, 0xFFFFFF);
    for (int i = 0; i < 3; ++i) data[py::int_(10 + i)] = (v >> (8 * i)) & 0xFF;
  }
  return py::make_tuple(data, oe);
}

py::object getPortConfigs(py::object self, py::object noLock) {
  py::object stat = qv::stat(self, py::int_(-1));
  ::turck::Bytes data = bytesOf(self.attr(QV_ID("_readPortData"))(stat, noLock));
  if (!qv::truthy(self.attr(QV_ID("numPorts")))) {
    std::size_t n = ::turck::portCount(data.size());
    self.attr(QV_ID("numPorts")) = n;
    for (const char* name : {"_portModes", "_dioModes", "_inspLevels"}) {
      py::list l;
      for (std::size_t i = 0; i < n; ++i) l.append(py::none());
      self.attr(name) = l;
    }
  }
  long long n = qv::index(self.attr(QV_ID("numPorts")));
  if (data.size() < ::turck::kPortDataHeader + ::turck::kRecordSize * static_cast<std::size_t>(n))
    qv::raiseT("DriverException", qv::pformat("%s: port data of %s bytes hold fewer than %s ports",
                                              self.attr(QV_ID("address")), data.size(), n));
  py::object decode = qv::global("TurckIpMasterDriver").attr(QV_ID("_decodePortConfig"));
  py::list configs;
  py::object modes = self.attr(QV_ID("_portModes")), dio = self.attr(QV_ID("_dioModes"));
  for (long long p = 0; p < n; ++p) {
    int shift = static_cast<int>(2 * p);
    int pr = shift < 8 ? data[2] >> shift : 0;
    int oe = shift < 8 ? data[4] >> shift : 0;
    std::size_t at = ::turck::kPortDataHeader + ::turck::kRecordSize * static_cast<std::size_t>(p);
    py::object cfg = decode(pr, oe, toBytes(data.data() + at, ::turck::kRecordSize));
    modes[py::int_(p)] = cfg["modeCQ"];
    dio[py::int_(p)] = cfg["modeDIO"];
    self.attr(QV_ID("_setCachedInspLevel"))(p, cfg["inspLevel"], cfg["vid"], cfg["did"]);
    configs.append(cfg);
  }
  return std::move(configs);
}

py::object getPortConfig(py::object self, py::object port, py::object noLock) {
  return self.attr(QV_ID("getPortConfigs"))(noLock)[port];
}

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  return self.attr(QV_ID("getPortConfig"))(port, noLock)[py::str("modeCQ")];
}

// The patch is made on a copy: the cache changes only when the whole patch is valid and, for the last
// port, the master has taken it.
py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO, py::object,
                         py::object, py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                         py::object did, py::object lastPort, py::object noLock, py::object check) {
  py::object cache = self.attr(QV_ID("_portCache"));
  if (cache.is_none())
    qv::raiseT("DriverException", qv::pformat("%s: port configuration not read yet", self.attr(QV_ID("address"))));
  long long p = qv::index(port);
  std::size_t records = ::turck::portCount(static_cast<std::size_t>(py::len(cache)));
  if (p < 0 || static_cast<std::size_t>(p) >= records)
    qv::raiseT("DriverException", qv::pformat("Port %s does not exist on master %s", port, self.attr(QV_ID("address"))));
  py::object data = qv::builtin("bytearray")(cache);
  std::size_t at = ::turck::kPortDataHeader + ::turck::kRecordSize * static_cast<std::size_t>(p);
  py::object record = qv::builtin("bytearray")(data[py::slice(at, at + ::turck::kRecordSize, 1)]);
  py::tuple encoded = qv::global("TurckIpMasterDriver")
                          .attr(QV_ID("_encodePortConfig"))(record, pinCQ, pinDIO, dsCfg, iolVer, inspLevel, vid, did);
  py::object oe = encoded[1];
  if (!oe.is_none()) {
    long long direction = qv::index(oe);
    if (p >= 4 && direction)
      qv::raiseT("NotSupportedError", qv::pformat("Turck: pin 2 of port %s cannot be set to output", port));
    if (p < 4) {
      long long b4 = qv::index(data[py::int_(4)]);
      data[py::int_(4)] = (b4 & (255 - (2 << (2 * p)))) | (direction << (2 * p));
    }
  }
  data[py::slice(at, at + ::turck::kRecordSize, 1)] = encoded[0];
  if (qv::truthy(lastPort)) {
    py::object stat = qv::stat(self, py::int_(-1));
    self.attr(QV_ID("_writeGom"))(toBytes(kPortDataObject), qv::builtin("bytes")(data), stat);
  }
  self.attr(QV_ID("_portCache")) = data;
  self.attr(QV_ID("_updatePortCfg"))(port, pinCQ, pinDIO, lastPort, noLock, check);
  self.attr(QV_ID("_setCachedInspLevel"))(port, inspLevel, vid, did);
  return py::none();
}

// ---------------------------------------------------------------- activation hooks

py::object _activatePorts(py::object self, py::object ports, py::object options, py::object noLock) {
  return self.attr(QV_ID("_activatePortsEx"))(ports, options, "auto", noLock);
}

py::object _activateReadPortModes(py::object self, py::object noLock) {
  py::object cfgs = self.attr(QV_ID("getPortConfigs"))(noLock);
  py::object modes = self.attr(QV_ID("_portModes"));
  long long n = qv::index(self.attr(QV_ID("numPorts")));
  for (long long i = 0; i < n; ++i) modes[py::int_(i)] = cfgs[py::int_(i)][py::str("modeCQ")];
  return py::none();
}

void configurePass(py::object self, py::object ports, py::object portMode, py::object dscfg, py::object noLock) {
  py::list list = qv::builtin("list")(ports);
  py::object last = py::len(list) ? py::object(list[py::len(list) - 1]) : py::object(py::none());
  for (py::handle port : list)
    self.attr(QV_ID("setPortConfig"))(port, portMode, "dsCfg"_a = dscfg,
                                      "lastPort"_a = qv::compare(port, last, Py_EQ), "noLock"_a = noLock,
                                      "check"_a = false);
}

py::object firstDiffering(py::object self, py::object ports, py::object portMode, py::object noLock) {
  py::object cfgs = self.attr(QV_ID("getPortConfigs"))(noLock);
  for (py::handle port : ports)
    if (qv::compare(cfgs[port][py::str("modeCQ")], portMode, Py_NE)) return py::reinterpret_borrow<py::object>(port);
  return py::none();
}

py::object _activateSetPortConfigs(py::object self, py::object ports, py::object portMode, py::object dscfg,
                                   py::object, py::object noLock) {
  for (int pass = 0; pass < 2; ++pass) {
    configurePass(self, ports, portMode, dscfg, noLock);
    py::object port = firstDiffering(self, ports, portMode, noLock);
    if (port.is_none()) return py::none();
    if (pass == 0)
      qv::log("debug", "%s, port %s: repeat port mode setting", self.attr(QV_ID("address")), port);
    else
      qv::log("warning", "%s, port %s: failed setting port mode", self.attr(QV_ID("address")), port);
  }
  return py::none();
}

py::object _activateDeactivatePorts(py::object self, py::object ports, py::object noLock) {
  py::list list = qv::builtin("list")(ports);
  py::object last = py::len(list) ? py::object(list[py::len(list) - 1]) : py::object(py::none());
  py::object none = py::none();
  for (py::handle port : list)
    self.attr(QV_ID("setPortConfig"))(port, member("Mode", "SIO_INPUT"), none, 32, 32, none, none, none, none, none,
                                      qv::compare(port, last, Py_EQ), noLock, "check"_a = false);
  return py::none();
}

py::object _isPortActive(py::object self, py::object port, py::object noLock) {
  py::tuple ident = self.attr(QV_ID("readIdent"))(port, noLock);
  bool active = qv::truthy(ident[3]);
  return py::make_tuple(active, ident[1], active ? "OK" : "not connected");
}

py::object _checkAndReactivateIolinkMode(py::object self, py::object port, py::object, py::object, py::object,
                                         py::object, py::object noLock) {
  self.attr(QV_ID("readIdent"))(port, noLock);
  return py::int_(0);
}

}  // namespace vend::turck::ports

namespace vend::turck {

void bindTurckMasterPorts(qv::ClassDef& c) {
  namespace p = ports;
  using py::arg;
  py::object none = py::none();
  c.def("getPortMode", p::getPortMode, arg("port"), arg("noLock") = false,
        "Reads the port data of the master; returns the pin 4 (C/Q) mode of `port`.")
      .def("getPortConfig", p::getPortConfig, arg("port"), arg("noLock") = false,
           "Reads the port data of the master; returns the configuration dictionary of `port`.")
      .def("getPortConfigs", p::getPortConfigs, arg("noLock") = false,
           "Reads the port data of the master (caching it and the port modes); returns the list of the "
           "ports' configuration dictionaries.\n"
           "Raises DriverException when the data hold fewer ports than the master has.")
      .def("setPortConfig", p::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = vend::masterEnum("DataStorageCfg", "DISABLED"),
           arg("iolVer") = vend::masterEnum("IolVersion", "IOL_11"),
           arg("inspLevel") = vend::masterEnum("InspectionLevel", "NO_CHECK"), arg("vid") = 0, arg("did") = 0,
           arg("lastPort") = true, arg("noLock") = false, arg("check") = true,
           "Sets the pin 4 mode, pin 2 direction, data storage, IO-Link revision, inspection level and IDs "
           "of `port` in the cached port data; the master is written when `lastPort`. Returns None.\n"
           "Raises DriverException before the port data were read or for a port that does not exist, "
           "NotSupportedError for a mode the master does not offer or a pin 2 output on ports 4 and up.")
      .def("_activateReadPortModes", p::_activateReadPortModes, arg("noLock"))
      .def("_activateSetPortConfigs", p::_activateSetPortConfigs, arg("ports"), arg("portMode"), arg("dscfg"),
           arg("logger"), arg("noLock"))
      .def("_activateDeactivatePorts", p::_activateDeactivatePorts, arg("ports"), arg("noLock"))
      .def("_isPortActive", p::_isPortActive, arg("port"), arg("noLock") = false)
      .def("_checkAndReactivateIolinkMode", p::_checkAndReactivateIolinkMode, arg("port"), arg("portMode"),
           arg("dsCfg") = vend::masterEnum("DataStorageCfg", "DISABLED"), arg("outBytes") = 32,
           arg("checkConn") = false, arg("noLock") = false)
      .def("_activatePorts", p::_activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def("_readPortData", p::_readPortData, arg("stat") = none, arg("noLock") = false);
  c.def_static("_decodePortConfig", p::_decodePortConfig, arg("pr"), arg("oe"), arg("data"))
      .def_static("_encodePortConfig", p::_encodePortConfig, arg("data"), arg("pinCQ"), arg("pinDIO"), arg("dsCfg"),
                  arg("iolVer"), arg("inspLevel"), arg("vid"), arg("did"));
}

}  // namespace vend::turck
