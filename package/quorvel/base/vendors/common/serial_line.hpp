// serial_line.hpp — the serial line of a USB master as the USB serial families share it: the send of
// one request, and the failure of an exchange whose line its master's disconnect took away.
#pragma once
#include <functional>

#include "bindkit/bindkit.hpp"

namespace vend::serial_line {

// Whether the line an exchange began on `port` is gone under it: its master's disconnect began (the
// marker it sets before it clears `_connected`, takes no lock and closes the port), or the master's
// `handle` is no longer that port. Connect's own exchanges run on the port just opened and keep their
// errors. Looked at only once an exchange failed.
bool dropped(py::handle self, py::handle port);

// Raises the master's MasterNotConnectedException for the failure `e` of an exchange on a dropped line.
[[noreturn]] void notConnected(const py::error_already_set& e);

// Runs one exchange on `port`: any failure of it once the line was dropped is the master's
// MasterNotConnectedException, and leaves `_hasConnErr` as it was; any other failure passes unchanged.
template <typename F>
auto exchangeOn(py::handle self, py::handle port, F&& exchange) -> decltype(exchange()) {
  try {
    return exchange();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception) || qv::matchesT(e, "MasterNotConnectedException") || !dropped(self, port))
      throw;
    notConnected(e);
  }
}

// Runs `drainAndWrite` on `port`: the drop of stale input, then the write of the request. A failure of
// the line, however the port reports it (pyserial's SerialException, an OSError of its ioctl,
// termios.error of its flush), comes out as pyserial's SerialException and sets the master's
// `_hasConnErr`; a request that goes out clears it. On a dropped line any failure is the master's
// MasterNotConnectedException and sets nothing.
void send(py::handle self, py::handle port, const std::function<void()>& drainAndWrite);

}  // namespace vend::serial_line
