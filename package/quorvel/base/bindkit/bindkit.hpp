// bindkit.hpp — the class-building layer: real Python classes whose method bodies are C++.
//
// Every module builds its classes with ClassDef (types.new_class underneath, so metaclasses such as
// EnumMeta see the whole namespace at creation), and reaches other code only through Python:
// attribute look-up on objects, module globals read at call time, exceptions looked up by name.
#pragma once

#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindkit/function.hpp"
#include "bindkit/log_levels.hpp"
#include "bindkit/names.hpp"
#include "bindkit/pyops.hpp"

namespace qv {

// A value made once for the process by steps that run Python code (an import, a look-up, a new
// object). A function-local static would hold its guard while that code lets another thread run, and
// that thread would wait for the guard holding the GIL; this store waits without it. One per site:
//   PYBIND11_CONSTINIT static qv::Once<py::object> made;
//   return qv::once(made, [] { return qv::import("json").attr(QV_ID("loads")); });
template <typename T>
using Once = py::gil_safe_call_once_and_store<T>;

template <typename T, typename F>
T& once(Once<T>& store, F&& make) {
  return store.call_once_and_store_result(std::forward<F>(make)).get_stored();
}

}  // namespace qv

namespace py = pybind11;

namespace qv {

using namespace pybind11::literals;

// Markers for def_abstract: the operation takes *args / **kwargs under this name.
struct VarArgs {
  const char* name;
};
struct VarKwargs {
  const char* name;
};

// ---------------------------------------------------------------------------------------------
// Modules

// The entry of an extension module, as PYBIND11_MODULE(name, variable) makes it, except that a load
// that fails raises its own error, as a Python module's body would: the ModuleNotFoundError of a
// missing package, not pybind11's ImportError("initialization failed") in front of it.
#define QV_MODULE(name, variable)                                                          \
  PYBIND11_MODULE_PYINIT(name)                                                             \
  static void PYBIND11_CONCAT(qv_init_, name)(::pybind11::module_&);                       \
  int PYBIND11_CONCAT(pybind11_exec_, name)(PyObject * pm) {                               \
    try {                                                                                  \
      ::pybind11::detail::ensure_internals();                                              \
      auto m = ::pybind11::reinterpret_borrow<::pybind11::module_>(pm);                    \
      if (!::pybind11::detail::get_cached_module(m.attr(QV_ID("__spec__")).attr(QV_ID("name")))) {       \
        PYBIND11_CONCAT(qv_init_, name)(m);                                                \
        ::pybind11::detail::cache_completed_module(m);                                     \
      }                                                                                    \
      return 0;                                                                            \
    } catch (::pybind11::error_already_set & e) {                                          \
      e.restore();                                                                         \
    } catch (const std::exception& e) {                                                    \
      ::pybind11::set_error(PyExc_ImportError, e.what());                                  \
    }                                                                                      \
    return -1;                                                                             \
  }                                                                                        \
  void PYBIND11_CONCAT(qv_init_, name)(::pybind11::module_ & (variable))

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
// The interned str of a text that lives as long as the process (a literal).
py::handle interned(const char* name);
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

// Only Python code makes the interpreter's own functions and generators; these two are compiled once
// per module from a few lines each.
//
// An ordinary Python function `wrapper(self, *args, **kwargs)` that returns impl(self, *args,
// **kwargs): inspect.isfunction holds, it binds as a method and functools.wraps treats it as any
// function written in Python.
py::object plainMethod(py::object impl);
// A generator (types.GeneratorType) named `qualname` whose every resumption calls step(): the value
// it gives is yielded, nullopt ends the generator. Nothing runs before the first resumption.
py::object makeGenerator(const std::string& qualname, std::function<std::optional<py::object>()> step);
// `value` unpacked into `count` items as `a, b, c = value` does it, by compiled Python: a wrong count
// is the interpreter's ValueError and a value that is not iterable its TypeError, each with its text.
py::tuple unpackExactly(py::handle value, int count);

// Makes instances of a C++ helper type come from C++ only: T.__new__(T) would give an object whose
// C++ value was never made, so it raises TypeError "cannot create 'T' instances" instead.
void refuseNew(py::handle type);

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
  return py::str(py::str(fmt).attr(QV_ID("__mod__"))(py::make_tuple(std::forward<A>(args)...)));
}

// json.dumps(obj, indent=4, ensure_ascii=False): the printable form of drivers and records.
py::str jsonDumps(py::handle obj);

// time.time() / time.sleep(secs), looked up at the time of the call (tests replace them).
double now();
void sleep(double seconds);

// False only when `sock` (anything with fileno()) surely has nothing to read: no data, no end of
// stream, no pending error. Objects without a usable descriptor answer true, so callers go on to
// read them as before. Lets a drain before each request skip its non-blocking read, which fails
// with an exception whenever nothing waits.
bool mayHaveInput(py::handle sock);

// event.wait(timeout) for a timeout above zero. A plain threading.Event is waited on in C++ through its
// own condition (its lock, waiter list and flag, as Event.wait uses them, so set() wakes it alike):
// the Python frames of Event.wait run cold after a long sleep, and their varying run time before the
// block and after the wake-up would add to a periodic timer's jitter. Anything else is called.
bool waitEvent(py::handle event, py::handle timeout);

// Whether obj.<name> is a member this library made, not replaced by other code on the class, in a
// subclass or on the instance: a caller may then take a short cut that holds for that member.
bool isOwnMember(py::handle obj, const char* name);

// The caller's logger (CommonDriverManager.iodd._logger), looked up at the time of the call.
py::object logger();
// The same logger, or None while no caller object is set (for messages that are dropped then).
py::object loggerIfCaller();

// Whether `logger` is a plain Logger of the system (its level method and log() its own, on its class
// and not replaced on the instance) whose settings drop messages of `level`: then the call would
// print nothing and change nothing, and log() skips it. Every other logger is called.
bool logDrops(py::handle logger, const char* level);

// logger.<level>(fmt, *args): level is "error", "warning", "info", "deprecated", "debug",
// "debugPeriodic" or "debugSendRecv". Format and arguments stay apart; the logger formats.
template <typename... A>
void log(const char* level, const char* fmt, A&&... args) {
  py::object to = logger();
  if (logDrops(to, level)) return;
  to.attr(interned(level))(fmt, std::forward<A>(args)...);
}

// log() from threads that may outlive the caller object: with none set there is nowhere to log,
// and the message is dropped.
template <typename... A>
void logIfCaller(const char* level, const char* fmt, A&&... args) {
  py::object to = loggerIfCaller();
  if (to.is_none() || logDrops(to, level)) return;
  to.attr(interned(level))(fmt, std::forward<A>(args)...);
}

// The debug levels are open while Logger._dev equals its access code (both on the class).
bool loggerDebugOpen(py::handle loggerClass);

// Tessaly.is_list(obj): a collection (list, tuple, set, range, array, ...) rather than one value.
bool isListLike(py::handle obj);

// len(inspect.signature(callable).parameters), found once per callable object while it lives (callbacks
// are asked for it on every event and stream step); errors of inspect.signature propagate and are not
// kept.
size_t parameterCount(py::handle callable);

// Runs f() inside `with self._threadLock:` (the driver's own lock).
template <typename F>
auto withThreadLock(py::handle self, F&& f) -> decltype(f()) {
  return withHeld(self.attr(QV_ID("_threadLock")), std::forward<F>(f));
}

// Runs f with the GIL released. f must not touch Python objects.
template <typename F>
auto nogil(F&& f) -> decltype(f()) {
  py::gil_scoped_release release;
  return f();
}

// ---------------------------------------------------------------------------------------------
// Drivers: the names every family reads (this module's globals, looked up at the time of the call)

// IoddBaseDriver.commonDrivers, the process-wide driver registry.
py::object commonDrivers();
// IoddMasterDriver.<enumName>.<member>: an enum member of the master driver.
py::object masterEnum(const char* enumName, const char* member);
// self.address of a master driver.
inline py::object address(py::handle self) {
  return self.attr(QV_ID("address"));
}
// self._getStat(port): the statistics record of one port of a master driver.
inline py::object stat(py::handle self, py::handle port) {
  return callMethod(self, QV_ID("_getStat"), port);
}

// ---------------------------------------------------------------------------------------------
// Class building

namespace detail {
// Marks a function as this module's own (its __module__), as for a function defined in Python.
py::object owned(py::object fn);
}  // namespace detail

// A module-level function of this module, with signature and docstring from the extras.
template <typename F, typename... Extra>
py::object def(py::module_ m, const char* name, F&& f, const Extra&... extra) {
  py::object fn = detail::owned(function(name, std::forward<F>(f), extra...));
  setQualname(fn, name);
  py::setattr(m, name, fn);
  return fn;
}

// A function whose body only raises `exception`: the abstract operations. Its parameters come from
// `plist` alone.
py::object raisingFunction(const std::string& name, const char* exception, const ParamList& plist,
                           const char* varArgs, const char* varKwargs);

// A Python class under construction. A class that binds members declares their order (order()):
// create() sorts them into it and fails on a name that is missing or not declared, and on members
// bound with no order declared. An empty order declares a class without members of its own. The
// class is made by create() (or nested()) with types.new_class.
// After creation, further def*/attr calls set attributes on the class directly.
class ClassDef {
 public:
  ClassDef(std::string name, std::initializer_list<py::handle> bases = {}, const char* doc = nullptr);
  ClassDef(std::string name, py::tuple bases, const char* doc = nullptr);

  // The names of the class body, in order: methods, properties, attributes and nested classes.
  ClassDef& order(std::vector<const char*> names);

  // Instance method: f(py::object self, ...). `extra` names every argument after self.
  template <typename F, typename... Extra>
  ClassDef& def(const char* name, F&& f, const Extra&... extra) {
    return add(name, method(function(name, std::forward<F>(f), py::arg("self"), extra...)));
  }

  // Static method: f(...).
  template <typename F, typename... Extra>
  ClassDef& def_static(const char* name, F&& f, const Extra&... extra) {
    return add(name, builtin("staticmethod")(method(function(name, std::forward<F>(f), extra...))));
  }

  // Class method: f(py::object cls, ...).
  template <typename F, typename... Extra>
  ClassDef& def_classmethod(const char* name, F&& f, const Extra&... extra) {
    return add(name, builtin("classmethod")(method(function(name, std::forward<F>(f), py::arg("cls"), extra...))));
  }

  // An abstract instance method: raises NotImplementedAbstract. `extra` names its parameters after
  // self (py::arg, defaults, py::kw_only(), doc); qv::VarArgs{"args"} / qv::VarKwargs{"kwargs"} add
  // *args / **kwargs.
  template <typename... Extra>
  ClassDef& def_abstract(const char* name, const Extra&... extra) {
    return addRaising(name, "NotImplementedAbstract", extra...);
  }

  // An abstract static operation: raises NotImplementedAbstract.
  template <typename... Extra>
  ClassDef& def_abstract_static(const char* name, const Extra&... extra) {
    ParamList plist;
    (plist.add(extra), ...);
    return add(name, builtin("staticmethod")(detail::owned(
                         raisingFunction(name, "NotImplementedAbstract", plist, nullptr, nullptr))));
  }

  // Property with getter g(py::object self) and optional setter s(py::object self, py::object v).
  template <typename G>
  ClassDef& def_property_readonly(const char* name, G&& g, const char* doc = nullptr) {
    py::object getter = method(function(name, std::forward<G>(g), py::arg("self")));
    return add(name, makeProperty(getter, py::none(), doc));
  }
  template <typename G, typename S>
  ClassDef& def_property(const char* name, G&& g, S&& s, const char* doc = nullptr) {
    py::object getter = method(function(name, std::forward<G>(g), py::arg("self")));
    py::object setter = method(function(name, std::forward<S>(s), py::arg("self"), py::arg("value")));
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
  ClassDef& add(const char* name, py::object value);
  // Module and qualified name of a member function, as Python gives a function defined in a class body.
  py::object method(py::object fn);
  template <typename... Extra>
  ClassDef& addRaising(const char* name, const char* exception, const Extra&... extra) {
    ParamList plist;
    const char* varArgs = nullptr;
    const char* varKwargs = nullptr;
    plist.add(py::arg("self"));
    auto one = [&](const auto& e) {
      using E = std::decay_t<decltype(e)>;
      if constexpr (std::is_same_v<E, VarArgs>) {
        varArgs = e.name;
      } else if constexpr (std::is_same_v<E, VarKwargs>) {
        varKwargs = e.name;
      } else {
        plist.add(e);
      }
    };
    (one(extra), ...);
    return add(name, method(raisingFunction(name, exception, plist, varArgs, varKwargs)));
  }
  py::object build();
  void sortMembers();
  // Gives a member made before the class had its qualified name its final one.
  void requalify(py::handle member);
  static py::object makeProperty(py::object getter, py::object setter, const char* doc);

  std::string name_;
  std::string qualname_;
  py::tuple bases_;
  py::object doc_;
  py::dict keywords_;
  std::vector<std::pair<std::string, py::object>> members_;
  std::vector<std::string> order_;
  bool ordered_ = false;
  py::object made_;
};

// A class made by this module's ClassDef, by qualified name ("IoddMasterDriver.Mode"). Use it where
// a body needs its own defining class (super, class attributes read through the class).
py::object cls(const std::string& qualname);

}  // namespace qv
