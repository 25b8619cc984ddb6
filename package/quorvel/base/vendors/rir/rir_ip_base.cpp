// rir_ip_base.cpp — RirIpBaseDriver: the one UDP socket of every RIR-IP master (construction, options,
// opening masters), the telegram exchange with its retries and the sorting of what arrives, the reply
// check, master information, the event poll, discovery and unexpected streams; and RirIpCommDriver.
// Tests: tests/vendors/test_rir_ip_base.py, test_rir_ip_discovery.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/common/base_close.hpp"
#include "vendors/rir/line_wait.hpp"
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir.hpp"
#include "vendors/rir/rir_ip_telegram.hpp"

namespace vend::rir::ipbase {

using line::readableWithin;
using line::steadyNow;

using namespace pybind11::literals;
using ::rir::Bytes;

constexpr int kMasterPort = 1999;
constexpr int kBindPort = 2000;
// Telegrams read while waiting for a stop confirmation before the stop counts as failed.
constexpr int kMaxBeforeStop = 256;

py::object socketError(const char* name) {
  return qv::import("socket").attr(name);
}

py::bytes fromHexIfText(py::handle data) {
  if (py::isinstance<py::str>(data)) return py::type::of(py::bytes()).attr(QV_ID("fromhex"))(data);
  return wire::toBytes(wire::bytesOf(data));
}

// A master of this base driver: its construction seeded the connection time.
bool knownMaster(py::handle self, py::handle address) {
  return qv::contains(self.attr(QV_ID("lastConnTime")), address);
}

void logDropped(py::handle sender, py::handle data, const char* why) {
  qv::log("debug", "RIR-IP: dropped datagram from %s (%s): %s", sender, why, data);
}

// ---------------------------------------------------------------- construction and options

py::object commInit(py::object self) {
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("RirCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

void closeSocket(py::handle self) {
  py::object sock = self.attr(QV_ID("_udp"));
  if (sock.is_none()) return;
  sock.attr(QV_ID("close"))();
  self.attr(QV_ID("_udp")) = py::none();
}

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  self.attr(QV_ID("_readBuffer")) = py::dict();
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  self.attr(QV_ID("_eventCheckDisabled")) = 0;
  self.attr(QV_ID("lastConnTime")) = py::dict();
  self.attr(QV_ID("_discoverRetries")) = 3;
  self.attr(QV_ID("_sendRetries")) = 4;
  self.attr(QV_ID("_recvRetries")) = 2;
  qv::global("UdpBaseDriver").attr(QV_ID("__init__"))(self, kMasterPort, driverPaths, options, portNumbering);
  qv::global("HttpBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  self.attr(QV_ID("_version")) = "1.6.11";
  self.attr(QV_ID("_build")) = "0008";
  self.attr(QV_ID("_datum")) = "2024/03/14";
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  qv::callMethod(self, QV_ID("initUdp"), kBindPort);
  // A failure after the socket is open must not leave it bound to the family's port.
  try {
    self.attr(QV_ID("_active")) = true;
    qv::callMethod(self, QV_ID("refreshOptions"), options);
    qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  } catch (py::error_already_set&) {
    self.attr(QV_ID("_active")) = false;
    closeSocket(self);
    throw;
  }
  return py::none();
}

// The masters go first, their streams with them, while the socket is still there: closed first, it
// left a streaming master connected, registered and streaming, and the family could not be opened again.
py::object close(py::object self) {
  base_close::mastersFirst(self, {"UdpBaseDriver", "HttpBaseDriver"});
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  if (qv::contains(options, py::str("timeout"))) {
    py::object timeout = options[py::str("timeout")];
    self.attr(QV_ID("_udpTimeout")) = timeout;
    qv::withThreadLock(self, [&] {
      py::object sock = self.attr(QV_ID("_udp"));
      if (!sock.is_none()) sock.attr(QV_ID("settimeout"))(timeout);
    });
  }
  if (qv::contains(options, py::str("httpTimeout")))
    self.attr(QV_ID("_httpTimeout")) = options[py::str("httpTimeout")];
  if (qv::contains(options, py::str("discoverRetries"))) {
    py::object n = qv::builtin("int")(options[py::str("discoverRetries")]);
    self.attr(QV_ID("_discoverRetries")) = qv::compare(n, py::int_(1), Py_LT) ? py::object(py::int_(1)) : n;
  }
  return py::none();
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object base = qv::global("IoddBaseDriver");
  py::object address = base.attr(QV_ID("_targetToAddress"))(target);
  if (options.is_none()) options = py::dict();
  py::object ipOptions = qv::callMethod(self, QV_ID("getOptions"), options);
  if (!qv::truthy(qv::getOr(ipOptions, py::str("useBasicDriver"), py::bool_(false)))) {
    try {
      py::object vid;
      if (py::isinstance(target, qv::global("IoddMasterBridge"))) {
        vid = target.attr(QV_ID("vendorId"));
      } else {
        vid = qv::callMethod(self, QV_ID("getMasterInfo"), address, py::none())[py::str("Vendor ID")];
      }
      if (qv::compare(vid, py::int_(888), Py_EQ)) {
        py::object balluffOptions =
            base.attr(QV_ID("getDriverOptions"))(options, py::list(py::make_tuple("RIR-IP", "Balluff")));
        if (!qv::truthy(qv::getOr(balluffOptions, py::str("useBasicDriver"), py::bool_(false))))
          return qv::global("BalluffMasterDriver")(self, target, balluffOptions, connect);
      }
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_OSError)) throw;
      py::str text = py::str(e.value());
      qv::whileHandling(e, [&] {
        qv::raiseT("CouldNotOpenMasterException", qv::pformat("%s (%s)", text, address));
      });
      throw;
    }
  }
  try {
    return qv::global("RirIpMasterDriver")(self, target, ipOptions, connect);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TimeoutError)) throw;
    py::str text = py::str(e.value());
    qv::whileHandling(e, [&] { qv::raiseT("CouldNotOpenMasterException", text); });
    throw;
  }
}

// ---------------------------------------------------------------- the exchange

// The family's socket; a base driver that was closed meanwhile has none: its masters are not connected.
py::object udpOf(py::handle self) {
  py::object sock = self.attr(QV_ID("_udp"));
  if (sock.is_none()) qv::raiseT("MasterNotConnectedException");
  return sock;
}

py::object _sendTMGdata(py::object self, py::object address, py::object data, py::object wait) {
  qv::log("debugSendRecv", "RIR-IP %s: send %s", address, data);
  py::bytes raw = fromHexIfText(data);
  udpOf(self).attr(QV_ID("sendto"))(raw, py::make_tuple(address, self.attr(QV_ID("_udpport"))));
  if (qv::compare(wait, py::int_(0), Py_GT)) qv::global("time").attr(QV_ID("sleep"))(wait);
  return py::none();
}

// One datagram from the socket with its sender, counting socket time-outs as receive repeats. The
// whole receive ends by `deadline` (steady clock): datagrams that are not the answer (events, streams,
// other masters' answers) do not make a silent master's wait any longer.
std::pair<py::bytes, py::object> receiveOne(py::handle self, py::handle address, bool hasAddress, py::handle stat,
                                            double t0, double deadline, double timeout) {
  py::object sock = udpOf(self);
  long long retries = qv::index(self.attr(QV_ID("_recvRetries")));
  py::object timeoutError = qv::builtin("TimeoutError");
  for (long long retry = 0;; ++retry) {
    try {
      if (timeout > 0) {
        const double left = deadline - steadyNow();
        if (left <= 0 || !readableWithin(sock, std::min(timeout, left))) qv::raise(timeoutError, "timed out");
      }
      py::tuple got;
      try {
        got = sock.attr(QV_ID("recvfrom"))(1024);
      } catch (py::error_already_set& e) {
        // Readable a moment ago, but a stream read on another thread took the datagram with the socket
        // switched to non-blocking for it: nothing yet, the wait goes on.
        if (timeout <= 0 || !e.matches(PyExc_BlockingIOError)) throw;
        --retry;
        continue;
      }
      if (!stat.is_none()) {
        stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
        stat.attr(QV_ID("receiveRepeats")).attr(QV_ID("add"))(retry);
      }
      return {py::bytes(got[0]), py::object(py::tuple(got[1])[0])};
    } catch (py::error_already_set& e) {
      if (!e.matches(timeoutError)) throw;
      if (retry + 1 < retries && deadline > steadyNow()) continue;
      if (hasAddress) self.attr(QV_ID("_hasConnErr"))[address] = true;
      throw;
    }
  }
}

// A stream telegram goes to its master's queue; without a queue it marks an unexpected stream.
void fileStream(py::handle self, py::handle addr, const py::bytes& data) {
  py::object queues = self.attr(QV_ID("_pdStreamBuffer"));
  if (qv::contains(queues, addr)) {
    queues[addr].attr(QV_ID("put"))(data);
    return;
  }
  Bytes raw = wire::bytesOf(data);
  // Without a port byte there is no stream to stop.
  if (raw.size() < 5) return logDropped(addr, data, "stream telegram without port");
  self.attr(QV_ID("_pdUnknownStreams"))[addr] = py::int_(raw[4]);
}

// The codes that confirm an exchange's request.
using Codes = std::vector<int>;

// Files away what the receive does not wait for (events, streams, other masters' answers, a stream
// stop's confirmation that another exchange meets) and says so; false for the datagram that ends the
// receive.
// `second`: where a second parked answer's error is kept instead of raised (found before the send, it
// is raised once the request is out, as a receive would meet it).
bool sortedAway(py::handle self, py::handle address, bool hasAddress, const py::bytes& data, py::handle sender,
                bool readStream, const Codes* codes = nullptr, std::optional<py::str>* second = nullptr) {
  bool fromAddress = hasAddress && qv::compare(sender, address, Py_EQ);
  Bytes raw = wire::bytesOf(data);
  bool taken = fromAddress || !hasAddress || knownMaster(self, sender);
  switch (::rir::ip::classify(raw.data(), raw.size())) {
    case ::rir::ip::Kind::Event:
      if (taken) qv::callMethod(self, QV_ID("_processEventRir"), data, sender);
      else logDropped(sender, data, "event of no master");
      return true;
    case ::rir::ip::Kind::Stream:
      // A stream reader gets only its own master's telegrams.
      if (readStream && (fromAddress || !hasAddress)) return false;
      // A host that is no master gets no stop: one that never confirmed it cost every later exchange
      // a stop telegram and a time-out.
      if (taken || qv::contains(self.attr(QV_ID("_pdStreamBuffer")), sender)) fileStream(self, sender, data);
      else logDropped(sender, data, "stream of no master");
      return true;
    case ::rir::ip::Kind::Answer:
      break;
  }
  if (!hasAddress || fromAddress) {
    // A stream's stop goes out without the lock: its confirmation may come in another exchange of the
    // master, and is the stream reader's, which takes it from the queue.
    if (codes && fromAddress && raw[2] == ::rir::kMarker && raw[3] == ::rir::kStreamStart &&
        std::find(codes->begin(), codes->end(), int(::rir::kStreamStart)) == codes->end() &&
        qv::contains(self.attr(QV_ID("_pdStreamBuffer")), sender)) {
      self.attr(QV_ID("_pdStreamBuffer"))[sender].attr(QV_ID("put"))(data);
      return true;
    }
    return false;
  }
  py::dict parked = self.attr(QV_ID("_readBuffer"));
  if (!knownMaster(self, sender)) {
    logDropped(sender, data, "no master");
  } else if (qv::contains(parked, sender)) {
    py::str text = py::str("RIR-IP: {} got second data from another address {}: 0x{}")
                       .format(address, sender, data.attr(QV_ID("hex"))());
    if (!second) qv::raise(qv::builtin("Exception"), text);
    if (!*second) *second = text;
  } else {
    parked[sender] = data;
  }
  return true;
}

[[noreturn]] void raiseTooShort(const py::bytes& data) {
  qv::raiseT("DriverException", py::str("Invalid data received: ") + py::repr(data));
}

// The next datagram of `address` that the receive would take (an answer, or one too short to sort) by
// the steady time `until`; what else comes meanwhile is filed as ever.
std::optional<py::bytes> nextAnswer(py::handle self, py::handle address, double until, const Codes* codes) {
  py::object sock = udpOf(self);
  for (;;) {
    const double left = until - steadyNow();
    if (left <= 0 || !readableWithin(sock, left)) return std::nullopt;
    py::tuple got;
    try {
      got = sock.attr(QV_ID("recvfrom"))(1024);  // readable: returns at once
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_BlockingIOError) || e.matches(PyExc_TimeoutError)) return std::nullopt;
      throw;
    }
    py::bytes data(got[0]);
    py::object sender = py::tuple(got[1])[0];
    qv::log("debugSendRecv", "RIR-IP %s: recv %s", address, data);
    const bool fromAddress = qv::compare(sender, address, Py_EQ);
    if (wire::bytesOf(data).size() < 4) {
      if (fromAddress) return data;
      logDropped(sender, data, "too short");
      continue;
    }
    if (!sortedAway(self, address, true, data, sender, false, codes)) return data;
  }
}

// `late`: the receive of an exchange, which takes the newest of the answers that come while answers to
// given-up sends are still owed (line::newestAnswer).
py::tuple receive(py::handle self, py::handle address, py::handle stat, bool streams, const Codes* codes,
                  bool late = false) {
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  bool hasAddress = qv::truthy(address);
  py::dict parked = self.attr(QV_ID("_readBuffer"));
  if (hasAddress && qv::contains(parked, address))
    return py::make_tuple(parked.attr(QV_ID("pop"))(address), address);
  const double t0 = qv::now();
  // A stream read takes what is there, by the socket's mode of the moment; any other receive waits by
  // the configured time-out, whatever mode a stream read on another thread has just set.
  py::object sockTimeout = streams ? py::object(udpOf(self).attr(QV_ID("gettimeout"))())
                                   : py::object(self.attr(QV_ID("_udpTimeout")));
  const double timeout = sockTimeout.is_none() ? 0.0 : sockTimeout.cast<double>();
  const long long retries =
      std::max(1LL, static_cast<long long>(qv::index(self.attr(QV_ID("_recvRetries")))));
  const double deadline = steadyNow() + timeout * (static_cast<double>(retries) + line::kDeadlineMargin);
  for (;;) {
    auto [data, sender] = receiveOne(self, address, hasAddress, stat, t0, deadline,
                                     sockTimeout.is_none() ? -1.0 : timeout);
    // Any datagram shows the family's socket reaches the network, whoever sent it.
    if (hasAddress) self.attr(QV_ID("_hasConnErr"))[address] = false;
    qv::log("debugSendRecv", "RIR-IP %s: recv %s", address, data);
    const bool owed = late && hasAddress && line::lateOwed(self, address) > 0;
    const bool tooShort = wire::bytesOf(data).size() < 4;
    // A short piece of the master's own may be the rest of an answer owed from before; one of a host
    // that is no master fails no exchange.
    if (tooShort && hasAddress && !qv::compare(sender, address, Py_EQ) && !knownMaster(self, sender)) {
      logDropped(sender, data, "too short");
      continue;
    }
    if (tooShort && !(owed && qv::compare(sender, address, Py_EQ))) raiseTooShort(data);
    if (!tooShort && sortedAway(self, address, hasAddress, data, sender, streams, codes)) continue;
    if (!owed) return py::make_tuple(data, sender);
    py::bytes answer = line::newestAnswer(
        self, address, data, timeout, [&](double until) { return nextAnswer(self, address, until, codes); },
        [&](const py::bytes& older) { logDropped(address, older, "answer to an earlier request"); });
    if (wire::bytesOf(answer).size() < 4) raiseTooShort(answer);
    return py::make_tuple(answer, sender);
  }
}

py::object _recvRIR(py::object self, py::object address, py::object stat, py::object readStream) {
  return receive(self, address, stat, qv::truthy(readStream), nullptr);
}

// Datagrams waiting before a request is sent: no more than this many are sorted out before it.
constexpr int kMaxLeftovers = 256;

// What this master sent before the request goes out answers an earlier exchange (a copy of an answer,
// an answer that came after its exchange gave up, one parked meanwhile): it is dropped so that it
// cannot pass for the answer to come. Events, streams and other masters' answers are filed as ever.
// Only what is there already: nothing is awaited.
void dropLeftovers(py::handle self, py::handle address, std::optional<py::str>* second = nullptr) {
  if (!qv::truthy(address)) return;
  py::dict parked = self.attr(QV_ID("_readBuffer"));
  if (qv::contains(parked, address)) {
    logDropped(address, parked.attr(QV_ID("pop"))(address), "answer to an earlier request");
    line::lateCame(self, address);
  }
  py::object sock = udpOf(self);
  for (int n = 0; n < kMaxLeftovers; ++n) {
    if (!qv::mayHaveInput(sock)) return;
    py::tuple got;
    try {
      got = sock.attr(QV_ID("recvfrom"))(1024);  // readable: returns at once
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_BlockingIOError) || e.matches(PyExc_TimeoutError)) return;
      throw;
    }
    py::bytes data(got[0]);
    py::object sender = py::tuple(got[1])[0];
    qv::log("debugSendRecv", "RIR-IP %s: recv %s", address, data);
    if (wire::bytesOf(data).size() < 4) {
      logDropped(sender, data, "too short");
      if (qv::compare(sender, address, Py_EQ)) line::lateCame(self, address);
      continue;
    }
    if (!sortedAway(self, address, true, data, sender, false, nullptr, second)) {
      logDropped(sender, data, "answer to an earlier request");
      line::lateCame(self, address);
    }
  }
}

void stopUnexpectedStreams(py::handle self, py::handle stat) {
  try {
    qv::callMethod(self, QV_ID("_checkAndStopStreaming"), stat);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::log("warning", "RIR-IP: failed to stop unexpected streaming: %s", e.value());
  }
}

py::bytes exchangeHeld(py::handle self, py::handle address, py::bytes data, py::handle stat, py::handle wait,
                       const Codes* codes) {
  long long attempts = qv::index(self.attr(QV_ID("_sendRetries")));
  if (attempts < 1) qv::raiseT("DriverException", qv::pformat("RIR-IP: %s send attempts configured", attempts));
  const double t0 = qv::now();
  py::object timeoutError = qv::builtin("TimeoutError");
  py::bytes answer;
  std::optional<py::str> second;
  dropLeftovers(self, address, &second);
  for (long long attempt = 0;; ++attempt) {
    bool sent = false;
    try {
      qv::callMethod(self, QV_ID("_sendTMGdata"), address, data, wait);
      sent = true;
      if (second) qv::raise(qv::builtin("Exception"), *second);
      py::tuple got = qv::isOwnMember(self, "_recvRIR")
                          ? receive(self, address, stat, false, codes, true)
                          : py::tuple(qv::callMethod(self, QV_ID("_recvRIR"), address, stat));
      answer = py::bytes(got[0]);
      if (qv::truthy(address))
        line::oweLate(self, address, attempt);  // the answers to the sends before this one may still come
      if (!stat.is_none()) {
        stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
        stat.attr(QV_ID("sendRepeats")).attr(QV_ID("add"))(attempt);
      }
      break;
    } catch (py::error_already_set& e) {
      const bool timedOut = e.matches(timeoutError);
      // A second parked answer of another master ends the exchange after its request went out.
      const bool secondAnswer = sent && e.type().is(qv::builtin("Exception"));
      // Given up: the answers to every send so far may still come, the rest of a broken one too.
      if (qv::truthy(address) &&
          (qv::matchesT(e, "DriverException") || secondAnswer || (timedOut && attempt + 1 >= attempts)))
        line::oweLate(self, address, attempt + 1);
      if (!timedOut) throw;
      if (attempt + 1 >= attempts) {
        qv::log("debug", "RIR-IP: send timeout (%s): %s", address, data.attr(QV_ID("hex"))());
        throw;
      }
    }
  }
  stopUnexpectedStreams(self, stat);
  return answer;
}

// No socket, or one closed a moment before it is dropped (its descriptor is gone first).
bool socketClosed(py::handle self) {
  py::object sock = self.attr(QV_ID("_udp"));
  return sock.is_none() || qv::index(sock.attr(QV_ID("fileno"))()) < 0;
}

py::bytes exchange(py::handle self, py::handle address, py::bytes data, py::handle stat, py::handle wait,
                   bool noLock, const Codes* codes = nullptr) {
  try {
    if (noLock) return exchangeHeld(self, address, data, stat, wait, codes);
    qv::With held(self.attr(QV_ID("_threadLock")));
    return exchangeHeld(self, address, data, stat, wait, codes);
  } catch (py::error_already_set& e) {
    // The socket closed under the exchange (the base driver was closed): its masters are not connected.
    if (!e.matches(PyExc_OSError) || !socketClosed(self)) throw;
    qv::whileHandling(e, [&] { qv::raiseT("MasterNotConnectedException"); });
    throw;
  }
}

py::object _sendTMGnoLock(py::object self, py::object address, py::object data, py::object stat, py::object wait) {
  return exchange(self, address, fromHexIfText(data), stat, wait, true);
}

py::object _sendRIR(py::object self, py::object address, py::object data, py::object stat, py::object wait) {
  return exchange(self, address, fromHexIfText(data), stat, wait, false);
}

py::object _processTMGmsg(py::object ret, py::object confCode, py::object retPort) {
  return checkTelegram(ret, confCode, qv::truthy(retPort));
}

py::object _processRIR(py::object self, py::object address, py::object data, py::object stat, py::object confCode,
                       py::object wait, py::object raiseErr, py::object errStr, py::object iodd, py::object,
                       py::object noLock) {
  py::bytes request = fromHexIfText(data);
  Bytes raw = wire::bytesOf(request);
  if (raw.size() < 5) qv::raiseT("DriverException", py::str("Request too short: ") + py::repr(request));
  if (confCode.is_none()) confCode = py::int_(raw[3]);
  if (py::isinstance<py::str>(confCode)) {
    std::string first = py::bytes(py::type::of(py::bytes()).attr(QV_ID("fromhex"))(confCode));
    // Its first byte is the code: a text without one fails as taking it does.
    if (first.empty()) qv::raiseT("DriverIndexError", "Empty confirmation code: no first byte to expect");
    confCode = py::int_(static_cast<std::uint8_t>(first[0]));
  }
  const Codes codes = acceptedCodes(confCode);
  py::bytes answer = exchange(self, address, request, stat, wait, qv::truthy(noLock), &codes);
  py::tuple t;
  try {
    t = checkTelegram(answer, confCode, true);
  } catch (py::error_already_set&) {
    if (qv::truthy(address)) line::oweLate(self, address, 1);  // the rest of a cut answer may still come
    throw;
  }
  if (t[0].is_none() && qv::truthy(address)) oweWhenAnotherRequests(self, address, answer, codes);
  if (t[0].is_none() && qv::truthy(raiseErr)) {
    if (qv::truthy(errStr)) qv::raiseT("DriverException", errStr);
    wire::raiseRefused(address, raw, t[1], iodd);
  }
  return t;
}

// ---------------------------------------------------------------- master information

// `errors`: the decoding's error mode; the master information takes only valid UTF-8 ("strict").
py::str versionText(const Bytes& d, std::size_t at, const char* errors) {
  py::bytes field = wire::toBytes(d.data() + at, 3);
  py::str text = field.attr(QV_ID("decode"))("utf-8", errors);
  return py::str(".").attr(QV_ID("join"))(text);
}

py::object _getMasterInfo(py::object data, py::object address) {
  Bytes d = wire::bytesOf(data);
  ::rir::ip::MasterRecord r;
  try {
    r = ::rir::ip::masterRecord(d.data(), d.size());
  } catch (const ::rir::TelegramError&) {
    qv::raiseT("MasterException", address, data);
  }
  py::object vid = py::int_(r.vendorId), did = py::int_(r.deviceId);
  py::tuple nameCode = qv::global("CommonMasterDriver").attr(QV_ID("_didToNameCode"))(vid, did);
  py::dict info;
  info["Address"] = address;
  info["Vendor ID"] = vid;
  info["Device ID"] = did;
  info["Vendor Name"] = qv::global("IoddBaseDriver").attr(QV_ID("_vidToStr"))(vid, "unknown");
  info["Product Name"] = nameCode[0];
  info["Product Code"] = nameCode[1];
  info["Firmware Version"] = versionText(d, r.firmware, "strict");
  info["Stack Version"] = versionText(d, r.stack, "strict");
  return info;
}

py::bytes masterInfoRequest() {
  return wire::toBytes(::rir::request(::rir::ip::kMasterInfo, 0));
}

py::object getMasterInfo(py::object self, py::object address, py::object stat) {
  py::tuple t = self.attr(QV_ID("_processRIR"))(address, masterInfoRequest(), stat, "raiseErr"_a = false);
  py::object data = t[0].is_none() ? py::object(py::bytes()) : py::object(t[0]);
  py::object info = qv::global("RirIpBaseDriver").attr(QV_ID("_getMasterInfo"))(data, address);
  qv::callMethod(self, QV_ID("_registerMasterIp"), address);
  return info;
}

// ---------------------------------------------------------------- events

py::object readEvent(py::object self, py::object address, py::object port, py::object) {
  return qv::callMethod(self, QV_ID("_readEventBuffer"), address, port);
}

py::object getStatusEventAvailable(py::object self, py::object address, py::object port, py::object numPorts) {
  return qv::callMethod(self, QV_ID("_getStatusEventAvailableFromBuffer"), address, port, numPorts);
}

py::object _checkUpdateEvents(py::object self, py::object address) {
  double now = qv::now();
  if (qv::compare(self.attr(QV_ID("_eventCheckDisabled")), py::int_(0), Py_NE)) return py::none();
  double last = self.attr(QV_ID("_lastEventCheckTime")).cast<double>();
  if (now - last < self.attr(QV_ID("minEventcheckTime")).cast<double>()) return py::none();
  self.attr(QV_ID("lastConnTime"))[address] = now;
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), address, -1);
  qv::callMethod(self, QV_ID("_sendRIR"), address, masterInfoRequest(), stat);
  return py::none();
}

py::object isMasterEventCode(py::object code) {
  return qv::global("RirMasterDriver").attr(QV_ID("isMasterEventCode"))(code);
}

py::object getMasterEventName(py::object code, py::object mode) {
  return qv::global("RirMasterDriver").attr(QV_ID("getMasterEventName"))(code, mode);
}

// ---------------------------------------------------------------- discovery

py::object discover(py::object self, py::object address, py::object options, py::object match) {
  return qv::callMethod(self, QV_ID("_udpDiscover"), wire::toBytes(::rir::ip::discoveryRequest()), address, options,
                        match);
}

py::object _processDiscoverRet(py::object self, py::object data, py::object addr) {
  Bytes raw = wire::bytesOf(data);
  // Too short for the byte that sorts it: fails as reading that byte does.
  if (raw.size() < 3 || (raw[2] == ::rir::kMarker && raw.size() < 4))
    qv::raiseT("DriverIndexError", py::str("Invalid data received: ") + py::repr(data));
  if (raw[2] == ::rir::kMarker) {
    if (raw[3] == ::rir::ip::kEvent) {
      qv::callMethod(self, QV_ID("_processEventRir"), data, addr);
      return py::make_tuple(data, false);
    }
    if (raw[3] == ::rir::ip::kStream) {
      py::tuple next = qv::callMethod(self, QV_ID("_processStream"), addr, data);
      // What follows a run of stream telegrams is taken only as the streaming master's own answer.
      if (next[0].is_none() || qv::compare(next[1], addr, Py_NE)) return py::make_tuple(py::none(), true);
      return py::make_tuple(next[0], true);
    }
  }
  return py::make_tuple(data, true);
}

py::object _processDiscoverData(py::object, py::object data, py::object, py::object) {
  Bytes raw = wire::bytesOf(data);
  auto answer = ::rir::ip::discoveryAnswer(raw.data(), raw.size());
  if (!answer) return py::none();
  py::str firmware;
  try {
    firmware = versionText(raw, answer->record.firmware, "strict");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_UnicodeDecodeError)) throw;
    return py::none();
  }
  py::str mac = py::str(::rir::hexText(answer->mac.data(), answer->mac.size(), ":"));
  // A name that is not UTF-8 fails the hook with its decoding error, and with it the discovery.
  py::str name = wire::toBytes(raw.data() + answer->nameBegin, answer->nameEnd - answer->nameBegin)
                     .attr(QV_ID("decode"))("utf-8");
  py::object vid = py::int_(answer->record.vendorId), did = py::int_(answer->record.deviceId);
  py::tuple nameCode = qv::global("CommonMasterDriver").attr(QV_ID("_didToNameCode"))(vid, did);
  py::object vendor = qv::global("IoddBaseDriver").attr(QV_ID("_vidToStr"))(vid, "unknown");
  return py::make_tuple(mac, firmware, vid, did, name, vendor, nameCode[0], nameCode[1], py::none());
}

py::object discoveryBlink(py::object self, py::object target) {
  py::object address = qv::global("IoddBaseDriver").attr(QV_ID("_targetToAddress"))(target);
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), address, -1);
  py::bytes request = wire::toBytes(::rir::request(::rir::ip::kBlink, 0));
  // Blinking only helps a user spot the master: its answer, an error included, changes nothing.
  if (!qv::isOwnMember(self, "_processRIR")) {
    self.attr(QV_ID("_processRIR"))(address, request, stat, "raiseErr"_a = false);
    return py::none();
  }
  // So the answer is taken whatever code it carries: none is passed over to wait for another.
  py::bytes answer = exchange(self, address, request, stat, py::int_(0), false);
  try {
    checkTelegram(answer, py::int_(::rir::ip::kBlink), true);
  } catch (py::error_already_set&) {
    line::oweLate(self, address, 1);  // the rest of a cut answer may still come
    throw;
  }
  return py::none();
}

// ---------------------------------------------------------------- streams

py::object _processStream(py::object self, py::object addr, py::object data) {
  qv::callMethod(self, QV_ID("setUdpTimeout"), 0.0);
  struct Restore {
    py::handle self;
    ~Restore() {
      try {
        qv::callMethod(self, QV_ID("setUdpTimeout"));
      } catch (py::error_already_set& e) {
        e.discard_as_unraisable("restoring the RIR-IP socket time-out");
      }
    }
  } restore{self};
  py::bytes current(data);
  for (;;) {
    fileStream(self, addr, current);
    py::tuple got;
    try {
      got = udpOf(self).attr(QV_ID("recvfrom"))(1024);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_BlockingIOError)) throw;
      return py::make_tuple(py::none(), addr);
    }
    current = py::bytes(got[0]);
    addr = py::tuple(got[1])[0];
    Bytes raw = wire::bytesOf(current);
    if (!(raw.size() > 3 && raw[2] == ::rir::kMarker && raw[3] == ::rir::ip::kStream))
      return py::make_tuple(current, addr);
  }
}

py::object _streamProcessDataStopCmd(py::object self, py::object addr, py::object port) {
  auto p = static_cast<std::uint8_t>(wire::field(port, 8));
  qv::callMethod(self, QV_ID("_sendTMGdata"), addr, wire::toBytes(::rir::request(::rir::kStreamStart, p)));
  return py::none();
}

py::object _checkAndStopStreaming(py::object self, py::object stat) {
  py::list addresses = py::list(self.attr(QV_ID("_pdUnknownStreams")));
  for (py::handle address : addresses) {
    py::object port = self.attr(QV_ID("_pdUnknownStreams"))[address];
    qv::log("info", "RIR-IP: Unexpected streaming detected at %s port %s. Stopping it.", address, port);
    qv::callMethod(self, QV_ID("_streamProcessDataStopCmd"), address, port);
    for (int n = 0;; ++n) {
      if (n >= kMaxBeforeStop)
        qv::raiseT("DriverException", qv::pformat("RIR-IP: %s did not confirm the stop of its stream", address));
      py::tuple got = qv::callMethod(self, QV_ID("_recvRIR"), address, stat);
      Bytes raw = wire::bytesOf(got[0]);
      if (raw[2] == ::rir::kMarker && raw[3] == ::rir::kStreamStart) break;
    }
    self.attr(QV_ID("_pdUnknownStreams")).attr(QV_ID("pop"))(address, py::none());
  }
  return py::none();
}

}  // namespace vend::rir::ipbase

namespace vend::rir {

void dropLeftoversOf(py::handle base, py::handle address) {
  ipbase::dropLeftovers(base, address);
}

void bindRirIpCommDriver(qv::ClassDef& c) {
  c.def("__init__", ipbase::commInit);
}

void bindRirIpBaseDriver(qv::ClassDef& c) {
  namespace op = ipbase;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("close", op::close,
           "Closes the driver: its masters are disconnected (their streams stopped), then the UDP socket "
           "and the HTTP connections are closed. Returns None.")
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Opens the master at `target`: a BalluffMasterDriver for vendor ID 888 (unless useBasicDriver), "
           "else a RirIpMasterDriver, connected when `connect`; returns it.\n"
           "Raises CouldNotOpenMasterException when the master does not answer.")
      .def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           "Looks for RIR-IP masters by UDP broadcast on the host interfaces, or at `address` only; "
           "returns a list of IoddMasterBridge, or the one bridge when one address was asked and one "
           "master answered.")
      .def("_processDiscoverRet", op::_processDiscoverRet, arg("data"), arg("addr"))
      .def("_processDiscoverData", op::_processDiscoverData, arg("data"), arg("addr"), arg("options") = none)
      .def("discoveryBlink", op::discoveryBlink, arg("target"),
           "Makes the master at `target` blink for identification; returns None, also when the master "
           "answers with an error. Raises the failures of the exchange itself (time-out, malformed answer).")
      .def("getMasterInfo", op::getMasterInfo, arg("address"), arg("stat"),
           "Asks the master at `address` for its identity; returns a dict of Address, Vendor ID, Device "
           "ID, Vendor Name, Product Name, Product Code, Firmware Version and Stack Version.\n"
           "Raises MasterException for an answer too short to hold them.")
      .def("readEvent", op::readEvent, arg("address"), arg("port") = none, arg("timeout") = 0,
           "Takes the next buffered event of the master at `address` (of `port`, or the oldest of any "
           "port) after polling the master when due; returns (port, event record), or (None, None) when "
           "there is none.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, arg("address"), arg("port") = none,
           arg("numPorts") = 0,
           "Tells whether events of the master at `address` are buffered: a bool for `port`, or a list of "
           "bools for ports 0 to numPorts-1.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Applies the driver options (timeout, httpTimeout, discoverRetries and the host interfaces); "
           "returns None.")
      .def("_processStream", op::_processStream, arg("addr"), arg("data"))
      .def("_checkAndStopStreaming", op::_checkAndStopStreaming, arg("stat"))
      .def("_streamProcessDataStopCmd", op::_streamProcessDataStopCmd, arg("addr"), arg("port"))
      .def("_sendRIR", op::_sendRIR, arg("address"), arg("bytesdata"), arg("stat"), arg("wait") = 0)
      .def("_sendTMGnoLock", op::_sendTMGnoLock, arg("address"), arg("bytesdata"), arg("stat"), arg("wait") = 0)
      .def("_sendTMGdata", op::_sendTMGdata, arg("address"), arg("data"), arg("wait") = 0)
      .def("_recvRIR", op::_recvRIR, arg("address"), arg("stat"), arg("readStream") = false)
      .def("_processRIR", op::_processRIR, arg("address"), arg("data"), arg("stat"), arg("confCode") = none,
           arg("wait") = 0, arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none, arg("retPort") = none,
           arg("noLock") = false)
      .def_static("_processTMGmsg", op::_processTMGmsg, arg("ret"), arg("confCode"), arg("retPort"))
      .def("_checkUpdateEvents", op::_checkUpdateEvents, arg("address") = none)
      .def_static("isMasterEventCode", op::isMasterEventCode, arg("code"),
                  "Returns True when `code` is an entry of the RIR master-event table.")
      .def_static("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
                  "Returns the name of RIR master event `code` in event mode `mode`; the empty string for "
                  "an unknown code.")
      .def_static("_getMasterInfo", op::_getMasterInfo, arg("data"), arg("address"));
}

}  // namespace vend::rir
