// serial_line.hpp — the send of one request on the serial line of a USB master, as the USB serial
// families share it.
#pragma once
#include <functional>

#include "bindkit/bindkit.hpp"

namespace vend::serial_line {

// Runs `drainAndWrite`: the drop of stale input, then the write of the request. A failure of the line,
// however the port reports it (pyserial's SerialException, an OSError of its ioctl, termios.error of
// its flush), comes out as pyserial's SerialException and sets the master's `_hasConnErr`; a request
// that goes out clears it.
void send(py::handle self, const std::function<void()>& drainAndWrite);

}  // namespace vend::serial_line
