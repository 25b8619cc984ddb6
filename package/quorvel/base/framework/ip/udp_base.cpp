// udp_base.cpp — UdpBaseDriver: the one UDP socket of a base driver, its time-outs and its drain.
#include "framework/ip/binders.hpp"

namespace fw::ip::udp_base {

namespace {

constexpr double kDrainTimeout = 0.1;
// A master that keeps sending (a process-data stream) must not hold a drain forever.
constexpr double kMaxDrain = 1.0;

py::object socketModule() {
  return qv::global("socket");
}

// The local port a socket holds, or None for none (no socket, or a closed one).
py::object heldPort(py::handle sock) {
  if (sock.is_none()) return py::none();
  try {
    return sock.attr(QV_ID("getsockname"))()[py::int_(1)];
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_OSError)) throw;
    return py::none();
  }
}

void setReusePort(py::handle s, py::handle sock, int on) {
  sock.attr(QV_ID("setsockopt"))(s.attr(QV_ID("SOL_SOCKET")), s.attr(QV_ID("SO_REUSEPORT")), on);
}

}  // namespace

py::object init(py::object self, py::object udpPort, py::object, py::object, py::object, py::object timeout) {
  self.attr(QV_ID("_udp")) = py::none();
  self.attr(QV_ID("_udpport")) = udpPort;
  self.attr(QV_ID("_udpTimeout")) = timeout;
  qv::global("EthBaseDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

// SO_REUSEPORT only where the family listens on the masters' own well-known port, which the vendor's
// tools on this host may hold too. On Linux a second socket on a shared port silently takes a share of
// the replies, so a family with a port of its own binds it alone and a second user fails loudly.
// Binding again the port the socket already holds hands the port over: both sockets admit sharing
// just for the new bind, then the old one is closed and the new one admits nobody else. A bind that
// fails leaves the old socket as it was, in _udp.
py::object initUdp(py::object self, py::object bindPort) {
  py::object s = socketModule();
  qv::withThreadLock(self, [&] {
    py::object previous = self.attr(QV_ID("_udp"));
    const bool reuse = py::hasattr(s, QV_ID("SO_REUSEPORT"));
    const bool shared = qv::compare(bindPort, self.attr(QV_ID("_udpport")), Py_EQ);
    py::object held = heldPort(previous);
    const bool samePort = !held.is_none() && qv::truthy(bindPort) && qv::compare(bindPort, held, Py_EQ);
    const bool handover = samePort && !shared && reuse;
    py::object sock = s.attr(QV_ID("socket"))(s.attr(QV_ID("AF_INET")), s.attr(QV_ID("SOCK_DGRAM")),
                                              s.attr(QV_ID("IPPROTO_UDP")));
    try {
      if ((shared || handover) && reuse) setReusePort(s, sock, 1);
      sock.attr(QV_ID("settimeout"))(kDrainTimeout);
      if (handover) setReusePort(s, previous, 1);
      try {
        sock.attr(QV_ID("bind"))(py::make_tuple("", bindPort));
      } catch (py::error_already_set&) {
        if (handover) setReusePort(s, previous, 0);
        throw;
      }
      if (handover) setReusePort(s, sock, 0);
    } catch (py::error_already_set&) {
      sock.attr(QV_ID("close"))();
      throw;
    }
    self.attr(QV_ID("_udp")) = sock;
    if (samePort) previous.attr(QV_ID("close"))();
    qv::callMethod(self, QV_ID("_clearBuffer"));
    qv::log("debug", "%s: Using UDP socket %s", self.attr(QV_ID("driverName"))(),
            sock.attr(QV_ID("fileno"))());
  });
  return py::none();
}

py::object setUdpTimeout(py::object self, py::object secs) {
  if (secs.is_none()) secs = self.attr(QV_ID("_udpTimeout"));
  self.attr(QV_ID("_udp")).attr(QV_ID("settimeout"))(secs);
  return py::none();
}

// Takes no lock: it runs under _threadLock from initUdp and from the discovery hooks.
py::object _clearBuffer(py::object self, py::object logInfo) {
  py::object sock = self.attr(QV_ID("_udp"));
  py::object timeoutError = socketModule().attr(QV_ID("timeout"));
  sock.attr(QV_ID("settimeout"))(kDrainTimeout);
  long count = 0;
  py::set senders;
  double deadline = qv::now() + kMaxDrain;
  while (true) {
    try {
      py::tuple got = sock.attr(QV_ID("recvfrom"))(1024);
      ++count;
      senders.add(py::tuple(got[1])[0]);
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, timeoutError)) throw;
      break;
    }
    if (qv::now() > deadline) break;
  }
  if (count != 0 && qv::truthy(logInfo))
    qv::log("warning", "%s: clear buffer %s messages received from %s", self.attr(QV_ID("driverName"))(),
            count, senders);
  sock.attr(QV_ID("settimeout"))(self.attr(QV_ID("_udpTimeout")));
  return py::none();
}

py::object close(py::object self) {
  py::object sock = self.attr(QV_ID("_udp"));
  if (!sock.is_none()) {
    if (!qv::T("CommonDriverManager").attr(QV_ID("iodd")).is_none())
      qv::log("debug", "%s: Closing UDP socket %s", self.attr(QV_ID("driverName"))(),
              sock.attr(QV_ID("fileno"))());
    sock.attr(QV_ID("close"))();
    self.attr(QV_ID("_udp")) = py::none();
  }
  qv::global("IoddBaseDriver").attr(QV_ID("close"))(self);
  return py::none();
}

}  // namespace fw::ip::udp_base

namespace fw::ip {

// Tests: tests/framework/test_ip_udp.py.
void bindUdpBaseDriver(qv::ClassDef& c) {
  namespace op = udp_base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("udpPort"), arg("driverPaths") = none, arg("options") = none,
        arg("portNumbering") = 0, arg("timeout") = 2.3)
      .def("close", op::close, "Closes the UDP socket, then the base driver. Returns None.")
      .def("initUdp", op::initUdp, arg("bindPort"),
           "Opens a new UDP socket bound to bindPort (shared port reusable "
           "where the host allows) in place of\n"
           "the previous one, which is closed when it held the same port, and empties the receive buffer.\n"
           "Returns None; a failed bind raises the socket error and keeps the previous socket.")
      .def("setUdpTimeout", op::setUdpTimeout, arg("secs") = none, py::doc("Set timeout."))
      .def_abstract("_processDiscoverRet", arg("data"), arg("addr"))
      .def_abstract("_processDiscoverData", arg("data"), arg("addr"), arg("options") = none)
      .def("_clearBuffer", op::_clearBuffer, arg("logInfo") = true);
  bindUdpDiscovery(c);
}

}  // namespace fw::ip
