// pyops.hpp — Python's truth test, comparisons and arithmetic for the device and common-master bodies.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::pyops {

using qv::compare;
using qv::truthy;

// a < b, a <= b, a > b with Python's operators (and their TypeError for None and the like).
inline bool less(py::handle a, long long b) {
  return compare(a, py::int_(b), Py_LT);
}
inline bool lessEqual(py::handle a, long long b) {
  return compare(a, py::int_(b), Py_LE);
}
inline bool greater(py::handle a, long long b) {
  return compare(a, py::int_(b), Py_GT);
}

// a == b
inline bool equals(py::handle a, long long b) {
  return py::reinterpret_borrow<py::object>(a).equal(py::int_(b));
}

// operator.index(v) as a C++ integer: TypeError for floats, texts and None; OverflowError past 64 bits.
inline long long index(py::handle v) {
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!i) throw py::error_already_set();
  long long n = PyLong_AsLongLong(i.ptr());
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  return n;
}

// a / b and a * b with Python's operators.
inline py::object divide(py::handle a, py::handle b) {
  PyObject* r = PyNumber_TrueDivide(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}
inline py::object multiply(py::handle a, py::handle b) {
  PyObject* r = PyNumber_Multiply(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

}  // namespace fw::pyops
