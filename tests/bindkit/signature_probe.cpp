// signature_probe.cpp — reads the argument names and defaults of functions built by the modules'
// class-building layer, for the tests of class surfaces (pybind11 keeps them in its function records).
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace {

// The pybind11 function behind a method, static method, class method or decorated wrapper.
py::handle unwrap(py::handle fn) {
  for (;;) {
    if (PyInstanceMethod_Check(fn.ptr())) {
      fn = PyInstanceMethod_GET_FUNCTION(fn.ptr());
    } else if (py::hasattr(fn, "__wrapped__")) {
      fn = fn.attr("__wrapped__");
    } else if (!PyCFunction_Check(fn.ptr()) && py::hasattr(fn, "__func__")) {
      fn = fn.attr("__func__");
    } else {
      return fn;
    }
  }
}

// "a, b=1, *, c=None" for the function's arguments, as Python would show them.
std::string signature(py::handle fn) {
  py::handle f = unwrap(fn);
  py::detail::function_record* rec = nullptr;
  if (PyCFunction_Check(f.ptr()))
    rec = py::detail::function_record_ptr_from_PyObject(PyCFunction_GET_SELF(f.ptr()));
  if (rec == nullptr) throw py::type_error("not a function made by pybind11");
  // Unannotated *args and **kwargs have no entry of their own in the record.
  const size_t n = rec->nargs;
  const bool complete = rec->args.size() == n;
  std::string out;
  size_t named = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool isArgs = rec->has_args && i == rec->nargs_pos;
    const bool isKwargs = rec->has_kwargs && i + 1 == n;
    std::string item;
    if (isArgs) {
      item = std::string("*") + (complete ? rec->args[i].name : "args");
    } else if (isKwargs) {
      item = std::string("**") + (complete ? rec->args[i].name : "kwargs");
    } else {
      const auto& a = rec->args[complete ? i : named++];
      if (!rec->has_args && i == rec->nargs_pos) item = "*, ";
      item += a.name;
      if (a.value) item += "=" + std::string(py::repr(a.value));
    }
    out += (i ? ", " : "") + item;
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_signature_probe, m) {
  m.def(
      "signature", [](py::object fn) { return signature(fn); }, py::arg("fn"),
      "Argument list of a pybind11 function (method, static method or wrapped), e.g. 'self, x=1, *, "
      "y=None'.");
}
