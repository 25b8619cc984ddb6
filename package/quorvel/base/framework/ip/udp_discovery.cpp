// udp_discovery.cpp — UdpBaseDriver._udpDiscover: the family's discovery datagram sent to given
// addresses or as a broadcast on each host interface, in attempts, with the replies judged by the
// family's hooks.
#include <vector>

#include "framework/ip/binders.hpp"

namespace fw::ip::udp_discovery {

namespace {

constexpr double kQuietAfterFound = 2.0;
constexpr int kUnusableLimit = 5;

// One entry of the address list: an address asked directly, or a host interface broadcast to.
struct Entry {
  py::object value;
  bool directed;
  bool pending = true;
  bool resolved = false;  // a directed name's address is among the addresses asked
};

struct Run {
  py::object self;
  py::object name;
  py::object sock;
  py::object udp;
  py::object options;
  bool addrCheck = true;
  std::vector<Entry> entries;
  bool anyBroadcast = false;
  py::set asked;  // addresses a directed request went to: the only senders a directed run accepts
  py::list masters;
  py::list found;
  bool lastDirected = false;
  bool broadcastSeen = false;
  double timeout = -1;  // the socket's receive time-out; -1: a blocking socket
  // The family's look at a datagram of a master found already (None: the datagram is ignored). The
  // vi-Vod family hands the events and process data its masters keep sending to their dispatcher.
  py::object foundHook;
};

py::object socketModule() {
  return qv::global("socket");
}

py::object destination(const Run& run, py::handle host) {
  return py::make_tuple(host, run.self.attr(QV_ID("_udpport")));
}

bool sendDirected(Run& run, Entry& e) {
  if (run.addrCheck && !qv::truthy(qv::callMethod(run.self, QV_ID("isIpAddress"), e.value))) return false;
  qv::log("debug", "%s %s: send discovery request", run.name, e.value);
  try {
    run.sock.attr(QV_ID("sendto"))(run.udp, destination(run, e.value));
  } catch (py::error_already_set& err) {
    if (!err.matches(PyExc_Exception)) throw;
    qv::log("debug", "%s %s: send discovery failed: %s", run.name, e.value, err.value());
    e.pending = false;
    return false;
  }
  run.asked.add(e.value);
  // A name's master answers from its address, which is therefore asked too; the entry itself matches
  // its own text only.
  if (!e.resolved && !qv::truthy(qv::callMethod(run.self, QV_ID("isIpAddress"), e.value))) {
    try {
      run.asked.add(socketModule().attr(QV_ID("gethostbyname"))(e.value));
      e.resolved = true;
    } catch (py::error_already_set& err) {
      if (!err.matches(PyExc_OSError)) throw;
    }
  }
  return true;
}

// A failed broadcast leaves the interface pending for the next attempt.
bool sendBroadcast(Run& run, Entry& e) {
  py::object s = socketModule();
  py::object broadcast = e.value[py::str("broadcast")];
  qv::log("debug", "%s %s: send discovery broadcast", run.name, broadcast);
  auto setBroadcast = [&](int on) {
    run.sock.attr(QV_ID("setsockopt"))(s.attr(QV_ID("SOL_SOCKET")), s.attr(QV_ID("SO_BROADCAST")), on);
  };
  setBroadcast(1);
  try {
    run.sock.attr(QV_ID("sendto"))(run.udp, destination(run, broadcast));
  } catch (py::error_already_set& err) {
    setBroadcast(0);
    if (!err.matches(PyExc_OSError)) throw;
    py::object text = err.value().attr(QV_ID("strerror"));
    if (text.is_none()) text = py::str(err.value());
    qv::log("debug", "%s %s: send discovery broadcast failed: %s (Error %s)", run.name, broadcast, text,
            err.value());
    return false;
  }
  setBroadcast(0);
  return true;
}

bool sendAll(Run& run) {
  bool sent = false;
  for (Entry& e : run.entries) {
    if (!e.pending) continue;
    run.lastDirected = e.directed;
    if (!e.directed) run.broadcastSeen = true;
    if (e.directed ? sendDirected(run, e) : sendBroadcast(run, e)) sent = true;
  }
  return sent;
}

// The family's first look at a datagram: (reply, complete). Its errors end the attempt.
std::pair<py::object, bool> judge(const Run& run, py::handle data, py::handle sender) {
  py::tuple pair = qv::builtin("tuple")(qv::callMethod(run.self, QV_ID("_processDiscoverRet"), data, sender));
  if (pair.size() != 2) qv::raiseBuiltin("ValueError", qv::pformat("expected (reply, complete), got %r", pair));
  return {pair[0], qv::truthy(pair[1])};
}

struct Reply {
  py::object data;  // None: the attempt ends
  py::object sender;
  double t0 = 0;
};

// Whether a datagram comes before the attempt's end. Only a master found moves that end, so a host
// that keeps sending events or streams cannot hold the discovery, and the family's lock, for good.
bool arrivesInTime(const Run& run, double end) {
  if (run.timeout < 0) return true;  // a blocking socket: the receive itself decides
  double left = end - qv::now();
  if (left <= 0) return false;
  if (left >= run.timeout) return true;  // the receive's own time-out comes first
  py::object ready = qv::import("select").attr(QV_ID("select"))(py::make_tuple(run.sock), py::tuple(),
                                                                 py::tuple(), left)[py::int_(0)];
  return qv::truthy(ready);
}

// One receiving pass: datagrams until one is a complete reply, or the attempt's end. Masters found
// already are ignored, and end the pass once they alone have kept it going for 2 s.
Reply receivePass(const Run& run, int& unusable, double end) {
  Reply r;
  r.t0 = qv::now();
  try {
    while (true) {
      if (!arrivesInTime(run, end)) {
        r.data = py::none();
        return r;
      }
      py::tuple got = run.sock.attr(QV_ID("recvfrom"))(1024);
      py::object data = got[0];
      r.sender = py::tuple(got[1])[0];
      if (qv::contains(run.found, r.sender)) {
        if (!run.foundHook.is_none()) run.foundHook(data, r.sender);
        if (qv::now() - r.t0 > kQuietAfterFound) {
          r.data = py::none();  // the pass ends without a reply
          return r;
        }
        continue;
      }
      r.t0 = qv::now();
      auto [reply, complete] = judge(run, data, r.sender);
      if (reply.is_none() && ++unusable < kUnusableLimit) continue;
      if (!complete) continue;
      r.data = reply;
      return r;
    }
  } catch (py::error_already_set& e) {
    // The receive time-out is the normal end of an attempt; the reply hook's errors end it too.
    if (!e.matches(PyExc_Exception)) throw;
    r.data = py::none();
    return r;
  }
}

// The nine items of the family's description, or none when the family drops the reply. Its errors,
// and a description that has not nine items, end the discovery.
py::object description(const Run& run, const Reply& r) {
  py::object desc = qv::callMethod(run.self, QV_ID("_processDiscoverData"), r.data, r.sender, run.options);
  if (!qv::truthy(desc)) return py::none();
  py::tuple items = qv::builtin("tuple")(desc);
  if (items.size() != 9) qv::raiseBuiltin("ValueError", qv::pformat("description of %d items", items.size()));
  return std::move(items);
}

void record(Run& run, const Reply& r, const py::tuple& d, int attempt) {
  py::object serial = qv::truthy(d[8]) ? py::object(d[8]) : py::str("unknown");
  py::object bridge = qv::callMethod(run.self, QV_ID("_genMasterBridge"), r.sender, d[0], d[2], d[3], d[4],
                                     d[5], d[6], d[7], d[1], serial);
  py::object code = py::str("");
  if (qv::truthy(d[7])) code = py::str(" (") + py::str(d[7]) + py::str(")");
  qv::log("debug", "%s discover: %s, %s %s%s, fw %s, serial %s", run.name, r.sender, d[5], d[6], code, d[1],
          serial);
  run.masters.append(bridge);
  run.found.append(r.sender);
  double dt = qv::now() - r.t0;
  py::object stat = qv::callMethod(run.self, QV_ID("_getStat"), r.sender);
  stat.attr(run.lastDirected ? "discoveryAddrDuration" : "discoveryAllDuration").attr(QV_ID("add"))(dt);
  stat.attr(run.lastDirected ? "discoveryAddrRepeats" : "discoveryAllRepeats").attr(QV_ID("add"))(attempt);
}

bool matches(const Entry& e, py::handle sender) {
  if (e.directed) return qv::compare(e.value, sender, Py_EQ);
  py::object broadcast =
      qv::global("HttpBaseDriver").attr(QV_ID("_getBroadcastIP"))(sender, e.value[py::str("netmask")]);
  return qv::compare(broadcast, e.value[py::str("broadcast")], Py_EQ);
}

// The first pending entry the sender answers for is not sent to again.
void mark(Run& run, py::handle sender) {
  for (Entry& e : run.entries) {
    if (!e.pending) continue;
    run.lastDirected = e.directed;
    if (matches(e, sender)) {
      e.pending = false;
      return;
    }
  }
}

// A run that asked given addresses only takes their replies; a broadcast takes every sender, since a
// master with a wrong IP setting answers from outside the interface's network.
bool accepts(const Run& run, py::handle sender) {
  return run.anyBroadcast || qv::contains(run.asked, sender);
}

// An attempt's reception ends one receive time-out after its send or after its last master found,
// whatever else keeps arriving. The time the family takes over each sender's first reply (it may ask
// that master itself) is not the attempt's: the replies of others waiting meanwhile are still read.
void receiveAttempt(Run& run, int attempt) {
  int unusable = 0;
  double end = qv::now() + run.timeout;
  py::set judged;
  while (true) {
    Reply r = receivePass(run, unusable, end);
    if (!qv::truthy(r.data)) return;
    if (!accepts(run, r.sender)) {
      qv::log("debug", "%s %s: discovery reply from an address not asked, ignored", run.name, r.sender);
      continue;
    }
    const bool first = !qv::contains(judged, r.sender);
    judged.add(r.sender);
    const double asked = qv::now();
    py::object desc = description(run, r);
    if (first) end += qv::now() - asked;
    if (desc.is_none()) continue;
    record(run, r, py::reinterpret_borrow<py::tuple>(desc), attempt);
    end = qv::now() + run.timeout;
    mark(run, r.sender);
    if (run.entries.size() == 1 && run.lastDirected && !run.entries[0].pending) return;
  }
}

}  // namespace

py::object _udpDiscover(py::object self, py::object udp, py::object address, py::object options, py::object) {
  Run run;
  run.self = self;
  run.udp = udp;
  run.options = options;
  run.name = self.attr(QV_ID("driverName"))();
  py::object given;
  if (qv::truthy(address)) {
    if (PyUnicode_Check(address.ptr())) {
      py::list one;
      one.append(address);
      given = one;
    } else {
      given = address;
    }
  } else {
    given = self.attr(QV_ID("_addresses"));
  }
  qv::logger();  // the caller's logger must be there before the lock is taken
  run.sock = self.attr(QV_ID("_udp"));
  run.foundHook = py::getattr(self, QV_ID("_processDiscoverFound"), py::none());
  for (py::handle v : given) {
    bool directed = PyUnicode_Check(v.ptr()) != 0;
    run.entries.push_back(Entry{py::reinterpret_borrow<py::object>(v), directed});
    if (!directed) run.anyBroadcast = true;
  }
  run.addrCheck =
      !qv::truthy(options) || qv::truthy(qv::getOr(options, py::str("addrCheck"), py::bool_(true)));
  return qv::withThreadLock(self, [&]() -> py::object {
    long long retries = qv::index(self.attr(QV_ID("_discoverRetries")));
    for (long long attempt = 0; attempt < retries; ++attempt) {
      if (!sendAll(run)) break;
      py::object timeout = run.sock.attr(QV_ID("gettimeout"))();
      run.timeout = timeout.is_none() ? -1 : qv::as<double>(timeout, "timeout");
      receiveAttempt(run, static_cast<int>(attempt));
    }
    qv::callMethod(self, QV_ID("_checkAndStopStreaming"), py::none());
    if (run.entries.size() == 1 && run.masters.size() == 1 && !run.broadcastSeen) return run.masters[0];
    return run.masters;
  });
}

}  // namespace fw::ip::udp_discovery

namespace fw::ip {

// Tests: tests/framework/test_ip_udp.py.
void bindUdpDiscovery(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def("_udpDiscover", udp_discovery::_udpDiscover, arg("udp"), arg("address") = none, arg("options") = none,
        arg("match") = none);
}

}  // namespace fw::ip
