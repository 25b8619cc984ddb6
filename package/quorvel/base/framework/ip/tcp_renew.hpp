// tcp_renew.hpp — renewing a TCP master's connection when a reply may still come late on it; shared by
// the framework's exchange and the TCP families' own receive loops.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::ip {

// Opens a new connection with tcpReconnect, so that a reply still on its way (after a receive time-out,
// or on a connection the master closed) cannot answer the next request. When the master cannot be
// reached now the socket is forgotten, and the next exchange opens one. True when renewed.
inline bool renewConnection(py::handle self) {
  try {
    self.attr(QV_ID("tcpReconnect"))();
    return true;
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_Exception)) throw;
    py::object sock = self.attr(QV_ID("sock"));
    self.attr(QV_ID("sock")) = py::none();
    if (!sock.is_none()) {
      try {
        sock.attr(QV_ID("close"))();
      } catch (py::error_already_set& closing) {
        if (!qv::matches(closing, PyExc_OSError)) throw;
      }
    }
    return false;
  }
}

}  // namespace fw::ip
