// matlab.cpp — module functions for callers from MATLAB: float arguments made ints, the record field
// naming option, MATLAB-safe field names and dictionary keys.
#include "utility/init.hpp"
#include "utility/setup/matlab_names.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace matlab {

// ---- Float arguments

// int(value): truncation toward zero, ValueError for NaN, OverflowError for infinities.
py::object truncated(py::handle value) {
  return qv::builtin("int")(value);
}

// The arguments as a list to change: a tuple is copied once, a list is changed in place.
class Arguments {
 public:
  explicit Arguments(py::object args) : args_(std::move(args)) {}
  void set(Py_ssize_t i, py::handle value) {
    if (PyTuple_Check(args_.ptr())) args_ = py::list(args_);
    args_[py::int_(i)] = value;
  }
  void touch() {
    if (PyTuple_Check(args_.ptr())) args_ = py::list(args_);
  }
  py::object result() const { return PyList_Check(args_.ptr()) ? py::object(py::tuple(args_)) : args_; }

 private:
  py::object args_;
};

py::object matlabConvert(py::object args) {
  Arguments out(args);
  py::object isList = qv::global("is_list");
  py::object arrayType = qv::global("array").attr(QV_ID("array"));
  Py_ssize_t i = 0;
  for (py::handle item : py::iter(args)) {
    py::object element = py::reinterpret_borrow<py::object>(item);
    if (PyFloat_Check(element.ptr())) {
      out.set(i, truncated(element));
    } else if (qv::truthy(isList(element))) {
      if (py::isinstance(element, arrayType)) {
        element = py::list(element);
        out.set(i, element);
      }
      Py_ssize_t j = 0;
      for (py::handle inner : py::iter(element)) {
        if (PyFloat_Check(inner.ptr())) {
          out.touch();
          element[py::int_(j)] = truncated(inner);
        }
        ++j;
      }
    }
    ++i;
  }
  return out.result();
}

// ---- Record field naming

bool isMatlabNaming(py::object recordFieldNaming) {
  py::object naming = recordFieldNaming.attr(QV_ID("lower"))();
  if (!naming.equal(py::str("original")) && !naming.equal(py::str("matlab"))) {
    qv::raise(qv::global("VarnixException"),
              qv::pformat("Invalid record field naming: %s", recordFieldNaming));
  }
  return naming.not_equal(py::str("original"));
}

// ---- Field names

py::str convertToAsciiFn(py::object aName) {
  if (!PyUnicode_Check(aName.ptr())) qv::raiseBuiltin("TypeError", "_convertToAscii needs a str");
  return qv::strOfUtf8(convertToAscii(qv::utf8Of(aName)));
}

// The text of a name: an (index, sub-index) pair as "index_<i>_<s>", other non-texts as str().
py::object nameText(py::handle aName) {
  if (PyTuple_Check(aName.ptr()) && py::len(aName) == 2) {
    py::object first = aName[py::int_(0)];
    if (!PyUnicode_Check(first.ptr())) {
      return qv::pformat("index_%s_%s", qv::formatValue(first), qv::formatValue(aName[py::int_(1)]));
    }
  }
  if (!PyUnicode_Check(aName.ptr())) return py::str(aName);
  return py::reinterpret_borrow<py::object>(aName);
}

py::str convertMatlabFieldName(py::object aName, py::object subIdx, py::object index, py::object dot) {
  (void)subIdx;  // accepted for callers that pass it; names are converted the same way
  std::string text = backslashesToUnderscores(qv::utf8Of(nameText(aName)));
  py::object ascii = qv::global("_convertToAscii")(qv::strOfUtf8(text));
  return qv::strOfUtf8(matlabFieldName(qv::utf8Of(ascii), qv::truthy(index), qv::truthy(dot)));
}

py::dict dictMatlabReplace(py::object aDict, py::object index, py::object dot) {
  using namespace pybind11::literals;
  qv::RecursionLevel level(" in _dictMatlabReplace");
  py::dict result;
  for (py::handle kv : aDict.attr(QV_ID("items"))()) {
    py::object value = kv[py::int_(1)];
    if (PyDict_Check(value.ptr()))
      value = qv::global("_dictMatlabReplace")(value, "index"_a = index, "dot"_a = dot);
    py::object key = qv::global("_convertMatlabFieldName")(kv[py::int_(0)], "index"_a = index, "dot"_a = dot);
    result[key] = value;
  }
  return result;
}

}  // namespace matlab

// Exercised by tests/tessaly/test_matlab_names.py.
void addMatlabHelpers(FunctionTable& t) {
  using namespace matlab;
  addFunction(t, "matlabConvert", "Convert Float to Int arguments for Matlab", matlabConvert,
              py::arg("args"));
  addFunction(t, "isMatlabNaming", "Check record field naming setup and return if is Matlab naming",
              isMatlabNaming, py::arg("recordFieldNaming"));
  addFunction(t, "_convertToAscii", "Convert UTF8 to ASCII, i.e. replace \xC3\xB6 with oe ...",
              convertToAsciiFn, py::arg("aName"));
  addFunction(t, "_dictMatlabReplace", "Dict field Matlab style replacing", dictMatlabReplace,
              py::arg("aDict"), py::arg("index") = false, py::arg("dot") = false);
  addFunction(t, "_convertMatlabFieldName", "Convert field name to Matlab style", convertMatlabFieldName,
              py::arg("aName"), py::arg("subIdx") = py::none(), py::arg("index") = false,
              py::arg("dot") = false);
}

}  // namespace tessaly
