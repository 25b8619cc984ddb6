// names.hpp — interned attribute names and method calls by name through vectorcall.
//
// QV_ID("read") is an interned str made once per call site: a look-up with it hashes nothing and
// hits the type attribute cache, where a C-string look-up builds and hashes a new string each time.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace py = pybind11;

namespace qv::detail {
inline PyObject* intern(const char* s) {
  PyObject* o = PyUnicode_InternFromString(s);
  if (!o) throw py::error_already_set();
  return o;  // kept for the life of the process
}
}  // namespace qv::detail

#define QV_ID(s)                                                  \
  ([]() -> ::pybind11::handle {                                    \
    static PyObject* const qv_interned_ = ::qv::detail::intern(s); \
    return qv_interned_;                                           \
  }())

namespace qv {

namespace detail {
// An argument as a Python object: Python objects pass as they are, C++ values are converted.
template <typename T>
py::object asObject(T&& v) {
  using B = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_base_of_v<py::handle, B>) {
    return py::reinterpret_borrow<py::object>(v);
  } else if constexpr (std::is_convertible_v<B, py::object>) {
    return py::object(std::forward<T>(v));  // attribute and item accessors
  } else {
    return py::cast(std::forward<T>(v));
  }
}

// The arguments of a keyword call: slot 0 for the callee's self (or free), then `args`; the last
// keywords.size() of them go by those names.
template <typename Call, typename... A>
py::object keywordCall(py::handle first, std::initializer_list<py::handle> keywords, Call&& call, A&&... args) {
  constexpr size_t n = sizeof...(A);
  const size_t k = keywords.size();
  if (k > n) throw std::logic_error("keyword call: more keywords than arguments");
  py::object held[] = {py::reinterpret_borrow<py::object>(first), asObject(std::forward<A>(args))...};
  PyObject* ptrs[n + 1];
  for (size_t i = 0; i <= n; ++i) ptrs[i] = held[i].ptr();
  py::object names;  // none without keywords
  if (k) names = py::tuple(k);
  size_t i = 0;
  for (py::handle keyword : keywords) PyTuple_SET_ITEM(names.ptr(), i++, keyword.inc_ref().ptr());
  PyObject* r = call(ptrs, n - k, names.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}
}  // namespace detail

// callable(...) and obj.<name>(...) with the last keywords.size() of `args` passed by the names in
// `keywords` (QV_ID names), as one vectorcall. A pybind11 keyword call asks its list of names through
// a Python method call whether each name is taken yet, which costs more than the call it makes.
template <typename... A>
py::object callKw(py::handle callable, std::initializer_list<py::handle> keywords, A&&... args) {
  return detail::keywordCall(
      callable, keywords,
      [&](PyObject** ptrs, size_t positional, PyObject* names) {
        return PyObject_Vectorcall(callable.ptr(), ptrs + 1, positional | PY_VECTORCALL_ARGUMENTS_OFFSET, names);
      },
      std::forward<A>(args)...);
}

template <typename... A>
py::object callMethodKw(py::handle obj, py::handle name, std::initializer_list<py::handle> keywords, A&&... args) {
  return detail::keywordCall(
      obj, keywords,
      [&](PyObject** ptrs, size_t positional, PyObject* names) {
        return PyObject_VectorcallMethod(name.ptr(), ptrs, positional + 1, names);
      },
      std::forward<A>(args)...);
}

// obj.<name>(*args) as Python calls a method: an instance's own attribute or a subclass override
// wins, and a plain function or C++ member is called without making a bound method.
template <typename... A>
py::object callMethod(py::handle obj, py::handle name, A&&... args) {
  return callMethodKw(obj, name, {}, std::forward<A>(args)...);
}

}  // namespace qv
