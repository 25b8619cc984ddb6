// vivod_ip_exchange.cpp — ViVodIpBaseDriver's side of the shared UDP socket: a request and its send
// attempts, and the receive dispatcher that sorts every datagram (events and process data of every
// registered master as they arrive, the awaited reply checked, replies no request awaits dropped).
//
// Every exchange holds the base driver's lock, so one request at a time is out: a reply met while
// another master is awaited, or before a request goes out, is a late answer or a copy of one, and
// answers nothing that is pending.
// Tests: tests/vendors/test_vivod_ip_exchange.py.
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::exchange {

using namespace pybind11::literals;

namespace {

// Where datagrams come without the kernel's receive time, a drain ends after this many even while
// datagrams keep coming.
constexpr int kDrainLimit = 64;

// The kernel's receive time of a datagram on the wall clock (CLOCK_REALTIME), in ns; none where the
// platform gives none.
using Stamp = std::optional<long long>;

struct Datagram {
  py::bytes frame;
  py::object sender;
  Stamp stamp;
};

bool registered(py::handle sender) {
  return qv::truthy(qv::commonDrivers().attr(QV_ID("checkMasterDriver"))(sender));
}

bool isFiller(const py::bytes& frame) {
  return PyBytes_GET_SIZE(frame.ptr()) == 1 && PyBytes_AS_STRING(frame.ptr())[0] == '0';
}

// Byte 0 of a datagram that has one.
std::uint8_t identOf(const py::bytes& frame) {
  return static_cast<std::uint8_t>(PyBytes_AS_STRING(frame.ptr())[0]);
}

// What a wait is waiting for.
struct Wait {
  py::object self;
  py::object address;  // None or "": frames of every sender count as the awaited master's
  bool hasAddress;
  py::object stopRet;
  py::object rwIsdu;
  bool readStream;
};

struct Step {
  bool done = false;
  py::object result;
};

Step finished(py::object result) {
  return Step{true, std::move(result)};
}

void handleEvent(const Wait& w, py::bytes frame, py::object sender) {
  try {
    w.self.attr(QV_ID("_processEvent"))(0, frame, sender,
                                        qv::global("ViVodMasterDriver").attr(QV_ID("_parseViVodRawEvent")),
                                        w.self.attr(QV_ID("_processMasterEventsState")), false);
  } catch (py::error_already_set& e) {
    // A broken event frame of any master must not end the exchange that met it.
    if (!e.matches(PyExc_Exception)) throw;
    logIfCaller("debug", "viVod-IP %s: event dropped: %s", sender, e.value());
  }
}

enum class Slot { NoStream, Drop, Deliver };

// The stream's one frame in T // 250 of `sender`. It counts frames, a cut one too, so a frame lost
// does not shift the samples kept.
Slot streamSlot(py::object self, py::object sender) {
  py::dict discard = self.attr(QV_ID("_streamDiscard"));
  if (!discard.contains(sender)) return Slot::NoStream;
  py::object left = discard[sender];
  if (qv::compare(left, py::int_(0), Py_GT)) {
    discard[sender] = left - py::int_(1);
    return Slot::Drop;
  }
  py::object period = qv::getOr(self.attr(QV_ID("_pdSampleTimeMs")), sender, py::int_(250));
  py::object steps = qv::builtin("int")(period.attr(QV_ID("__floordiv__"))(250));
  discard[sender] = qv::builtin("max")(steps - py::int_(1), 0);
  return Slot::Deliver;
}

// A datagram's arrival on the clock samples are aged by (time.monotonic). The kernel stamps it on the
// wall clock, so what that clock has run since is taken off the present: a datagram that waited on the
// socket is as old as it is. Both are read through the time module, so a test clock moves them together.
py::object arrivalOf(const Stamp& stamp) {
  py::object time = qv::global("time");
  py::object now = time.attr(QV_ID("monotonic"))();
  if (!stamp) return now;
  long long wall = time.attr(QV_ID("time_ns"))().cast<long long>();
  return py::float_(now.cast<double>() - static_cast<double>(std::max(0LL, wall - *stamp)) / 1e9);
}

// A process-data sample of `sender`: cached, or kept for its stream one frame in T // 250.
// Returns the sample when the stream keeps it, b"" when it drops it, None when no stream runs.
py::object handleSample(py::object self, py::object sender, py::bytes sample, bool deliver,
                        const Stamp& stamp) {
  // The newest sample with its arrival, also while a stream runs: a read is answered with current data
  // or not at all.
  self.attr(QV_ID("_pdIn"))[sender] = sample;
  self.attr(QV_ID("_pdInTime"))[sender] = arrivalOf(stamp);
  Slot slot = streamSlot(self, sender);
  if (slot == Slot::NoStream) return py::none();
  if (slot == Slot::Drop) {
    logIfCaller("debugPeriodic", "viVod-IP %s: discard PD: %s", sender, sample);
    return py::bytes();
  }
  if (!deliver) {
    py::object queue = qv::getOr(self.attr(QV_ID("_pdStreamBuffer")), sender, py::none());
    if (!queue.is_none()) queue.attr(QV_ID("put_nowait"))(sample);
  }
  return std::move(sample);
}

Step handleProcessData(const Wait& w, py::bytes frame, py::object sender, bool own, const Stamp& stamp) {
  if (!own && !registered(sender)) {
    logIfCaller("debug", "viVod-IP %s: process data of an unknown master dropped", sender);
    return {};
  }
  bool deliver = own && w.readStream;
  ::vivod::Bytes raw = wire::bytesOf(frame);
  py::object kept;
  try {
    kept = handleSample(w.self, sender, wire::toBytes(::vivod::sampleOf(raw)), deliver, stamp);
  } catch (const ::vivod::ShortFrame& e) {
    // A cut sample would pass for the device's process data; it still takes its place in the stream.
    logIfCaller("debug", "viVod-IP %s: process-data frame dropped (%s): %s", sender, e.what(), frame);
    kept = streamSlot(w.self, sender) == Slot::NoStream ? py::object(py::none()) : py::object(py::bytes());
  }
  // Without a stream the sample is only cached, and a stream read goes on waiting.
  if (deliver && !kept.is_none()) return finished(kept);
  if (own && qv::compare(w.stopRet, py::int_(::vivod::kPdRequest), Py_EQ)) return finished(frame);
  return {};
}

Step checkReply(const Wait& w, py::bytes frame) {
  py::object md = qv::global("ViVodMasterDriver");
  py::tuple isdu = qv::truthy(w.rwIsdu) ? py::tuple(qv::builtin("tuple")(w.rwIsdu)) : py::tuple();
  try {
    md.attr(QV_ID("_checkCmdRet"))(frame, w.stopRet);
    if (py::len(isdu) == 0) return finished(frame);
    return finished(md.attr(QV_ID("_processIsduRet"))(frame, isdu[0], isdu[1], isdu[2]));
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "InvalidDataException") && !qv::matchesT(e, "RequestException")) throw;
    logIfCaller("debug", "%s", py::str(e.value()));
    return {};
  }
}

Step handle(const Wait& w, py::bytes frame, py::object sender, const Stamp& stamp) {
  if (py::len(frame) == 0) {
    logIfCaller("debug", "viVod-IP %s: empty datagram dropped", sender);
    return {};
  }
  std::uint8_t ident = identOf(frame);
  bool own = !w.hasAddress || qv::compare(sender, w.address, Py_EQ);
  if (ident == ::vivod::kShortEvent || ident == ::vivod::kEvent) {
    handleEvent(w, frame, sender);
    return {};
  }
  if (ident == ::vivod::kPdIn) return handleProcessData(w, frame, sender, own, stamp);
  if (!own) {
    if (isFiller(frame)) {
      py::object heard = w.self.attr(QV_ID("_discoverHeard"));
      if (!heard.is_none() && !qv::contains(heard, sender)) heard.attr(QV_ID("append"))(sender);
    } else {
      logIfCaller("debug", "viVod-IP %s: late reply dropped: %s", sender, frame);
    }
    return {};
  }
  if (qv::compare(w.stopRet, py::int_(::vivod::kPdRequest), Py_EQ)) return finished(frame);
  if (isFiller(frame)) return {};
  if (w.readStream) {
    logIfCaller("debug", "viVod-IP %s: reply dropped while reading the stream: %s", sender, frame);
    return {};
  }
  return checkReply(w, frame);
}

void finish(py::object self, py::object address, py::object stat, double t0, long long k) {
  if (!stat.is_none()) {
    stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
    stat.attr(QV_ID("receiveRepeats")).attr(QV_ID("add"))(k);
  }
  self.attr(QV_ID("_hasConnErr"))[address] = false;
}

using Clock = std::chrono::steady_clock;

// The shared socket; once the base driver is closed there is none, and no master of the family is reached.
py::object socketOf(py::handle self) {
  py::object sock = self.attr(QV_ID("_udp"));
  if (sock.is_none()) qv::raiseT("MasterNotConnectedException");
  return sock;
}

Clock::duration seconds(py::handle limit) {
  double s = limit.is_none() ? 0.0 : limit.cast<double>();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

#ifdef SO_TIMESTAMPNS
void askForStamps(py::handle sock) {
  try {
    sock.attr(QV_ID("setsockopt"))(SOL_SOCKET, SO_TIMESTAMPNS, 1);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
}

Stamp stampIn(py::handle ancillary) {
  for (py::handle item : ancillary) {
    py::tuple c = py::reinterpret_borrow<py::tuple>(item);
    if (c[0].cast<int>() != SOL_SOCKET || c[1].cast<int>() != SCM_TIMESTAMPNS) continue;
    std::string raw = py::bytes(c[2]);
    if (raw.size() < sizeof(timespec)) continue;
    timespec at{};
    std::memcpy(&at, raw.data(), sizeof at);
    return static_cast<long long>(at.tv_sec) * 1000000000LL + at.tv_nsec;
  }
  return std::nullopt;
}
#endif

// One datagram as the socket is set (its time-out, or none waiting), with its receive time where the
// kernel gives one; raises as the socket's receive does.
Datagram receiveOne(py::handle sock) {
#ifdef SO_TIMESTAMPNS
  py::tuple got = sock.attr(QV_ID("recvmsg"))(1024, CMSG_SPACE(sizeof(timespec)));
  Datagram d{got[0], py::tuple(got[3])[0], stampIn(got[1])};
  // A socket made anew (initUdp again) stamps from its next datagram on.
  if (!d.stamp) askForStamps(sock);
  return d;
#else
  py::tuple got = sock.attr(QV_ID("recvfrom"))(1024);
  return Datagram{got[0], py::tuple(got[1])[0], std::nullopt};
#endif
}

long long wallClockNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One datagram into `got`, received by `end`; false when none came in time. A socket without a
// time-out (None) blocks as it is set. The socket's own time-out is put back on every way out.
bool receiveBy(py::object sock, py::object limit, Clock::time_point end, Datagram& got) {
  bool bounded = !limit.is_none();
  if (bounded) {
    double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0) return false;
    sock.attr(QV_ID("settimeout"))(left);
  }
  try {
    got = receiveOne(sock);
  } catch (py::error_already_set& e) {
    if (bounded) sock.attr(QV_ID("settimeout"))(limit);
    if (!wire::isTimeout(e)) throw;
    return false;
  }
  if (bounded) sock.attr(QV_ID("settimeout"))(limit);
  return true;
}

long long attempts(py::object self, py::object retries, const char* field) {
  long long n = qv::index(retries.is_none() ? py::object(self.attr(field)) : retries);
  if (n < 1) qv::raiseT("DriverException", qv::pformat("viVod-IP: %s attempts: nothing to do", n));
  return n;
}

}  // namespace

void stampArrivals(py::handle sock) {
#ifdef SO_TIMESTAMPNS
  askForStamps(sock);
#endif
}

namespace {

// A reply of the awaited master met outside its wait: a late answer or a copy.
bool lateReplyOf(const Wait& w, const Datagram& d) {
  if (!w.hasAddress || !qv::compare(d.sender, w.address, Py_EQ)) return false;
  if (py::len(d.frame) == 0 || isFiller(d.frame)) return false;
  std::uint8_t ident = identOf(d.frame);
  if (ident == ::vivod::kPdIn || ident == ::vivod::kShortEvent || ident == ::vivod::kEvent) return false;
  logIfCaller("debug", "viVod-IP %s: late reply dropped: %s", d.sender, d.frame);
  return true;
}

// Reads until the socket is empty or a datagram came after the drain began, so a reader gets the
// newest sample however many wait; without receive times, at most kDrainLimit datagrams.
void drain(const Wait& w) {
  py::object sock = w.self.attr(QV_ID("_udp"));
  if (sock.is_none() || !qv::mayHaveInput(sock)) return;
  const long long began = wallClockNs();
  py::object previous = sock.attr(QV_ID("gettimeout"))();
  sock.attr(QV_ID("settimeout"))(0.0);
  try {
    for (int unstamped = 0; unstamped < kDrainLimit;) {
      Datagram d;
      try {
        d = receiveOne(sock);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        break;  // nothing left (BlockingIOError)
      }
      logIfCaller("debugSendRecv", "viVod-IP %s: recv %s", d.sender, d.frame);
      if (!d.stamp) ++unstamped;
      if (!lateReplyOf(w, d)) handle(w, d.frame, d.sender, d.stamp);
      if (d.stamp && *d.stamp > began) break;
    }
  } catch (...) {
    sock.attr(QV_ID("settimeout"))(previous);
    throw;
  }
  sock.attr(QV_ID("settimeout"))(previous);
}

}  // namespace

// Sorts what waits on the socket without blocking. The replies of `address` met here came before its
// request went out: late answers or copies, dropped.
void drainPending(py::object self, py::object address) {
  drain(Wait{self, address, qv::truthy(address), py::none(), py::none(), false});
}

// Sorts what waits on the socket for no master: events and process data of known masters, the rest
// dropped.
void drainUnasked(py::object self) {
  drain(Wait{self, py::none(), true, py::none(), py::none(), false});
}

// A master that got no answer in time may still answer, ahead of its answer to the next request; a page
// or information answer names nothing that tells the two apart. So the next request to that master first
// waits those answers out, at most one time-out after the exchange (`_lateAnswers`: address to the steady
// deadline and the number of answers owed).
void oweLate(py::object self, py::object address, py::object limit, long long owed) {
  if (limit.is_none()) return;
  py::object store = py::getattr(self, QV_ID("_lateAnswers"), py::none());
  if (store.is_none()) {
    store = py::dict();
    self.attr(QV_ID("_lateAnswers")) = store;
  }
  const auto until = (Clock::now() + seconds(limit)).time_since_epoch().count();
  store[address] = py::make_tuple(py::int_(static_cast<long long>(until)), py::int_(owed));
}

void waitOutLate(py::object self, py::object address) {
  py::object store = py::getattr(self, QV_ID("_lateAnswers"), py::none());
  if (store.is_none() || !qv::contains(store, address)) return;
  py::tuple entry = store.attr(QV_ID("pop"))(address);
  const Clock::time_point end{Clock::duration{entry[0].cast<long long>()}};
  long long owed = qv::index(entry[1]);
  py::object sock = socketOf(self);
  py::object limit = sock.attr(QV_ID("gettimeout"))();
  if (limit.is_none()) return;
  Wait w{self, address, true, py::none(), py::none(), false};
  while (owed > 0) {
    Datagram d;
    if (!receiveBy(sock, limit, end, d)) return;
    logIfCaller("debugSendRecv", "viVod-IP %s: recv %s", d.sender, d.frame);
    if (lateReplyOf(w, d)) {
      --owed;
      continue;
    }
    handle(w, d.frame, d.sender, d.stamp);
  }
}

void dispatchUnasked(py::object self, py::object frame, py::object sender) {
  py::bytes b = py::reinterpret_borrow<py::bytes>(frame);
  if (py::len(b) == 0) return;
  Wait w{self, sender, true, py::none(), py::none(), false};
  std::uint8_t ident = identOf(b);
  if (ident == ::vivod::kShortEvent || ident == ::vivod::kEvent) handleEvent(w, b, sender);
  if (ident == ::vivod::kPdIn) handleProcessData(w, b, sender, false, std::nullopt);
}

py::object _rcv(py::object self, py::object address, py::object stat, py::object stopRet, py::object rwIsdu,
                py::object readStream, py::object retries) {
  Wait w{self, address, qv::truthy(address), stopRet, rwIsdu, qv::truthy(readStream)};
  double t0 = qv::now();
  long long n = attempts(self, retries, "_recvRetries");
  py::object sock = socketOf(self);
  py::object limit = sock.attr(QV_ID("gettimeout"))();
  for (long long k = 0; k < n; ++k) {
    // An attempt lasts the socket's time-out however many datagrams meet it on the way: a master
    // that streams while it stays silent to the request must not hold the wait (and the lock).
    auto end = Clock::now() + seconds(limit);
    while (true) {
      Datagram got;
      bool came;
      try {
        came = receiveBy(sock, limit, end, got);
      } catch (py::error_already_set& e) {
        // The socket closed under the wait by the base driver's close.
        if (e.matches(PyExc_OSError) && py::object(self.attr(QV_ID("_udp"))).is_none())
          qv::raiseT("MasterNotConnectedException");
        throw;
      }
      if (!came) {
        if (k < n - 1) break;
        if (w.hasAddress && retries.is_none()) self.attr(QV_ID("_hasConnErr"))[address] = true;
        qv::raiseBuiltin("TimeoutError", "timed out");
      }
      logIfCaller("debugSendRecv", "viVod-IP %s: recv %s", got.sender, got.frame);
      Step s = handle(w, got.frame, got.sender, got.stamp);
      if (s.done) {
        finish(self, address, stat, t0, k);
        return s.result;
      }
    }
  }
  return py::none();  // not reached: the last attempt's time-out is raised
}

py::object _send(py::object self, py::object address, py::object udp) {
  logIfCaller("debugSendRecv", "viVod-IP %s: send %s", address, udp);
  py::object sock = socketOf(self);
  try {
    sock.attr(QV_ID("sendto"))(udp, py::make_tuple(address, self.attr(QV_ID("_udpport"))));
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_OSError) && qv::truthy(address)) self.attr(QV_ID("_hasConnErr"))[address] = true;
    throw;
  }
  return py::none();
}

py::object _sendRcvNoLock(py::object self, py::object address, py::object udp, py::object stat,
                          py::object stopRet, py::object rwIsdu, py::object retries) {
  double t0 = qv::now();
  self.attr(QV_ID("lastConnTime"))[address] = t0;
  long long n = attempts(self, retries, "_sendRetries");
  bool known = qv::truthy(address);
  if (known) {
    waitOutLate(self, address);
    drainPending(self, address);
  }
  for (long long r = 0; r < n; ++r) {
    py::object result;
    try {
      qv::callMethod(self, QV_ID("_send"), address, udp);
      result = qv::callMethod(self, QV_ID("_rcv"), address, stat, stopRet, rwIsdu, false, retries);
    } catch (py::error_already_set& e) {
      if (!wire::isTimeout(e)) throw;
      if (r < n - 1) continue;
      if (retries.is_none() || qv::compare(retries, py::int_(1), Py_GT))
        logIfCaller("debug", "viVod-IP: send timeout (%s): %s", address, udp.attr(QV_ID("hex"))());
      if (known) oweLate(self, address, py::object(socketOf(self).attr(QV_ID("gettimeout"))()), n);
      throw;
    }
    // An answer taken in attempt r may be an earlier send's, late: r answers can still come.
    if (known && r > 0) oweLate(self, address, py::object(socketOf(self).attr(QV_ID("gettimeout"))()), r);
    if (!stat.is_none()) {
      stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
      stat.attr(QV_ID("sendRepeats")).attr(QV_ID("add"))(r);
    }
    return result;
  }
  return py::none();  // not reached
}

py::object _sendRcv(py::object self, py::object address, py::object udp, py::object stat, py::object stopRet,
                    py::object rwIsdu, py::object retries) {
  return qv::withThreadLock(self, [&] {
    return qv::callMethod(self, QV_ID("_sendRcvNoLock"), address, udp, stat, stopRet, rwIsdu, retries);
  });
}

py::object _writeCmdEx(py::object self, py::object address, py::object cmd, py::object stat, py::object value,
                       py::object noLock, py::object rwIsdu, py::object retries) {
  py::object frame = qv::global("ViVodMasterDriver").attr(QV_ID("_genCmd"))(cmd, value);
  py::handle op = qv::truthy(noLock) ? QV_ID("_sendRcvNoLock") : QV_ID("_sendRcv");
  return qv::callMethod(self, op, address, frame, stat, cmd, rwIsdu, retries);
}

py::object _writeCmd(py::object self, py::object address, py::object cmd, py::object stat, py::object value,
                     py::object noLock) {
  py::object reply = qv::callMethod(self, QV_ID("_writeCmdEx"), address, cmd, stat, value, noLock);
  return qv::global("ViVodMasterDriver").attr(QV_ID("_processCmdRet"))(reply, cmd);
}

py::object _readCmdStr(py::object self, py::object address, py::object cmd, py::object stat,
                       py::object noLock) {
  py::object payload = qv::callMethod(self, QV_ID("_writeCmd"), address, cmd, stat, py::bytes(), noLock);
  return payload.attr(QV_ID("decode"))("utf-8");
}

}  // namespace vend::vivod::exchange

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ip_exchange.py.
void bindViVodIpExchange(qv::ClassDef& c) {
  namespace op = exchange;
  using py::arg;
  py::object none = py::none();
  c.def("_readCmdStr", op::_readCmdStr, arg("address"), arg("cmd"), arg("stat"), arg("noLock") = false)
      .def("_writeCmd", op::_writeCmd, arg("address"), arg("cmd"), arg("stat"), arg("value") = py::bytes(),
           arg("noLock") = false)
      .def("_writeCmdEx", op::_writeCmdEx, arg("address"), arg("cmd"), arg("stat"),
           arg("value") = py::bytes(), arg("noLock") = false, arg("rwIsdu") = none, arg("retries") = none)
      .def("_sendRcv", op::_sendRcv, arg("address"), arg("udp"), arg("stat"), arg("stopRet"), arg("rwIsdu"),
           arg("retries"))
      .def("_sendRcvNoLock", op::_sendRcvNoLock, arg("address"), arg("udp"), arg("stat"), arg("stopRet"),
           arg("rwIsdu"), arg("retries"))
      .def("_send", op::_send, arg("address"), arg("udp"))
      .def("_rcv", op::_rcv, arg("address"), arg("stat"), arg("stopRet"), arg("rwIsdu") = none,
           arg("readStream") = false, arg("retries") = none);
}

}  // namespace vend::vivod
