// http_scan.cpp — HttpBaseDriver's discovery: direct master-information requests to given addresses,
// or a ping sweep (or a MAC sweep for a family's MAC prefix) of each host interface's network, with
// the workers, the MAC look-up and the broadcast computation the sweeps and the interfaces share.
#include "framework/ip/binders.hpp"
#include "framework/ip/ipv4_net.hpp"

namespace fw::ip::http_scan {

namespace {

constexpr uint64_t kMaxScanned = 512;
constexpr double kJoinTimeout = 10.0;
constexpr const char* kNoPingPermission =
    "No permission to send ping ICMP packets. For fixing this, see "
    "https://github.com/ValentinBELYN/icmplib/blob/main/docs/6-use-icmplib-without-privileges.md";

bool isText(py::handle o) {
  return PyUnicode_Check(o.ptr()) != 0;
}

py::object icmplib() {
  return qv::global("icmplib");
}

py::object httpBase() {
  return qv::global("HttpBaseDriver");
}

// Whether the HTTP library gave up connecting: such an address is not asked again in this discovery.
bool isUnreachable(const py::error_already_set& e) {
  py::object errors = qv::global("urllib3").attr(QV_ID("exceptions"));
  return qv::matches(e, errors.attr(QV_ID("MaxRetryError"))) ||
         qv::matches(e, errors.attr(QV_ID("ConnectTimeoutError")));
}

// One ICMP echo, unprivileged, half a second for the answer.
bool pingAlive(py::handle address) {
  py::object result = icmplib().attr(QV_ID("ping"))(address, py::arg("count") = 1, py::arg("timeout") = 0.5,
                                                    py::arg("privileged") = false);
  return qv::truthy(result.attr(QV_ID("is_alive")));
}

// A netmask as text: prefix lengths may come as numbers from a user's mapping.
std::string netmaskText(py::handle netmask) {
  if (isText(netmask)) return netmask.cast<std::string>();
  if (PyLong_Check(netmask.ptr()) && !PyBool_Check(netmask.ptr()))
    return py::str(netmask).cast<std::string>();
  qv::raiseBuiltin("TypeError",
                   qv::pformat("netmask must be text, not %s", py::type::of(netmask).attr(QV_ID("__name__"))));
}

// The network of an interface's address and netmask. What the arithmetic refuses, the address library
// refuses in its own words.
net::Network interfaceNetwork(py::handle address, py::handle netmask) {
  if (!isText(address))
    qv::raiseBuiltin("TypeError",
                     qv::pformat("address must be text, not %s", py::type::of(address).attr(QV_ID("__name__"))));
  std::string text = net::joinMask(address.cast<std::string>(), netmaskText(netmask));
  if (auto parsed = net::parseNetwork(text)) return *parsed;
  py::object n = qv::global("ipaddress").attr(QV_ID("IPv4Network"))(text, py::arg("strict") = false);
  return net::Network{py::int_(n.attr(QV_ID("network_address"))).cast<uint32_t>(),
                      n.attr(QV_ID("prefixlen")).cast<int>()};
}

py::object ipv4Address(uint32_t value) {
  return qv::global("ipaddress").attr(QV_ID("IPv4Address"))(net::dotted(value));
}

// Runs each worker's body in a daemon thread. What a body raises ends that worker only: its address
// gets no entry and the sweep goes on (a worker that may not ping as well; only the first ping of the
// driver's life, in the calling thread, tells the caller).
class Workers {
 public:
  explicit Workers(py::handle maxNumParallel)
      : sema_(qv::global("threading").attr(QV_ID("BoundedSemaphore"))(maxNumParallel)) {}

  py::object sema() const { return sema_; }

  void start(const char* kind, py::object body, py::tuple args) {
    py::cpp_function target([body, args]() mutable {
      try {
        body(*args);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
      }
    });
    py::object thread =
        qv::global("threading")
            .attr(QV_ID("Thread"))(py::arg("target") = target,
                                   py::arg("name") = qv::pformat("discover %s %s", kind, py::object(args[0])),
                                   py::arg("daemon") = true);
    threads_.append(thread);
    thread.attr(QV_ID("start"))();
  }

  // A worker still running after its time-out is left to finish on its own.
  void join() {
    for (py::handle t : threads_) t.attr(QV_ID("join"))(kJoinTimeout);
  }

 private:
  py::object sema_;
  py::list threads_;
};

struct Scan {
  py::object self;
  py::object name;
  py::list blacklist;
  bool addrCheck = true;
  double t0 = 0;
};

// The masters of one attempt's information map, in the order stored. A master information without one
// of the four keys ends the discovery with the look-up's error.
py::list bridges(Scan& scan, py::handle infos, bool single, int attempt) {
  py::list found;
  for (py::handle item : infos.attr(QV_ID("items"))()) {
    py::object address = item[py::int_(0)];
    py::object info = item[py::int_(1)];
    py::object vendor = info["Vendor Name"];
    py::object product = info["Product Name"];
    py::object firmware = info["Firmware Version"];
    py::object serial = info["Serial Number"];
    py::object bridge = qv::callMethod(scan.self, QV_ID("_genMasterBridge"), address, py::none(), 310, 0,
                                       py::none(), vendor, product, product, firmware, serial);
    py::object code = py::str("");
    if (isText(product) && qv::truthy(product)) code = py::str(" (") + product + py::str(")");
    qv::log("debug", "%s discover: %s, %s %s%s, fw %s", scan.name, address, vendor, product, code, firmware);
    found.append(bridge);
    double dt = qv::now() - scan.t0;
    py::object stat = qv::callMethod(scan.self, QV_ID("_getStat"), address);
    stat.attr(single ? "discoveryAddrDuration" : "discoveryAllDuration").attr(QV_ID("add"))(dt);
    stat.attr(single ? "discoveryAddrRepeats" : "discoveryAllRepeats").attr(QV_ID("add"))(attempt);
  }
  return found;
}

// The MAC sweep's requests, one after the other in the calling thread: only hosts with the family's
// MAC prefix that no other family has claimed.
py::dict askMacMatches(Scan& scan, py::handle macs, py::handle macStart) {
  py::dict infos;
  for (py::handle item : macs.attr(QV_ID("items"))()) {
    py::object address = item[py::int_(0)];
    if (!qv::truthy(item[py::int_(1)].attr(QV_ID("startswith"))(macStart))) continue;
    if (qv::truthy(qv::global("IoddBaseDriver").attr(QV_ID("_hasMasterIp"))(address, scan.name))) continue;
    try {
      infos[address] = qv::callMethod(scan.self, QV_ID("getMasterInfo"), address, py::none());
    } catch (py::error_already_set& e) {
      if (isUnreachable(e))
        scan.blacklist.append(address);
      else if (!e.matches(PyExc_Exception))
        throw;
    }
  }
  return infos;
}

// One entry's attempts; its masters, or none when the entry is given up.
py::list discoverEntry(Scan& scan, py::handle entry, py::handle macStart, py::str& broadcastText) {
  py::list masters;
  long long retries = qv::index(scan.self.attr(QV_ID("_discoverRetries")));
  bool single = isText(entry);
  py::object maxParallel = scan.self.attr(QV_ID("_maxNumParallelDiscoveries"));
  for (long long attempt = 0; attempt < retries; ++attempt) {
    py::object infos;
    if (single) {
      if (scan.addrCheck && !qv::truthy(qv::callMethod(scan.self, QV_ID("isIpAddress"), entry)))
        return py::list();
      broadcastText = py::str("");
      try {
        py::dict one;
        one[entry] = qv::callMethod(scan.self, QV_ID("getMasterInfo"), entry, py::none());
        infos = one;
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return py::list();
      }
    } else {
      net::Network n = interfaceNetwork(entry[py::str("addr")], entry[py::str("netmask")]);
      broadcastText = py::str(net::dotted(net::broadcastAddress(n)));
      uint64_t count = net::size(n);
      if (count > kMaxScanned) {
        qv::log("debug", "%s %s: discard scanning (too much addresses: %s)", scan.name, broadcastText, count);
        return py::list();
      }
      qv::log("debug", "%s %s: scanning %s IPs", scan.name, broadcastText, count);
      if (qv::truthy(macStart)) {
        py::object first = ipv4Address(net::networkAddress(n));
        py::object offsets = qv::builtin("range")(1, count >= 2 ? count - 1 : 1);
        py::object macs = httpBase().attr(QV_ID("_checkMacs"))(first, offsets, scan.blacklist, maxParallel);
        if (!qv::truthy(macs)) return py::list();
        infos = askMacMatches(scan, macs, macStart);
      } else {
        py::object network = qv::global("ipaddress")
                                 .attr(QV_ID("IPv4Network"))(net::dotted(net::networkAddress(n)) + "/" +
                                                             std::to_string(n.prefix));
        infos = qv::callMethod(scan.self, QV_ID("_checkPing"), network, scan.blacklist, maxParallel);
      }
    }
    masters = bridges(scan, infos, single, static_cast<int>(attempt));
    // A single address gets one attempt: it answered or it did not.
    if (masters.size() > 0 || single) break;
  }
  return masters;
}

}  // namespace

py::object discover(py::object self, py::object address, py::object options, py::object,
                    py::object macStart) {
  py::list entries;
  if (isText(address) && qv::truthy(address))
    entries.append(address);
  else if (qv::truthy(address))
    entries = py::list(qv::builtin("list")(address));
  else
    entries = py::list(self.attr(QV_ID("_addresses")));
  Scan scan;
  scan.self = self;
  qv::logger();  // the caller's logger must be there before the lock is taken
  scan.name = self.attr(QV_ID("driverName"))();
  scan.addrCheck =
      !qv::truthy(options) || qv::truthy(qv::getOr(options, py::str("addrCheck"), py::bool_(true)));
  py::list result;
  py::str broadcastText("");
  qv::withThreadLock(self, [&] {
    scan.t0 = qv::now();
    for (py::handle entry : entries)
      for (py::handle master : discoverEntry(scan, entry, macStart, broadcastText)) result.append(master);
  });
  if (entries.size() == 1 && result.size() == 1 && broadcastText.equal(py::str(""))) return result[0];
  return std::move(result);
}

py::object _getBroadcastIP(py::object ipAddr, py::object netmask) {
  return py::str(net::dotted(net::broadcastAddress(interfaceNetwork(ipAddr, netmask))));
}

py::object _checkMacs(py::object ipaddr, py::object rng, py::object blacklist, py::object maxNumParallel) {
  py::dict macs;
  Workers workers(maxNumParallel);
  py::object body = httpBase().attr(QV_ID("_macThreadId"));
  for (py::handle offset : rng) {
    py::str address(ipaddr + py::reinterpret_borrow<py::object>(offset));
    if (qv::truthy(blacklist) && qv::contains(blacklist, address)) continue;
    workers.start("mac", body, py::make_tuple(address, macs, workers.sema()));
  }
  workers.join();
  return qv::builtin("dict")(macs);  // late workers write into the map, not into the result
}

py::object _macThreadId(py::object addr, py::object macs, py::object sema) {
  qv::With permit(sema);
  if (!pingAlive(addr)) return py::none();
  py::object mac = httpBase().attr(QV_ID("_getMac"))(addr);
  if (qv::truthy(mac)) macs[addr] = mac;
  return py::none();
}

py::object _getMac(py::object addr) {
  py::object mac = qv::global("getmac").attr(QV_ID("get_mac_address"))(py::arg("ip") = addr);
  if (!qv::truthy(mac) || mac.equal(py::str("00:00:00:00:00:00"))) return py::none();
  return mac;
}

// The first ping of the driver's life runs in the calling thread, so a missing permission is told
// to the caller at once.
py::object _checkPing(py::object self, py::object ipaddrs, py::object blacklist, py::object maxNumParallel) {
  py::dict infos;
  Workers workers(maxNumParallel);
  py::object body = self.attr(QV_ID("_pingThreadId"));
  for (py::handle ip : ipaddrs) {
    py::str address(ip);
    if (qv::truthy(blacklist) && qv::contains(blacklist, address)) continue;
    if (qv::truthy(self.attr(QV_ID("_firstPing")))) {
      body(address, infos, blacklist, workers.sema());
      self.attr(QV_ID("_firstPing")) = false;
    } else {
      workers.start("ping", body, py::make_tuple(address, infos, blacklist, workers.sema()));
    }
  }
  workers.join();
  return qv::builtin("dict")(infos);
}

py::object _pingThreadId(py::object self, py::object addr, py::object infos, py::object blacklist,
                         py::object sema) {
  qv::With permit(sema);
  bool alive = false;
  try {
    alive = pingAlive(addr);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, icmplib().attr(QV_ID("SocketPermissionError")))) throw;
    qv::whileHandling(e, [] { qv::raiseT("DriverException", kNoPingPermission); });
  }
  if (!alive) return py::none();
  try {
    infos[addr] = qv::callMethod(self, QV_ID("getMasterInfo"), addr, py::none());
  } catch (py::error_already_set& e) {
    if (isUnreachable(e))
      blacklist.attr(QV_ID("append"))(addr);
    else if (!e.matches(PyExc_Exception))
      throw;
  }
  return py::none();
}

}  // namespace fw::ip::http_scan

namespace fw::ip {

// Tests: tests/framework/test_ip_http_scan.py, tests/framework/test_ip_hosts.py (_getBroadcastIP).
void bindHttpScan(qv::ClassDef& c) {
  namespace op = http_scan;
  using py::arg;
  py::object none = py::none();
  c.def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
        arg("macStart") = none,
        "Finds masters by HTTP: at address (text or list), else by scanning the subnets of the host\n"
        "interfaces. Returns one bridge record for one address found, else a "
        "list of IoddMasterBridge records.")
      .def("_checkPing", op::_checkPing, arg("ipaddrs"), arg("blacklist") = none, arg("maxNumParallel") = 32)
      .def("_pingThreadId", op::_pingThreadId, arg("addr"), arg("infos"), arg("blacklist"), arg("sema"));
  c.def_static("_getBroadcastIP", op::_getBroadcastIP, arg("ipAddr"), arg("netmask"));
  c.def_static("_checkMacs", op::_checkMacs, arg("ipaddr"), arg("rng"), arg("blacklist") = none,
               arg("maxNumParallel") = 32);
  c.def_static("_macThreadId", op::_macThreadId, arg("addr"), arg("macs"), arg("sema"));
  c.def_static("_getMac", op::_getMac, arg("addr"));
}

}  // namespace fw::ip
