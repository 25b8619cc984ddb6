// pyops.hpp — small helpers with Python's own semantics, shared by the statistics and registry bindings.
#pragma once

#include "bindkit/bindkit.hpp"

namespace tessaly::pyops {

using qv::truthy;

// key in container
inline bool has(py::handle container, py::handle key) {
  return qv::contains(container, key);
}

// list(o): always a new list, so callees may change the container while it is walked.
// (py::list(o) would alias o when it is a list already.)
inline py::list snapshot(py::handle o) {
  PyObject* l = PySequence_List(o.ptr());
  if (!l) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(l);
}

// isinstance(o, cls)
inline bool isInstance(py::handle o, py::handle cls) {
  int r = PyObject_IsInstance(o.ptr(), cls.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

inline bool isDict(py::handle o) {
  return PyDict_Check(o.ptr());
}

}  // namespace tessaly::pyops
