// turck_master.cpp — TurckIpMasterDriver: construction, connect and disconnect, the object access
// over the TCP channel (a reply is read whole by its length field), the master information objects,
// the connection keep-alive, and ISDU access through the master's one ISDU object.
// Tests: tests/vendors/test_turck_master.py.
#include "framework/ip/tcp_renew.hpp"
#include "vendors/common/keep_alive.hpp"
#include "vendors/common/master_init.hpp"
#include "vendors/turck/turck.hpp"
#include "vendors/turck/turck_frame.hpp"

namespace vend::turck::master {

using namespace pybind11::literals;
using wire::bytesOf;
using wire::toBytes;

constexpr int kTcpPort = 58554;
constexpr long long kReadRetries = 15;
constexpr double kRefreshPeriod = 15.0;
constexpr double kIdleBeforeRefresh = 35.0;

const ::turck::Bytes kIsduObject = {0x09, 0x00, 0x3C};
const ::turck::Bytes kRefreshObject = {0x10, 0x00, 0x0F};

py::bytes gom(std::initializer_list<std::uint8_t> id) {
  ::turck::Bytes b(id);
  return toBytes(b);
}

py::object masterStat(py::handle self) {
  return qv::stat(self, py::int_(-1));
}

// ---------------------------------------------------------------- life

py::object init(py::object self, py::object baseDrv, py::object addr, py::object options, py::object connect) {
  qv::global("CommonMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect, 0);
  self.attr(QV_ID("_readRetries")) = kReadRetries;
  qv::global("TcpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, kTcpPort, options, connect);
  // ISDU sequences of every Turck master exclude one another and the base driver's discovery.
  self.attr(QV_ID("_commThreadLock")) = baseDrv.attr(QV_ID("_threadLock"));
  self.attr(QV_ID("_portCache")) = py::none();
  self.attr(QV_ID("_outputCache")) = py::none();
  self.attr(QV_ID("_outputLock")) = qv::import("threading").attr(QV_ID("Lock"))();
  self.attr(QV_ID("_eventLock")) = qv::import("threading").attr(QV_ID("RLock"))();
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("commands")) = self.attr(QV_ID("TurckMasterCommands"))(self);
  self.attr(QV_ID("_lastEvent")) = py::dict();
  self.attr(QV_ID("_statusEvents")) = py::dict();
  self.attr(QV_ID("lastConnTime")) = qv::now();
  self.attr(QV_ID("_refreshConnTimer")) = py::none();
  self.attr(QV_ID("pdInLen")) = py::none();
  self.attr(QV_ID("_masterCycleTimes")) = py::none();
  master_init::connectHoldingSocket(self, options, connect);
  return py::none();
}

py::object cycleTimes(py::handle self) {
  py::object n = self.attr(QV_ID("numPorts"));
  py::list zeros;
  for (long long i = 0; i < (n.is_none() ? 0 : qv::index(n)); ++i) zeros.append(0);
  return std::move(zeros);
}

// The PD-out image another client may have changed while this one was away is read again.
void forgetOutputs(py::handle self) {
  qv::withHeld(self.attr(QV_ID("_outputLock")), [&] { self.attr(QV_ID("_outputCache")) = py::none(); });
}

py::object connect(py::object self, py::object options, py::object check, py::object activatePorts) {
  forgetOutputs(self);
  qv::global("TcpMasterDriver").attr(QV_ID("connect"))(self, options, check, activatePorts);
  self.attr(QV_ID("_masterCycleTimes")) = cycleTimes(self);
  if (!qv::truthy(check) && !qv::truthy(self.attr(QV_ID("_eventTimer")))) self.attr(QV_ID("_startConnRefresh"))();
  return py::none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  self.attr(QV_ID("_stopConnRefresh"))();
  forgetOutputs(self);
  qv::global("TcpMasterDriver").attr(QV_ID("disconnect"))(self, options, force, removeDriverOrigin, check);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("TcpMasterDriver").attr(QV_ID("refreshOptions"))(self, options);
  py::object value = qv::getOr(options, py::str("readRetries"), py::none());
  if (!value.is_none()) {
    py::object n = qv::builtin("int")(value);
    self.attr(QV_ID("_readRetries")) = qv::compare(n, py::int_(1), Py_LT) ? py::object(py::int_(1)) : n;
  }
  return py::none();
}

py::object getMasterInfo(py::object self) {
  py::object stat = masterStat(self);
  if (!qv::truthy(self.attr(QV_ID("mac")))) self.attr(QV_ID("mac")) = self.attr(QV_ID("_readMasterMac"))(stat);
  py::dict info;
  py::object none = py::none();
  info["Address"] = qv::address(self);
  info["MAC Address"] = self.attr(QV_ID("mac"));
  info["Vendor ID"] = none;
  info["Device ID"] = none;
  info["Serial Number"] = none;
  info["Vendor Name"] = "Turck";
  info["Product Name"] = self.attr(QV_ID("_readGomString"))(gom({0x03, 0x00, 0x06}), stat);
  info["Product Code"] = self.attr(QV_ID("_readGomInt"))(gom({0x16, 0x00, 0x42}), stat);
  info["Firmware Version"] = self.attr(QV_ID("readFirmwareVer"))(stat);
  info["Stack Version"] = self.attr(QV_ID("_readGomInt"))(gom({0x1E, 0x00, 0x42}), stat);
  info["Hardware-Revision"] = self.attr(QV_ID("_readGomInt"))(gom({0x25, 0x00, 0x42}), stat);
  info["Bootloader-Revision"] = self.attr(QV_ID("_readGomRevision"))(gom({0x02, 0x00, 0x1C}), stat);
  info["Application Tag"] = self.attr(QV_ID("_readMasterTagName"))(stat);
  self.attr(QV_ID("_masterInfo")) = info;
  return std::move(info);
}

py::object readFirmwareVer(py::object self, py::object stat) {
  return self.attr(QV_ID("_readGomRevision"))(gom({0x01, 0x00, 0x42}), stat);
}

py::object isWrongDevice(py::object self, py::object iodd) {
  py::object port = iodd.attr(QV_ID("port"))[py::int_(1)];
  return self.attr(QV_ID("_readDiagWrongDev"))(port);
}

// ---------------------------------------------------------------- object access

// How long one exchange may take from the send on (s): twice the TCP time-out, so a silent master costs
// one time-out and traffic that answers no request of ours cannot keep a call waiting beyond the second.
double exchangeBudget(py::handle self) {
  return 2 * py::float_(self.attr(QV_ID("tcpTimeout"))).cast<double>();
}

[[noreturn]] void raiseTimeout(py::handle self, const char* what) {
  qv::raise(qv::global("socket").attr(QV_ID("timeout")),
            qv::pformat("%s %s: %s", self.attr(QV_ID("driverName"))(), qv::address(self), what));
}

// One receive that ends by the deadline: the socket's time-out is cut to the time left.
py::object receiveBy(py::handle self, std::size_t n, double deadline) {
  double left = deadline - qv::now();
  if (left <= 0) raiseTimeout(self, "no reply within the time-out");
  py::object sock = self.attr(QV_ID("sock"));
  py::object timeout = sock.is_none() ? py::object(py::none()) : py::object(sock.attr(QV_ID("gettimeout"))());
  bool cut = !timeout.is_none() && left < timeout.cast<double>();
  if (cut) sock.attr(QV_ID("settimeout"))(left);
  try {
    py::object chunk = self.attr(QV_ID("_tcpReadNoLock"))(n);
    if (cut) sock.attr(QV_ID("settimeout"))(timeout);
    return chunk;
  } catch (py::error_already_set&) {
    if (cut && !self.attr(QV_ID("sock")).is_none()) sock.attr(QV_ID("settimeout"))(timeout);
    throw;
  }
}

[[noreturn]] void closedInReply(py::handle self) {
  // End of stream in the middle of a reply: the connection is gone; a new one is opened for the next
  // exchange.
  fw::ip::renewConnection(self);
  qv::raiseBuiltin("ConnectionResetError", qv::import("errno").attr(QV_ID("ECONNRESET")),
                   qv::pformat("%s %s: connection closed in the middle of a reply", self.attr(QV_ID("driverName"))(),
                               qv::address(self)));
}

// The reply, put together by its length field from what TCP delivers in pieces (one receive took a
// part of it). Bytes behind the reply belong to no request of ours (a repeated reply): they are
// dropped. A reply that answers another command is the reply check's to refuse.
py::object completeReply(py::handle self, py::object reply, double deadline) {
  while (true) {
    ::turck::Bytes got = bytesOf(reply);
    std::size_t need = ::turck::replySize(got.data(), got.size());
    if (need == 0) need = 5;  // the header with the length field first
    if (got.size() > need && got[0] == ::turck::kStart && need > 5) return toBytes(got.data(), need);
    if (got.size() >= need) return reply;
    py::object chunk = receiveBy(self, need - got.size(), deadline);
    if (py::len(chunk) == 0) closedInReply(self);
    reply = reply + chunk;
  }
}

// One request and its reply, under the master's lock unless the caller holds it. Every holder ends by
// its exchange's deadline, so the lock is waited for without a bound.
py::object exchange(py::object self, py::object request, bool noLock) {
  auto run = [&] {
    py::object reply = qv::callMethodKw(self, QV_ID("_tcpWriteRead"), {QV_ID("noLock")}, request, true);
    return completeReply(self, reply, qv::now() + exchangeBudget(self));
  };
  if (noLock) return run();
  return qv::withHeld(self.attr(QV_ID("_threadLock")), run);
}

py::object access(py::object self, py::object request, py::object stat, bool noLock) {
  double t0 = qv::now();
  self.attr(QV_ID("lastConnTime")) = qv::now();
  py::object reply = exchange(self, request, noLock);
  if (qv::truthy(stat)) stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  return reply;
}

py::object baseClass() {
  return qv::global("TurckIpBaseDriver");
}

py::object _readGom(py::object self, py::object g, py::object stat, py::object port, py::object retString,
                    py::object noLock) {
  py::object request = baseClass().attr(QV_ID("_reqTcp"))(0x47, g, port);
  py::object reply = access(self, request, stat, qv::truthy(noLock));
  return baseClass().attr(QV_ID("_decodeTcp"))(0x47, reply, true, retString);
}

py::object _writeGom(py::object self, py::object g, py::object data, py::object stat, py::object port) {
  py::object request = baseClass().attr(QV_ID("_reqTcp"))(0x48, g, port, data);
  py::object reply = access(self, request, stat, false);
  return baseClass().attr(QV_ID("_decodeTcp"))(0x48, reply);
}

py::object _readIdx(py::object self, py::object idx, py::object stat, py::object retString) {
  py::object request = baseClass().attr(QV_ID("_reqTcp"))(idx);
  py::object reply = access(self, request, stat, false);
  return baseClass().attr(QV_ID("_decodeTcp"))(idx, reply, false, retString);
}

py::object _readGomString(py::object self, py::object g, py::object stat) {
  return self.attr(QV_ID("_readGom"))(g, stat, "retString"_a = true);
}

py::object _readGomInt(py::object self, py::object g, py::object stat) {
  return py::type::of(py::int_(0)).attr(QV_ID("from_bytes"))(self.attr(QV_ID("_readGom"))(g, stat), "little");
}

py::object _readGomRevision(py::object self, py::object g, py::object stat) {
  return baseClass().attr(QV_ID("_decodeIp"))(self.attr(QV_ID("_readGom"))(g, stat));
}

// ---------------------------------------------------------------- master information objects

py::object _readMasterTagName(py::object self, py::object stat) {
  return self.attr(QV_ID("_readGomString"))(gom({0x01, 0x00, 0x2D}), stat);
}

py::object _readMasterMac(py::object self, py::object stat) {
  ::turck::Bytes b = bytesOf(self.attr(QV_ID("_readIdx"))(0x25, stat));
  ::turck::Bytes reversed(b.rbegin(), b.rend());
  return py::str(::turck::macText(reversed.data(), reversed.size()));
}

py::object _readNetCfg(py::object self, py::object stat) {
  ::turck::Bytes b = bytesOf(self.attr(QV_ID("_readGom"))(gom({0x18, 0x00, 0x0F}), stat));
  auto part = [&](std::size_t from) {
    std::size_t lo = std::min(from, b.size()), hi = std::min(from + 4, b.size());
    return py::str(::turck::dotted(b.data() + lo, hi - lo));
  };
  py::dict cfg;
  cfg["address"] = part(0);
  cfg["mask"] = part(4);
  cfg["gateway"] = part(8);
  return std::move(cfg);
}

py::object _readDiag(py::object self, py::object port, py::object stat) {
  return self.attr(QV_ID("_readGom"))(gom({0x13, 0x00, 0x3C}), stat, port);
}

py::object _readDiagWrongDev(py::object self, py::object port, py::object stat) {
  py::object data = self.attr(QV_ID("_readDiag"))(port, stat);
  return py::bool_(qv::index(data[py::int_(1)]) & 0x40);
}

py::object _readStatistics(py::object self, py::object port, py::object stat) {
  return self.attr(QV_ID("_readGom"))(gom({0x0D, 0x00, 0x3C}), stat, port);
}

py::object _readStatisticsStatusDataLink(py::object self, py::object port, py::object stat) {
  return self.attr(QV_ID("_readStatistics"))(port, stat)[py::int_(64)];
}

py::object _readStatisticsStatusPreop(py::object self, py::object port, py::object stat) {
  return py::bool_(qv::index(self.attr(QV_ID("_readStatisticsStatusDataLink"))(port, stat)) == 3);
}

py::object _getNumPorts(py::object self, py::object) {
  self.attr(QV_ID("getPortConfigs"))();
  py::object n = self.attr(QV_ID("numPorts"));
  qv::log("debug", "%s: %s ports detected", qv::address(self), n);
  if (!qv::truthy(n)) qv::raiseT("MasterMalfunctionException", self);
  long long count = qv::index(n);
  py::list pdInLen, activated, status;
  py::object modes = self.attr(QV_ID("_portModes"));
  for (long long i = 0; i < count; ++i) pdInLen.append(py::none());
  for (py::handle mode : modes) {
    bool on = !mode.is_none() && qv::truthy(mode.attr(QV_ID("activated"))());
    activated.append(py::bool_(on));
  }
  for (long long i = 0; i < 2 * count; ++i) status.append(0);
  self.attr(QV_ID("pdInLen")) = pdInLen;
  self.attr(QV_ID("_portsActivated")) = activated;
  self.attr(QV_ID("_status")) = status;
  self.attr(QV_ID("_masterCycleTimes")) = cycleTimes(self);
  return py::none();
}

// ---------------------------------------------------------------- keep-alive

// A failed refresh read is not caught: it ends the timer's thread.
py::object _checkRefreshConnection(py::object self) {
  double t0 = qv::now();
  double dt = t0 - self.attr(QV_ID("lastConnTime")).cast<double>();
  if (dt < kIdleBeforeRefresh) return py::none();
  qv::log("debug", "Turck-IP: %s: sending connection refresh (%.1f s)", qv::address(self), dt);
  self.attr(QV_ID("lastConnTime")) = t0;
  if (self.attr(QV_ID("sock")).is_none()) return py::none();
  self.attr(QV_ID("_readGom"))(toBytes(kRefreshObject), masterStat(self));
  return py::none();
}

py::object _startEventCallback(py::object self) {
  return self.attr(QV_ID("_stopConnRefresh"))();
}

py::object _stopEventCallback(py::object self, py::object disconnect) {
  if (!qv::truthy(disconnect)) self.attr(QV_ID("_startConnRefresh"))();
  return py::none();
}

py::object _processMasterEventsState(py::object, py::object code, py::object, py::object, py::object port,
                                     py::object, py::object lostDevice) {
  long long c = qv::index(code);
  if (c == 0xFF22) lostDevice[port] = true;
  if (c == 0xFF21) lostDevice[port] = false;
  return py::none();
}

py::object multiDataCapabilities() {
  py::object caps = qv::global("IoddMasterDriver").attr(QV_ID("MultiDataCapabilities"));
  return py::make_tuple(caps.attr(QV_ID("READ_PROCESSDATA")), caps.attr(QV_ID("READ_DIGITAL_INPUT")),
                        caps.attr(QV_ID("WRITE_PROCESSDATA")), caps.attr(QV_ID("WRITE_DIGITAL_OUTPUT")),
                        caps.attr(QV_ID("MULTI_PORT")));
}

// ---------------------------------------------------------------- ISDU

// The header with the request code as given: read and write pass their one byte.
py::object _rwIdent(py::object port, py::object index, py::object subIdx, py::object id) {
  if (!PyBytes_Check(id.ptr()) && !PyByteArray_Check(id.ptr()))
    qv::raiseBuiltin("TypeError", qv::pformat("can't concat %s to bytes", py::type::of(id).attr(QV_ID("__name__"))));
  return toBytes(::turck::isduIdent(wire::field(port, 254), static_cast<std::uint16_t>(wire::field(index, 0xFFFF)),
                                    static_cast<std::uint8_t>(wire::field(subIdx, 255)), bytesOf(id)));
}

constexpr const char* kUnknownError = "Unknown error, please contact support";

// The refusal of an ISDU write's request, with the code 0 that write gives it.
[[noreturn]] void unknownWriteError() {
  py::object e = qv::T("DriverException")(kUnknownError);
  e.attr(QV_ID("code")) = 0;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
  throw py::error_already_set();
}

py::object _setRead(py::object self, py::object g, py::object port, py::object index, py::object subIdx,
                    py::object) {
  py::object request = self.attr(QV_ID("_rwIdent"))(port, index, subIdx, py::bytes("\x03", 1));
  py::object reply = self.attr(QV_ID("_writeGom"))(g, request);
  if (py::len(reply)) qv::raiseT("DriverException", kUnknownError);
  return py::none();
}

// Seconds between two polls: ten master cycles of the port; none while its cycle time is not known
// (0). A cycle time that is no positive number (an invalid time base) gives none either: a negative
// sleep would fail the read.
double pollPause(py::handle self, py::handle port) {
  py::object times = self.attr(QV_ID("_masterCycleTimes"));
  if (times.is_none()) return 0;
  long long p = qv::index(port);
  if (p < 0 || p >= static_cast<long long>(py::len(times))) return 0;
  py::object ms = times[py::int_(p)];
  if (ms.is_none()) return 0;
  double pause = ms.cast<double>() / 100.0;
  return pause > 0 ? pause : 0;
}

py::object _readBack(py::object self, py::object g, py::object port, py::object index, py::object subIdx,
                     py::object iodd, py::object errNone) {
  const long long retries = std::max(1LL, qv::index(self.attr(QV_ID("_readRetries"))));
  const double pause = pollPause(self, port);
  py::object answer = py::bytes();
  for (long long i = 0; i < retries; ++i) {
    if (i) qv::sleep(pause);
    answer = self.attr(QV_ID("_readGom"))(g);
    if (py::len(answer)) break;
  }
  ::turck::Bytes a = bytesOf(answer);
  ::turck::IsduVerdict v =
      ::turck::judgeIsdu(a.data(), a.size(), wire::field(port, 254), static_cast<std::uint16_t>(wire::field(index, 0xFFFF)),
                         static_cast<std::uint8_t>(wire::field(subIdx, 255)));
  if (v.kind == ::turck::IsduVerdict::Data) return toBytes(a.data() + 8, a.size() - 8);
  if (qv::truthy(errNone)) return py::none();
  if (v.kind == ::turck::IsduVerdict::Error) qv::raiseT("IOLinkException", py::int_(v.code), iodd);
  qv::raiseT("DriverException", qv::pformat("Failed to read ISDU port %s, index %s, subIdx %s: returned %r", port,
                                            index, subIdx, answer));
}

void checkRequest(py::handle port, py::handle index, py::handle subIdx) {
  wire::field(port, 254);
  wire::field(index, 0xFFFF);
  wire::field(subIdx, 255);
}

py::object isduObject() {
  return toBytes(kIsduObject);
}

// Runs an ISDU transfer under _commThreadLock; another transfer ends by the deadlines of its exchanges
// and polls, so the lock is waited for without a bound.
template <typename F>
auto holdingTransferLock(py::object self, F&& f) -> decltype(f()) {
  return qv::withHeld(self.attr(QV_ID("_commThreadLock")), std::forward<F>(f));
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  checkRequest(port, index, subIdx);
  double t0 = qv::now();
  py::object data = holdingTransferLock(self, [&] {
    // The cycle time read is stored first, so that the polls wait ten of its cycles; a read that fails
    // leaves the value from before the call.
    py::object times = py::none(), before;
    if (qv::index(index) <= 2) {
      py::tuple ident = self.attr(QV_ID("readIdent"))(port, noLock);
      for (int i : {0, 1, 2})
        if (!qv::truthy(ident[i])) qv::raiseT("IOLinkException", py::int_(0x1000), iodd);
      times = self.attr(QV_ID("_masterCycleTimes"));
      if (!times.is_none() && qv::index(port) < static_cast<long long>(py::len(times))) {
        before = times[port];
        times[port] = ident[2];
      } else {
        times = py::none();
      }
    }
    try {
      self.attr(QV_ID("_setRead"))(isduObject(), port, index, subIdx, iodd);
      return self.attr(QV_ID("_readBack"))(isduObject(), port, index, subIdx, iodd);
    } catch (py::error_already_set&) {
      if (!times.is_none()) times[port] = before;
      throw;
    }
  });
  if (qv::truthy(stat)) stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  return data;
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  checkRequest(port, index, subIdx);
  double t0 = qv::now();
  py::object request = self.attr(QV_ID("_rwIdent"))(port, index, subIdx, py::bytes("\x02", 1)) + wire::toBytes(bytesOf(data));
  holdingTransferLock(self, [&] {
    py::object reply = self.attr(QV_ID("_writeGom"))(isduObject(), request);
    if (py::len(reply)) unknownWriteError();
    self.attr(QV_ID("_readBack"))(isduObject(), port, index, subIdx, iodd);
  });
  if (qv::truthy(stat)) stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  return py::int_(0);
}

py::object readIdent(py::object self, py::object port, py::object) {
  py::object stat = qv::global("IoddMasterDriver").attr(QV_ID("_getStat"))(self, port);
  ::turck::Bytes b = bytesOf(self.attr(QV_ID("_readGom"))(gom({0x0E, 0x00, 0x3C}), stat, port));
  if (b.size() < 28)
    qv::raiseT("CommException", qv::pformat("Identification of %s port %s too short: %r", qv::address(self),
                                            port, toBytes(b)));
  long long vid = (b[0] << 8) | b[1];
  long long did = (b[3] << 16) | (b[4] << 8) | b[5];
  py::object cycle = qv::global("Corvane").attr(QV_ID("parseCycleTimeMs"))(b[27])[py::int_(0)];
  return py::make_tuple(vid, did, cycle, wire::text(b.data() + 8, 16));
}

py::object readPage1(py::object self, py::object port, py::object iodd, py::object noneIfException,
                     py::object noLock) {
  py::tuple page = qv::global("IoddMasterDriver").attr(QV_ID("readPage1"))(self, port, iodd, noneIfException, noLock);
  py::object lens = self.attr(QV_ID("pdInLen"));
  if (!lens.is_none() && qv::index(port) >= 0 && qv::index(port) < static_cast<long long>(py::len(lens)))
    lens[port] = page[1];
  return std::move(page);
}

}  // namespace vend::turck::master

namespace vend::turck {

void bindTurckMasterCore(qv::ClassDef& c) {
  namespace m = master;
  keep_alive::bind(c, m::kRefreshPeriod);
  using py::arg;
  py::object none = py::none();
  c.def("__init__", m::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("connect", m::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connects to the master over TCP as TcpMasterDriver.connect does, with the cached PD-out image "
           "dropped, and starts the keep-alive timer unless `check` is set or event checking runs; returns "
           "None.")
      .def("disconnect", m::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Stops the keep-alive timer, drops the cached PD-out image and disconnects as "
           "TcpMasterDriver.disconnect does; returns None.")
      .def("refreshOptions", m::refreshOptions, arg("options"),
           "Applies the TCP master options and \"readRetries\" (polls for an ISDU answer, at least 1); "
           "returns None.")
      .def("getMasterInfo", m::getMasterInfo,
           "Reads the master information (MAC address, product name and code, firmware, stack, hardware and "
           "bootloader revisions, application tag), caches it and returns the dictionary.")
      .def("readFirmwareVer", m::readFirmwareVer, arg("stat"),
           "Reads the master's firmware revision; returns it as a dotted text.")
      .def("isWrongDevice", m::isWrongDevice, arg("iodd"),
           "Returns True when the port diagnosis of `iodd`'s port flags a wrong device.")
      .def("read", m::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
           arg("noLock") = false,
           "Reads ISDU index/sub-index from the device on `port` through the master's ISDU object; returns "
           "the bytes.\n"
           "Raises IOLinkException with the device's error code when the device refuses (0x1000 for indexes "
           "0 to 2 without an identified device), DriverException for an answer that matches no request, "
           "socket.timeout when the master does not answer, OverflowError for a port, index or sub-index out of "
           "range.")
      .def("write", m::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` to ISDU index/sub-index of the device on `port` and waits for its answer; returns "
           "0.\n"
           "Raises IOLinkException with the device's error code when the device refuses, DriverException "
           "for an answer that matches no request, socket.timeout when the master does not answer.")
      .def("readIdent", m::readIdent, arg("port"), arg("noLock") = false,
           "Reads the identification object of `port`; returns (vendor ID, device ID, cycle time in ms, "
           "serial number). Raises CommException when the answer is shorter than 28 bytes.")
      .def("readPage1", m::readPage1, arg("port"), arg("iodd") = none, arg("noneIfException") = false,
           arg("noLock") = false,
           "Reads direct parameter page 1 of the device on `port` as IoddMasterDriver.readPage1 does and "
           "records its PD-in length for the port; returns (page 1, PD-in length, PD-out length, cycle "
           "time).")
      .def("_setRead", m::_setRead, arg("gom"), arg("port"), arg("index"), arg("subIdx"), arg("iodd"))
      .def("_readBack", m::_readBack, arg("gom"), arg("port"), arg("index"), arg("subIdx"), arg("iodd"),
           arg("errNone") = false)
      .def("_startEventCallback", m::_startEventCallback)
      .def("_stopEventCallback", m::_stopEventCallback, arg("disconnect") = false)
      .def("_checkRefreshConnection", m::_checkRefreshConnection)
      .def("_readMasterTagName", m::_readMasterTagName, arg("stat") = none)
      .def("_getNumPorts", m::_getNumPorts, arg("options") = none)
      .def("_readMasterMac", m::_readMasterMac, arg("stat") = none)
      .def("_readNetCfg", m::_readNetCfg, arg("stat") = none)
      .def("_readDiagWrongDev", m::_readDiagWrongDev, arg("port"), arg("stat") = none)
      .def("_readDiag", m::_readDiag, arg("port"), arg("stat") = none)
      .def("_readStatisticsStatusPreop", m::_readStatisticsStatusPreop, arg("port"), arg("stat") = none)
      .def("_readStatisticsStatusDataLink", m::_readStatisticsStatusDataLink, arg("port"), arg("stat") = none)
      .def("_readStatistics", m::_readStatistics, arg("port"), arg("stat") = none)
      .def("_readGomString", m::_readGomString, arg("gom"), arg("stat") = none)
      .def("_readGomInt", m::_readGomInt, arg("gom"), arg("stat") = none)
      .def("_readGomRevision", m::_readGomRevision, arg("gom"), arg("stat") = none)
      .def("_readGom", m::_readGom, arg("gom"), arg("stat") = none, arg("port") = 0, arg("retString") = false,
           arg("noLock") = false)
      .def("_writeGom", m::_writeGom, arg("gom"), arg("data"), arg("stat") = none, arg("port") = 0)
      .def("_readIdx", m::_readIdx, arg("idx"), arg("stat") = none, arg("retString") = false);
  c.def_static("multiDataCapabilities", m::multiDataCapabilities,
               "Returns the multi-data functions of a Turck master: process data and digital pins, read and "
               "write, several ports at once.")
      .def_static("_processMasterEventsState", m::_processMasterEventsState, arg("mode"), arg("code"),
                  arg("instance"), arg("address"), arg("port"), arg("wrongDevice"), arg("lostDevice"))
      .def_static("_rwIdent", m::_rwIdent, arg("port"), arg("index"), arg("subIdx"), arg("id"));
}

}  // namespace vend::turck
