// pyops.hpp — Python's own rules from C++: truth test, comparison, membership, isinstance, the number
// operators, attribute and text helpers, and `with` blocks.
#pragma once
#include <pybind11/pybind11.h>

#include "bindkit/names.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace qv {

// bool(o), errors included. (py::handle's operator bool only tests for a null pointer.)
inline bool truthy(py::handle o) {
  int r = PyObject_IsTrue(o.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

// Python's `a <op> b` (Py_LT, Py_LE, Py_EQ, Py_NE, Py_GT, Py_GE) with its errors.
inline bool compare(py::handle a, py::handle b, int op) {
  int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

// key in container
inline bool contains(py::handle container, py::handle key) {
  int r = PySequence_Contains(container.ptr(), key.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

// Python's `a <op> b` as the comparison's own result object (not made a bool: `a == b` of two
// arrays is an array), for operations that return what Python's operator gives.
inline py::object richCompare(py::handle a, py::handle b, int op) {
  PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// isinstance(o, cls), with the class's own __instancecheck__.
inline bool isInstance(py::handle o, py::handle cls) {
  int r = PyObject_IsInstance(o.ptr(), cls.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

// A dict or a dict subclass (isinstance(o, dict)).
inline bool isDict(py::handle o) {
  return PyDict_Check(o.ptr());
}

// getattr(obj, name), or a null object when it is missing. Only AttributeError counts as missing,
// as with Python's hasattr; every other error propagates. (py::getattr with a default swallows every
// error.) `name` is an interned str (QV_ID).
inline py::object attrOrNull(py::handle obj, py::handle name) {
  PyObject* r = PyObject_GetAttr(obj.ptr(), name.ptr());
  if (r) return py::reinterpret_steal<py::object>(r);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  return py::object();
}

// list(o): always a new list, so callees may change the container while it is walked.
// (py::list(o) would alias o when it is a list already.)
inline py::list copyList(py::handle o) {
  PyObject* l = PySequence_List(o.ptr());
  if (!l) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(l);
}

// Python's a + b, a * b, a / b, a // b, a % b, a >> b and a & b, with the interpreter's errors.
inline py::object numberResult(PyObject* result) {
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}
template <PyObject* (*Op)(PyObject*, PyObject*)>
py::object numberOp(py::handle a, py::handle b) {
  return numberResult(Op(a.ptr(), b.ptr()));
}
using NumberOp = py::object (*)(py::handle, py::handle);
inline constexpr NumberOp add = numberOp<PyNumber_Add>;
inline constexpr NumberOp multiply = numberOp<PyNumber_Multiply>;
inline constexpr NumberOp trueDiv = numberOp<PyNumber_TrueDivide>;
inline constexpr NumberOp floorDiv = numberOp<PyNumber_FloorDivide>;
inline constexpr NumberOp remainder = numberOp<PyNumber_Remainder>;
inline constexpr NumberOp shiftRight = numberOp<PyNumber_Rshift>;
inline constexpr NumberOp bitAnd = numberOp<PyNumber_And>;

// format(v, fmt).
inline py::str formatValue(py::handle v, const char* fmt = "") {
  PyObject* r = PyObject_Format(v.ptr(), py::str(fmt).ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(r);
}

// UTF-8 bytes of a str and back; lone surrogates pass through.
inline std::string utf8Of(py::handle s) {
  py::bytes b =
      py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(s.ptr(), "utf-8", "surrogatepass"));
  if (!b) throw py::error_already_set();
  return b;
}

inline py::str strOfUtf8(const std::string& s) {
  PyObject* r = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogatepass");
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(r);
}

// The value of an exact int of at most one internal digit (0 <= v < 2**30 and small negatives), read
// without a call: octets, lengths and ports, the common arguments of the codecs.
inline bool smallInt(PyObject* o, long long& out) {
  if (!PyLong_CheckExact(o)) return false;
#if PY_VERSION_HEX >= 0x030C0000
  if (!PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) return false;
  out = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o));
  return true;
#else
  const Py_ssize_t size = Py_SIZE(o);
  if (size < -1 || size > 1) return false;
  out = size == 0 ? 0 : static_cast<long long>(reinterpret_cast<PyLongObject*>(o)->ob_digit[0]) * size;
  return true;
#endif
}

// operator.index(v) as a C++ integer: TypeError for floats and texts, OverflowError beyond 64 bits.
inline long long index(py::handle v) {
  long long small;
  if (smallInt(v.ptr(), small)) return small;
  PyObject* i = PyNumber_Index(v.ptr());
  if (!i) throw py::error_already_set();
  long long r = PyLong_AsLongLong(i);
  Py_DECREF(i);
  if (r == -1 && PyErr_Occurred()) throw py::error_already_set();
  return r;
}

// The bytes of a bytes-like object (bytes, bytearray, memoryview); TypeError for anything else.
std::vector<std::uint8_t> bytesOf(py::handle data);
py::bytes toBytes(const std::uint8_t* data, std::size_t size);
inline py::bytes toBytes(const std::vector<std::uint8_t>& data) { return toBytes(data.data(), data.size()); }
// An unsigned field of `bits` bits from an int, refused like int.to_bytes refuses it (OverflowError)
// when it does not fit; TypeError for no int.
std::uint32_t unsignedField(py::handle value, int bits);

// A Python list (or subclass): a list of ports or values, not one value.
inline bool isPyList(py::handle o) {
  return PyList_Check(o.ptr());
}

// A Python tuple (or subclass).
inline bool isPyTuple(py::handle o) {
  return PyTuple_Check(o.ptr());
}

// mapping.get(key, fallback), through the mapping's own get (dict subclasses keep their rules).
inline py::object getOr(py::handle mapping, py::handle key, py::handle fallback) {
  static PyObject* const get = PyUnicode_InternFromString("get");
  PyObject* args[] = {mapping.ptr(), key.ptr(), fallback.ptr()};
  PyObject* r = PyObject_VectorcallMethod(get, args, 3, nullptr);
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// One level of the interpreter's recursion limit for a body that calls itself through Python: deep
// input then raises RecursionError, as Python code would, instead of running out of C stack.
class RecursionLevel {
 public:
  explicit RecursionLevel(const char* where) {
    if (Py_EnterRecursiveCall(where)) throw py::error_already_set();
  }
  RecursionLevel(const RecursionLevel&) = delete;
  RecursionLevel& operator=(const RecursionLevel&) = delete;
  ~RecursionLevel() { Py_LeaveRecursiveCall(); }
};

// Releases a lock taken already (a bounded acquire) on every way out of the scope; a failing release
// is reported as unraisable with `what`, so that it never replaces the scope's own exception.
class ReleaseOnExit {
 public:
  ReleaseOnExit(py::object lock, const char* what) : lock_(std::move(lock)), what_(what) {}
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() {
    try {
      lock_.attr(QV_ID("release"))();
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable(what_);
    }
  }

 private:
  py::object lock_;
  const char* what_;
};

// Holds a lock (or any context manager) like a `with` block: __enter__ now, __exit__ on every way out
// of the scope. A threading lock's __enter__ releases the GIL while it waits.
class With {
 public:
  explicit With(py::object manager) : manager_(std::move(manager)) { call(QV_ID("__enter__").ptr()); }
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  ~With() {
    try {
      call(QV_ID("__exit__").ptr(), Py_None, Py_None, Py_None);
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable("leaving a with block");
    }
  }

 private:
  // manager.<name>(*args) through vectorcall: no bound method per block.
  template <typename... A>
  void call(PyObject* name, A... args) {
    PyObject* argv[] = {manager_.ptr(), args...};
    PyObject* r = PyObject_VectorcallMethod(name, argv, sizeof...(A) + 1, nullptr);
    if (!r) throw py::error_already_set();
    Py_DECREF(r);
  }

  py::object manager_;
};

// Runs f() inside `with manager:`.
template <typename F>
auto withHeld(py::object manager, F&& f) -> decltype(f()) {
  With held(std::move(manager));
  return f();
}

}  // namespace qv
