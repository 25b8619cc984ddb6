// coroutine.cpp — the coroutine type behind qv::makeCoroutine: drives a chain of C++ steps, passing
// everything the awaited object yields out to the event loop (the `await` of `async def`).
// Tests: tests/bindkit/test_coroutine.py.
#include "bindkit/coroutine.hpp"

#include <optional>
#include <utility>

namespace qv {

CoStep coAwait(py::object awaitable, CoStep::Then then, CoStep::OnError onError) {
  if (!then) throw std::invalid_argument("coAwait needs a continuation");
  CoStep step;
  step.object_ = std::move(awaitable);
  step.then_ = std::move(then);
  step.onError_ = std::move(onError);
  return step;
}

CoStep coAwaitCall(const std::function<py::object()>& make, CoStep::Then then, CoStep::OnError onError) {
  py::object awaitable;
  try {
    awaitable = make();
  } catch (py::error_already_set& e) {
    if (!onError || !e.matches(PyExc_Exception)) throw;
    return onError(e);  // inside the handler, so `throw;` in it rethrows e
  }
  return coAwait(std::move(awaitable), std::move(then), std::move(onError));
}

CoStep coReturn(py::object value) {
  CoStep step;
  step.object_ = std::move(value);
  return step;
}

namespace {

// The interpreter's error for `type`(`message`), as a caught error.
py::error_already_set errorOf(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  return py::error_already_set();
}

py::error_already_set errorOf(py::handle exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  return py::error_already_set();
}

// The iterator that `await obj` runs, with the checks and messages of the interpreter.
py::object awaitIterator(py::handle obj) {
  if (PyGen_CheckExact(obj.ptr())) {
    // Generator-based coroutines (types.coroutine) are their own iterator.
    int flags = obj.attr(QV_ID("gi_code")).attr(QV_ID("co_flags")).cast<int>();
    if (flags & CO_ITERABLE_COROUTINE) return py::reinterpret_borrow<py::object>(obj);
  }
  py::object type = py::type::of(obj);
  py::object method = py::getattr(type, QV_ID("__await__"), py::none());
  if (method.is_none()) {
    throw errorOf(PyExc_TypeError, py::str("object {} can't be used in 'await' expression")
                                       .format(type.attr(QV_ID("__name__")))
                                       .cast<std::string>()
                                       .c_str());
  }
  py::object it = method(obj);
  if (!PyIter_Check(it.ptr()) || PyCoro_CheckExact(it.ptr())) {
    throw errorOf(PyExc_TypeError, py::str("__await__() returned non-iterator of type '{}'")
                                       .format(py::type::of(it).attr(QV_ID("__name__")))
                                       .cast<std::string>()
                                       .c_str());
  }
  return it;
}

}  // namespace

class Coroutine {
 public:
  Coroutine(std::string qualname, std::function<CoStep()> body)
      : qualname_(std::move(qualname)), body_(std::move(body)) {}

  Coroutine(const Coroutine&) = delete;
  Coroutine& operator=(const Coroutine&) = delete;

  // A coroutine dropped while suspended is closed, as the interpreter closes its own.
  ~Coroutine() {
    if (state_ != State::Suspended) return;
    try {
      close();
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable(py::str(qualname_));
    } catch (...) {
    }
  }

  // What a resumption gave: a value yielded out to the loop, or the body's return value.
  struct Sent {
    bool returned;
    py::object value;
  };

  Sent resume(py::handle value) {
    enter();
    if (state_ == State::Created) {
      if (!value.is_none())
        throw errorOf(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
      state_ = State::Running;
      return drive([this] { return start(); });
    }
    state_ = State::Running;
    return drive([this, value] { return sendToAwaited(value); });
  }

  // send() of the iterator protocol: the return value travels in StopIteration.
  py::object send(py::object value) {
    return yieldedOrRaise(resume(value));
  }

  py::object throw_(py::object type, py::object value, py::object traceback) {
    return yieldedOrRaise(throwIn(type, value, traceback));
  }

  Sent throwIn(py::object type, py::object value, py::object traceback) {
    py::object exception = normalize(type, value, traceback);
    if (state_ == State::Running) throw errorOf(PyExc_ValueError, "coroutine already executing");
    if (state_ != State::Suspended) {
      // Thrown in before it started, or after it ended: raised at once, the body never runs.
      finish();
      throw errorOf(exception);
    }
    state_ = State::Running;
    return drive([this, exception] { return throwIntoAwaited(exception); });
  }

  void close() {
    if (state_ == State::Running) throw errorOf(PyExc_ValueError, "coroutine already executing");
    if (state_ != State::Suspended) {
      finish();
      return;
    }
    Sent s;
    try {
      s = throwIn(builtin("GeneratorExit")(), py::none(), py::none());
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_GeneratorExit)) return;
      throw;
    }
    if (s.returned) return;
    throw errorOf(PyExc_RuntimeError, "coroutine ignored GeneratorExit");
  }

  const std::string& qualname() const { return qualname_; }
  std::string name() const { return qualname_.substr(qualname_.rfind('.') + 1); }
  bool running() const { return state_ == State::Running; }
  py::object awaited() const { return awaited_ ? awaited_ : py::none(); }

 private:
  enum class State { Created, Suspended, Running, Done };

  // What one resumption produced.
  struct Outcome {
    enum Kind { Yielded, AwaitReturned, AwaitRaised, BodyReturned } kind;
    py::object value;
    std::optional<py::error_already_set> error;
  };

  void enter() {
    if (state_ == State::Running) throw errorOf(PyExc_ValueError, "coroutine already executing");
    if (state_ == State::Done) throw errorOf(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
  }

  Outcome start() {
    auto body = std::move(body_);
    body_ = nullptr;
    return begin(body());
  }

  // Starts awaiting the step's object, or ends the body when the step returns.
  Outcome begin(CoStep step) {
    if (step.returns()) return {Outcome::BodyReturned, std::move(step.object_), std::nullopt};
    then_ = std::move(step.then_);
    onError_ = std::move(step.onError_);
    try {
      awaited_ = awaitIterator(step.object_);
    } catch (py::error_already_set& e) {
      return {Outcome::AwaitRaised, py::none(), e};
    }
    return sendToAwaited(py::none());
  }

  Outcome sendToAwaited(py::handle value) {
    PyObject* result = nullptr;
    PySendResult r = PyIter_Send(awaited_.ptr(), value.ptr(), &result);
    if (r == PYGEN_ERROR) return {Outcome::AwaitRaised, py::none(), py::error_already_set()};
    auto obj = py::reinterpret_steal<py::object>(result);
    return {r == PYGEN_NEXT ? Outcome::Yielded : Outcome::AwaitReturned, obj, std::nullopt};
  }

  // The `await` of `async def`: GeneratorExit closes the awaited object; any other exception is
  // thrown into it when it can take one, else raised where the body awaits.
  Outcome throwIntoAwaited(py::object exception) {
    if (PyErr_GivenExceptionMatches(exception.ptr(), PyExc_GeneratorExit)) {
      try {
        if (py::hasattr(awaited_, QV_ID("close"))) awaited_.attr(QV_ID("close"))();
      } catch (py::error_already_set& e) {
        return {Outcome::AwaitRaised, py::none(), e};
      }
      return {Outcome::AwaitRaised, py::none(), errorOf(exception)};
    }
    py::object throwInto = py::getattr(awaited_, QV_ID("throw"), py::none());
    if (throwInto.is_none()) return {Outcome::AwaitRaised, py::none(), errorOf(exception)};
    try {
      return {Outcome::Yielded, throwInto(exception), std::nullopt};
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_StopIteration)) return {Outcome::AwaitRaised, py::none(), e};
      return {Outcome::AwaitReturned, e.value().attr(QV_ID("value")), std::nullopt};
    }
  }

  CoStep continueWith(py::object result) {
    awaited_ = py::object();
    auto then = std::move(then_);
    onError_ = nullptr;
    return then(std::move(result));
  }

  CoStep handle(py::error_already_set& error) {
    awaited_ = py::object();
    then_ = nullptr;
    auto onError = std::move(onError_);
    onError_ = nullptr;
    if (!onError || !error.matches(PyExc_Exception)) throw error;
    // The handler runs while the error is being handled, so `throw;` in it rethrows the error.
    try {
      throw error;
    } catch (py::error_already_set& e) {
      return onError(e);
    }
  }

  // Resumes the body until it suspends (gives what the awaited object yielded) or ends (raises
  // StopIteration with its value, or its exception).
  static py::object yieldedOrRaise(Sent s) {
    if (s.returned) raise(builtin("StopIteration"), s.value);
    return std::move(s.value);
  }

  template <typename Resume>
  Sent drive(Resume resume) {
    py::object result;
    try {
      Outcome out = resume();
      for (;;) {
        if (out.kind == Outcome::Yielded) {
          state_ = State::Suspended;
          return {false, std::move(out.value)};
        }
        if (out.kind == Outcome::BodyReturned) {
          result = out.value;
          break;
        }
        out = begin(out.kind == Outcome::AwaitReturned ? continueWith(out.value) : handle(*out.error));
      }
    } catch (py::error_already_set& e) {
      finish();
      // As for `async def`: a StopIteration escaping the body would look like a return.
      if (e.matches(PyExc_StopIteration)) {
        py::object replacement = builtin("RuntimeError")("coroutine raised StopIteration");
        PyException_SetCause(replacement.ptr(), e.value().inc_ref().ptr());
        throw errorOf(replacement);
      }
      throw;
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return {true, std::move(result)};
  }

  void finish() {
    state_ = State::Done;
    awaited_ = py::object();
    body_ = nullptr;
    then_ = nullptr;
    onError_ = nullptr;
  }

  // throw(type[, value[, traceback]]) or throw(exception), as for generators.
  static py::object normalize(py::object type, py::object value, py::object traceback) {
    py::object exception;
    if (PyExceptionInstance_Check(type.ptr())) {
      if (!value.is_none())
        throw errorOf(PyExc_TypeError, "instance exception may not have a separate value");
      exception = type;
    } else if (PyExceptionClass_Check(type.ptr())) {
      if (py::isinstance(value, type)) {
        exception = value;
      } else if (value.is_none()) {
        exception = type();
      } else if (py::isinstance<py::tuple>(value)) {
        exception = type(*value);
      } else {
        exception = type(value);
      }
    } else {
      throw errorOf(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
    }
    if (!traceback.is_none()) exception = exception.attr(QV_ID("with_traceback"))(traceback);
    return exception;
  }

  State state_ = State::Created;
  std::string qualname_;
  std::function<CoStep()> body_;
  py::object awaited_;  // iterator of the object being awaited
  CoStep::Then then_;
  CoStep::OnError onError_;
};

namespace {

// Type attributes such as __name__ cannot be set through the type (that renames the type itself),
// so the instance properties of those names go straight into its dictionary.
void setInstanceProperty(py::handle type, const char* name, py::cpp_function getter) {
  auto* t = reinterpret_cast<PyTypeObject*>(type.ptr());
  if (PyDict_SetItemString(t->tp_dict, name, builtin("property")(getter).ptr()) < 0)
    throw py::error_already_set();
  PyType_Modified(t);
}

// The send slot that the event loop's tasks and `await` use: a return needs no StopIteration.
PySendResult amSend(PyObject* self, PyObject* arg, PyObject** out) {
  try {
    Coroutine::Sent s = py::handle(self).cast<Coroutine&>().resume(arg ? arg : Py_None);
    *out = s.value.release().ptr();
    return s.returned ? PYGEN_RETURN : PYGEN_NEXT;
  } catch (...) {
    *out = detail::translateCurrent();
    return PYGEN_ERROR;
  }
}

void registerCoroutineType() {
  py::class_<Coroutine> cls(py::handle(), "CppCoroutine", py::module_local());
  cls.def("send", &Coroutine::send, py::arg("value"))
      .def("throw", &Coroutine::throw_, py::arg("typ"), py::arg("val") = py::none(),
           py::arg("tb") = py::none())
      .def("close", &Coroutine::close)
      .def("__await__", [](py::object self) { return self; })
      .def("__next__", [](Coroutine& c) { return c.send(py::none()); })
      .def("__repr__",
           [](py::object self) {
             return py::str("<CppCoroutine object {} at {:#x}>")
                 .format(self.cast<Coroutine&>().qualname(), reinterpret_cast<uintptr_t>(self.ptr()));
           })
      .def_property_readonly("cr_running", &Coroutine::running)
      .def_property_readonly("cr_await", &Coroutine::awaited);
  setInstanceProperty(cls, "__name__", py::cpp_function([](const Coroutine& c) { return c.name(); }));
  setInstanceProperty(cls, "__qualname__", py::cpp_function([](const Coroutine& c) { return c.qualname(); }));
  cls.attr(QV_ID("__module__")) = thisModule().attr(QV_ID("__name__"));
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  if (!type->tp_as_async) throw std::logic_error("CppCoroutine: no async slots to fill");
  type->tp_as_async->am_send = amSend;
  PyType_Modified(type);
  refuseNew(cls);
  import("collections.abc").attr(QV_ID("Coroutine")).attr(QV_ID("register"))(cls);
}

}  // namespace

py::object makeCoroutine(const std::string& qualname, std::function<CoStep()> body) {
  // Registered once per extension module (the type is local to the module that links this code).
  PYBIND11_CONSTINIT static Once<bool> registered;
  once(registered, [] {
    registerCoroutineType();
    return true;
  });
  return py::cast(new Coroutine(qualname, std::move(body)), py::return_value_policy::take_ownership);
}

}  // namespace qv
