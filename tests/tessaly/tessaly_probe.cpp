// tessaly_probe.cpp — C++ callers of Tessaly.format_exception, exercised by test_text_helpers.py.
#include "bindkit/bindkit.hpp"

PYBIND11_MODULE(_tessaly_probe, m) {
  // Named as a module of the package, so that qv::T finds Tessaly as the package's modules do.
  m.attr("__name__") = "quorvel.base._tessaly_probe";
  qv::ModuleInit init(m);
  // Calls fn(); when it raises, returns the traceback text of what it raised, as a driver's timer
  // callback logs it.
  m.def("formatFailure", [](py::object fn) -> py::object {
    try {
      fn();
      return py::none();
    } catch (py::error_already_set& e) {
      return qv::formatException(e);
    }
  });
  // The same through the module function alone, with the caught exception as its argument.
  m.def("formatFailureDirect", [](py::object fn) -> py::object {
    try {
      fn();
      return py::none();
    } catch (py::error_already_set& e) {
      return qv::T("format_exception")(e.value());
    }
  });
}
