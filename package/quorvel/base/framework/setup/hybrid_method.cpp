// hybrid_method.cpp — hybrid_method: a coroutine method called from a plain thread runs on the shared
// event loop of IoddBaseDriver and blocks for its result; called on that loop's thread it gives the
// coroutine to await. Tests: tests/framework/test_hybrid_method.py.
#include "framework/setup/hybrid_method.hpp"

namespace fw::hybrid_method {

// How often a blocked caller looks whether the shared loop is still there.
constexpr double kLoopCheckSeconds = 0.1;

// What hybrid_method returns. It binds as a method (__get__) and functools.wraps fills its instance
// dictionary with the name, docstring and attributes of the coroutine function.
struct HybridWrapper {
  py::object func;
};

py::object wrappedName(const HybridWrapper& w) {
  return py::getattr(w.func, QV_ID("__qualname__"), py::repr(w.func));
}

py::object runningLoop(py::handle asyncio) {
  try {
    return asyncio.attr(QV_ID("get_running_loop"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_RuntimeError)) throw;
    return py::none();
  }
}

// A loop that no longer exists, is closed, or whose thread has ended will never run a coroutine.
bool loopGone(py::handle loop, py::handle loopThread) {
  if (loop.is_none() || loop.attr(QV_ID("is_closed"))().cast<bool>()) return true;
  return !loopThread.is_none() && !loopThread.attr(QV_ID("is_alive"))().cast<bool>();
}

[[noreturn]] void refuse(py::handle coro, const char* fmt, py::object name) {
  if (py::hasattr(coro, QV_ID("close"))) coro.attr(QV_ID("close"))();
  qv::raiseT("DriverException", qv::pformat(fmt, name));
}

[[noreturn]] void stoppedUnderCaller(const HybridWrapper& w) {
  qv::raiseT("DriverException",
             qv::pformat("%s: the shared event loop stopped before the call finished", wrappedName(w)));
}

// Whether the shared loop is on its way out: its last user has gone (the stop cancels what still
// runs on it), or it was already replaced or stopped.
bool loopStopping(py::handle loop, py::handle loopThread) {
  py::object driver = qv::global("IoddBaseDriver");
  py::object current = driver.attr(QV_ID("_loop"));
  if (!current.is(loop)) return true;
  return qv::compare(driver.attr(QV_ID("_loop_uses")), py::int_(0), Py_LE) || loopGone(loop, loopThread);
}

// future.result(timeout...); a call that the loop's stop cancelled ends as the stopped loop does.
template <typename... A>
py::object resultOf(py::handle future, py::handle loop, py::handle loopThread, const HybridWrapper& w, A... timeout) {
  static PyObject* cancelledError =
      py::object(qv::import("concurrent.futures").attr(QV_ID("CancelledError"))).release().ptr();
  try {
    return future.attr(QV_ID("result"))(timeout...);
  } catch (py::error_already_set& e) {
    if (e.matches(py::handle(cancelledError)) && loopStopping(loop, loopThread)) stoppedUnderCaller(w);
    throw;
  }
}

// Blocks until the future is done (no time limit while the loop lives), then gives its result.
py::object waitFor(py::object future, py::handle loop, py::handle loopThread, const HybridWrapper& w) {
  static PyObject* timeoutError =
      py::object(qv::import("concurrent.futures").attr(QV_ID("TimeoutError"))).release().ptr();
  for (;;) {
    try {
      return resultOf(future, loop, loopThread, w, kLoopCheckSeconds);
    } catch (py::error_already_set& e) {
      if (!e.matches(py::handle(timeoutError))) throw;
    }
    // The coroutine's own TimeoutError, or a result that came just after the wait ran out.
    if (future.attr(QV_ID("done"))().cast<bool>()) return resultOf(future, loop, loopThread, w);
    if (loopGone(loop, loopThread)) {
      future.attr(QV_ID("cancel"))();
      stoppedUnderCaller(w);
    }
  }
}

py::object call(const HybridWrapper& w, py::args args, py::kwargs kwargs) {
  py::object coro = w.func(*args, **kwargs);
  py::object asyncio = qv::global("asyncio");
  py::object current = qv::global("threading").attr(QV_ID("current_thread"))();
  py::object driver = qv::global("IoddBaseDriver");
  py::object loopThread = driver.attr(QV_ID("_thread"));
  // Only the loop's own thread (or any, while no thread is known) can be running the shared loop:
  // elsewhere the look-up, which raises when no loop runs, is left out.
  py::object running = current.is(loopThread) || loopThread.is_none() ? runningLoop(asyncio) : py::none();
  if (!running.is_none() && current.is(loopThread)) return coro;

  py::object loop = driver.attr(QV_ID("_loop"));
  if (loopGone(loop, loopThread)) refuse(coro, "%s: the shared event loop is not running", wrappedName(w));
  // Blocking the shared loop's own thread on the shared loop would never end.
  if (running.is(loop))
    refuse(coro, "%s: cannot block the shared event loop on its own thread", wrappedName(w));
  py::object future = asyncio.attr(QV_ID("run_coroutine_threadsafe"))(coro, loop);
  return waitFor(future, loop, loopThread, w);
}

py::object bindTo(py::object self, py::object obj, py::object) {
  if (obj.is_none()) return self;
  return qv::global("types").attr(QV_ID("MethodType"))(self, obj);
}

void registerWrapperType(py::module_& m) {
  py::class_<HybridWrapper> cls(py::handle(), "hybrid_method_wrapper", py::dynamic_attr(), py::module_local());
  cls.def("__call__", call).def("__get__", bindTo, py::arg("obj"), py::arg("objtype") = py::none());
  cls.attr(QV_ID("__module__")) = m.attr(QV_ID("__name__"));
  qv::refuseNew(cls);
}

py::object hybridMethod(py::object func) {
  py::object wrapper = py::cast(HybridWrapper{func});
  return qv::global("functools").attr(QV_ID("wraps"))(func)(wrapper);
}

}  // namespace fw::hybrid_method

namespace fw {

void defineHybridMethod(py::module_& m) {
  hybrid_method::registerWrapperType(m);
  qv::def(m, "hybrid_method", hybrid_method::hybridMethod, py::arg("func"),
          "Decorator for a coroutine method; the wrapper keeps its name and docstring.\n"
          "On the shared loop's thread with the loop running, a call returns the coroutine to await; "
          "elsewhere it runs it on IoddBaseDriver's shared loop and blocks for its result or error.");
}

}  // namespace fw
