// helpers.hpp — small helpers shared by the binding files of the master driver core.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::master {

using namespace pybind11::literals;

// Holds a Python lock (or any context manager) like a `with` block: __enter__ now, __exit__ on
// every way out of the scope.
class Held {
 public:
  explicit Held(py::object lock) : lock_(std::move(lock)) { lock_.attr("__enter__")(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    try {
      lock_.attr("__exit__")(py::none(), py::none(), py::none());
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable("releasing a master lock");
    }
  }

 private:
  py::object lock_;
};

// IoddMasterDriver itself: the class whose attributes hold the process-wide tables.
inline py::object masterClass() {
  return qv::cls("IoddMasterDriver");
}

// Tessaly.is_list(obj): a collection of ports rather than one port.
inline bool isList(py::handle obj) {
  return py::bool_(qv::T("is_list")(obj));
}

// Python's truth test.
inline bool truthy(py::handle obj) {
  return py::bool_(py::reinterpret_borrow<py::object>(obj));
}

}  // namespace fw::master
