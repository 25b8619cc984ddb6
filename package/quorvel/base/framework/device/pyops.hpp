// pyops.hpp — Python's integer conversion for the device and common-master bodies.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::pyops {

// operator.index(v) as a C++ integer: TypeError for floats, texts and None; OverflowError past 64 bits.
inline long long index(py::handle v) {
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!i) throw py::error_already_set();
  long long n = PyLong_AsLongLong(i.ptr());
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  return n;
}

}  // namespace fw::pyops
