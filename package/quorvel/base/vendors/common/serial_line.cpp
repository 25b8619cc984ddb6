// serial_line.cpp — the send of one request on the serial line of a USB master, and the failure of an
// exchange whose line a disconnect took away.
// Tests: tests/vendors/test_rir_usb_link.py, test_ifm_usb.py, test_iq2_links.py (an unplugged master, a
// disconnect while another thread reads).
#include "vendors/common/serial_line.hpp"

#include <stdexcept>

namespace vend::serial_line {

namespace {

// termios.error is no OSError; a platform without termios has no such error.
bool isTermiosError(const py::error_already_set& e) {
  PyObject* termios = PyImport_ImportModule("termios");
  if (!termios) {
    PyErr_Clear();
    return false;
  }
  py::object module = py::reinterpret_steal<py::object>(termios);
  return qv::matches(e, module.attr(QV_ID("error")));
}

}  // namespace

bool dropped(py::handle self, py::handle port) {
  if (qv::truthy(py::getattr(self, QV_ID("_disconnecting"), py::bool_(false)))) return true;
  return !py::getattr(self, QV_ID("handle"), py::none()).is(port);
}

void notConnected(const py::error_already_set& e) {
  qv::whileHandling(e, [] { qv::raiseT("MasterNotConnectedException"); });
  throw std::logic_error("unreachable");  // raiseT raised
}

void send(py::handle self, py::handle port, const std::function<void()>& drainAndWrite) {
  try {
    drainAndWrite();
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_Exception) && dropped(self, port)) notConnected(e);
    py::object serialError = qv::global("serial").attr(QV_ID("SerialException"));
    if (qv::matches(e, serialError)) {
      self.attr(QV_ID("_hasConnErr")) = true;
      throw;
    }
    if (!e.matches(PyExc_OSError) && !isTermiosError(e)) throw;
    // The drain met the failed line before the write did: the same failure, reported as the write's.
    self.attr(QV_ID("_hasConnErr")) = true;
    qv::whileHandling(e, [&] { qv::raise(serialError, qv::pformat("serial line failed: %s", e.value())); });
  }
  self.attr(QV_ID("_hasConnErr")) = false;
}

}  // namespace vend::serial_line
