// pyutil.hpp — Python-semantics helpers of the utility module's binding files that bindkit does not
// have, and the table that keeps the module functions in their fixed order.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "bindkit/bindkit.hpp"

namespace tessaly {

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

// Python's `a <op> b` as the comparison's own result object (not made a bool: `a == b` of two
// arrays is an array), for operations that return what Python's operator gives.
inline py::object richCompare(py::handle a, py::handle b, int op) {
  PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// list(o): always a new list, so callees may change the container while it is walked.
// (py::list(o) would alias o when it is a list already.)
inline py::list snapshot(py::handle o) {
  PyObject* l = PySequence_List(o.ptr());
  if (!l) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(l);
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

// a + b, a % b and a & b with Python's operators (and their errors).
inline py::object pyAdd(py::handle a, py::handle b) {
  PyObject* r = PyNumber_Add(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

inline py::object pyMod(py::handle a, py::handle b) {
  PyObject* r = PyNumber_Remainder(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

inline py::object pyAnd(py::handle a, py::handle b) {
  PyObject* r = PyNumber_And(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// operator.index(v) as a C++ integer: a TypeError for floats and texts, as Python's int operations
// give; an OverflowError beyond 64 bits.
inline long long pyIndex(py::handle v) {
  return qv::index(v);
}

// format(v, spec).
inline py::str pyFormat(py::handle v, const char* spec = "") {
  PyObject* r = PyObject_Format(v.ptr(), py::str(spec).ptr());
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

// The module functions by name; the module set-up binds them in its fixed order.
using FunctionTable = std::map<std::string, py::object>;

// A function of the module with its name, argument names and defaults, and exact docstring.
template <typename F, typename... Extra>
void addFunction(FunctionTable& table, const char* name, const char* doc, F&& f, const Extra&... extra) {
  py::object fn = qv::detail::owned(qv::function(name, std::forward<F>(f), extra..., py::doc(doc)));
  qv::setQualname(fn, name);
  table.emplace(name, std::move(fn));
}

// The function groups, one per binding file of this directory.
void addRequestHelpers(FunctionTable& table);  // setup.cpp: URL requests, module versions
void addValueHelpers(FunctionTable& table);    // helpers.cpp: hex, lists, dictionaries, M-sequence capability
void addTextHelpers(FunctionTable& table);     // textio.cpp: traceback text, line search, file hash, XML
void addMatlabHelpers(FunctionTable& table);   // matlab.cpp: MATLAB-safe names

}  // namespace tessaly
