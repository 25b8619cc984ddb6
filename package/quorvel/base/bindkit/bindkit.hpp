// bindkit.hpp — the class-building layer: real Python classes whose method bodies are C++.
//
// Every module builds its classes with ClassDef (types.new_class underneath, so metaclasses such as
// EnumMeta see the whole namespace at creation), and reaches other code only through Python:
// attribute look-up on objects, module globals read at call time, exceptions looked up by name.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bindkit/pyops.hpp"

namespace py = pybind11;

namespace qv {

using namespace pybind11::literals;

// ---------------------------------------------------------------------------------------------
// Modules

// RAII for a module's load: remembers the module object of this shared library and keeps
// pybind11 from prepending signatures to the docstrings of the functions made meanwhile.
class ModuleInit {
 public:
  explicit ModuleInit(py::module_ m);
  ModuleInit(const ModuleInit&) = delete;
  ModuleInit& operator=(const ModuleInit&) = delete;

 private:
  py::options options_;
};

// The module object of the extension module this code is linked into.
py::handle thisModule();
// Dotted name of the package holding the four modules ("quorvel.base").
std::string packageName();
// A module of the same package, imported (once) by its short name, e.g. sibling("Tessaly").
py::object sibling(const char* shortName);
// A global of this module, read at the time of the call so that replaced attributes take effect.
py::object global(const char* name);
// The utility module and one of its attributes, read at the time of the call.
py::object tessaly();
py::object T(const char* name);
// A builtin by name (builtins.<name>).
py::object builtin(const char* name);
// Any module by dotted name (sys.modules first, else imported).
py::object import(const char* dotted);
// `from module import name`, with the interpreter's ImportError when the name is missing.
py::object importFrom(const char* module, const char* name);

// ---------------------------------------------------------------------------------------------
// Exceptions

// Raises cls(*args) as a Python exception (chained to the exception being handled, if any).
template <typename... A>
[[noreturn]] void raise(py::handle cls, A&&... args) {
  py::object inst = cls(std::forward<A>(args)...);
  PyErr_SetObject(cls.ptr(), inst.ptr());
  throw py::error_already_set();
}

// Raises the utility module's exception class `name`, looked up now.
template <typename... A>
[[noreturn]] void raiseT(const char* name, A&&... args) {
  raise(T(name), std::forward<A>(args)...);
}

// Raises a builtin exception class (ValueError, TypeError, KeyError, TimeoutError, ...).
template <typename... A>
[[noreturn]] void raiseBuiltin(const char* name, A&&... args) {
  raise(builtin(name), std::forward<A>(args)...);
}

// True when the pending Python error of `e` is an instance of `cls`.
bool matches(const py::error_already_set& e, py::handle cls);
bool matchesT(const py::error_already_set& e, const char* name);

// Runs f() as inside a Python `except` block for an exception caught in C++: e is the handled
// exception (sys.exc_info(), traceback.format_exc()) with its traceback attached. On Python 3.11
// pybind11 keeps the traceback apart from the caught exception.
template <typename F>
auto whileHandling(const py::error_already_set& e, F&& f) -> decltype(f()) {
  if (e.trace()) PyException_SetTraceback(e.value().ptr(), e.trace().ptr());
  PyObject* saved = PyErr_GetHandledException();
  PyErr_SetHandledException(e.value().ptr());
  struct Restore {
    PyObject* saved;
    ~Restore() {
      PyErr_SetHandledException(saved);
      Py_XDECREF(saved);
    }
  } restore{saved};
  return f();
}

// Tessaly.format_exception for an exception caught in C++ (catch (py::error_already_set& e)): the
// text of e with its traceback, as a Python handler of e would get it.
py::str formatException(const py::error_already_set& e);

// ---------------------------------------------------------------------------------------------
// Calls

// super(cls, self), for cooperative calls from a C++ body into the next class of the MRO.
py::object super(py::handle cls, py::handle self);

// Python's `fmt % args` (args packed as a tuple), for messages built like the Python code would.
template <typename... A>
py::str pformat(const char* fmt, A&&... args) {
  return py::str(py::str(fmt).attr("__mod__")(py::make_tuple(std::forward<A>(args)...)));
}

// json.dumps(obj, indent=4, ensure_ascii=False): the printable form of drivers and records.
py::str jsonDumps(py::handle obj);

// time.time() / time.sleep(secs), looked up at the time of the call (tests replace them).
double now();
void sleep(double seconds);

// The caller's logger (CommonDriverManager.iodd._logger), looked up at the time of the call.
py::object logger();

// logger.<level>(fmt, *args): level is "error", "warning", "info", "deprecated", "debug",
// "debugPeriodic" or "debugSendRecv". Format and arguments stay apart; the logger formats.
template <typename... A>
void log(const char* level, const char* fmt, A&&... args) {
  logger().attr(level)(fmt, std::forward<A>(args)...);
}

// Runs f with the GIL released. f must not touch Python objects.
template <typename F>
auto nogil(F&& f) -> decltype(f()) {
  py::gil_scoped_release release;
  return f();
}

// ---------------------------------------------------------------------------------------------
// Class building

namespace detail {
// pybind11 treats functions named __init__/__setstate__ as its own constructors.
const char* internalName(const char* name);
py::object instanceMethod(const py::object& fn);
// Marks a method body as this module's own (its __module__), as for a function defined in Python.
py::cpp_function owned(py::cpp_function fn);
}  // namespace detail

// A Python class under construction. Members keep the order in which they are added; the class is
// made by create() (or nested()) with types.new_class. After creation, further def*/attr calls set
// attributes on the class directly, so a subsystem can add its members to a class made elsewhere
// (ClassDef::of).
class ClassDef {
 public:
  ClassDef(std::string name, std::initializer_list<py::handle> bases = {}, const char* doc = nullptr);
  ClassDef(std::string name, py::tuple bases, const char* doc = nullptr);
  // Wraps a class that exists already: members are set on it at once.
  static ClassDef of(py::handle cls);

  // Instance method: f(py::object self, ...). `extra` names every argument after self.
  template <typename F, typename... Extra>
  ClassDef& def(const char* name, F&& f, const Extra&... extra) {
    auto fn = detail::owned(py::cpp_function(std::forward<F>(f), py::name(detail::internalName(name)),
                                             py::arg("self"), extra...));
    return add(name, detail::instanceMethod(fn));
  }

  // Static method: f(...).
  template <typename F, typename... Extra>
  ClassDef& def_static(const char* name, F&& f, const Extra&... extra) {
    auto fn = detail::owned(py::cpp_function(std::forward<F>(f), py::name(name), extra...));
    return add(name, builtin("staticmethod")(fn));
  }

  // Class method: f(py::object cls, ...).
  template <typename F, typename... Extra>
  ClassDef& def_classmethod(const char* name, F&& f, const Extra&... extra) {
    auto fn = detail::owned(py::cpp_function(std::forward<F>(f), py::name(name), py::arg("cls"), extra...));
    return add(name, builtin("classmethod")(fn));
  }

  // Property with getter g(py::object self) and optional setter s(py::object self, py::object v).
  template <typename G>
  ClassDef& def_property_readonly(const char* name, G&& g, const char* doc = nullptr) {
    auto getter = detail::owned(py::cpp_function(std::forward<G>(g), py::name(name), py::arg("self")));
    return add(name, makeProperty(getter, py::none(), doc));
  }
  template <typename G, typename S>
  ClassDef& def_property(const char* name, G&& g, S&& s, const char* doc = nullptr) {
    auto getter = detail::owned(py::cpp_function(std::forward<G>(g), py::name(name), py::arg("self")));
    auto setter = detail::owned(
        py::cpp_function(std::forward<S>(s), py::name(name), py::arg("self"), py::arg("value")));
    return add(name, makeProperty(getter, setter, doc));
  }

  // Class attribute (or enum member, in an enum's body).
  ClassDef& attr(const char* name, py::object value);
  template <typename V>
  ClassDef& attr(const char* name, V&& value) {
    return attr(name, py::object(py::cast(std::forward<V>(value))));
  }

  // Keyword for types.new_class (e.g. metaclass).
  ClassDef& keyword(const char* name, py::object value);

  // Makes `inner` as a class nested in this one (qualified name "Outer.Inner") and adds it.
  py::object nested(ClassDef& inner);

  // Makes the class and binds it as a global of this module.
  py::object create();

  // The class, once made.
  py::object cls() const { return made_; }
  const std::string& qualname() const { return qualname_; }

 private:
  ClassDef() = default;
  ClassDef& add(const char* name, py::object value);
  py::object build();
  static py::object makeProperty(py::object getter, py::object setter, const char* doc);

  std::string name_;
  std::string qualname_;
  py::tuple bases_;
  py::object doc_;
  py::dict keywords_;
  std::vector<std::pair<std::string, py::object>> members_;
  py::object made_;
};

// A class made by this module's ClassDef, by qualified name ("IoddMasterDriver.Mode"). Use it where
// a body needs its own defining class (super, class attributes read through the class).
py::object cls(const std::string& qualname);

}  // namespace qv
