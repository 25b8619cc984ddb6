// log_shown.hpp — a request or answer body as the send and receive log lines show it: in its own form
// (text stays text, bytes stay bytes), only the credentials replaced (log_redact.hpp).
#pragma once
#include "bindkit/bindkit.hpp"
#include "framework/ip/log_redact.hpp"

namespace fw::ip::logsafe {

inline py::object shownBody(py::handle body) {
  PyObject* p = body.ptr();
  if (PyBytes_Check(p) || PyByteArray_Check(p)) {
    bool bytes = PyBytes_Check(p);
    std::string_view raw = bytes ? std::string_view(PyBytes_AS_STRING(p), PyBytes_GET_SIZE(p))
                                 : std::string_view(PyByteArray_AS_STRING(p), PyByteArray_GET_SIZE(p));
    std::string shown = redactSecrets(raw);
    if (shown == raw) return py::reinterpret_borrow<py::object>(body);
    if (bytes) return py::bytes(shown);
    return py::reinterpret_steal<py::object>(
        PyByteArray_FromStringAndSize(shown.data(), static_cast<Py_ssize_t>(shown.size())));
  }
  // anything else as "%s" would show it; a lone surrogate goes through as it is
  py::str text(body);
  py::object encoded =
      py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
  if (!encoded) throw py::error_already_set();
  std::string_view raw(PyBytes_AS_STRING(encoded.ptr()), PyBytes_GET_SIZE(encoded.ptr()));
  std::string shown = redactSecrets(raw);
  if (shown == raw) return std::move(text);
  PyObject* decoded =
      PyUnicode_DecodeUTF8(shown.data(), static_cast<Py_ssize_t>(shown.size()), "surrogatepass");
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(decoded);
}

// The body for a send or receive line of `logger`: redacted only where the logger may print it, so a
// closed level costs healthy exchanges nothing.
inline py::object shownBodyFor(py::handle logger, py::handle body) {
  if (qv::logDrops(logger, "debugSendRecv")) return py::reinterpret_borrow<py::object>(body);
  return shownBody(body);
}

}  // namespace fw::ip::logsafe
