// tcp_master.cpp — TcpMasterDriver: an IP master reached over one TCP client connection that it owns:
// opening, reopening and closing the socket, the connect and disconnect sequences, and the exchange of
// one request and its reply.
#include <algorithm>
#include <optional>

#include "framework/ip/binders.hpp"
#include "framework/ip/tcp_renew.hpp"

namespace fw::ip::tcp_master {

constexpr double kSendPauseSecs = 0.01;
constexpr double kRecvPauseSecs = 0.01;
constexpr double kResetPauseSecs = 0.2;
constexpr long long kDefaultReplySize = 1024;
constexpr long long kDefaultSendRetries = 10;

namespace {

py::object socketModule() {
  return qv::global("socket");
}

bool callerRegistered() {
  return qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd")));
}

py::object driverName(py::handle self) {
  return self.attr(QV_ID("driverName"))();
}

py::str masterText(py::handle self, const char* what) {
  return py::str("Master ") + py::str(qv::address(self)) + py::str(what);
}

// int(value), at least 1: the retry counts of the options.
py::object atLeastOne(py::handle value) {
  py::object n = qv::builtin("int")(value);
  if (qv::compare(n, py::int_(1), Py_LT)) return py::int_(1);
  return n;
}

long long count(py::handle self, py::handle name) {
  return std::max(1LL, qv::index(self.attr(name)));
}

py::object heldSocket(py::handle self) {
  py::object sock = self.attr(QV_ID("sock"));
  if (sock.is_none()) qv::raiseT("DriverException", masterText(self, " not connected."));
  return sock;
}

void clearConnectionError(py::handle self) {
  py::object flags = self.attr(QV_ID("baseDrv")).attr(QV_ID("_hasConnErr"));
  if (qv::truthy(qv::getOr(flags, qv::address(self), py::bool_(false))))
    qv::log("debug", "%s %s: connection back again", driverName(self), qv::address(self));
  flags[qv::address(self)] = false;
}

}  // namespace

py::object init(py::object self, py::object baseDrv, py::object addr, py::object port, py::object options,
                py::object connect, py::object defTimeout, py::object defRecvRetries) {
  qv::cls("IoddMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect);
  qv::cls("IpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect);
  self.attr(QV_ID("sock")) = py::none();
  markRenew(self, false);  // set here: the check before every send then finds it without a failed lookup
  self.attr(QV_ID("port")) = port;
  self.attr(QV_ID("tcpTimeout")) = defTimeout;
  self.attr(QV_ID("_sendRetries")) = kDefaultSendRetries;
  self.attr(QV_ID("_recvRetries")) = atLeastOne(defRecvRetries);
  self.attr(QV_ID("refreshOptions"))(options);
  return py::none();
}

py::object _connect(py::object self) {
  py::object socket = socketModule();
  py::object sock =
      socket.attr(QV_ID("socket"))(socket.attr(QV_ID("AF_INET")), socket.attr(QV_ID("SOCK_STREAM")));
  try {
    sock.attr(QV_ID("setsockopt"))(socket.attr(QV_ID("SOL_SOCKET")), socket.attr(QV_ID("SO_REUSEADDR")), 1);
    sock.attr(QV_ID("settimeout"))(self.attr(QV_ID("tcpTimeout")));
    sock.attr(QV_ID("connect"))(py::make_tuple(qv::address(self), self.attr(QV_ID("port"))));
  } catch (py::error_already_set&) {
    sock.attr(QV_ID("close"))();
    throw;
  }
  self.attr(QV_ID("sock")) = sock;
  return py::none();
}

// A reopen that fails keeps the closed socket: the master stays connected for its user, and its
// exchanges fail with the socket's error until a reopen succeeds or it is disconnected. Such a socket
// is not reopened by the next send: only one the exchange closed for renewal is.
py::object tcpReconnect(py::object self) {
  py::object sock = self.attr(QV_ID("sock"));
  if (sock.is_none()) qv::raiseT("DriverException", masterText(self, " not connected."));
  sock.attr(QV_ID("close"))();
  markRenew(self, false);
  self.attr(QV_ID("_connect"))();
  return py::none();
}

py::object connected(py::object self) {
  return py::bool_(!self.attr(QV_ID("sock")).is_none());
}

// A connect that fails after the socket is open keeps the socket (the master reports itself connected
// and a new connect is refused until disconnect releases it), but leaves the master unregistered as
// active and not connected for the registry. A constructor whose first connect fails releases it.
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts) {
  if (qv::truthy(self.attr(QV_ID("connected"))()))
    qv::raiseT("DriverException", masterText(self, " already connected."));
  const bool checkOnly = qv::truthy(check);
  const double t0 = qv::now();
  self.attr(QV_ID("_connect"))();
  bool registered = false;
  try {
    qv::log("debug", "%s: Using TCP socket %s", driverName(self),
            self.attr(QV_ID("sock")).attr(QV_ID("fileno"))());
    if (!qv::truthy(self.attr(QV_ID("getMasterInfo"))()))
      qv::raiseT("DriverException",
                 py::str(driverName(self)) + py::str(" master not found at ") + py::str(qv::address(self)));
    if (!checkOnly) {
      if (!qv::truthy(self.attr(QV_ID("numPorts")))) self.attr(QV_ID("_getNumPorts"))(options);
      if (qv::truthy(activatePorts)) self.attr(QV_ID("_activatePorts"))(py::none(), options);
    }
    qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(qv::address(self), self);
    registered = true;
    if (!checkOnly) self.attr(QV_ID("_connectStat"))(qv::now() - t0);
    self.attr(QV_ID("_connected")) = true;
    if (!checkOnly) qv::withThreadLock(self, [&] { self.attr(QV_ID("_setupEventTimer"))(); });
  } catch (py::error_already_set&) {
    self.attr(QV_ID("_connected")) = false;
    if (registered) {
      // The registry disconnects a master that holds its socket; this one keeps it for its caller.
      py::object held = self.attr(QV_ID("sock"));
      self.attr(QV_ID("sock")) = py::none();
      try {
        qv::commonDrivers().attr(QV_ID("removeActiveMasterDriver"))(qv::address(self), true);
      } catch (py::error_already_set&) {
        self.attr(QV_ID("sock")) = held;
        throw;
      }
      self.attr(QV_ID("sock")) = held;
    }
    throw;
  }
  return py::none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  if (!qv::truthy(self.attr(QV_ID("connected"))()) && !qv::truthy(removeDriverOrigin))
    qv::raiseT("DriverException", masterText(self, " already disconnected."));
  py::object disconnectMaster = qv::cls("IoddMasterDriver").attr(QV_ID("_disconnectMaster"));
  disconnectMaster(self, options, force, py::arg("checkOnly") = true);
  self.attr(QV_ID("_disconnectDefault"))(py::none(), options, check);
  releaseSocket(self);
  disconnectMaster(self, options, force, removeDriverOrigin);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::super(qv::cls("TcpMasterDriver"), self).attr(QV_ID("refreshOptions"))(options);
  py::object none = py::none();
  py::object value = qv::getOr(options, py::str("sendRetries"), none);
  if (!value.is_none()) self.attr(QV_ID("_sendRetries")) = atLeastOne(value);
  value = qv::getOr(options, py::str("receiveRetries"), none);
  if (!value.is_none()) self.attr(QV_ID("_recvRetries")) = atLeastOne(value);
  value = qv::getOr(options, py::str("tcpTimeout"), none);
  if (!value.is_none()) {
    self.attr(QV_ID("tcpTimeout")) = value;
    if (!self.attr(QV_ID("sock")).is_none())
      qv::withThreadLock(self, [&] { self.attr(QV_ID("tcpReconnect"))(); });
  }
  return py::none();
}

py::object _tcpWriteRead(py::object self, py::object data, py::object num, py::object noLock) {
  py::object exchange =
      self.attr(qv::truthy(noLock) ? QV_ID("_tcpWriteReadNoLock") : QV_ID("_tcpWriteReadLock"));
  const long long tries = count(self, QV_ID("_sendRetries"));
  bool logged = false;
  std::optional<py::error_already_set> lastReset;
  for (long long i = 0; i < tries; ++i) {
    try {
      return exchange(data, num);
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, PyExc_ConnectionResetError)) throw;
      if (!logged && callerRegistered()) {
        qv::log("warning", "%s %s connection reset - retry", driverName(self), qv::address(self));
        logged = true;
      }
      lastReset = e;
    }
    qv::sleep(kResetPauseSecs);
  }
  throw *lastReset;
}

py::object _tcpWriteReadLock(py::object self, py::object data, py::object num) {
  return qv::withThreadLock(self, [&] { return self.attr(QV_ID("_tcpWriteReadNoLock"))(data, num); });
}

py::object _tcpWriteReadNoLock(py::object self, py::object data, py::object num) {
  if (num.is_none()) num = py::int_(kDefaultReplySize);
  self.attr(QV_ID("_tcpWriteNoLock"))(data);
  qv::logger();
  py::object read = self.attr(QV_ID("_tcpReadNoLock"));
  const long long attempts = count(self, QV_ID("_recvRetries"));
  py::object reply = py::bytes();
  for (long long i = 0; i < attempts && py::len(reply) == 0; ++i) {
    qv::sleep(kRecvPauseSecs);
    try {
      reply = read(num);
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, socketModule().attr(QV_ID("timeout")))) throw;
      // The reply may still come: the connection is renewed before the next send, not here, so the
      // call ends after one time-out.
      flagConnectionError(self);
      renewConnection(self);
      throw;
    }
  }
  // Empty bytes when the master closed the connection: the caller takes that as its own failure. The
  // next exchange finds the connection closed before it sends and renews it.
  clearConnectionError(self);
  return reply;
}

py::object _tcpWriteNoLock(py::object self, py::object data) {
  qv::sleep(kSendPauseSecs);
  py::object logger = qv::logger();
  checkBeforeSend(self);
  try {
    heldSocket(self).attr(QV_ID("sendall"))(data);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_BrokenPipeError)) throw;
    logger.attr(QV_ID("warning"))("%s %s broken pipe - reconnect", driverName(self), qv::address(self));
    self.attr(QV_ID("tcpReconnect"))();
    self.attr(QV_ID("sock")).attr(QV_ID("sendall"))(data);
  }
  return py::none();
}

py::object _tcpReadNoLock(py::object self, py::object num) {
  return heldSocket(self).attr(QV_ID("recv"))(num);
}

}  // namespace fw::ip::tcp_master

namespace fw::ip {

// Tests: tests/framework/test_tcp_master.py, tests/framework/test_tcp_exchange.py.
void bindTcpMasterDriver(qv::ClassDef& c) {
  namespace op = tcp_master;
  using py::arg;
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("port"), arg("options") = py::none(),
        arg("connect") = false, arg("defTimeout") = 2.0, arg("defRecvRetries") = 30)
      .def("connect", op::connect, arg("options") = py::none(), arg("check") = false,
           arg("activatePorts") = true,
           "Opens the TCP link, reads the master information and (unless "
           "check) the ports, activates them\n"
           "(activatePorts), registers the master as connected and starts event checking. Returns None.\n"
           "Raises DriverException when already connected or no master answers; after a "
           "failed connect the socket stays held until disconnect.")
      .def("tcpReconnect", op::tcpReconnect, py::doc("Reconnect TCP socket"))
      .def("connected", op::connected, "Returns True while the TCP socket is open, else False.")
      .def("disconnect", op::disconnect, arg("options") = py::none(), arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects devices and ports, closes the TCP socket and, unless removeDriverOrigin, "
           "unregisters the master. Returns None.\n"
           "Raises DriverException when already disconnected (unless removeDriverOrigin), "
           "VarnixException with connected devices and force false.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Applies the options sendRetries and receiveRetries (at least 1) "
           "and tcpTimeout (reopens an open\n"
           "link). Returns None.")
      .def("_tcpWriteRead", op::_tcpWriteRead, arg("data"), arg("num") = py::none(), arg("noLock") = false)
      .def("_tcpWriteReadLock", op::_tcpWriteReadLock, arg("data"), arg("num") = py::none())
      .def("_tcpWriteReadNoLock", op::_tcpWriteReadNoLock, arg("data"), arg("num") = py::none())
      .def("_tcpWriteNoLock", op::_tcpWriteNoLock, arg("data"))
      .def("_tcpReadNoLock", op::_tcpReadNoLock, arg("num"))
      .def("_connect", op::_connect);
}

}  // namespace fw::ip
