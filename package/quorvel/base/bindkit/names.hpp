// names.hpp — interned attribute names and method calls by name through vectorcall.
//
// QV_ID("read") is an interned str made once per call site: a look-up with it hashes nothing and
// hits the type attribute cache, where a C-string look-up builds and hashes a new string each time.
#pragma once
#include <pybind11/pybind11.h>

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
}  // namespace detail

// obj.<name>(*args) as Python calls a method: an instance's own attribute or a subclass override
// wins, and a plain function or C++ member is called without making a bound method.
template <typename... A>
py::object callMethod(py::handle obj, py::handle name, A&&... args) {
  py::object held[] = {py::reinterpret_borrow<py::object>(obj),
                       detail::asObject(std::forward<A>(args))...};
  PyObject* ptrs[sizeof...(A) + 1];
  for (size_t i = 0; i <= sizeof...(A); ++i) ptrs[i] = held[i].ptr();
  PyObject* r = PyObject_VectorcallMethod(name.ptr(), ptrs, sizeof...(A) + 1, nullptr);
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

}  // namespace qv
