// hybrid_method.cpp — hybrid_method: a coroutine method called from a plain thread runs on the shared
// event loop of IoddBaseDriver and blocks for its result; called on that loop's thread it gives the
// coroutine to await. Tests: tests/framework/test_hybrid_method.py.
#include "framework/setup/hybrid_method.hpp"

#include <pybind11/gil_safe_call_once.h>

namespace fw::hybrid_method {

// How often a blocked caller looks whether the shared loop is still there.
constexpr double kLoopCheckSeconds = 0.1;

py::object wrappedName(py::handle func) {
  return py::getattr(func, QV_ID("__qualname__"), py::repr(func));
}

py::object runningLoop(py::handle asyncio) {
  try {
    return asyncio.attr(QV_ID("get_running_loop"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_RuntimeError)) throw;
    return py::none();
  }
}

bool threadEnded(py::handle loopThread) {
  return !loopThread.is_none() && !loopThread.attr(QV_ID("is_alive"))().cast<bool>();
}

// A loop that is closed, or whose thread has ended, will never run a coroutine.
bool loopGone(py::handle loop, py::handle loopThread) {
  return loop.attr(QV_ID("is_closed"))().cast<bool>() || threadEnded(loopThread);
}

// Blocks until the future is done, then gives its result. While the loop lives there is no time
// limit; a loop that stops under the caller without ending the call would leave it waiting for ever.
py::object waitFor(py::object future, py::handle loop, py::handle loopThread, py::handle func) {
  // Made once without a function-local static's guard, which a second caller would wait in holding the
  // GIL while the import ran Python code.
  PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> storage;
  py::handle timeoutError =
      storage.call_once_and_store_result([] { return qv::import("concurrent.futures").attr(QV_ID("TimeoutError")); })
          .get_stored();
  py::object result = future.attr(QV_ID("result"));
  for (;;) {
    try {
      return result(kLoopCheckSeconds);
    } catch (py::error_already_set& e) {
      if (!e.matches(py::handle(timeoutError))) throw;
    }
    // The coroutine's own TimeoutError, or a result that came just after the wait ran out.
    if (future.attr(QV_ID("done"))().cast<bool>()) return result();
    if (loopGone(loop, loopThread)) {
      future.attr(QV_ID("cancel"))();
      qv::raiseT("DriverException",
                 qv::pformat("%s: the shared event loop stopped before the call finished", wrappedName(func)));
    }
  }
}

py::object call(py::handle func, py::args args, py::kwargs kwargs) {
  py::object coro = func(*args, **kwargs);
  py::object asyncio = qv::global("asyncio");
  py::object running = runningLoop(asyncio);
  py::object current = qv::global("threading").attr(QV_ID("current_thread"))();
  py::object driver = qv::global("IoddBaseDriver");
  py::object loopThread = driver.attr(QV_ID("_thread"));
  if (!running.is_none() && current.is(loopThread)) return coro;

  py::object loop = driver.attr(QV_ID("_loop"));
  // A loop that is still open but whose thread has ended takes the coroutine and never runs it.
  if (!loop.is_none() && !loop.attr(QV_ID("is_closed"))().cast<bool>() && threadEnded(loopThread)) {
    coro.attr(QV_ID("close"))();
    qv::raiseT("DriverException", qv::pformat("%s: the shared event loop is not running", wrappedName(func)));
  }
  // No loop, or a closed one: the submission's own error, the coroutine never run.
  py::object future = asyncio.attr(QV_ID("run_coroutine_threadsafe"))(coro, loop);
  return waitFor(future, loop, loopThread, func);
}

py::object hybridMethod(py::object func) {
  py::object impl = qv::function(
      "hybrid_method_call", [func](py::args args, py::kwargs kwargs) { return call(func, args, kwargs); });
  return qv::global("functools").attr(QV_ID("wraps"))(func)(qv::plainMethod(impl));
}

}  // namespace fw::hybrid_method

namespace fw {

void defineHybridMethod(py::module_& m) {
  qv::def(m, "hybrid_method", hybrid_method::hybridMethod, py::arg("func"),
          "Decorator for a coroutine method; the wrapper keeps its name and docstring.\n"
          "On the shared loop's thread with the loop running, a call returns the coroutine to await; "
          "elsewhere it runs it on IoddBaseDriver's shared loop and blocks for its result or error.");
}

}  // namespace fw
