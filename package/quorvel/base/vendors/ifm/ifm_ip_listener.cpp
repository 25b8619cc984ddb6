// ifm_ip_listener.cpp — the push side of IfmIpBaseDriver: the registry of event, smob and timer
// subscriptions on the shared TCP listeners, the listener thread that takes the masters' pushes apart
// (ifm_push.hpp), answers them and files events and timer samples.
// Tests: tests/vendors/test_ifm_ip_listener.py.
#include "vendors/ifm/ifm.hpp"
#include "vendors/ifm/ifm_push.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vend::ifm::listener {

using namespace pybind11::literals;

// Every receive on a push connection waits at most this long, the first one included.
constexpr double kReceiveSecs = 0.5;
// Receive waits in a row that a connection may stay without a request in progress before it is closed.
constexpr int kIdleReceives = 10;
// One request must be complete within this time, however slowly its octets come.
constexpr double kRequestSecs = 5.0;
constexpr std::size_t kReceiveSize = 4096;
constexpr const char* kPortPrefix = "/iolinkmaster/port[";

py::tuple sharedLists(py::handle self) {
  return py::make_tuple(self.attr(QV_ID("_smobListenerPorts")), self.attr(QV_ID("_timerListenerAdrs")),
                        self.attr(QV_ID("_eventListenerPorts")));
}

py::object listOf(py::handle table, py::handle key) {
  return qv::getOr(table, key, py::none());
}

py::object threads(py::handle self) {
  return self.attr(QV_ID("_eventListenerThreads"));
}

template <typename F>
void serialised(py::handle self, F&& f) {
  qv::withHeld(self.attr(QV_ID("_listenerRegistryLock")), std::forward<F>(f));
}

// ---------------------------------------------------------------- queries

py::object getEventListenerAddrPorts(py::object self, py::object netAddr) {
  return listOf(self.attr(QV_ID("_eventListenerPorts")), netAddr);
}

py::object getSmobListenerAddrPorts(py::object self, py::object netAddr) {
  return listOf(self.attr(QV_ID("_smobListenerPorts")), netAddr);
}

py::object getTimerListenerAddrAdrs(py::object self, py::object netAddr) {
  return listOf(self.attr(QV_ID("_timerListenerAdrs")), netAddr);
}

py::object getSmobListenerDtMs(py::object self, py::object address) {
  return qv::getOr(self.attr(QV_ID("_smobListenerDtMs")), address, py::int_(0));
}

py::object getTimerListenerDtMs(py::object self, py::object tmr, py::object address) {
  return qv::getOr(self.attr(QV_ID("_timerListenerDtMs")), py::make_tuple(address, tmr), py::int_(0));
}

py::object getTimerActiveIndexes(py::object self, py::object address) {
  py::list out;
  for (py::handle item : self.attr(QV_ID("_timerListenerDtMs")).attr(QV_ID("items"))()) {
    py::tuple key = py::reinterpret_borrow<py::tuple>(item[py::int_(0)]);
    if (!qv::compare(key[0], address, Py_EQ) || !qv::truthy(item[py::int_(1)]) || qv::contains(out, key[1])) continue;
    out.append(key[1]);
  }
  return std::move(out);
}

py::object hasSubscribedPort(py::object address, py::object port, py::object portList) {
  if (port.is_none()) return py::bool_(qv::truthy(portList));
  py::object ports = qv::getOr(portList, address, py::none());
  return py::bool_(!ports.is_none() && qv::truthy(ports) && qv::contains(ports, port));
}

py::object hasEventSubscribedPort(py::object self, py::object address, py::object port) {
  return qv::callMethod(self, QV_ID("_hasSubscribedPort"), address, port, self.attr(QV_ID("_eventSubscribedPorts")));
}

py::object hasTimerSubscribedPort(py::object self, py::object address, py::object port) {
  return qv::callMethod(self, QV_ID("_hasSubscribedPort"), address, port, self.attr(QV_ID("_timerSubscribedPorts")));
}

// ---------------------------------------------------------------- starts and stops

py::object listenerFn(py::handle self) {
  return self.attr(QV_ID("_eventListener"));
}

py::object isIpAddress(py::handle address) {
  return qv::global("IoddBaseDriver").attr(QV_ID("isIpAddress"))(address);
}

// Masters known by a host name, by the address the name resolved to when their listener was started:
// a full listener tells their connections from strangers' without a look-up on its own thread.
py::object resolvedNames(py::handle self) {
  return py::getattr(self, QV_ID("_listenerNameAddrs"), py::none());
}

// A master's host name, looked up on the caller's thread before the registry's lock is taken, so that
// one slow name service never holds up other masters' starts and stops: nullopt for an IP address, None
// for a name that does not resolve now (left to the look-up on its connection's thread).
std::optional<py::object> lookUpName(py::handle address) {
  if (!py::isinstance<py::str>(address) || qv::truthy(isIpAddress(address))) return std::nullopt;
  try {
    return qv::import("socket").attr(QV_ID("gethostbyname"))(address);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
    return py::none();
  }
}

// Under the registry's lock.
void noteName(py::handle self, py::handle address, const std::optional<py::object>& resolved) {
  if (!resolved) return;
  py::object names = resolvedNames(self);
  if (names.is_none()) {
    names = py::dict();
    self.attr(QV_ID("_listenerNameAddrs")) = names;
  }
  if (resolved->is_none())
    names.attr(QV_ID("pop"))(address, py::none());
  else
    names[address] = *resolved;
}

// One start of the shared listener. A listening address that cannot be bound is logged and the start
// returns: the subscription at the master goes ahead, and its pushes are refused until a later start binds.
template <typename... A>
void startOne(py::handle self, A&&... args) {
  try {
    self.attr(QV_ID("_startListener"))(std::forward<A>(args)..., "shared"_a = true);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "DriverException")) throw;
    py::object cause = e.value().attr(QV_ID("__context__"));
    if (cause.is_none() || PyObject_IsInstance(cause.ptr(), PyExc_OSError) != 1) throw;
    qv::log("error", "%s", py::str(e.value()));
  }
}

py::object startEventListener(py::object self, py::object address, py::object port, py::object netAddr) {
  std::optional<py::object> resolved = lookUpName(address);
  serialised(self, [&] {
    noteName(self, address, resolved);
    startOne(self, address, port, netAddr, "event", threads(self), py::make_tuple(address, port),
             self.attr(QV_ID("_eventListenerPorts")), self.attr(QV_ID("_eventSubscribedPorts")), listenerFn(self));
  });
  return py::none();
}

py::object stopEventListener(py::object self, py::object address, py::object port, py::object netAddr) {
  serialised(self, [&] {
    self.attr(QV_ID("_stopListener"))(address, port, netAddr, "event", threads(self),
                   py::make_tuple(address, port), self.attr(QV_ID("_eventListenerPorts")),
                   self.attr(QV_ID("_eventSubscribedPorts")), "shared"_a = sharedLists(self));
  });
  return py::none();
}

py::object startSmobListener(py::object self, py::object address, py::object ports, py::object dtMs,
                             py::object netAddr) {
  std::optional<py::object> resolved = lookUpName(address);
  serialised(self, [&] {
    noteName(self, address, resolved);
    for (py::handle port : ports)
      startOne(self, address, port, netAddr, "smob", threads(self), py::make_tuple(address, port),
               self.attr(QV_ID("_smobListenerPorts")), py::none(), listenerFn(self), dtMs, address,
               self.attr(QV_ID("_smobListenerDtMs")));
  });
  return py::none();
}

// An interval stays recorded while the listener runs; only the stop that ends the listener drops it.
py::object stopSmobListener(py::object self, py::object address, py::object ports, py::object netAddr) {
  serialised(self, [&] {
    for (py::handle port : ports)
      self.attr(QV_ID("_stopListener"))(address, port, netAddr, "smob", threads(self), py::make_tuple(address, port),
                     self.attr(QV_ID("_smobListenerPorts")), py::none(), address,
                     self.attr(QV_ID("_smobListenerDtMs")), "shared"_a = sharedLists(self));
  });
  return py::none();
}

py::object startTimerListener(py::object self, py::object address, py::object tmr, py::object adrs, py::object dtMs,
                              py::object netAddr) {
  std::optional<py::object> resolved = lookUpName(address);
  serialised(self, [&] {
    noteName(self, address, resolved);
    for (py::handle adr : adrs)
      startOne(self, address, adr, netAddr, "timer", threads(self), py::make_tuple(address, tmr, adr),
               self.attr(QV_ID("_timerListenerAdrs")), self.attr(QV_ID("_timerSubscribedPorts")), listenerFn(self),
               dtMs, py::make_tuple(address, tmr), self.attr(QV_ID("_timerListenerDtMs")));
  });
  return py::none();
}

py::object stopTimerListener(py::object self, py::object address, py::object tmr, py::object adrs,
                             py::object netAddr) {
  serialised(self, [&] {
    for (py::handle adr : adrs)
      self.attr(QV_ID("_stopListener"))(address, adr, netAddr, "timer", threads(self),
                     py::make_tuple(address, tmr, adr), self.attr(QV_ID("_timerListenerAdrs")),
                     self.attr(QV_ID("_timerSubscribedPorts")), py::make_tuple(address, tmr),
                     self.attr(QV_ID("_timerListenerDtMs")), "shared"_a = sharedLists(self));
  });
  return py::none();
}

// ---------------------------------------------------------------- timer pushes

py::object processTimer(py::object self, py::object evnum, py::object pload, py::object addr) {
  py::object logger = qv::logger();
  py::object tmr = py::none(), counter = py::none();
  py::dict pdIn, data;
  py::object fromhex = py::type::of(py::bytes()).attr(QV_ID("fromhex"));
  py::object master = qv::global("IfmMasterDriver");
  for (py::handle item : pload.attr(QV_ID("items"))()) {
    py::object key = item[py::int_(0)];
    py::object entry = item[py::int_(1)];
    py::object code = entry[py::str("code")];
    if (!qv::compare(code, py::int_(200), Py_EQ)) {
      logger.attr(QV_ID("warning"))("ifm received stream data with error code %s at %s from %s", code, key, addr);
      continue;
    }
    py::object value = entry[py::str("data")];
    std::string k = py::str(key).cast<std::string>();
    const std::string timerHead = "/timer[";
    const std::string counterTail = "/counter";
    if (k.rfind(timerHead, 0) == 0 && k.size() >= counterTail.size() &&
        k.compare(k.size() - counterTail.size(), counterTail.size(), counterTail) == 0) {
      std::size_t close = k.find(']', timerHead.size());
      tmr = qv::builtin("int")(py::str(k.substr(timerHead.size(), close == std::string::npos ? std::string::npos
                                                                                            : close - timerHead.size())));
      counter = value;
      continue;
    }
    py::object bytes = fromhex(value);
    const std::string pdTail = "/iolinkdevice/pdin";
    if (k.size() >= pdTail.size() && k.compare(k.size() - pdTail.size(), pdTail.size(), pdTail) == 0)
      pdIn[master.attr(QV_ID("_parseAdrPort"))(key, 19)] = bytes;
    else
      data[key] = bytes;
  }
  qv::withThreadLock(self, [&] {
    qv::callMethod(self, QV_ID("_timerPush"), addr, evnum, tmr, counter, pdIn, data, logger);
  });
  return py::none();
}

py::object timerPush(py::object self, py::object addr, py::object, py::object tmr, py::object counter, py::object pdIn,
                     py::object data, py::object logger) {
  if (qv::truthy(pdIn)) {
    py::object queue = qv::getOr(self.attr(QV_ID("_pdStreamBuffer")), addr, py::none());
    if (!queue.is_none())
      queue.attr(QV_ID("put"))(py::make_tuple(tmr, counter, pdIn));
    else
      logger.attr(QV_ID("warning"))("ifm ignore received stream process data for %s (timer %s): not registered", addr,
                                    tmr);
  }
  if (qv::truthy(data)) {
    py::object queue = qv::getOr(self.attr(QV_ID("_dataStreamBuffer")), addr, py::none());
    if (!queue.is_none())
      queue.attr(QV_ID("put"))(py::make_tuple(tmr, counter, data));
    else
      logger.attr(QV_ID("warning"))("ifm ignore received stream data for %s (timer %s): not registered", addr, tmr);
  }
  return py::none();
}

// ---------------------------------------------------------------- the listener thread

// Every log line that carries what a peer sent goes through here: the whole line escaped, so a peer's
// CR LF cannot forge a line of its own.
// The connection threads may still finish a line after the caller object is gone: it is dropped then.
template <typename... A>
void logPeer(const char* level, const char* fmt, A&&... args) {
  py::object to = qv::loggerIfCaller();
  if (to.is_none() || qv::logDrops(to, level)) return;
  std::string text = qv::pformat(fmt, std::forward<A>(args)...).template cast<std::string>();
  to.attr(level)("%s", py::str(::ifm::printable(text)));
}

// The master address (as its driver holds it) that a push from `peer` belongs to, or None: only masters
// with a subscription on this listener may push to it. Masters known by their IP address, or by a host
// name resolved at their start, are matched without a look-up; `named` tells whether masters known by a
// host name are left to resolve.
py::object listedSource(py::handle self, py::handle netAddr, py::handle peer, bool& named) {
  py::object names = resolvedNames(self);
  named = false;
  for (py::handle table : sharedLists(self)) {
    py::object entries = listOf(table, netAddr);
    if (entries.is_none()) continue;
    for (py::handle entry : py::list(entries)) {
      py::object address = entry[py::int_(0)];
      if (address.equal(peer)) return address;
      if (qv::truthy(isIpAddress(address))) continue;
      if (!names.is_none() && qv::getOr(names, address, py::none()).equal(peer)) return address;
      named = true;
    }
  }
  return py::none();
}

// The master known by a host name that resolves to `peer`, or None. A name look-up may take long: it is
// made on the connection's own thread, never on the listener's.
py::object resolvedSource(py::handle self, py::handle netAddr, py::handle peer) {
  py::object socket = qv::import("socket");
  for (py::handle table : sharedLists(self)) {
    py::object entries = listOf(table, netAddr);
    if (entries.is_none()) continue;
    for (py::handle entry : py::list(entries)) {
      py::object address = entry[py::int_(0)];
      if (qv::truthy(isIpAddress(address))) continue;
      try {
        if (socket.attr(QV_ID("gethostbyname"))(address).equal(peer)) return address;
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
      }
    }
  }
  return py::none();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void dispatch(py::handle self, py::handle event, py::handle addr) {
  py::object data = event[py::str("data")];
  py::object evnum = qv::builtin("int")(data[py::str("eventno")]);
  py::list halves = py::str(data[py::str("srcurl")]).attr(QV_ID("split"))("/", 1);
  if (halves.size() != 2) qv::raiseBuiltin("ValueError", "srcurl without '/'");
  py::object payload = data[py::str("payload")];
  if (qv::truthy(halves[1].attr(QV_ID("startswith"))("timer["))) {
    qv::callMethod(self, QV_ID("_processTimer"), evnum, payload, addr);
    return;
  }
  py::object fromhex = py::type::of(py::bytes()).attr(QV_ID("fromhex"));
  py::object master = qv::global("IfmMasterDriver");
  std::string eventTail = "/" + py::str(master.attr(QV_ID("STR_IOLINK_EVENT"))).cast<std::string>();
  for (py::handle item : payload.attr(QV_ID("items"))()) {
    py::object key = item[py::int_(0)];
    py::object entry = item[py::int_(1)];
    py::object code = entry[py::str("code")];
    if (!qv::compare(code, py::int_(200), Py_EQ)) {
      logPeer("warning", "ifm received event with error code %s from %s", code, addr);
      continue;
    }
    py::object raw = fromhex(entry[py::str("data")]);
    std::string k = py::str(key).cast<std::string>();
    py::object port = py::none();
    if (k.rfind(kPortPrefix, 0) == 0)
      port = master.attr(QV_ID("_parseAdrPort"))(key, std::char_traits<char>::length(kPortPrefix));
    if (!endsWith(k, eventTail)) {
      logPeer("warning", "ifm received unknown event type from %s: %s", addr, key);
      continue;
    }
    qv::withThreadLock(self, [&] {
      qv::callMethod(self, QV_ID("_processEvent"), port, raw, addr, qv::global("CommDriver").attr(QV_ID("_parseRirRawEvent")));
    });
  }
}

// A push of a sender that no master registered in the driver family: the family drops it (a line in the
// log) whatever it holds, and a refused connection is logged too. A stranger could flood the log that way,
// so such a line goes at most once an interval; the ones held back are counted into the next (`summary`).
class LogGate {
 public:
  explicit LogGate(const char* summary) : summary_(summary) {}
  bool admit() {
    double t = qv::now();
    if (t >= next_ || t < next_ - kSecs) {
      // counted before logging: another connection's thread may come while a line is written
      long long skipped = skipped_;
      skipped_ = 0;
      next_ = t + kSecs;
      if (skipped > 0) qv::log("warning", summary_, skipped);
      return true;
    }
    ++skipped_;
    return false;
  }

 private:
  static constexpr double kSecs = 10.0;
  const char* summary_;
  double next_ = 0;
  long long skipped_ = 0;
};

// One push body: decoded only now that it is whole; `shown` is what arrived, for the log. The masters'
// notification names its subscription's client id and callback path.
void handleBody(py::handle self, const std::string& body, const std::string& shown, py::handle addr,
                LogGate* stranger) {
  if (stranger && !qv::truthy(qv::commonDrivers().attr(QV_ID("checkMasterDriver"))(addr)) && !stranger->admit())
    return;
  py::str text = py::str(py::bytes(body).attr(QV_ID("decode"))("utf-8"));
  py::object event = py::none();
  if (!body.empty()) event = qv::import("json").attr(QV_ID("loads"))(text);
  if (!qv::truthy(event)) {
    logPeer("warning", "ifm failed to process event for %s: %s", addr,
            py::str(py::bytes(shown).attr(QV_ID("decode"))("utf-8", "replace")));
    return;
  }
  py::object cid = event[py::str("cid")];
  py::object adr = event[py::str("adr")];
  // ifm's published notification template sends "adr" empty, other masters the callback path
  bool ours = adr.equal(self.attr(QV_ID("_cbAdr"))) || adr.equal(py::str(""));
  if (!cid.equal(self.attr(QV_ID("_cid"))) || !ours) {
    logPeer("debugPeriodic", "ifm event listener %s: foreign event discarded (cid %s, adr %s)", addr, cid, adr);
    return;
  }
  dispatch(self, event, addr);
}

bool isTimeout(const py::error_already_set& e) {
  return e.matches(PyExc_TimeoutError) || qv::matches(e, qv::import("socket").attr(QV_ID("timeout")));
}

void closeQuietly(py::handle sock) {
  try {
    sock.attr(QV_ID("close"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
  }
}

void shutDownQuietly(py::handle sock) {
  try {
    sock.attr(QV_ID("shutdown"))(qv::import("socket").attr(QV_ID("SHUT_RDWR")));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
  }
}

// The connections a listener serves: each with the time it was accepted, whether it waits between
// requests (idle), whether it is kept (from the listener's own host or a registered master: never ended
// to make room) and whether it is being ended, so that a full listener makes room among strangers'.
constexpr int kAcceptedAt = 0, kIdle = 1, kKept = 2, kEnding = 3;  // the fields of a connection's state

struct Served {
  py::dict conns;    // conn -> [accepted at, idle, kept, ending]
  py::list threads;  // the connection threads, joined when the listener stops
  py::object sock;   // the listening socket
  std::string host;  // the listener's own address: only a connection from there may stop it
  std::atomic<bool> stopping{false};  // set by its own stop, before the accept is ended
  LogGate strangers{"ifm event listener: %s more pushes of unregistered senders dropped"};
  py::object thread;  // the listener's own
};

// The listeners running in this process, for the stop at exit; touched only with the GIL held. Never
// destroyed: it outlives the interpreter.
std::vector<std::weak_ptr<Served>>& running() {
  static auto* listeners = new std::vector<std::weak_ptr<Served>>();
  return *listeners;
}

// The stop request: a line that is exactly ";". Only the host itself may send it (a stop is a
// connection to the listener's own address); from any other sender it is no stop.
bool holdsStop(const std::string& buffer) {
  std::size_t at = 0;
  while (true) {
    std::size_t end = buffer.find("\r\n", at);
    if (buffer.compare(at, end == std::string::npos ? std::string::npos : end - at, ";") == 0) return true;
    if (end == std::string::npos) return false;
    at = end + 2;
  }
}

// A stopped listener's connections are shut down; their threads end at once unless a push is being
// filed, which gets a short while.
constexpr double kJoinSecs = 2.0;

// At exit, before the interpreter finalises. Listener and connection threads are daemons, so a script
// that ends with a listener running still exits; but one that wakes during finalisation (the pause after
// a failed accept, a receive time-out) is cut off by a forced unwind that runs the listener's clean-up
// without the interpreter, and the process aborts. Each listener is stopped as its own stop does it and
// joined; its clean-up ends its connections' threads. A listener started meanwhile is stopped in a next round.
void stopListenersAtExit() {
  std::vector<Served*> seen;
  for (bool found = true; found;) {
    found = false;
    std::vector<std::shared_ptr<Served>> live;
    for (auto& w : running())
      if (auto s = w.lock(); s && std::find(seen.begin(), seen.end(), s.get()) == seen.end()) live.push_back(s);
    for (auto& s : live) {
      seen.push_back(s.get());
      s->stopping = true;
      shutDownQuietly(s->sock);
      found = true;
    }
    // its accept ends at once, or after the pause of a failed one; then its connections get their while
    for (auto& s : live) s->thread.attr(QV_ID("join"))(kJoinSecs + 2 * kReceiveSecs);
  }
}

void markIdle(Served& served, py::handle conn, bool idle) {
  py::object state = qv::getOr(served.conns, conn, py::none());
  if (!state.is_none()) state[py::int_(kIdle)] = py::bool_(idle);
}

// False when the peer is gone: the answer cannot be sent.
bool answer(py::handle conn, int status, bool close) {
  std::string text = ::ifm::pushAnswer(status, close);
  try {
    conn.attr(QV_ID("sendall"))(py::bytes(text));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
    return false;
  }
  return true;
}

// A request that is never parsed is read on to its end marker, the receive time-out, the peer's end or
// the request's deadline, so that the log shows it whole.
void readToEnd(py::handle conn, std::string& buffer, double deadline, const ::ifm::PushLimits& limits) {
  auto at = [&] { return reinterpret_cast<const std::uint8_t*>(buffer.data()); };
  while (!::ifm::pushEndMarker(at(), buffer.size()) && buffer.size() < limits.maxRequest && qv::now() <= deadline) {
    py::bytes got;
    try {
      got = conn.attr(QV_ID("recv"))(kReceiveSize);
    } catch (py::error_already_set& e) {
      if (isTimeout(e) || e.matches(PyExc_OSError)) return;
      throw;
    }
    std::string chunk(got);
    if (chunk.empty()) return;
    buffer += chunk;
  }
}

// Serves one accepted connection: its requests one after the other, each answered, until the peer
// closes, asks to close, stays idle too long or sends what can never be a push. A request that stops
// coming (no octets for a receive time-out, the peer's end, or the cut-off of a trickle) is taken with
// what has arrived. `stranger`: the sender has no subscription on this listener.
void serve(py::handle self, py::handle conn, py::handle addr, bool own, bool stranger,
           const ::ifm::PushLimits& limits, Served& served) {
  std::string buffer;
  int count = 0;
  int idleWaits = 0;
  double deadline = 0;
  LogGate* gate = stranger ? &served.strangers : nullptr;
  while (true) {
    ::ifm::PushRequest request;
    try {
      request = ::ifm::parsePushRequest(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size(), limits);
    } catch (const ::ifm::PushUnparsed& e) {
      if (e.chunkLength)
        logPeer("warning", "ifm event invalid chunk length: %s (expected: %s)", py::int_(e.length),
                py::int_(e.expected));
      ++count;
      readToEnd(conn, buffer, deadline, limits);
      logPeer("warning", "ifm failed to process event for %s: %s", addr,
              py::str(py::bytes(buffer).attr(QV_ID("decode"))("utf-8", "replace")));
      answer(conn, 400, true);
      break;
    } catch (const ::ifm::PushError& e) {
      logPeer("error", "ifm failed to process received event from %s: %s", addr, e.what());
      answer(conn, 400, true);
      break;
    }
    if (request.used) {
      ++count;
      std::string shown = buffer.substr(0, request.used);
      buffer.erase(0, request.used);
      try {
        handleBody(self, request.body, shown, addr, gate);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        logPeer("error", "ifm failed to process received event from %s: %s", addr, py::str(e.value()));
      }
      // the answer goes once the push is filed: the master sees its notification taken. The connection
      // stays only for a next request that has begun to arrive.
      bool close = !request.keepAlive || buffer.empty();
      if (!answer(conn, 200, close) || close) break;
      deadline = qv::now() + kRequestSecs;
      continue;
    }
    bool waiting = buffer.empty();
    py::bytes got;
    bool timedOut = false;
    if (!waiting && qv::now() > deadline) {
      timedOut = true;
    } else {
      try {
        got = conn.attr(QV_ID("recv"))(kReceiveSize);
      } catch (py::error_already_set& e) {
        if (isTimeout(e)) {
          timedOut = true;
        } else if (e.matches(PyExc_OSError)) {
          break;  // reset, or shut down by the listener's stop
        } else {
          throw;
        }
      }
    }
    if (timedOut && waiting && ++idleWaits < kIdleReceives) continue;
    std::string chunk = timedOut ? std::string() : std::string(got);
    if (chunk.empty()) {
      // a connection that ends between requests is the ordinary end of a kept-alive one
      if (!waiting) {
        ++count;
        std::string body = ::ifm::pushBodySoFar(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size(),
                                                limits);
        try {
          handleBody(self, body, buffer, addr, gate);
        } catch (py::error_already_set& e) {
          if (!e.matches(PyExc_Exception)) throw;
          logPeer("error", "ifm failed to process received event from %s: %s", addr, py::str(e.value()));
        }
        answer(conn, 200, true);
      } else if (count == 0) {
        logPeer("warning", "ifm failed to process event for %s: %s", addr, py::str(""));
      }
      break;
    }
    if (waiting) {
      markIdle(served, conn, false);
      deadline = qv::now() + kRequestSecs;
    }
    buffer += chunk;
    if (own && holdsStop(buffer)) {
      served.stopping = true;
      shutDownQuietly(served.sock);  // the listener's accept ends: it stops
      break;
    }
  }
  if (count > 0) logPeer("debugPeriodic", "ifm event listener %s: %s events processed", addr, count);
}

// The connections served that are not being ended.
std::size_t busy(const Served& served) {
  std::size_t n = 0;
  for (auto item : served.conns)
    if (!qv::truthy(item.second[py::int_(kEnding)])) ++n;
  return n;
}

// Makes room for one more connection by ending a stranger's: the one accepted first among those that
// wait between requests, or with `anyStranger` among all; false when there is none.
bool makeRoom(Served& served, bool anyStranger) {
  py::object oldest = py::none();
  double at = 0;
  for (auto item : served.conns) {
    py::object state = py::reinterpret_borrow<py::object>(item.second);
    if (qv::truthy(state[py::int_(kKept)]) || qv::truthy(state[py::int_(kEnding)])) continue;
    if (!anyStranger && !qv::truthy(state[py::int_(kIdle)])) continue;
    double accepted = state[py::int_(kAcceptedAt)].cast<double>();
    if (oldest.is_none() || accepted < at) {
      oldest = py::reinterpret_borrow<py::object>(item.first);
      at = accepted;
    }
  }
  if (oldest.is_none()) return false;
  served.conns[oldest][py::int_(kEnding)] = py::bool_(true);  // not chosen twice
  shutDownQuietly(oldest);
  return true;
}

// The thread body. It ends on the stop request: a line ";" on a connection from the listener's own
// address (any sender's ";" stopped it before). Each accepted connection is served in a thread of its
// own, so a silent, slow or idle connection, or a slow look-up of a master's host name, never holds up
// a push on another one, nor the stop.
py::object eventListener(py::object self, py::object netAddr, py::object sock) {
  ::ifm::PushLimits limits;
  auto served = std::make_shared<Served>();
  served->sock = sock;
  served->host = py::str(netAddr[py::int_(0)]).cast<std::string>();
  auto refusals = std::make_shared<LogGate>("ifm event listener: %s more connections refused");
  served->thread = qv::import("threading").attr(QV_ID("current_thread"))();
  running().push_back(served);
  auto finish = [&] {
    auto& listeners = running();
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const std::weak_ptr<Served>& w) {
                                     auto s = w.lock();
                                     return !s || s == served;
                                   }),
                    listeners.end());
    for (auto item : py::dict(served->conns)) shutDownQuietly(item.first);
    double until = qv::now() + kJoinSecs;
    for (py::handle t : py::list(served->threads)) t.attr(QV_ID("join"))(std::max(until - qv::now(), 0.0));
    closeQuietly(sock);
    qv::log("debug", "ifm stopped event listener at %s:%s", netAddr[py::int_(0)], netAddr[py::int_(1)]);
  };
  py::object self_ = self;
  py::object netAddr_ = netAddr;
  py::cpp_function worker([self_, netAddr_, served, limits](py::object conn, py::object addr, py::object peer,
                                                            bool resolve) {
    try {
      if (addr.is_none() && resolve) addr = resolvedSource(self_, netAddr_, peer);
      // a sender without a subscribed master is served under its own address: the family drops its pushes
      bool stranger = addr.is_none();
      if (stranger) addr = peer;
      bool own = py::str(peer).cast<std::string>() == served->host;
      serve(self_, conn, addr, own, stranger, limits, *served);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) {
        served->conns.attr(QV_ID("pop"))(conn, py::none());
        closeQuietly(conn);
        throw;
      }
      logPeer("error", "ifm failed to process received event from %s: %s", addr.is_none() ? peer : addr,
              py::str(e.value()));
    }
    served->conns.attr(QV_ID("pop"))(conn, py::none());
    closeQuietly(conn);
  });
  py::object thread = qv::import("threading").attr(QV_ID("Thread"));
  try {
    long long backlog = qv::index(self.attr(QV_ID("_eventListenerMaxConnections")));
    sock.attr(QV_ID("listen"))(backlog);
    // connections served at once: twice the backlog, at least a few. A full listener ends a stranger's
    // connection for a new one: the longest-idle, else for the listener's own host or a registered
    // master the one accepted first; strangers cannot shut those two out.
    std::size_t most = static_cast<std::size_t>(std::max<long long>(2 * backlog, 8));
    while (true) {
      py::object conn, peer;
      try {
        py::tuple accepted = sock.attr(QV_ID("accept"))();
        conn = accepted[0];
        peer = accepted[1][py::int_(0)];
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (served->stopping) break;  // shut down by its own stop
        // out of descriptors, say: the connection waits in the backlog for the next cycle
        logPeer("error", "ifm failed to process received event from %s: %s", py::str(""), py::str(e.value()));
        qv::sleep(kReceiveSecs);  // a lasting error does not spin
        continue;
      }
      try {
        bool named = false;
        py::object addr = listedSource(self, netAddr, peer, named);
        bool kept = !addr.is_none() || py::str(peer).cast<std::string>() == served->host;
        if (busy(*served) >= most && !makeRoom(*served, false)) {
          if (!kept) {
            if (refusals->admit())
              logPeer("warning", "ifm event listener: connection from %s refused (%s connections busy)", peer, most);
            answer(conn, 503, true);
            closeQuietly(conn);
            continue;
          }
          makeRoom(*served, true);  // with no stranger's left to end, over the cap
        }
        conn.attr(QV_ID("settimeout"))(kReceiveSecs);
        // idle until its first octets
        served->conns[conn] = py::list(py::make_tuple(qv::now(), true, kept, false));
        py::object t = thread("target"_a = worker, "args"_a = py::make_tuple(conn, addr, peer, named), "daemon"_a = true,
                              "name"_a = py::str("ifm push ") + py::str(peer));
        t.attr(QV_ID("start"))();
        // ended threads leave the list as new ones come
        py::list alive;
        for (py::handle w : served->threads)
          if (qv::truthy(w.attr(QV_ID("is_alive"))())) alive.append(w);
        alive.append(t);
        served->threads = alive;
      } catch (py::error_already_set& e) {
        served->conns.attr(QV_ID("pop"))(conn, py::none());
        closeQuietly(conn);
        if (!e.matches(PyExc_Exception)) throw;
        logPeer("error", "ifm failed to process received event from %s: %s", peer, py::str(e.value()));
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return py::none();
}

}  // namespace vend::ifm::listener

namespace vend::ifm {

void bindIfmIpListener(qv::ClassDef& c) {
  namespace op = listener;
  using py::arg;
  qv::import("atexit").attr(QV_ID("register"))(qv::function("stopListenersAtExit", op::stopListenersAtExit));
  c.def("_getSmobListenerAddrPorts", op::getSmobListenerAddrPorts, arg("netAddr"))
      .def("_getSmobListenerDtMs", op::getSmobListenerDtMs, arg("address"))
      .def("_startSmobListener", op::startSmobListener, arg("address"), arg("ports"), arg("dtMs"), arg("netAddr"))
      .def("_stopSmobListener", op::stopSmobListener, arg("address"), arg("ports"), arg("netAddr"))
      .def("_getTimerListenerAddrAdrs", op::getTimerListenerAddrAdrs, arg("netAddr"))
      .def("_getTimerListenerDtMs", op::getTimerListenerDtMs, arg("tmr"), arg("address"))
      .def("_getTimerActiveIndexes", op::getTimerActiveIndexes, arg("address"))
      .def("_hasTimerSubscribedPort", op::hasTimerSubscribedPort, arg("address"), arg("port"))
      .def("_startTimerListener", op::startTimerListener, arg("address"), arg("tmr"), arg("adrs"), arg("dtMs"),
           arg("netAddr"))
      .def("_stopTimerListener", op::stopTimerListener, arg("address"), arg("tmr"), arg("adrs"), arg("netAddr"))
      .def("_getEventListenerAddrPorts", op::getEventListenerAddrPorts, arg("netAddr"))
      .def("_hasEventSubscribedPort", op::hasEventSubscribedPort, arg("address"), arg("port"))
      .def("_startEventListener", op::startEventListener, arg("address"), arg("port"), arg("netAddr"))
      .def("_stopEventListener", op::stopEventListener, arg("address"), arg("port"), arg("netAddr"))
      .def_static("_hasSubscribedPort", op::hasSubscribedPort, arg("address"), arg("port"), arg("portList"))
      .def("_eventListener", op::eventListener, arg("netAddr"), arg("sock"))
      .def("_processTimer", op::processTimer, arg("evnum"), arg("pload"), arg("addr"))
      .def("_timerPush", op::timerPush, arg("addr"), arg("evnum"), arg("tmr"), arg("counter"), arg("pdIn"),
           arg("data"), arg("logger"));
}

}  // namespace vend::ifm
