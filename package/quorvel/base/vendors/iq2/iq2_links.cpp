// iq2_links.cpp — the IQ2 links: the IP base driver (UDP discovery on 30718), the TCP master (port
// 10001) and its device class, the USB base driver, the serial master and its device class; each
// carries IQI telegrams as a count byte and the bytes it counts.
#include "framework/base_driver/family_open.hpp"
#include "framework/device/ip_device.hpp"
#include "framework/ip/tcp_renew.hpp"
#include "vendors/common/master_init.hpp"
#include "vendors/common/serial_line.hpp"
#include "vendors/iq2/iq2.hpp"
#include "vendors/iq2/iq2_parts.hpp"

namespace vend::iq2::links {

using namespace pybind11::literals;

constexpr int kDiscoveryPort = 30718;
constexpr int kTcpPort = 10001;
constexpr double kTcpPauseSecs = 0.01;
constexpr std::size_t kMinDiscoverAnswer = 30;

void setVersion(py::object self) {
  self.attr(QV_ID("_version")) = "1.7.1";
  self.attr(QV_ID("_build")) = "0001";
  self.attr(QV_ID("_datum")) = "2025/05/05";
}

py::object refuse(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

// A stream reads its samples with noLock under _commThreadLock, and event checking goes on while it
// runs: with that lock being the master's own, no other exchange (the event timer's polls, a user's
// call) can meet a stream read on the link and take its answer.
void shareLock(py::object self) {
  self.attr(QV_ID("_commThreadLock")) = self.attr(QV_ID("_threadLock"));
}

}  // namespace vend::iq2::links

namespace vend::iq2::wire {

double exchangeBudget(py::handle self) {
  return 2 * py::float_(self.attr(QV_ID("tcpTimeout"))).cast<double>();
}

// The error a silent network master gives: the socket's time-out.
[[noreturn]] void raiseTimeout(py::handle self, const char* what) {
  qv::raise(qv::global("socket").attr(QV_ID("timeout")),
            qv::pformat("%s %s: %s", self.attr(QV_ID("driverName"))(), self.attr(QV_ID("address")), what));
}

}  // namespace vend::iq2::wire

namespace vend::iq2::links {

// ---------------------------------------------------------------- IP base driver

py::object ipCommInit(py::object self) {
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

// A construction that fails after the socket is open closes it again: nothing else would.
py::object ipBaseInit(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  qv::global("IoddBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  fw::base_driver::FamilyOpen opening(self);
  self.attr(QV_ID("_hasConnErr")) = py::dict();
  qv::global("Iq2IpCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("UdpBaseDriver").attr(QV_ID("__init__"))(self, kDiscoveryPort, driverPaths, options);
  setVersion(self);
  self.attr(QV_ID("initUdp"))(kDiscoveryPort);
  try {
    self.attr(QV_ID("_active")) = true;
    self.attr(QV_ID("_discoverRetries")) = 3;
    self.attr(QV_ID("refreshOptions"))(options);
    qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  } catch (py::error_already_set&) {
    self.attr(QV_ID("_active")) = false;
    py::object udp = self.attr(QV_ID("_udp"));
    if (!udp.is_none()) udp.attr(QV_ID("close"))();
    throw;
  }
  return py::none();
}

py::object ipRefreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  if (qv::contains(options, py::str("timeout"))) self.attr(QV_ID("_httpTimeout")) = options[py::str("timeout")];
  return py::none();
}

py::object discover(py::object self, py::object address, py::object options, py::object match) {
  return self.attr(QV_ID("_udpDiscover"))(py::bytes("\x00\x01\x00\xF6", 4), address, options, match);
}

py::object _processDiscoverRet(py::object, py::object data, py::object) {
  return py::make_tuple(data, py::len(data) >= kMinDiscoverAnswer);
}

py::object _processDiscoverData(py::object, py::object data, py::object, py::object) {
  ::iq2::Bytes d = wire::bytesOf(data);
  if (d.size() < kMinDiscoverAnswer) return py::none();
  std::string mac;
  for (std::size_t i = 24; i < 30; ++i) {
    char part[4];
    std::snprintf(part, sizeof part, i == 24 ? "%02x" : ":%02x", d[i]);
    mac += part;
  }
  py::object none = py::none();
  return py::make_tuple(py::str(mac), none, 576, 0, none, "IQ2", "zuZivuvarav", none, none);
}

py::object _checkAndStopStreaming(py::object, py::object) {
  return py::none();
}

py::object ipGetMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object merged = self.attr(QV_ID("getOptions"))(options);
  try {
    return self.attr(QV_ID("getMasterDriverType"))()(self, target, merged, connect);
  } catch (py::error_already_set& e) {
    py::object socket = qv::global("socket");
    if (!qv::matches(e, socket.attr(QV_ID("timeout"))) && !qv::matches(e, socket.attr(QV_ID("gaierror")))) throw;
    qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
  }
}

// The master driver built to read the information stays registered under its address.
py::object ipGetMasterInfo(py::object self, py::object address, py::object, py::object) {
  py::object master = self.attr(QV_ID("getMaster"))(address);
  self.attr(QV_ID("_registerMasterIp"))(address);
  return master.attr(QV_ID("_masterInfo"));
}

// ---------------------------------------------------------------- IP master

py::object ipMasterInit(py::object self, py::object baseDrv, py::object address, py::object options,
                        py::object connect) {
  qv::global("Iq2MasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, 0);
  qv::global("TcpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, kTcpPort, options, connect);
  shareLock(self);
  self.attr(QV_ID("_commAddr")) = self.attr(QV_ID("address"));
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("commands")) = qv::global("Iq2MasterDriver").attr(QV_ID("Iq2MasterCommands"))(self);
  master_init::connectHoldingSocket(self, options, connect);
  return py::none();
}

py::object nothing(py::object) {
  return py::none();
}

py::object _hasData(py::object self) {
  py::object queue;
  try {
    queue = self.attr(QV_ID("getStreamBuffer"))();
  } catch (py::error_already_set& e) {
    // No queue was ever made for this master: nothing to take.
    if (!e.matches(PyExc_KeyError)) throw;
    return py::make_tuple(0, py::bytes());
  }
  if (queue.is_none() || qv::truthy(queue.attr(QV_ID("empty"))())) return py::make_tuple(0, py::bytes());
  py::object data;
  try {
    data = queue.attr(QV_ID("get_nowait"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::import("queue").attr(QV_ID("Empty")))) throw;
    return py::make_tuple(0, py::bytes());
  }
  return py::make_tuple(py::len(data), data);
}

py::object connErrFlags(py::object self) {
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("_hasConnErr"));
}

void markConnErr(py::object self) {
  py::object flags = connErrFlags(self);
  py::object addr = self.attr(QV_ID("address"));
  if (!qv::truthy(qv::getOr(flags, addr, py::bool_(false)))) qv::log("debug", "IQ2-IP %s: connection error", addr);
  flags[addr] = true;
}

// A receive that timed out may still be answered later; on a new connection that late answer cannot
// be taken for the next request's. The connection is closed here and reopened before the next send.
void renew(py::object self) {
  fw::ip::renewConnection(self);
}

// One receive that ends by the deadline (the socket's time-out is cut to the time left); a time-out
// marks the connection error and renews the connection before it is raised.
py::object receive(py::object self, long long n, double deadline) {
  const double left = deadline - qv::now();
  if (left <= 0) {
    markConnErr(self);
    renew(self);
    wire::raiseTimeout(self, "no whole answer within the time-out");
  }
  py::object sock = self.attr(QV_ID("sock"));
  py::object timeout = sock.is_none() ? py::object(py::none()) : py::object(sock.attr(QV_ID("gettimeout"))());
  const bool cut = !timeout.is_none() && left < timeout.cast<double>();
  if (cut) sock.attr(QV_ID("settimeout"))(left);
  try {
    py::object chunk = self.attr(QV_ID("_tcpReadNoLock"))(n);
    if (cut) sock.attr(QV_ID("settimeout"))(timeout);
    return chunk;
  } catch (py::error_already_set& e) {
    if (cut && !self.attr(QV_ID("sock")).is_none()) sock.attr(QV_ID("settimeout"))(timeout);
    if (!qv::matches(e, qv::global("socket").attr(QV_ID("timeout")))) throw;
    markConnErr(self);
    renew(self);
    throw;
  }
}

void clearConnErr(py::object self) {
  py::object flags = connErrFlags(self);
  py::object addr = self.attr(QV_ID("address"));
  if (qv::truthy(qv::getOr(flags, addr, py::bool_(false)))) qv::log("debug", "IQ2-IP %s: connection back again", addr);
  flags[addr] = false;
}

py::object ipSendRcvNoLock(py::object self, py::object data, py::object stat) {
  const double t0 = qv::now();
  const double deadline = t0 + wire::exchangeBudget(self);
  self.attr(QV_ID("_tcpWriteNoLock"))(data);
  const long long tries = std::max(1LL, qv::index(self.attr(QV_ID("_recvRetries"))));
  // The expected size starts at 2: an exchange in which no count byte came ends as a time-out, one
  // whose last count byte was 0 or 1 as an invalid size.
  long long size = 2;
  std::string answer;
  long long attempt = 0;
  for (attempt = 0; attempt < tries; ++attempt) {
    qv::sleep(kTcpPauseSecs);
    py::bytes count = receive(self, 1, deadline);
    // Empty: the master closed the connection, nothing comes.
    if (py::len(count) == 0) continue;
    size = static_cast<unsigned char>(std::string(count)[0]);
    std::string rest;
    while (static_cast<long long>(rest.size()) < size) {
      py::bytes part = receive(self, size - static_cast<long long>(rest.size()), deadline);
      if (py::len(part) == 0) break;
      rest += std::string(part);
    }
    // A count byte of 0 asks for nothing: the next try reads a fresh count byte, as it does after a
    // close that cut the answer before its first byte. What came of a cut answer is the answer.
    if (rest.empty()) continue;
    answer = std::string(count) + rest;
    break;
  }
  clearConnErr(self);
  if (size < 2) qv::raiseT("DriverException", "Invalid message size");
  if (answer.empty()) qv::raise(qv::global("socket").attr(QV_ID("timeout")), "timed out");
  py::bytes result(answer);
  qv::log("debugSendRecv", "IQ2-IP %s: recv %s", self.attr(QV_ID("address")), result);
  if (qv::truthy(stat)) {
    stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
    stat.attr(QV_ID("receiveRepeats")).attr(QV_ID("add"))(attempt);
  }
  return std::move(result);
}

py::object ipProcessEvent(py::object self, py::object port, py::object ret, py::object address,
                          py::object parseRawEvent, py::object store) {
  py::object base = self.attr(QV_ID("baseDrv"));
  return base.attr(QV_ID("_processEvent"))(port, ret, address, parseRawEvent,
                                           base.attr(QV_ID("_processIpMasterStdEventsState")), store);
}

py::object ipMinEventCheckPeriod() {
  return py::float_(1.0);
}

// ---------------------------------------------------------------- IP device

// The raise goes to the base driver's "timeout" option alone, its host interfaces kept. Until that
// option is set, the master's TCP time-out is what a new value is weighed against.
py::object ipDevUpdateTimeout(py::object self, py::object minTimeout) {
  py::object base = self.attr(QV_ID("baseDrv"));
  py::object current = py::getattr(base, QV_ID("_httpTimeout"), py::none());
  if (current.is_none()) current = self.attr(QV_ID("master")).attr(QV_ID("tcpTimeout"));
  if (!qv::compare(minTimeout, current, Py_GT)) return py::none();
  fw::ip_device::refreshTimeout(base, minTimeout, [](py::handle drv, py::handle options) {
    drv.attr(QV_ID("_httpTimeout")) = options[py::str("timeout")];
  });
  return py::none();
}

// ---------------------------------------------------------------- USB

py::object usbBaseInit(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  qv::global("SerialBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  setVersion(self);
  self.attr(QV_ID("_active")) = true;
  qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object usbDiscover(py::object self, py::object address, py::object options, py::object match, py::object info,
                       py::object noLock) {
  return self.attr(QV_ID("_getSerialMasters"))(py::make_tuple(0, -0x2843, -0x2630), 0, address, options, match, info,
                                               noLock);
}

py::object usbCommInit(py::object self) {
  qv::global("UsbCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

py::object usbMasterInit(py::object self, py::object baseDrv, py::object address, py::object options,
                         py::object connect) {
  if (options.is_none()) options = py::dict();
  qv::global("Iq2UsbCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("Iq2MasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, 0);
  self.attr(QV_ID("_commAddr")) = address;
  qv::global("UsbSerialMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect);
  shareLock(self);
  self.attr(QV_ID("_owedAnswers")) = 0;
  self.attr(QV_ID("_owedBytes")) = 0;
  self.attr(QV_ID("_owedUntil")) = 0.0;
  self.attr(QV_ID("commands")) = qv::global("Iq2MasterDriver").attr(QV_ID("Iq2MasterCommands"))(self);
  master_init::connectAsAsked(self, options, connect, master_init::ConnectedBy::Flag);
  return py::none();
}

py::object usbLostDeviceInfo(py::object self, py::object port) {
  return py::bool_(qv::truthy(qv::getOr(self.attr(QV_ID("_lostDevice")), port, py::bool_(false))));
}

py::object usbProcessEvent(py::object self, py::object port, py::object ret, py::object address,
                           py::object parseRawEvent, py::object store) {
  return self.attr(QV_ID("_processEvent"))(port, ret, address, parseRawEvent,
                                           self.attr(QV_ID("_processUsbMasterStdEventsState")), store);
}

// One read of up to n bytes that ends by the deadline: near its end the handle's time-out is cut to
// the time left for this read.
py::bytes readBy(py::handle handle, long long n, double deadline) {
  const double left = deadline - qv::now();
  if (left <= 0) return py::bytes();
  py::object timeout = py::getattr(handle, QV_ID("timeout"), py::none());
  if (timeout.is_none() || left >= timeout.cast<double>()) return handle.attr(QV_ID("read"))(n);
  handle.attr(QV_ID("timeout")) = left;
  try {
    py::bytes part = handle.attr(QV_ID("read"))(n);
    handle.attr(QV_ID("timeout")) = timeout;
    return part;
  } catch (py::error_already_set&) {
    handle.attr(QV_ID("timeout")) = timeout;
    throw;
  }
}

// What the master may still send for earlier telegrams: the answers to tries that got none (it answers
// in the order of the telegrams, however late) and the rest of an answer that came cut short.
long long owed(py::handle self, py::handle name) {
  return qv::index(py::getattr(self, name, py::int_(0)));
}

void setOwed(py::handle self, py::handle name, long long n) {
  self.attr(name) = std::max(0LL, n);
}

// An exchange that leaves answers owed, however it ends, gives them until one time-out after its last
// read; a later request, however much later, waits no longer than that.
void keepOwedDeadline(py::handle self, double timeout) {
  if (owed(self, QV_ID("_owedAnswers")) <= 0 && owed(self, QV_ID("_owedBytes")) <= 0) return;
  const double until = qv::now() + timeout;
  const double kept = py::float_(self.attr(QV_ID("_owedUntil"))).cast<double>();
  if (until > kept) self.attr(QV_ID("_owedUntil")) = until;
}

// Before a request goes out, what earlier telegrams still owe is waited for, up to the deadline the
// exchanges that left it owed set, and dropped: it would be read as this request's answer (the rest
// of a cut answer as its count byte). Then the input that waits is dropped too.
void waitOutOwed(py::handle self, py::handle handle) {
  long long answers = owed(self, QV_ID("_owedAnswers"));
  const long long rest = owed(self, QV_ID("_owedBytes"));
  if (answers > 0 || rest > 0) {
    const double until = py::float_(self.attr(QV_ID("_owedUntil"))).cast<double>();
    if (rest > 0) readBy(handle, rest, until);
    for (; answers > 0; --answers) {
      py::bytes count = readBy(handle, 1, until);
      if (py::len(count) == 0) break;
      const long long size = static_cast<unsigned char>(std::string(count)[0]);
      if (size > 0) readBy(handle, size, until);
    }
    setOwed(self, QV_ID("_owedAnswers"), 0);
    setOwed(self, QV_ID("_owedBytes"), 0);
    self.attr(QV_ID("_owedUntil")) = 0.0;
  }
  const long long waiting = qv::index(handle.attr(QV_ID("in_waiting")));
  if (waiting > 0) handle.attr(QV_ID("read"))(waiting);
  handle.attr(QV_ID("reset_input_buffer"))();
}

py::object usbSendRcvNoLock(py::object self, py::object data, py::object stat, py::object wait) {
  py::object handle = self.attr(QV_ID("handle"));
  // A disconnect drops the port without the master's lock: a call that passed the connected check
  // just before finds none, and one under way fails as the master not connected.
  if (handle.is_none()) qv::raiseT("MasterNotConnectedException");
  const double t0 = qv::now();
  const double timeout = py::float_(self.attr(QV_ID("_timeout"))).cast<double>();
  py::object addr = self.attr(QV_ID("address"));
  const long long tries = std::max(1LL, qv::index(self.attr(QV_ID("_recvRetries"))));
  const double pause = py::float_(wait).cast<double>();
  long long tried = 0;
  auto exchange = [&]() -> py::bytes {
    long long size = 0;
    std::string rest;
    for (;;) {
      qv::log("debugSendRecv", "IQ2-USB %s: send %s", addr, data);
      // A try sent again answers the same telegram: a late answer to an earlier try is as good.
      serial_line::send(self, handle, [&] {
        if (tried == 0) waitOutOwed(self, handle);
        handle.attr(QV_ID("write"))(data);
      });
      setOwed(self, QV_ID("_owedAnswers"), owed(self, QV_ID("_owedAnswers")) + 1);
      if (pause > 0) qv::sleep(pause);
      py::bytes count = handle.attr(QV_ID("read"))(1);
      rest.clear();
      if (py::len(count) > 0) {
        setOwed(self, QV_ID("_owedAnswers"), owed(self, QV_ID("_owedAnswers")) - 1);
        size = static_cast<unsigned char>(std::string(count)[0]);
        if (size > 0) rest = std::string(py::bytes(handle.attr(QV_ID("read"))(size)));
        const long long missing = size - static_cast<long long>(rest.size());
        if (missing > 0) setOwed(self, QV_ID("_owedBytes"), owed(self, QV_ID("_owedBytes")) + missing);
      }
      if (!rest.empty() && size > 0) break;
      ++tried;
      if (tried >= tries) break;
    }
    if (size <= 0) qv::raiseT("DriverException", "Invalid message size");
    if (rest.empty()) qv::raise(qv::global("serial").attr(QV_ID("SerialTimeoutException")), "timed out");
    // As it came: an answer cut short is the telegram checks' to refuse.
    py::bytes result(std::string(1, static_cast<char>(size)) + rest);
    qv::log("debugSendRecv", "IQ2-USB %s: recv %s", addr, result);
    // The confirmation of another command (a late answer to an earlier telegram) is refused by its
    // check; this telegram's own answer is still on its way and is waited out before the next send.
    const ::iq2::Bytes sent = wire::bytesOf(data), got = wire::bytesOf(result);
    if (sent.size() >= 3 && ::iq2::confirmsAnotherCommand(got.data(), got.size(), sent[2]))
      setOwed(self, QV_ID("_owedAnswers"), owed(self, QV_ID("_owedAnswers")) + 1);
    return result;
  };
  py::bytes result;
  try {
    result = serial_line::exchangeOn(self, handle, exchange);
  } catch (...) {
    keepOwedDeadline(self, timeout);
    throw;
  }
  keepOwedDeadline(self, timeout);
  if (qv::truthy(stat)) {
    stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
    stat.attr(QV_ID("receiveRepeats")).attr(QV_ID("add"))(tried);
  }
  return std::move(result);
}

py::object usbDefaultPeriod() {
  return py::float_(0.25);
}

py::object usbMinPeriod() {
  return py::float_(0.15);
}

}  // namespace vend::iq2::links

namespace vend::iq2 {

using py::arg;

void bindIq2IpCommDriver(qv::ClassDef& c) {
  c.def("__init__", links::ipCommInit);
}

void bindIq2IpBaseDriver(qv::ClassDef& c) {
  namespace op = links;
  py::object none = py::none();
  c.def("__init__", op::ipBaseInit, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getMaster", op::ipGetMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Returns a new IQ2 IP master driver for the master at `target`, connected when `connect`.\n"
           "Raises CouldNotOpenMasterException when the connection times out or the name cannot be resolved.")
      .def("getMasterInfo", op::ipGetMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
           "Reads the master information of the master at `address` by a new master driver, which stays "
           "registered there; returns the dictionary. Raises CouldNotOpenMasterException when it cannot be "
           "opened, DriverException when a master driver is registered for the address.")
      .def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           "Discovers IQ2 IP masters by UDP (all by broadcast, or the one at `address`); returns the list "
           "of masters found.")
      .def("discoveryBlink", op::refuse, arg("target"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("refreshOptions", op::ipRefreshOptions, arg("options"),
           "Applies the base driver and Ethernet options, then stores \"timeout\" as the base driver's HTTP "
           "time-out; returns None.")
      .def("_processDiscoverRet", op::_processDiscoverRet, arg("data"), arg("addr"))
      .def("_processDiscoverData", op::_processDiscoverData, arg("data"), arg("addr"), arg("options") = none)
      .def("_checkAndStopStreaming", op::_checkAndStopStreaming, arg("stat"));
}

void bindIq2IpMasterDriver(qv::ClassDef& c) {
  namespace op = links;
  c.def("__init__", op::ipMasterInit, arg("baseDrv"), arg("address"), arg("options") = py::none(),
        arg("connect") = false)
      .def("disableEventChecking", op::nothing, "Does nothing on an IQ2 IP master; returns None.")
      .def("enableEventChecking", op::nothing, "Does nothing on an IQ2 IP master; returns None.")
      .def("_hasData", op::_hasData)
      .def("_iq2sendRcvNoLock", op::ipSendRcvNoLock, arg("data"), arg("stat"))
      .def("_iq2processEvent", op::ipProcessEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("store") = true);
  c.def_static("getMinEventCheckPeriod", op::ipMinEventCheckPeriod,
               "Returns the shortest event check period of an IQ2 IP master: 1.0 s.");
}

void bindIq2Ip(qv::ClassDef& c) {
  fw::ip_device::DeviceMembers m;
  m.setWriteProcessDataValid = fw::ip_device::notSupported;
  m.updateTimeout = links::ipDevUpdateTimeout;
  m.repr = fw::ip_device::reprOf({/*askWhileLocked=*/false, /*modeWhenMissing=*/"None"});
  m.reprDoc = "Returns the object data in JSON format";
  m.connectedDoc = fw::ip_device::kConnectedDoc;
  m.disconnectDoc = fw::ip_device::kDisconnectDoc;
  m.connectDoc = fw::ip_device::kConnectDoc;
  m.readDoc = fw::ip_device::kReadDoc;
  m.writeDoc = fw::ip_device::kWriteDoc;
  m.setWriteProcessDataValidDoc = "Not offered by an IQ2 master: raises NotSupportedError.";
  fw::ip_device::bindDevice(c, m);
}

void bindIq2UsbSerialBaseDriver(qv::ClassDef& c) {
  namespace op = links;
  py::object none = py::none();
  c.def("__init__", op::usbBaseInit, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("discover", op::usbDiscover, arg("address") = none, arg("options") = none, arg("match") = none,
           arg("info") = none, arg("noLock") = false,
           "Looks for IQ2 USB masters among the serial ports (all, or the one at `address`); returns the "
           "list of masters found.")
      .def("discoveryBlink", op::refuse, arg("target"),
           "Not offered by an IQ2 master: raises NotSupportedError.");
}

void bindIq2UsbCommDriver(qv::ClassDef& c) {
  c.def("__init__", links::usbCommInit);
}

void bindIq2UsbSerialMasterDriver(qv::ClassDef& c) {
  namespace op = links;
  c.def("__init__", op::usbMasterInit, arg("baseDrv"), arg("address"), arg("options") = py::none(),
        arg("connect") = false)
      .def("getLostDeviceInfo", op::usbLostDeviceInfo, arg("port"),
           "Returns True when the device on `port` was reported lost.")
      .def("_iq2processEvent", op::usbProcessEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("store") = true)
      .def("_iq2sendRcvNoLock", op::usbSendRcvNoLock, arg("data"), arg("stat"), arg("wait") = 0.0001);
  c.def_static("getDefaultEventCheckPeriod", op::usbDefaultPeriod,
               "Returns the default event check period of an IQ2 USB master: 0.25 s.")
      .def_static("getMinEventCheckPeriod", op::usbMinPeriod,
                  "Returns the shortest event check period of an IQ2 USB master: 0.15 s.");
}

void bindIq2UsbSerial(qv::ClassDef& c) {
  c.def("setWriteProcessDataValid", links::refuse, arg("pdValid"),
        "Not offered by an IQ2 master: raises NotSupportedError.");
}

}  // namespace vend::iq2
