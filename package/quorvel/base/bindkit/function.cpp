// function.cpp — the function type behind every C++ member: vectorcall entry, argument binding,
// descriptor binding and the signature that inspect and help() read.
#include "bindkit/function.hpp"
#include "bindkit/names.hpp"

#include <structmember.h>

#include <array>
#include <cstring>

namespace qv {

namespace {

struct Impl {
  std::unique_ptr<Body> body;
  std::vector<Param> params;
  size_t positional = 0;  // parameters that take positional arguments (before *args / keyword-only)
  int varArgs = -1;
  int varKwargs = -1;
  py::object name;
  py::object qualname;
  py::object module;
  py::object doc;
  py::object signature;  // made on first use
};

struct FunctionObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  Impl* impl;
  PyObject* weakrefs;
};

PyObject* functionType();

FunctionObject* asFunction(PyObject* o) {
  return reinterpret_cast<FunctionObject*>(o);
}

std::string nameOf(const Impl& f) {
  return py::str(f.name).cast<std::string>() + "()";
}

PyObject* typeError(const std::string& text) {
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return nullptr;
}

bool sameName(PyObject* a, PyObject* b) {
  if (a == b) return true;
  return PyUnicode_Check(b) && PyUnicode_Compare(a, b) == 0;
}

// Fills slots from a vectorcall's arguments. Owned objects (*args tuple, **kwargs dict) go to owned.
bool bind(const Impl& f, PyObject* const* args, size_t nargs, PyObject* kwnames, PyObject** slots,
          py::object* owned) {
  const size_t n = f.params.size();
  if (nargs > f.positional) {
    if (f.varArgs < 0) {
      typeError(nameOf(f) + " takes " + std::to_string(f.positional) + " positional argument" +
                (f.positional == 1 ? "" : "s") + " but " + std::to_string(nargs) + (nargs == 1 ? " was" : " were") +
                " given");
      return false;
    }
  }
  const size_t direct = nargs < f.positional ? nargs : f.positional;
  for (size_t i = 0; i < direct; ++i) slots[i] = args[i];
  if (f.varArgs >= 0) {
    const size_t extra = nargs > f.positional ? nargs - f.positional : 0;
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(extra));
    if (!t) return false;
    for (size_t i = 0; i < extra; ++i) {
      Py_INCREF(args[f.positional + i]);
      PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), args[f.positional + i]);
    }
    owned[0] = py::reinterpret_steal<py::object>(t);
    slots[f.varArgs] = t;
  }
  if (f.varKwargs >= 0) {
    PyObject* d = PyDict_New();
    if (!d) return false;
    owned[1] = py::reinterpret_steal<py::object>(d);
    slots[f.varKwargs] = d;
  }
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    PyObject* value = args[nargs + static_cast<size_t>(k)];
    size_t i = 0;
    for (; i < n; ++i) {
      const Param& p = f.params[i];
      if ((p.kind == Param::Positional || p.kind == Param::KeywordOnly) && sameName(p.name.ptr(), key)) break;
    }
    if (i < n) {
      if (slots[i]) {
        typeError(nameOf(f) + " got multiple values for argument '" + py::str(key).cast<std::string>() + "'");
        return false;
      }
      slots[i] = value;
    } else if (f.varKwargs >= 0) {
      if (PyDict_SetItem(slots[f.varKwargs], key, value) < 0) return false;
    } else {
      typeError(nameOf(f) + " got an unexpected keyword argument '" + py::str(key).cast<std::string>() + "'");
      return false;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (slots[i]) continue;
    const Param& p = f.params[i];
    if (!p.deflt) {
      typeError(nameOf(f) + " missing required " + (p.kind == Param::KeywordOnly ? "keyword-only" : "positional") +
                " argument: '" + py::str(p.name).cast<std::string>() + "'");
      return false;
    }
    slots[i] = p.deflt.ptr();
  }
  return true;
}

// Defaults and names to bind: kept out of line so the common call below stays a short leaf.
[[gnu::noinline]] PyObject* boundCall(const Impl& f, PyObject* const* args, size_t nargs, PyObject* kwnames) {
  const size_t n = f.params.size();
  // The leading parameters given by position, defaults for the others: no binding by name.
  constexpr size_t kDirect = 8;
  if (!kwnames && nargs < n && n == f.positional && n <= kDirect) {
    PyObject* slots[kDirect];
    size_t i = 0;
    for (; i < nargs; ++i) slots[i] = args[i];
    for (; i < n && f.params[i].deflt; ++i) slots[i] = f.params[i].deflt.ptr();
    if (i == n) return f.body->call(slots);
  }
  std::array<PyObject*, 24> small{};
  std::vector<PyObject*> large;
  PyObject** slots = small.data();
  if (n > small.size()) {
    large.assign(n, nullptr);
    slots = large.data();
  }
  py::object owned[2];
  if (!bind(f, args, nargs, kwnames, slots, owned)) return nullptr;
  return f.body->call(slots);
}

PyObject* vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  const Impl& f = *asFunction(self)->impl;
  const size_t nargs = PyVectorcall_NARGS(nargsf);
  // Counted against the interpreter's recursion limit like a Python call: members that reach each
  // other through attribute look-up (a subclass that routes one back to the other) would otherwise
  // recurse in C++ alone until the stack overflows.
  if (Py_EnterRecursiveCall(" while calling a C++ member")) return nullptr;
  struct Leave {
    ~Leave() { Py_LeaveRecursiveCall(); }
  } leave;
  // Every parameter given by position: the arguments are the slots.
  if (!kwnames && nargs == f.params.size() && nargs == f.positional) return f.body->call(args);
  return boundCall(f, args, nargs, kwnames);
}

// The objects an Impl holds that can take part in a cycle: defaults (a mutable default that holds the
// function), module, doc, the signature made from them, and __name__/__qualname__ (str, but visited
// alike so a subclass of str that holds anything is seen too).
template <typename Visit>
int visitImpl(Impl& f, Visit&& visit) {
  for (Param& p : f.params)
    if (int r = visit(p.deflt)) return r;
  for (py::object* o : {&f.name, &f.qualname, &f.module, &f.doc, &f.signature})
    if (int r = visit(*o)) return r;
  return 0;
}

int traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Impl* f = asFunction(self)->impl;
  if (!f) return 0;
  return visitImpl(*f, [&](py::object& o) -> int {
    Py_VISIT(o.ptr());
    return 0;
  });
}

// Breaks cycles: drops the references that can lead back here. The function is garbage then; its
// defaults are gone, so a late call through a weak reference would find its arguments missing.
int clear(PyObject* self) {
  Impl* f = asFunction(self)->impl;
  if (!f) return 0;
  for (Param& p : f->params) {
    py::object gone = std::move(p.deflt);
  }
  for (py::object* o : {&f->module, &f->doc, &f->signature}) {
    py::object gone = std::move(*o);
  }
  return 0;
}

void dealloc(PyObject* self) {
  FunctionObject* f = asFunction(self);
  PyObject_GC_UnTrack(self);
  if (f->weakrefs) PyObject_ClearWeakRefs(self);
  Impl* impl = f->impl;
  f->impl = nullptr;
  delete impl;
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* descrGet(PyObject* self, PyObject* obj, PyObject*) {
  if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

PyObject* repr(PyObject* self) {
  return PyUnicode_FromFormat("<function %U at %p>", asFunction(self)->impl->qualname.ptr(), self);
}

py::object makeSignature(const Impl& f) {
  py::object inspect = py::module_::import("inspect");
  py::object parameter = inspect.attr(QV_ID("Parameter"));
  py::list params;
  for (const Param& p : f.params) {
    py::handle kind = p.kind == Param::Positional    ? QV_ID("POSITIONAL_OR_KEYWORD")
                      : p.kind == Param::VarArgs     ? QV_ID("VAR_POSITIONAL")
                      : p.kind == Param::KeywordOnly ? QV_ID("KEYWORD_ONLY")
                                                     : QV_ID("VAR_KEYWORD");
    if (p.deflt) {
      params.append(parameter(p.name, parameter.attr(kind), py::arg("default") = p.deflt));
    } else {
      params.append(parameter(p.name, parameter.attr(kind)));
    }
  }
  return inspect.attr(QV_ID("Signature"))(params);
}

template <py::object Impl::*Field>
PyObject* getField(PyObject* self, void*) {
  py::object& v = asFunction(self)->impl->*Field;
  return Py_NewRef(v ? v.ptr() : Py_None);
}

template <py::object Impl::*Field>
int setField(PyObject* self, PyObject* value, void*) {
  if (!value) {
    PyErr_SetString(PyExc_TypeError, "cannot delete this attribute");
    return -1;
  }
  asFunction(self)->impl->*Field = py::reinterpret_borrow<py::object>(value);
  return 0;
}

// __name__ and __qualname__ take str only, as for a function defined in Python (repr formats them as str).
template <py::object Impl::*Field>
int setText(PyObject* self, PyObject* value, void* closure) {
  if (value && !PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be set to a string object", static_cast<const char*>(closure));
    return -1;
  }
  return setField<Field>(self, value, closure);
}

PyObject* getSignature(PyObject* self, void*) {
  Impl& f = *asFunction(self)->impl;
  try {
    if (!f.signature) f.signature = makeSignature(f);
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  }
  return Py_NewRef(f.signature.ptr());
}

PyObject* getNone(PyObject*, void*) {
  Py_RETURN_NONE;
}

PyGetSetDef getset[] = {
    {"__name__", getField<&Impl::name>, setText<&Impl::name>, nullptr, const_cast<char*>("__name__")},
    {"__qualname__", getField<&Impl::qualname>, setText<&Impl::qualname>, nullptr, const_cast<char*>("__qualname__")},
    {"__module__", getField<&Impl::module>, setField<&Impl::module>, nullptr, nullptr},
    {"__doc__", getField<&Impl::doc>, setField<&Impl::doc>, nullptr, nullptr},
    {"__signature__", getSignature, nullptr, nullptr, nullptr},
    {"__text_signature__", getNone, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FunctionObject, vectorcall), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(FunctionObject, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyObject* makeType() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(clear)},
      {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
      {Py_tp_descr_get, reinterpret_cast<void*>(descrGet)},
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_getset, getset},
      {Py_tp_members, members},
      {0, nullptr},
  };
  static PyType_Spec typeSpec = {
      "quorvel.base.builtin_function", sizeof(FunctionObject), 0,
      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
          Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
      slots};
  PyObject* t = PyType_FromSpec(&typeSpec);
  if (!t) throw py::error_already_set();
  return t;
}

PyObject* functionType() {
  static PyObject* type = makeType();  // kept for the life of the process
  return type;
}

}  // namespace

std::string Body::functionName() const {
  return name_ && *name_ ? py::str(*name_).cast<std::string>() + "()" : std::string("function");
}

std::string Body::parameterName(size_t index) const {
  if (params_ && index < params_->size()) return "'" + py::str((*params_)[index].name).cast<std::string>() + "'";
  return std::to_string(index + 1);
}

namespace {

std::string typeName(PyObject* value) {
  return Py_TYPE(value)->tp_name;
}

// pybind11's words for a conversion that failed: "Unable to cast Python instance of type <class 'X'>
// to C++ type 'Y'". Gives X and Y ("" when the text is of another form).
std::pair<std::string, std::string> castTypes(const char* what) {
  static const std::string head = "Unable to cast Python instance of type <";
  std::string text = what;
  if (text.compare(0, head.size(), head) != 0) return {};
  size_t open = text.find('\'', head.size());
  size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
  if (close == std::string::npos) return {};
  std::string python = text.substr(open + 1, close - open - 1);
  static const std::string to = "to C++ type '";
  size_t at = text.find(to, close);
  std::string cpp;
  if (at != std::string::npos) {
    size_t end = text.find('\'', at + to.size());
    if (end != std::string::npos) cpp = text.substr(at + to.size(), end - at - to.size());
  }
  return {python, cpp};
}

// The Python name of a C++ arithmetic or string type as pybind11 names it; "" for any other.
std::string pythonNameOf(const std::string& cpp) {
  if (cpp == "bool") return "bool";
  if (cpp == "double" || cpp == "float" || cpp == "long double") return "float";
  if (cpp.find("basic_string<char") != std::string::npos || cpp == "std::string" || cpp == "char const*" ||
      cpp == "const char*")
    return "str";
  if (cpp.find_first_of("<:") != std::string::npos) return "";  // a container or class, not a number
  for (const char* word : {"int", "long", "short", "char", "size_t"})
    if (cpp.find(word) != std::string::npos) return "int";
  return "";
}

}  // namespace

namespace detail {

void badArgument(const Body& body, size_t index, PyObject* value, const std::string& expected, bool numeric) {
  badValue(body.functionName() + " argument " + body.parameterName(index), value, expected, numeric);
}

void badValue(const std::string& where, PyObject* value, const std::string& expected, bool numeric) {
  if (numeric && PyLong_Check(value)) {
    PyErr_Format(PyExc_ValueError, "%s out of range for %s: %R", where.c_str(), expected.c_str(), value);
  } else {
    PyErr_Format(PyExc_TypeError, "%s must be %s, not %s", where.c_str(), expected.c_str(), typeName(value).c_str());
  }
  throw py::error_already_set();
}

PyObject* translateCurrent(const Body* body) {
  try {
    throw;
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const py::cast_error& e) {
    // A value a body converts for itself (an attribute, an item, a result): pybind11 names the Python
    // and the C++ type. An int that does not fit a number type is a ValueError (out of range); any other
    // value is of the wrong type, a TypeError as Python gives.
    const std::string where = body ? body->functionName() : std::string("a C++ body");
    auto [python, cpp] = castTypes(e.what());
    const std::string expected = pythonNameOf(cpp);
    const bool number = expected == "int" || expected == "float";
    if (python.empty()) {
      PyErr_Format(PyExc_TypeError, "%s: %s", where.c_str(), e.what());
    } else if ((python == "int" || python == "bool") && (number || cpp.empty() || cpp == "?")) {
      PyErr_Format(PyExc_ValueError, "%s: int value out of range%s%s", where.c_str(), number ? " for " : "",
                   number ? cpp.c_str() : "");
    } else {
      PyErr_Format(PyExc_TypeError, "%s got %s where %s is needed", where.c_str(), python.c_str(),
                   expected.empty() ? (cpp.empty() ? "another type" : cpp.c_str()) : expected.c_str());
    }
  } catch (...) {
    py::detail::try_translate_exceptions();
  }
  return nullptr;
}

}  // namespace detail

py::object makeFunction(const std::string& name, std::unique_ptr<Body> body, const ParamList& plist) {
  auto impl = std::make_unique<Impl>();
  const size_t n = body->arity();
  impl->varArgs = body->varArgsAt();
  impl->varKwargs = body->varKwargsAt();
  const size_t unnamed = (impl->varArgs >= 0) + (impl->varKwargs >= 0);
  const size_t namedCount = n - unnamed;
  // pybind11's convention: *args and **kwargs may be named too (then every parameter has a name).
  const bool allNamed = plist.named.size() == n;
  if (!plist.named.empty() && !allNamed && plist.named.size() != namedCount)
    throw std::logic_error(name + ": " + std::to_string(plist.named.size()) + " argument names for " +
                           std::to_string(namedCount) + " parameters");
  size_t next = 0;
  bool keywordOnly = false;
  impl->params.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Param& p = impl->params[i];
    const bool isVarArgs = static_cast<int>(i) == impl->varArgs;
    const bool isVarKw = static_cast<int>(i) == impl->varKwargs;
    std::string pname;
    if (isVarArgs || isVarKw) {
      pname = allNamed ? plist.named[i].first : (isVarArgs ? "args" : "kwargs");
      if (allNamed) ++next;
    } else {
      if (plist.kwOnlyFrom >= 0 && static_cast<int>(next) >= plist.kwOnlyFrom) keywordOnly = true;
      if (next < plist.named.size()) {
        pname = plist.named[next].first;
        p.deflt = plist.named[next].second;
      } else {
        pname = "arg" + std::to_string(i);
      }
      ++next;
    }
    p.name = py::reinterpret_steal<py::object>(PyUnicode_InternFromString(pname.c_str()));
    if (isVarArgs) {
      p.kind = Param::VarArgs;
      keywordOnly = true;
    } else if (isVarKw) {
      p.kind = Param::VarKeywords;
    } else {
      p.kind = keywordOnly ? Param::KeywordOnly : Param::Positional;
      if (!keywordOnly) impl->positional = i + 1;
    }
  }
  impl->body = std::move(body);
  impl->name = py::str(name);
  impl->qualname = impl->name;
  impl->doc = plist.doc.empty() ? py::object(py::none()) : py::object(py::str(plist.doc));
  PyObject* type = functionType();
  FunctionObject* f = PyObject_GC_New(FunctionObject, reinterpret_cast<PyTypeObject*>(type));
  if (!f) throw py::error_already_set();
  f->vectorcall = vectorcall;
  f->impl = impl.release();
  f->weakrefs = nullptr;
  f->impl->body->describe(&f->impl->name, &f->impl->params);
  PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
  return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(f));
}

bool isFunction(py::handle fn) {
  return Py_TYPE(fn.ptr()) == reinterpret_cast<PyTypeObject*>(functionType());
}

bool isLibraryFunction(py::handle fn) {
  return std::strcmp(Py_TYPE(fn.ptr())->tp_name, reinterpret_cast<PyTypeObject*>(functionType())->tp_name) == 0;
}

void setQualname(py::handle fn, const std::string& qualname) {
  if (isFunction(fn)) asFunction(fn.ptr())->impl->qualname = py::str(qualname);
}

void setModule(py::handle fn, py::handle module) {
  if (isFunction(fn)) asFunction(fn.ptr())->impl->module = py::reinterpret_borrow<py::object>(module);
}

}  // namespace qv
