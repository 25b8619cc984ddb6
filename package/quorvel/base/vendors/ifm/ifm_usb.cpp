// ifm_usb.cpp — the ifm USB family: the framed exchange on the serial port and its link probe, the
// base driver, comm mixin, master and device classes. Tests: tests/vendors/test_ifm_usb.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/ifm/ifm.hpp"
#include "vendors/common/master_init.hpp"
#include "vendors/common/serial_line.hpp"
#include "vendors/ifm/ifm_frame.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace vend::ifm::usb {

using namespace pybind11::literals;

py::object serialModule() {
  return qv::import("serial");
}

[[noreturn]] void timedOut() {
  qv::raise(serialModule().attr(QV_ID("SerialTimeoutException")), "timed out");
}

// The request text as the log shows it: the values of the credentials left out.
py::object loggedRequest(py::object data) {
  if (!PyUnicode_Check(data.ptr()) || py::str(data).cast<std::string>().find("\"auth\"") == std::string::npos)
    return data;
  py::object json = qv::import("json");
  try {
    py::object request = json.attr(QV_ID("loads"))(data);
    if (PyDict_Check(request.ptr()) && qv::contains(request, py::str("auth"))) {
      py::dict hidden;
      hidden["user"] = "***";
      hidden["passwd"] = "***";
      request[py::str("auth")] = hidden;
      return json.attr(QV_ID("dumps"))(request, "separators"_a = py::make_tuple(",", ":"));
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
  return py::str("<request with credentials>");
}

py::object openHandle(py::object self) {
  py::object handle = self.attr(QV_ID("handle"));
  if (handle.is_none())
    qv::raiseT("DriverException", qv::pformat("ifm-USB %s: serial port not open", self.attr(QV_ID("address"))));
  return handle;
}

// Drops what is waiting in the port's input: a reply given up on must not answer the next request.
void flushInput(py::handle handle) {
  if (!qv::mayHaveInput(handle)) return;
  try {
    handle.attr(QV_ID("reset_input_buffer"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, serialModule().attr(QV_ID("SerialException"))) && !e.matches(PyExc_OSError)) throw;
  }
}

std::string bytesOf(py::handle b) {
  return py::bytes(py::reinterpret_borrow<py::object>(b)).cast<std::string>();
}

// One read of the reply. A line that fails under it (unplugged, or closed by a disconnect meanwhile,
// which pyserial reports as OSError, TypeError or AttributeError of its gone descriptor) is the link's
// SerialException, as a failed write is; only a failed write marks the connection error. After a
// disconnect began the exchange fails as the master not connected.
std::string readLine(py::handle handle, std::size_t n) {
  py::object serialError = serialModule().attr(QV_ID("SerialException"));
  try {
    return bytesOf(handle.attr(QV_ID("read"))(n));
  } catch (py::error_already_set& e) {
    bool lineGone = qv::matches(e, serialError) || e.matches(PyExc_OSError) || e.matches(PyExc_TypeError) ||
                    e.matches(PyExc_AttributeError) || e.matches(PyExc_ValueError);
    if (!lineGone) throw;
    if (qv::matches(e, serialError)) throw;
    qv::whileHandling(e, [&] { qv::raise(serialError, qv::pformat("serial line failed: %s", e.value())); });
  }
  throw std::logic_error("unreachable");
}

constexpr const char* kRequestHead = "{\"code\":\"request\",\"cid\":";

// The request with its client id replaced by `cid`, or "" when the text is no request of the codec
// (then no answer can be matched to it).
std::string withCid(const std::string& request, long long cid) {
  const std::string head = kRequestHead;
  if (request.compare(0, head.size(), head) != 0) return std::string();
  std::size_t at = head.size();
  std::size_t end = at;
  if (end < request.size() && request[end] == '-') ++end;
  while (end < request.size() && request[end] >= '0' && request[end] <= '9') ++end;
  if (end == at || end >= request.size() || request[end] != ',') return std::string();
  return head + std::to_string(cid) + request.substr(end);
}

// The client id an answer echoes, or None (no JSON object, or none echoed).
py::object echoedCid(const std::string& reply) {
  py::object parsed;
  try {
    parsed = qv::import("json").attr(QV_ID("loads"))(py::bytes(reply));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_RecursionError)) throw;
    return py::none();
  }
  if (!PyDict_Check(parsed.ptr())) return py::none();
  py::object cid = qv::getOr(parsed, py::str("cid"), py::none());
  return PyLong_Check(cid.ptr()) && !PyBool_Check(cid.ptr()) ? cid : py::object(py::none());
}

// Each request on the line carries a client id of its own, which the master echoes (the manuals'
// "correlation ID"): an answer left on the line by an earlier request, a duplicate say, is told apart
// and dropped instead of being taken as this request's. The USB link has no subscriptions, whose id
// the master would keep.
long long nextCid(py::handle self) {
  long long last = qv::index(qv::getOr(self.attr(QV_ID("__dict__")), py::str("_linkCid"), py::int_(0)));
  long long cid = last >= 0x7FFFFFFF ? 1 : last + 1;
  self.attr(QV_ID("_linkCid")) = py::int_(cid);
  return cid;
}

// The serial time-out shortened for the reads near the deadline, and restored afterwards.
class ReadBound {
 public:
  ReadBound(py::handle handle, double timeout) : handle_(handle), timeout_(timeout), current_(timeout) {}
  ~ReadBound() {
    if (current_ == timeout_) return;
    try {
      handle_.attr(QV_ID("timeout")) = timeout_;
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable(__func__);
    }
  }
  void upTo(double deadline) {
    if (deadline == std::numeric_limits<double>::infinity()) return;
    double left = deadline - qv::now();
    set(left >= timeout_ ? timeout_ : std::max(left, 0.001));
  }
  // the port's own time-out again
  void full() { set(timeout_); }

 private:
  void set(double t) {
    if (t == current_) return;
    handle_.attr(QV_ID("timeout")) = t;
    current_ = t;
  }
  py::handle handle_;
  double timeout_;
  double current_;
};

// Up to `n` bytes of a reply body, under one deadline of one read time-out from its start. Read in
// bounded pieces: the announced length may be far beyond what comes (a short header, a field not
// beginning with 1), and a port asked for it at once reserves all of it.
std::string readBody(py::handle handle, ReadBound& bound, std::uint64_t n, double timeout) {
  constexpr std::uint64_t kPiece = 64 * 1024;
  double deadline = qv::now() + timeout;
  std::string body;
  while (body.size() < n) {
    if (body.empty()) {
      bound.full();
    } else {
      if (qv::now() >= deadline) break;
      bound.upTo(deadline);
    }
    std::string piece = readLine(handle, static_cast<std::size_t>(std::min(n - body.size(), kPiece)));
    if (piece.empty()) break;
    body += piece;
  }
  return body;
}

py::object exchangeOnLine(py::object self, py::object data, py::object stat, py::object wait) {
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  py::object address = self.attr(QV_ID("address"));
  // logged before the ASCII check, so that a request refused for a character outside ASCII shows too
  std::string text = py::bytes(py::str(data).attr(QV_ID("encode"))("utf-8", "surrogatepass")).cast<std::string>();
  long long cid = nextCid(self);
  std::string body = withCid(text, cid);
  bool matched = !body.empty();
  if (!matched) body = text;
  py::object request = py::bytes(body).attr(QV_ID("decode"))("utf-8", "surrogatepass");
  qv::log("debugSendRecv", "ifm-USB %s: send %s", address, loggedRequest(request));
  request.attr(QV_ID("encode"))("ascii");
  ::ifm::Bytes frame;
  try {
    frame = ::ifm::encodeFrame(body);
  } catch (const ::ifm::FrameError& e) {
    qv::raiseT("DriverException", e.what());
  }
  py::object handle = openHandle(self);
  serial_line::send(self, handle, [&] {
    flushInput(handle);
    handle.attr(QV_ID("write"))(py::bytes(reinterpret_cast<const char*>(frame.data()), frame.size()));
  });
  if (qv::compare(wait, py::int_(0), Py_GT)) qv::sleep(wait.cast<double>());
  double t0 = qv::now();
  long long retries = 0;
  long long maxRetries = qv::index(self.attr(QV_ID("_recvRetries")));
  // Whatever else arrives, the exchange ends when the reads of a silent master would have ended.
  // (a handle without a time-out blocks in its reads: only their count bounds it)
  py::object timeoutObj = py::getattr(handle, QV_ID("timeout"), py::none());
  bool timed = !timeoutObj.is_none();
  double timeout = timed ? timeoutObj.cast<double>() : 0.0;
  double deadline = timed ? t0 + timeout * static_cast<double>(std::max<long long>(maxRetries, 1))
                          : std::numeric_limits<double>::infinity();
  ReadBound bound(handle, timed ? timeout : std::numeric_limits<double>::infinity());
  std::string reply;
  bool got = false;
  while (!got) {
    if (retries > 0 || !reply.empty()) {
      if (qv::now() >= deadline) break;
      bound.upTo(deadline);
    }
    reply.clear();
    std::string header = readLine(handle, ::ifm::kHeaderSize);
    if (header.empty()) {
      if (++retries >= maxRetries) break;
      continue;
    }
    std::uint64_t n = 0;
    try {
      n = ::ifm::bodyLength(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    } catch (const ::ifm::LengthError& e) {
      // the field's text as int() reads it: a byte outside ASCII fails in the decode first
      py::object field = py::bytes(e.field).attr(QV_ID("decode"))("ascii");
      qv::raiseBuiltin("ValueError", qv::pformat("invalid literal for int() with base 16: %r", field));
    } catch (const ::ifm::FrameError& e) {
      qv::raiseT("DriverException", e.what());
    }
    // a body shorter than its length is what came; the flush before the next request drops the rest
    reply = n ? readBody(handle, bound, n, timed ? timeout : std::numeric_limits<double>::infinity())
              : std::string();
    if (matched) {
      py::object echoed = echoedCid(reply);
      if (!echoed.is_none() && echoed.cast<long long>() != cid) {
        qv::log("debugSendRecv", "ifm-USB %s: answer of another request dropped: %s", address,
                py::repr(py::bytes(reply)));
        continue;
      }
    }
    if (qv::truthy(stat)) {
      stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
      stat.attr(QV_ID("receiveRepeats")).attr(QV_ID("add"))(retries);
    }
    got = true;
  }
  if (!got || reply.empty()) {
    flushInput(handle);
    timedOut();
  }
  py::bytes out(reply);
  qv::log("debugSendRecv", "ifm-USB %s: recv %s", address, py::repr(out));
  return std::move(out);
}

py::object exchange(py::object self, py::object data, py::object stat, py::object wait) {
  py::object port = self.attr(QV_ID("handle"));
  return serial_line::exchangeOn(self, port, [&] { return exchangeOnLine(self, data, stat, wait); });
}

// The stream reads under the communication lock, other exchanges under the master's lock: the port's
// own lock keeps every write and its reply together whichever outer lock a caller holds.
py::object sendRcvNoLock(py::object self, py::object, py::object data, py::object stat, py::object wait) {
  return qv::withHeld(self.attr(QV_ID("_exchangeLock")), [&] { return exchange(self, data, stat, wait); });
}

py::object sendRcvLock(py::object self, py::object address, py::object data, py::object stat, py::object wait) {
  return qv::withThreadLock(self,
                            [&] { return qv::callMethod(self, QV_ID("_sendRcvNoLock"), address, data, stat, wait); });
}

py::object sendRcv(py::object self, py::object address, py::object data, py::object stat, py::object, py::object noLock,
                   py::object, py::object wait) {
  if (qv::truthy(noLock)) return qv::callMethod(self, QV_ID("_sendRcvNoLock"), address, data, stat, wait);
  return qv::callMethod(self, QV_ID("_sendRcvLock"), address, data, stat, wait);
}

py::object checkMasterComm(py::object self, py::object stat) {
  double t = qv::now();
  bool paused = !qv::compare(self.attr(QV_ID("_eventCheckDisabled")), py::int_(0), Py_EQ);
  double last = self.attr(QV_ID("_lastEventCheckTime")).cast<double>();
  if (!paused && t - last >= self.attr(QV_ID("minEventcheckTime")).cast<double>())
    self.attr(QV_ID("_getTlg"))("/deviceinfo/serialnumber/getdata", stat, "timeout"_a = 2.0);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Classes

void baseInit(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  qv::global("SerialBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  qv::global("IfmBaseDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("_version")) = "1.6.13";
  self.attr(QV_ID("_build")) = "0004";
  self.attr(QV_ID("_datum")) = "2024/11/21";
  self.attr(QV_ID("_active")) = true;
  qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("addBaseDriver"))(self);
}

py::object discover(py::object self, py::object address, py::object options, py::object match, py::object info,
                    py::object noLock) {
  return self.attr(QV_ID("_getSerialMasters"))(py::make_tuple(0x2630), 0x1060, address, options, match, info, noLock);
}

[[noreturn]] void notSupported() {
  qv::raiseT("NotSupportedError");
}

py::object discoveryBlink(py::object, py::object) {
  notSupported();
}

void commInit(py::object self) {
  qv::global("UsbCommDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("_exchangeLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
}

void masterInit(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect) {
  qv::global("IfmUsbCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("IfmMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, 0);
  self.attr(QV_ID("_commAddr")) = self.attr(QV_ID("address"));
  qv::global("UsbSerialMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect);
  self.attr(QV_ID("commands")) = qv::global("IfmMasterDriver").attr(QV_ID("IfmMasterCommands"))(self);
  master_init::connectAsAsked(self, options, connect, master_init::ConnectedBy::Method);
}

py::object getMasterInfo(py::object self, py::object noLock) {
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), -1);
  // a caller that holds the lock (connect) must not have the tree fetch wait for it
  if (qv::truthy(noLock))
    self.attr(QV_ID("baseDrv"))
        .attr(QV_ID("_getTree"))(self.attr(QV_ID("address")), self.attr(QV_ID("_sendRcv")), stat, "noLock"_a = true);
  py::object tree = qv::callMethod(self, QV_ID("_getTree"));
  return qv::global("IfmCommDriver")
      .attr(QV_ID("_getMasterInfo"))(self.attr(QV_ID("address")), tree, py::none(), self.attr(QV_ID("_sendRcv")), stat,
                                     noLock);
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  return qv::callMethod(self, QV_ID("_getStatusEventAvailableDirect"), port);
}

py::object getLostDeviceInfo(py::object self, py::object port) {
  return qv::getOr(self.attr(QV_ID("_lostDevice")), port, py::bool_(false));
}

py::object getStatusPdInvalid(py::object, py::object) {
  notSupported();
}

py::object setWriteProcessDataValid(py::object, py::object) {
  notSupported();
}

}  // namespace vend::ifm::usb

namespace vend::ifm {

void bindIfmUsbSerialBaseDriver(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def("__init__", usb::baseInit, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("discover", usb::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           arg("info") = none, arg("noLock") = false,
           "Discover masters.\nFinds ifm masters among the host's serial ports by USB id (vendor 0x2630, "
           "product 0x1060), at `address` (None: all ports); returns one IoddMasterBridge for an address "
           "given and found, else a list of them.")
      .def("discoveryBlink", usb::discoveryBlink, arg("target"),
           "Not supported by ifm USB masters.\nRaises NotSupportedError.");
}

void bindIfmUsbCommDriver(qv::ClassDef& c) {
  c.def("__init__", usb::commInit);
}

void bindIfmUsbSerialMasterDriver(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def("__init__", usb::masterInit, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("getMasterInfo", usb::getMasterInfo, arg("noLock") = false,
           "Reads the master's device information over the serial line (`noLock` when the caller holds the "
           "master's lock); returns it as a dict.\nRaises RequestException when the master refuses, "
           "pyserial's SerialTimeoutException when it does not answer.")
      .def("getStatusEventAvailable", usb::getStatusEventAvailable, arg("port") = none,
           "Tells whether an event waits on `port` (an inactive port has none, an active one is polled); "
           "returns a bool, or a list of bools for None (all ports) or a list. An event found is kept for "
           "readEvent.")
      .def("getLostDeviceInfo", usb::getLostDeviceInfo, arg("port"),
           "Returns the lost-device flag of `port` kept from the master's events (False when none is "
           "recorded).")
      .def("getStatusPdInvalid", usb::getStatusPdInvalid, arg("port"),
           "Not supported by ifm masters.\nRaises NotSupportedError.")
      .def("_checkMasterComm", usb::checkMasterComm, arg("stat"))
      .def("_sendRcv", usb::sendRcv, arg("address"), arg("data"), arg("stat"), arg("auth") = none,
           arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0.0001)
      .def("_sendRcvLock", usb::sendRcvLock, arg("address"), arg("data"), arg("stat"), arg("wait") = 0.0001)
      .def("_sendRcvNoLock", usb::sendRcvNoLock, arg("address"), arg("data"), arg("stat"), arg("wait") = 0.0001)
      .def_static("getDefaultEventCheckPeriod", [] { return 0.25; },
                  "Returns the default event-check period of the master, 0.25 s.")
      .def_static("getMinEventCheckPeriod", [] { return 0.15; },
                  "Returns the shortest event-check period of the master, 0.15 s.");
}

void bindIfmUsbSerial(qv::ClassDef& c) {
  c.def("setWriteProcessDataValid", usb::setWriteProcessDataValid, py::arg("pdValid"),
        "Not supported by ifm USB masters.\nRaises NotSupportedError.");
}

}  // namespace vend::ifm
