// turck_base.cpp — TurckIpBaseDriver: the static frame builders and decoders over the frame codec,
// the base driver's life and options, and UDP discovery of Turck masters.
// Tests: tests/vendors/test_turck_frames.py, test_turck_base.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/turck/turck.hpp"
#include "vendors/turck/turck_frame.hpp"

#include "codec/crc16_mcrf4xx.hpp"

namespace vend::turck::wire {

std::uint32_t field(py::handle value, unsigned long long max) {
  long long v = qv::index(value);
  if (v < 0) qv::raiseBuiltin("OverflowError", "can't convert negative int to unsigned");
  if (static_cast<unsigned long long>(v) > max)
    qv::raiseBuiltin("OverflowError", qv::pformat("%s does not fit its field (at most %s)", value, max));
  return static_cast<std::uint32_t>(v);
}

py::str text(const std::uint8_t* data, std::size_t size) {
  return py::reinterpret_steal<py::str>(
      [&] {
        PyObject* s = PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(data),
                                           static_cast<Py_ssize_t>(::turck::textLength(data, size)), "strict");
        if (!s) throw py::error_already_set();
        return s;
      }());
}

py::bytes request(int cmd, const ::turck::Bytes& gom, int port, const ::turck::Bytes& data) {
  try {
    return toBytes(::turck::request(static_cast<std::uint8_t>(cmd), gom, static_cast<std::uint8_t>(port), data));
  } catch (const ::turck::FieldRange& e) {
    qv::raiseBuiltin("OverflowError", e.what());
  }
}

py::object payload(py::handle idx, py::handle data, bool hasGom, bool retString) {
  ::turck::Bytes reply = bytesOf(data);
  std::uint8_t cmd = static_cast<std::uint8_t>(field(idx, 255));
  ::turck::Span span{};
  try {
    span = ::turck::checkReply(cmd, reply.data(), reply.size(), hasGom);
  } catch (const ::turck::ReplyError& e) {
    py::str message = py::str(e.what()) + py::repr(data);
    if (e.kind == ::turck::ReplyError::Checksum) {
      std::uint8_t crc[2] = {static_cast<std::uint8_t>(e.expected & 0xFF), static_cast<std::uint8_t>(e.expected >> 8)};
      message = message + py::str(" (expected ") + py::repr(toBytes(crc, 2)) + py::str(")");
    }
    qv::raiseT("CommException", message);
  }
  if (retString) return text(reply.data() + span.offset, span.size);
  return toBytes(reply.data() + span.offset, span.size);
}

}  // namespace vend::turck::wire

namespace vend::turck::frames {

using wire::bytesOf;
using wire::field;
using wire::toBytes;

const ::turck::Bytes kIsduObject = {0x09, 0x00, 0x3C};
const ::turck::Bytes kPdInObject = {0x07, 0x00, 0x3C};
const ::turck::Bytes kPdOutObject = {0x08, 0x00, 0x3C};
const ::turck::Bytes kNameObject = {0x01, 0x00, 0x2D};

py::object _reqTcp(py::object idx, py::object gom, py::object port, py::object data) {
  return wire::request(static_cast<int>(field(idx, 255)), bytesOf(gom), static_cast<int>(field(port, 255)),
                       bytesOf(data));
}

py::object _decodeTcp(py::object idx, py::object data, py::object hasGom, py::object retString) {
  return wire::payload(idx, data, qv::truthy(hasGom), qv::truthy(retString));
}

py::object _decodeTcpString(py::object idx, py::object data, py::object hasGom) {
  return wire::payload(idx, data, qv::truthy(hasGom), true);
}

py::object _decodeString(py::object data) {
  ::turck::Bytes b = bytesOf(data);
  return wire::text(b.data(), b.size());
}

py::object _decodeIp(py::object data) {
  ::turck::Bytes b = bytesOf(data);
  return py::str(::turck::dotted(b.data(), b.size()));
}

py::object _crc(py::object data) {
  ::turck::Bytes b = bytesOf(data);
  return py::int_(codec::crc16Mcrf4xx(b.data(), b.size()));
}

// Python's own integers: the width is not bounded by a machine word.
py::object _reflectbitorder(py::object width, py::object value) {
  long long w = qv::index(width);
  if (w < 0) qv::raiseBuiltin("ValueError", "negative width");
  py::object result = py::int_(0);
  py::object v = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!v) throw py::error_already_set();
  if (qv::compare(v, py::int_(0), Py_LT)) qv::raiseBuiltin("ValueError", "negative value");
  if (w <= 64) {
    unsigned long long low = PyLong_AsUnsignedLongLongMask(v.ptr());
    if (w < 64) low &= (1ULL << w) - 1;
    return py::int_(codec::reflectBits(static_cast<unsigned>(w), low));
  }
  for (long long i = 0; i < w; ++i) {
    py::object bit = (v >> py::int_(i)) & py::int_(1);
    if (qv::truthy(bit)) result = result | (py::int_(1) << py::int_(w - 1 - i));
  }
  return result;
}

py::object _reqHttp(py::object gom, py::object data, py::object write) {
  ::turck::Bytes g = bytesOf(gom), d = bytesOf(data);
  if (d.size() + 12 > 0xFFFF) qv::raiseBuiltin("OverflowError", "data too long for the length field");
  std::size_t n = d.size() + 12;
  ::turck::Bytes out{0x08, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(qv::truthy(write) ? 1 : 0), 0, 0, 0};
  out.insert(out.end(), g.begin(), g.end());
  out.insert(out.end(), 5, 0x00);
  out.push_back(static_cast<std::uint8_t>(d.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(d.size() >> 8));
  out.insert(out.end(), {0x00, 0x00});
  out.insert(out.end(), d.begin(), d.end());
  return toBytes(out);
}

::turck::Bytes isduIdent(py::handle port, py::handle index, py::handle subIdx, std::uint8_t code) {
  return ::turck::isduIdent(field(port, 254), static_cast<std::uint16_t>(field(index, 0xFFFF)),
                            static_cast<std::uint8_t>(field(subIdx, 255)), code);
}

py::object _isduRequest(py::object port, py::object index, py::object subIdx) {
  return wire::request(0x48, kIsduObject, 0, isduIdent(port, index, subIdx, ::turck::kIsduReadCode));
}

py::object _isduRead() {
  return wire::request(0x47, kIsduObject, 0, {});
}

py::object _isduWrite(py::object port, py::object index, py::object subIdx, py::object data) {
  ::turck::Bytes req = isduIdent(port, index, subIdx, ::turck::kIsduWriteCode);
  ::turck::Bytes d = bytesOf(data);
  req.insert(req.end(), d.begin(), d.end());
  return wire::request(0x48, kIsduObject, 0, req);
}

py::object _decodeIsduRead(py::object data) {
  ::turck::Bytes p = bytesOf(wire::payload(py::int_(0x47), data, true, false));
  if (p.empty()) return py::make_tuple(py::bytes(), py::none(), py::none(), py::none());
  try {
    ::turck::IsduAnswer a = ::turck::readIsduAnswer(p.data(), p.size());
    return py::make_tuple(toBytes(p.data() + a.dataOffset, p.size() - a.dataOffset), a.port, a.index, a.subIdx);
  } catch (const ::turck::ContentError& e) {
    qv::raiseT("CommException", py::str(e.what()) + py::repr(data));
  }
}

py::object _pdRead(py::object port) {
  return wire::request(0x47, kPdInObject, static_cast<int>(field(port, 255)), {});
}

py::object _pdWrite(py::object port, py::object data) {
  int p = static_cast<int>(field(port, 255));
  return wire::request(0x48, kPdOutObject, p, ::turck::pdOutContent(bytesOf(data)));
}

py::object _setName(py::object name) {
  std::string utf8 = py::str(name).cast<std::string>();
  ::turck::Bytes content(utf8.begin(), utf8.end());
  content.push_back(0x00);
  return wire::request(0x48, kNameObject, 0, content);
}

}  // namespace vend::turck::frames

namespace vend::turck::base {

using namespace pybind11::literals;

constexpr int kMasterUdpPort = 58553;
constexpr int kLocalUdpPort = 51558;
constexpr double kHttpTimeout = 10.0;

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  self.attr(QV_ID("_masterThreadLocks")) = py::dict();
  qv::global("UdpBaseDriver").attr(QV_ID("__init__"))(self, kMasterUdpPort, driverPaths, options, portNumbering);
  qv::global("HttpBaseDriver")
      .attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering, kHttpTimeout);
  self.attr(QV_ID("_version")) = "1.7.0";
  self.attr(QV_ID("_build")) = "0002";
  self.attr(QV_ID("_datum")) = "2025/03/23";
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("_lastEventCheckTime")) = py::dict();
  self.attr(QV_ID("initUdp"))(kLocalUdpPort);
  try {
    self.attr(QV_ID("_active")) = true;
    self.attr(QV_ID("_discoverRetries")) = 3;
    self.attr(QV_ID("_maxConnections")) = 10;
    self.attr(QV_ID("refreshOptions"))(options);
    self.attr(QV_ID("initHttp"))(self.attr(QV_ID("_maxConnections")));
    qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  } catch (py::error_already_set&) {
    // A driver that failed to come up must not keep the discovery port bound.
    self.attr(QV_ID("_active")) = false;
    py::object sock = self.attr(QV_ID("_udp"));
    self.attr(QV_ID("_udp")) = py::none();
    if (!sock.is_none()) sock.attr(QV_ID("close"))();
    throw;
  }
  return py::none();
}

py::object close(py::object self) {
  qv::global("UdpBaseDriver").attr(QV_ID("close"))(self);
  qv::global("HttpBaseDriver").attr(QV_ID("close"))(self);
  return py::none();
}

py::object atLeastOne(py::handle value) {
  py::object n = qv::builtin("int")(value);
  return qv::compare(n, py::int_(1), Py_LT) ? py::object(py::int_(1)) : n;
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  ownOptions(self, options);
  return py::none();
}

void ownOptions(py::handle self, py::handle options) {
  if (qv::contains(options, py::str("udpTimeout"))) {
    self.attr(QV_ID("_udpTimeout")) = options[py::str("udpTimeout")];
    qv::withThreadLock(self, [&] {
      py::object sock = self.attr(QV_ID("_udp"));
      if (!sock.is_none()) sock.attr(QV_ID("settimeout"))(self.attr(QV_ID("_udpTimeout")));
    });
  }
  if (qv::contains(options, py::str("httpTimeout"))) self.attr(QV_ID("_httpTimeout")) = options[py::str("httpTimeout")];
  if (qv::contains(options, py::str("maxConnections")))
    self.attr(QV_ID("_maxConnections")) = qv::builtin("int")(options[py::str("maxConnections")]);
  if (qv::contains(options, py::str("discoverRetries")))
    self.attr(QV_ID("_discoverRetries")) = atLeastOne(options[py::str("discoverRetries")]);
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object opts = self.attr(QV_ID("getOptions"))(options);
  py::object type = self.attr(QV_ID("getMasterDriverType"))();
  try {
    return type(self, target, opts, connect);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_OSError)) throw;
    py::str message = py::str(e.value());
    qv::whileHandling(e, [&] { qv::raiseT("CouldNotOpenMasterException", message); });
    throw;
  }
}

// The information a probing master read; the probe does not stay registered, so that the master can be
// taken with getMaster afterwards.
py::object probeInfo(py::object self, py::object address) {
  py::object probe = self.attr(QV_ID("getMaster"))(address);
  py::object reg = qv::commonDrivers();
  py::object key = probe.attr(QV_ID("address"));
  if (qv::truthy(reg.attr(QV_ID("checkMasterDriver"))(key)) && reg.attr(QV_ID("getMasterDriver"))(key).is(probe))
    reg.attr(QV_ID("removeMasterDriver"))(key, true);
  return probe.attr(QV_ID("_masterInfo"));
}

py::object getMasterInfo(py::object self, py::object address, py::object, py::object) {
  py::object info = probeInfo(self, address);
  self.attr(QV_ID("_registerMasterIp"))(address);
  return info;
}

py::object discoveryBlink(py::object self, py::object target) {
  py::object address = qv::global("IoddBaseDriver").attr(QV_ID("_targetToAddress"))(target);
  self.attr(QV_ID("_getStat"))(address, -1);
  return py::none();
}

py::object _processMasterEventsState(py::object self, py::object mode, py::object code, py::object instance,
                                     py::object address, py::object port) {
  qv::global("TurckIpMasterDriver")
      .attr(QV_ID("_processMasterEventsState"))(mode, code, instance, address, port,
                                                 self.attr(QV_ID("_wrongDevice"))[address],
                                                 self.attr(QV_ID("_lostDevice"))[address]);
  return py::none();
}

py::object nothing(py::object, py::object) {
  return py::none();
}

// ---------------------------------------------------------------- discovery

py::object discover(py::object self, py::object address, py::object options, py::object match) {
  py::object mac = py::none();
  if (qv::truthy(options)) mac = qv::getOr(options, py::str("mac"), py::none());
  return self.attr(QV_ID("discoverUdp"))(address, options, match, "mac"_a = mac);
}

py::object discoverUdp(py::object self, py::object address, py::object options, py::object match,
                       py::object mac) {
  ::turck::Bytes req;
  if (!qv::truthy(address)) {
    req = ::turck::discoveryBroadcast();
  } else {
    bool addrCheck = !qv::truthy(options) || qv::truthy(qv::getOr(options, py::str("addrCheck"), py::bool_(true)));
    if (addrCheck && !qv::truthy(qv::global("IoddBaseDriver").attr(QV_ID("isIpAddress"))(address))) return py::list();
    if (!qv::truthy(mac)) mac = qv::global("HttpBaseDriver").attr(QV_ID("_getMac"))(address);
    if (!qv::truthy(mac)) return py::list();
    py::object digits = py::str(mac).attr(QV_ID("replace"))(":", "");
    py::object macBytes = py::type::of(py::bytes()).attr(QV_ID("fromhex"))(digits);
    req = ::turck::discoveryAddressed(wire::bytesOf(macBytes));
    options = qv::global("IoddBaseDriver").attr(QV_ID("optionsCopy"))(options, "rid"_a = ::turck::kRequestId);
  }
  return self.attr(QV_ID("_udpDiscover"))(wire::toBytes(req), address, options, match);
}

py::object _reqDiscover() {
  return wire::toBytes(::turck::discoveryBroadcast());
}

py::object _processDiscoverRet(py::object, py::object data, py::object) {
  return py::make_tuple(data, true);
}

py::object _decodeDiscover(py::object data) {
  ::turck::Bytes d = wire::bytesOf(data);
  try {
    ::turck::DiscoveryReply r = ::turck::decodeDiscovery(d.data(), d.size());
    return py::make_tuple(r.address, r.mac, wire::text(d.data() + r.nameOffset, r.nameSize),
                          wire::text(d.data() + r.stationOffset, r.stationSize), r.requestId);
  } catch (const ::turck::DiscoveryError& e) {
    qv::raiseT("RequestException", py::str(e.what()) + py::repr(data));
  }
}

// The information of the master at `address`: that of its registered driver, else read by a probe that
// is not left registered, so that the caller can take the master afterwards.
py::tuple masterInfoAt(py::object self, py::object address) {
  py::object reg = qv::commonDrivers();
  try {
    if (qv::truthy(reg.attr(QV_ID("checkMasterDriver"))(address))) {
      py::object master = reg.attr(QV_ID("getMasterDriver"))(address);
      return py::make_tuple(master.attr(QV_ID("getCachedMasterInfo"))(), py::none());
    }
    return py::make_tuple(probeInfo(self, address), py::none());
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "DriverException")) throw;
    py::str text(e.value());
    py::str message("failed to read master");
    if (py::len(text)) message = message + py::str(" (") + text + py::str(")");
    qv::log("warning", "%s: %s", address, message);
    return py::make_tuple(py::none(), py::str("Error: ") + message);
  }
}

py::object _processDiscoverData(py::object self, py::object data, py::object, py::object options) {
  py::tuple reply;
  try {
    reply = self.attr(QV_ID("_decodeDiscover"))(data);
    if (qv::truthy(options)) {
      py::object rid = qv::getOr(options, py::str("rid"), py::none());
      if (!rid.is_none() && qv::compare(rid, reply[4], Py_NE)) return py::none();
    }
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_Exception)) throw;
    return py::none();
  }
  // The record is the sender's; its master information is read from the address the reply names.
  py::tuple info = masterInfoAt(self, reply[0]);
  py::object fw = info[0].is_none() ? py::object(info[1])
                                    : py::object(qv::getOr(info[0], py::str("Firmware Version"), py::none()));
  return py::make_tuple(reply[1], fw, 317, 0, reply[3], "Turck", reply[2], reply[2], py::none());
}

py::object discoverHttp(py::object self, py::object address, py::object options, py::object match) {
  return qv::global("HttpBaseDriver").attr(QV_ID("discover"))(self, address, options, match, "00:07:46:");
}

}  // namespace vend::turck::base

namespace vend::turck {

void bindTurckIpBaseDriver(qv::ClassDef& c) {
  using py::arg;
  namespace f = frames;
  namespace b = base;
  py::object none = py::none();
  c.def("__init__", b::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("close", b::close,
           "Closes the UDP discovery socket and the HTTP connections of this base driver; returns None.")
      .def("discoveryBlink", b::discoveryBlink, arg("target"),
           "Sends nothing (a Turck master has no blink command); only looks up the statistics of the master "
           "at `target`. Returns None.")
      .def("getMaster", b::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Returns a new master driver for the master at `target`, connected when `connect`.\n"
           "Raises CouldNotOpenMasterException when the connection fails with an OS error, DriverException "
           "when a master driver is registered for the address.")
      .def("getMasterInfo", b::getMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
           "Reads the master information of the master at `address` by a master driver that is not left "
           "registered; returns the dictionary. Raises CouldNotOpenMasterException when the master cannot "
           "be opened.")
      .def("discover", b::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           "Discovers Turck masters by UDP (all by broadcast, or the one at `address`, using "
           "options[\"mac\"] when given); returns the list of masters found.")
      .def("discoverHttp", b::discoverHttp, arg("address") = none, arg("options") = none, arg("match") = none,
           "Discovers masters by HTTP as HttpBaseDriver.discover does, keeping MAC addresses that start "
           "with 00:07:46; returns the list of masters found.")
      .def("discoverUdp", b::discoverUdp, arg("address") = none, arg("options") = none, arg("match") = none,
           arg("mac") = none,
           "Sends the UDP discovery request, broadcast or addressed to the MAC address of `address` (`mac`, "
           "else looked up); returns the list of masters found, empty when `address` is no IP address or "
           "its MAC address is unknown.")
      .def("refreshOptions", b::refreshOptions, arg("options"),
           "Applies the base driver and Ethernet options, then \"udpTimeout\" (also to the open socket), "
           "\"httpTimeout\", \"maxConnections\" and \"discoverRetries\" (at least 1); returns None.")
      .def("_processMasterEventsState", b::_processMasterEventsState, arg("mode"), arg("code"), arg("instance"),
           arg("address"), arg("port"))
      .def("_checkUpdateEvents", b::nothing, arg("address") = none)
      .def("_processDiscoverRet", b::_processDiscoverRet, arg("data"), arg("addr"))
      .def("_checkAndStopStreaming", b::nothing, arg("stat"))
      .def("_processDiscoverData", b::_processDiscoverData, arg("data"), arg("addr"), arg("options") = none);
  c.def_static("_reqDiscover", b::_reqDiscover)
      .def_static("_decodeDiscover", b::_decodeDiscover, arg("data"))
      .def_static("_pdWrite", f::_pdWrite, arg("port"), arg("data"))
      .def_static("_pdRead", f::_pdRead, arg("port"))
      .def_static("_setName", f::_setName, arg("name"))
      .def_static("_isduRequest", f::_isduRequest, arg("port"), arg("index"), arg("subIdx") = 0)
      .def_static("_isduRead", f::_isduRead)
      .def_static("_isduWrite", f::_isduWrite, arg("port"), arg("index"), arg("subIdx"), arg("data"))
      .def_static("_reqTcp", f::_reqTcp, arg("idx"), arg("gom") = py::bytes(), arg("port") = 0,
                  arg("data") = py::bytes())
      .def_static("_decodeIsduRead", f::_decodeIsduRead, arg("data"))
      .def_static("_decodeIp", f::_decodeIp, arg("data"))
      .def_static("_decodeTcp", f::_decodeTcp, arg("idx"), arg("data"), arg("hasGom") = true,
                  arg("retString") = false)
      .def_static("_decodeTcpString", f::_decodeTcpString, arg("idx"), arg("data"), arg("hasGom") = true)
      .def_static("_decodeString", f::_decodeString, arg("data"))
      .def_static("_reqHttp", f::_reqHttp, arg("gom"), arg("data") = py::bytes(), arg("write") = true)
      .def_static("_crc", f::_crc, arg("data"))
      .def_static("_reflectbitorder", f::_reflectbitorder, arg("width"), arg("value"));
}

}  // namespace vend::turck
