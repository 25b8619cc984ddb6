// function.hpp — C++ bodies as Python functions: vectorcall, argument binding by name and default,
// inspect.signature, and binding to an instance like a function defined in Python.
//
// A pybind11 cpp_function resolves overloads and converts through its dispatcher on every call and
// shows no signature; every member and module function the modules make is one of these instead.
#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace qv {

// One parameter as Python sees it.
struct Param {
  enum Kind { Positional, VarArgs, KeywordOnly, VarKeywords };
  py::object name;     // interned str
  py::object deflt;    // null: required
  Kind kind = Positional;
};

// A C++ body behind a Python function: receives one slot per parameter (a tuple for *args, a dict for
// **kwargs) and returns a new reference, or null with a Python error set.
class Body {
 public:
  virtual ~Body() = default;
  virtual PyObject* call(PyObject* const* slots) = 0;
  virtual size_t arity() const = 0;
  virtual int varArgsAt() const = 0;    // -1: none
  virtual int varKwargsAt() const = 0;  // -1: none

  // The function's name and parameters, for messages that name the argument (set by makeFunction).
  void describe(const py::object* name, const std::vector<Param>* params) {
    name_ = name;
    params_ = params;
  }
  // "name()" of the function, and the name of parameter `index` ("argument N" when not described).
  std::string functionName() const;
  std::string parameterName(size_t index) const;

 private:
  const py::object* name_ = nullptr;
  const std::vector<Param>* params_ = nullptr;
};

// Parameter names, defaults, markers and the docstring of one function, from pybind11's own extras
// (py::arg("x"), py::arg("x") = v, py::kw_only(), py::doc("..."), "doc text").
struct ParamList {
  std::vector<std::pair<std::string, py::object>> named;  // name, default (null: required)
  int kwOnlyFrom = -1;                                    // index into `named`, or -1
  std::string doc;

  void add(const py::arg_v& a) { named.emplace_back(a.name, a.value); }
  void add(const py::arg& a) { named.emplace_back(a.name, py::object()); }
  void add(const py::kw_only&) { kwOnlyFrom = static_cast<int>(named.size()); }
  void add(const py::doc& d) { doc = d.value ? d.value : ""; }
  void add(const char* d) { doc = d ? d : ""; }
  void add(const std::string& d) { doc = d; }
};

// Makes the function object. `qualname` may be set later (ClassDef sets it when the class is made).
py::object makeFunction(const std::string& name, std::unique_ptr<Body> body, const ParamList& plist);
// Sets __qualname__ of a function made by makeFunction (no-op for other objects).
void setQualname(py::handle fn, const std::string& qualname);
// Sets __module__ of a function made by makeFunction (no-op for other objects).
void setModule(py::handle fn, py::handle module);
// True for a function made by makeFunction.
bool isFunction(py::handle fn);
// Made by this library in any of its modules (each module holds its own copy of the type).
bool isLibraryFunction(py::handle fn);

namespace detail {

template <typename T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename T>
constexpr bool isArgs = std::is_same_v<Bare<T>, py::args>;
template <typename T>
constexpr bool isKwargs = std::is_same_v<Bare<T>, py::kwargs>;

// Loads one slot into the C++ parameter type; plain Python objects pass through without a check.
template <typename T>
struct Loader {
  using B = Bare<T>;
  py::detail::make_caster<B> caster;
  bool load(PyObject* o) {
    if constexpr (std::is_same_v<B, py::object> || std::is_same_v<B, py::handle>) {
      value_ = o;
      return true;
    } else {
      return caster.load(py::handle(o), true);
    }
  }
  decltype(auto) get() {
    if constexpr (std::is_same_v<B, py::object>) {
      return py::reinterpret_borrow<py::object>(value_);
    } else if constexpr (std::is_same_v<B, py::handle>) {
      return py::handle(value_);
    } else {
      return py::detail::cast_op<T>(std::move(caster));
    }
  }

 private:
  PyObject* value_ = nullptr;
};

// The Python name of what a loader of B takes, for messages ("int", "str", "float", ...).
template <typename B>
std::string expectedName() {
  if constexpr (std::is_same_v<B, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<B>) {
    return "int";
  } else if constexpr (std::is_floating_point_v<B>) {
    return "float";
  } else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, const char*>) {
    return "str";
  } else if constexpr (py::detail::is_pyobject<B>::value) {
    return py::detail::handle_type_name<B>::name.text;
  } else {
    return py::type_id<B>();
  }
}

// Raises what Python raises for an argument a body cannot take: ValueError for an int out of the
// range of an integer or floating parameter, TypeError naming the argument for any other value.
[[noreturn]] void badArgument(const Body& body, size_t index, PyObject* value, const std::string& expected,
                              bool numeric);
[[noreturn]] void badValue(const std::string& where, PyObject* value, const std::string& expected, bool numeric);
// Inside a catch: sets the Python error (naming the function for a failed conversion), returns null.
PyObject* translateCurrent(const Body* body = nullptr);

template <typename R>
PyObject* toPython(R&& r) {
  using B = Bare<R>;
  if constexpr (std::is_convertible_v<B, py::object> && !std::is_same_v<B, py::handle>) {
    py::object o = std::forward<R>(r);
    if (!o) return py::none().release().ptr();
    return o.release().ptr();
  } else {
    return py::cast(std::forward<R>(r)).release().ptr();
  }
}

template <typename F, typename R, typename... A>
class TypedBody final : public Body {
 public:
  explicit TypedBody(F f) : f_(std::move(f)) {}
  size_t arity() const override { return sizeof...(A); }
  int varArgsAt() const override { return indexOf<true>(); }
  int varKwargsAt() const override { return indexOf<false>(); }

  PyObject* call(PyObject* const* slots) override {
    try {
      return invoke(slots, std::index_sequence_for<A...>());
    } catch (...) {
      return translateCurrent(this);
    }
  }

 private:
  template <bool Args>
  static constexpr int indexOf() {
    constexpr bool flags[] = {(Args ? isArgs<A> : isKwargs<A>)..., false};
    for (size_t i = 0; i < sizeof...(A); ++i)
      if (flags[i]) return static_cast<int>(i);
    return -1;
  }

  template <size_t... I>
  PyObject* invoke(PyObject* const* slots, std::index_sequence<I...>) {
    std::tuple<Loader<A>...> loaders;
    (void)slots;
    if (!(... && (std::get<I>(loaders).load(slots[I]) ||
                  (badArgument(*this, I, slots[I], expectedName<Bare<A>>(),
                               std::is_arithmetic_v<Bare<A>> && !std::is_same_v<Bare<A>, bool>),
                   false))))
      return nullptr;
    if constexpr (std::is_void_v<R>) {
      f_(std::get<I>(loaders).get()...);
      return py::none().release().ptr();
    } else {
      return toPython(f_(std::get<I>(loaders).get()...));
    }
  }

  F f_;
};

template <typename T>
struct CallTraits : CallTraits<decltype(&T::operator())> {};
template <typename R, typename... A>
struct CallTraits<R (*)(A...)> {
  template <typename F>
  using BodyFor = TypedBody<F, R, A...>;
};
template <typename R, typename... A>
struct CallTraits<R(A...)> : CallTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct CallTraits<R (C::*)(A...) const> : CallTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct CallTraits<R (C::*)(A...)> : CallTraits<R (*)(A...)> {};

}  // namespace detail

// `value` as T, for a body that converts a value it names itself ("interval"): a value of the wrong type
// is a TypeError "interval must be float, not NoneType", an int out of T's range a ValueError.
template <typename T>
T as(py::handle value, const char* what) {
  py::detail::make_caster<T> caster;
  if (!caster.load(value, true))
    detail::badValue(what, value.ptr(), detail::expectedName<T>(), std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  return py::detail::cast_op<T>(std::move(caster));
}

// A Python function with C++ body f (function pointer or lambda) and pybind11-style extras.
template <typename F, typename... Extra>
py::object function(const std::string& name, F&& f, const Extra&... extra) {
  using Fn = std::decay_t<F>;
  using Traits = detail::CallTraits<std::remove_pointer_t<Fn>>;
  using B = typename Traits::template BodyFor<Fn>;
  ParamList plist;
  (plist.add(extra), ...);
  return makeFunction(name, std::make_unique<B>(std::forward<F>(f)), plist);
}

}  // namespace qv
