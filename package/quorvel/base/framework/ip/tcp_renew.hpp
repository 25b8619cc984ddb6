// tcp_renew.hpp — renewing a TCP master's connection when a reply may still come late on it, and the
// check before every send that opens the renewed connection; shared by the framework's exchange, the
// TCP families' own receive loops and the Turck output merge.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::ip {

constexpr int kStaleChunk = 4096;

// Set while the held socket was closed for renewal: the next send opens a new connection first.
inline bool renewPending(py::handle self) {
  return qv::truthy(py::getattr(self, QV_ID("_tcpRenew"), py::bool_(false)));
}

inline void markRenew(py::handle self, bool on) {
  self.attr(QV_ID("_tcpRenew")) = py::bool_(on);
}

// Errors of closing an already broken socket do not matter.
inline void closeQuietly(py::handle sock) {
  try {
    sock.attr(QV_ID("close"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_OSError)) throw;
  }
}

// Closes and forgets the socket: disconnect, and a constructor whose first connect failed (its caller
// never gets the driver that would hold the socket).
inline void releaseSocket(py::handle self) {
  py::object sock = self.attr(QV_ID("sock"));
  self.attr(QV_ID("sock")) = py::none();
  markRenew(self, false);
  if (!sock.is_none()) closeQuietly(sock);
}

inline void flagConnectionError(py::handle self) {
  py::object flags = self.attr(QV_ID("baseDrv")).attr(QV_ID("_hasConnErr"));
  if (!qv::truthy(qv::getOr(flags, qv::address(self), py::bool_(false))))
    qv::log("debug", "%s %s: connection error", self.attr(QV_ID("driverName"))(), qv::address(self));
  flags[qv::address(self)] = true;
}

// After a receive time-out, or on a connection the master closed, a reply may still come on it: the
// connection is closed so that it cannot answer the next request. The socket stays held (the master is
// still connected for its user) and is reopened before the next send; nothing waits for the reopen here.
inline void renewConnection(py::handle self) {
  py::object sock = self.attr(QV_ID("sock"));
  if (sock.is_none()) return;
  closeQuietly(sock);
  markRenew(self, true);
}

// Takes what arrived on the connection outside any exchange (a duplicate or late reply), so that it
// never answers the request about to be sent; a connection found closed meanwhile is renewed.
inline void discardStale(py::handle self) {
  py::object sock = self.attr(QV_ID("sock"));
  // A closed socket has nothing to take.
  if (sock.is_none() || qv::compare(sock.attr(QV_ID("fileno"))(), py::int_(-1), Py_EQ)) return;
  if (!qv::mayHaveInput(sock)) return;
  py::object timeout = sock.attr(QV_ID("gettimeout"))();
  size_t stale = 0;
  bool lost = false;
  sock.attr(QV_ID("setblocking"))(false);
  try {
    for (;;) {
      py::object chunk = sock.attr(QV_ID("recv"))(kStaleChunk);
      if (py::len(chunk) == 0) {
        lost = true;
        break;
      }
      stale += py::len(chunk);
    }
  } catch (py::error_already_set& e) {
    if (qv::matches(e, PyExc_ConnectionError))
      lost = true;
    else if (!qv::matches(e, PyExc_BlockingIOError))
      throw;
  }
  if (!lost) sock.attr(QV_ID("settimeout"))(timeout);
  if (stale && qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd"))))
    qv::log("debug", "%s %s: %s stale bytes discarded", self.attr(QV_ID("driverName"))(), qv::address(self),
            stale);
  if (lost) renewConnection(self);
}

// What runs before every send, under the lock of the master's exchanges: stale input is dropped, and a
// socket closed for renewal is reopened with tcpReconnect. When that fails, its error reaches the caller
// and the socket stays held, closed and marked, for the next send to try again.
inline void checkBeforeSend(py::handle self) {
  discardStale(self);
  if (!renewPending(self) || self.attr(QV_ID("sock")).is_none()) return;
  try {
    self.attr(QV_ID("tcpReconnect"))();
  } catch (py::error_already_set&) {
    markRenew(self, true);
    throw;
  }
}

}  // namespace fw::ip
