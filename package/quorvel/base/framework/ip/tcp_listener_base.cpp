// tcp_listener_base.cpp — TcpListenerBaseDriver: the shared TCP listeners that IP masters push events
// and process data to. One listening socket and thread per local address, counted by subscription in
// containers that the caller owns; and the host address a master has to call back.
#include "framework/ip/binders.hpp"

namespace fw::ip::tcp_listener {

using namespace pybind11::literals;

constexpr int kBindAttempts = 5;
constexpr double kBindPauseSecs = 1.0;
constexpr int kConnectAttempts = 5;
constexpr double kConnectPauseSecs = 1.0;
constexpr int kStopJoins = 5;
constexpr double kStopJoinSecs = 1.0;

namespace {

py::object socketModule() {
  return qv::global("socket");
}

py::object driverName(py::handle self) {
  return self.attr(QV_ID("driverName"))();
}

py::object host(py::handle netAddr) {
  return netAddr[py::int_(0)];
}

py::object portOf(py::handle netAddr) {
  return netAddr[py::int_(1)];
}

py::str text(py::handle value) {
  return py::str(value);
}

// "<name><what><address> port <port>: <host>:<port>"
py::str subscriptionText(py::handle name, const char* what, py::handle address, py::handle port,
                         py::handle netAddr) {
  return text(name) + py::str(what) + text(address) + py::str(" port ") + text(port) + py::str(": ") +
         text(host(netAddr)) + py::str(":") + text(portOf(netAddr));
}

bool alive(py::handle thread) {
  return !thread.is_none() && qv::truthy(thread.attr(QV_ID("is_alive"))());
}

void closeQuietly(py::handle sock) {
  try {
    sock.attr(QV_ID("close"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_OSError)) throw;
  }
}

// A socket bound to netAddr, in up to five attempts one second apart (the address may still be held by
// a listener that is closing), or None when the fifth fails, which is logged. The listener makes it
// listen with its own backlog; the stop's connect attempts wait for that.
py::object bindListener(py::object self, py::handle name, py::handle netAddr) {
  py::object socket = socketModule();
  py::object sock =
      socket.attr(QV_ID("socket"))(socket.attr(QV_ID("AF_INET")), socket.attr(QV_ID("SOCK_STREAM")));
  try {
    sock.attr(QV_ID("setsockopt"))(socket.attr(QV_ID("SOL_SOCKET")), socket.attr(QV_ID("SO_REUSEADDR")), 1);
    for (int attempt = 1;; ++attempt) {
      try {
        sock.attr(QV_ID("bind"))(netAddr);
        break;
      } catch (py::error_already_set& e) {
        if (!qv::matches(e, PyExc_OSError)) throw;
        if (attempt == kBindAttempts) {
          closeQuietly(sock);
          qv::log("error", "%s failed to start %s listener at %s:%s: %s", driverName(self), name,
                  host(netAddr), portOf(netAddr), py::str(e.value()));
          return py::none();
        }
        qv::sleep(kBindPauseSecs);
      }
    }
  } catch (py::error_already_set&) {
    closeQuietly(sock);
    throw;
  }
  return sock;
}

enum class Stop { ended, unreached, alive };

// Stops a listener the way every listener function knows: a connection to its own address that brings
// the stop byte ";". Up to five connects a second apart, then up to five stop bytes, each followed by a
// wait of a second for the thread.
Stop stopThread(py::handle thread, py::handle netAddr) {
  py::object socket = socketModule();
  py::object sock =
      socket.attr(QV_ID("socket"))(socket.attr(QV_ID("AF_INET")), socket.attr(QV_ID("SOCK_STREAM")));
  Stop result = Stop::alive;
  try {
    bool reached = false;
    for (int attempt = 1; attempt <= kConnectAttempts && !reached; ++attempt) {
      try {
        sock.attr(QV_ID("connect"))(netAddr);
        reached = true;
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (attempt < kConnectAttempts) qv::sleep(kConnectPauseSecs);
      }
    }
    if (!reached) {
      result = Stop::unreached;
    } else {
      for (int i = 0; i < kStopJoins; ++i) {
        try {
          sock.attr(QV_ID("sendall"))(py::bytes(";"));
        } catch (py::error_already_set& e) {
          // a listener that took the first one closes the connection as it ends
          if (i == 0 || !qv::matches(e, PyExc_OSError)) throw;
        }
        thread.attr(QV_ID("join"))(kStopJoinSecs);
        if (!alive(thread)) {
          result = Stop::ended;
          break;
        }
      }
    }
  } catch (py::error_already_set&) {
    closeQuietly(sock);
    throw;
  }
  closeQuietly(sock);
  return result;
}

// Appends value to the list that mapping holds under key, making the list on first use; true when made.
bool appendTo(py::handle mapping, py::handle key, py::handle value) {
  py::object list = qv::getOr(mapping, key, py::none());
  if (!list.is_none()) {
    list.attr(QV_ID("append"))(value);
    return false;
  }
  py::list made;
  made.append(value);
  mapping[key] = made;
  return true;
}

// Binds the socket of netAddr and starts the listener's thread on it, which owns it from then on;
// daemon, so that a listener left running never keeps the interpreter alive. False when the address
// could not be bound (logged).
bool launch(py::object self, py::handle name, py::handle netAddr, py::handle listener,
            py::handle threadList) {
  qv::log("debug", "%s starting %s listener at %s:%s", driverName(self), name, host(netAddr),
          portOf(netAddr));
  py::object sock = bindListener(self, name, netAddr);
  if (sock.is_none()) return false;
  try {
    qv::log("debug", "%s: Using TCP socket %s", driverName(self), sock.attr(QV_ID("fileno"))());
    py::object thread =
        qv::global("threading")
            .attr(QV_ID("Thread"))("target"_a = listener, "args"_a = py::make_tuple(netAddr, sock),
                                   "daemon"_a = true);
    thread.attr(QV_ID("start"))();
    threadList[netAddr] = thread;
  } catch (py::error_already_set&) {
    closeQuietly(sock);
    throw;
  }
  return true;
}

bool inUse(py::handle portList, py::handle netAddr, py::handle shared) {
  if (shared.is_none() || !qv::truthy(shared)) return qv::truthy(portList[netAddr]);
  for (py::handle lists : shared)
    if (qv::truthy(qv::getOr(lists, netAddr, py::none()))) return true;
  return false;
}

}  // namespace

py::object init(py::object, py::object, py::object, py::object, py::object) {
  return py::none();
}

py::object _startListener(py::object self, py::object address, py::object port, py::object netAddr,
                          py::object name, py::object threadList, py::object portAdr, py::object portList,
                          py::object subscribedPorts, py::object listener, py::object dtMs,
                          py::object dtMsAdr, py::object listenerDtMs, py::object shared) {
  const bool started = qv::contains(threadList, netAddr);
  py::object listed = qv::getOr(portList, netAddr, py::none());
  if (started && !qv::truthy(shared) && !listed.is_none() && qv::contains(listed, portAdr))
    qv::raiseT("DriverException",
               subscriptionText(name, " listener already active for ", address, port, netAddr));
  // Listed before the listener comes up, and kept when it does not: the start that fails to bind only
  // logs, and the next start for the address binds again.
  appendTo(portList, netAddr, portAdr);
  if (!started) {
    if (!launch(self, name, netAddr, listener, threadList)) return py::none();
  }
  if (!listenerDtMs.is_none()) listenerDtMs[dtMsAdr] = dtMs;
  if (!subscribedPorts.is_none()) appendTo(subscribedPorts, address, port);
  return py::none();
}

py::object _stopListener(py::object self, py::object address, py::object port, py::object netAddr,
                         py::object name, py::object threadList, py::object portAdr, py::object portList,
                         py::object subscribedPorts, py::object dtMsAdr, py::object listenerDtMs,
                         py::object shared) {
  if (!qv::contains(threadList, netAddr))
    qv::raiseT("DriverException", text(name) + py::str(" listener not started: ") + text(host(netAddr)) +
                                      py::str(":") + text(portOf(netAddr)));
  py::object listed = portList[netAddr];
  if (!qv::contains(listed, portAdr))
    qv::raiseT("DriverException",
               subscriptionText(name, " listener not active for ", address, port, netAddr));
  listed.attr(QV_ID("remove"))(portAdr);
  if (!subscribedPorts.is_none()) subscribedPorts[address].attr(QV_ID("remove"))(port);
  if (inUse(portList, netAddr, shared)) return py::none();

  qv::log("debug", "%s stopping %s listener at %s:%s", driverName(self), name, host(netAddr),
          portOf(netAddr));
  py::object thread = threadList[netAddr];
  Stop stopped = stopThread(thread, netAddr);
  if (stopped == Stop::unreached) {
    qv::log("error", "%s failed to stop %s listener: connect to %s:%s", driverName(self), name, host(netAddr),
            portOf(netAddr));
    return py::none();
  }
  if (stopped == Stop::alive) {
    qv::log("error", "%s failed to stop %s listener: stop command to %s:%s", driverName(self), name,
            host(netAddr), portOf(netAddr));
    return py::none();
  }
  threadList.attr(QV_ID("pop"))(netAddr);
  if (qv::truthy(listenerDtMs)) listenerDtMs.attr(QV_ID("__delitem__"))(dtMsAdr);
  return py::none();
}

py::object _initCallbackIp(py::object address) {
  py::object socket = socketModule();
  py::object sock =
      socket.attr(QV_ID("socket"))(socket.attr(QV_ID("AF_INET")), socket.attr(QV_ID("SOCK_DGRAM")));
  py::object local;
  try {
    // A datagram socket's connect sends nothing; it only picks the route and so the local address.
    sock.attr(QV_ID("connect"))(py::make_tuple(address, 80));
    local = sock.attr(QV_ID("getsockname"))()[py::int_(0)];
  } catch (py::error_already_set&) {
    closeQuietly(sock);
    throw;
  }
  sock.attr(QV_ID("close"))();
  return local;
}

}  // namespace fw::ip::tcp_listener

namespace fw::ip {

// Tests: tests/framework/test_tcp_listener.py.
void bindTcpListenerBaseDriver(qv::ClassDef& c) {
  namespace op = tcp_listener;
  using py::arg;
  c.def("__init__", op::init, arg("driverPaths") = py::none(), arg("options") = py::none(),
        arg("portNumbering") = 0, arg("timeout") = 5.0)
      .def("_startListener", op::_startListener, arg("address"), arg("port"), arg("netAddr"), arg("name"),
           arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"), arg("listener"),
           arg("dtMs") = py::none(), arg("dtMsAdr") = py::none(), arg("listenerDtMs") = py::none(),
           arg("shared") = false, py::doc("Starts listener if not started and adds port to listener"))
      .def("_stopListener", op::_stopListener, arg("address"), arg("port"), arg("netAddr"), arg("name"),
           arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"),
           arg("dtMsAdr") = py::none(), arg("listenerDtMs") = py::none(), arg("shared") = py::none(),
           py::doc("Removes port from listener and stops listener if nothing to listen"));
  c.def_static("_initCallbackIp", op::_initCallbackIp, arg("address"));
}

}  // namespace fw::ip
