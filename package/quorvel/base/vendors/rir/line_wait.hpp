// line_wait.hpp — the bounded waits of the RIR links (UDP socket, serial handle): an exchange ends by
// a deadline of its own, whatever unasked telegrams arrive meanwhile.
#pragma once
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bindkit/bindkit.hpp"

namespace vend::rir::line {

// A receive ends by its time-outs plus this share of one, so that its last time-out is waited out whole.
constexpr double kDeadlineMargin = 0.5;

// Seconds on the steady clock: deadlines do not move with the wall clock.
inline double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether `source` (a socket or a serial handle) has something to read within `seconds`, waited for
// without the GIL; true when that cannot be told (the read then waits by its own time-out).
inline bool readableWithin(py::handle source, double seconds) {
  int fd = -1;
  try {
    fd = source.attr(QV_ID("fileno"))().cast<int>();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  } catch (const py::cast_error&) {
  }
  if (fd < 0) return true;
  const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
  struct pollfd p{fd, POLLIN, 0};
  int r;
  {
    py::gil_scoped_release release;
    r = ::poll(&p, 1, ms);
  }
  return r != 0;
}

}  // namespace vend::rir::line
