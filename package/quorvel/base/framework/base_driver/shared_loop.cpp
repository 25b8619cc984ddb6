// shared_loop.cpp — the one asyncio event loop of the process, run by the daemon thread "loop" while
// it has registered users (the Bluetooth LE drivers and hybrid_method submit their coroutines to
// it). Tests: tests/framework/test_base_driver_loop.py.
#include <pybind11/gil_safe_call_once.h>

#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::shared_loop {

// Serialises registerLoop and unregisterLoop of all threads: the count, the loop and its thread
// change together. Without it a user arriving while the last one's stop waited for the loop thread
// took the stopping loop, and its coroutines never ran. A Python lock, so a waiting caller releases
// the GIL.
py::object loopLock() {
  PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> storage;
  return storage.call_once_and_store_result([] { return qv::global("threading").attr(QV_ID("Lock"))(); })
      .get_stored();
}

// The loops whose stop is scheduled, weakly: a user that registers before such a loop's thread has
// ended gets a new loop (the stopping one would run none of its coroutines).
py::object stoppingLoops() {
  PYBIND11_CONSTINIT static qv::Once<py::object> loops;
  return qv::once(loops, [] { return qv::import("weakref").attr(QV_ID("WeakSet"))(); });
}

void logDebug(const char* text) {
  if (qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd")))) qv::log("debug", text);
}

// Makes the loop and starts its thread. Nothing stays behind when the start fails (no room for the
// thread's stack): a loop left in place never ran, and no later start replaced it.
void startLoop(py::object cls) {
  logDebug("Starting async event loop");
  py::object loop = qv::global("asyncio").attr(QV_ID("new_event_loop"))();
  py::object previousThread = cls.attr(QV_ID("_thread"));
  py::object thread = qv::global("threading")
                          .attr(QV_ID("Thread"))(py::arg("target") = cls.attr(QV_ID("_run_event_loop")),
                                                 py::arg("name") = "loop", py::arg("daemon") = true);
  cls.attr(QV_ID("_loop")) = loop;  // the thread reads it when it starts
  cls.attr(QV_ID("_thread")) = thread;
  try {
    thread.attr(QV_ID("start"))();
  } catch (py::error_already_set&) {
    cls.attr(QV_ID("_loop")) = py::none();
    cls.attr(QV_ID("_thread")) = previousThread;
    loop.attr(QV_ID("close"))();
    throw;
  }
}

// How long tasks still on a stopping loop get to end after their cancellation (the join waits 2 s).
constexpr double kCancelGraceSeconds = 1.5;

// Runs on the loop's thread: cancels what still runs there and stops the loop once that has ended, so
// a coroutine that would wait forever (a reconnect without a retry limit) ends with its loop instead
// of being dropped unfinished. A task that ignores its cancellation is left after the grace time.
py::object cancelTasksThenStop(py::object loop) {
  py::object asyncio = qv::global("asyncio");
  py::object stop = loop.attr(QV_ID("stop"));
  py::list tasks(asyncio.attr(QV_ID("all_tasks"))(loop));
  if (tasks.empty()) return stop();
  for (py::handle task : tasks) task.attr(QV_ID("cancel"))();
  py::object ended = asyncio.attr(QV_ID("gather"))(*tasks, py::arg("return_exceptions") = true);
  ended.attr(QV_ID("add_done_callback"))(
      qv::function("stopWhenEnded", [stop](py::object) { return stop(); }, py::arg("future")));
  loop.attr(QV_ID("call_later"))(kCancelGraceSeconds, stop);
  return py::none();
}

// The stop runs on the loop's own thread; it ends run_forever also when the thread has not reached it
// yet. A thread that does not end within 2 s leaves the loop set (close refuses a running loop).
void stopLoop(py::object cls, py::object loop) {
  logDebug("Stopping async event loop");
  stoppingLoops().attr(QV_ID("add"))(loop);
  loop.attr(QV_ID("call_soon_threadsafe"))(
      qv::function("cancelTasksThenStop", [loop]() { return cancelTasksThenStop(loop); }));
  cls.attr(QV_ID("_thread")).attr(QV_ID("join"))(py::arg("timeout") = 2);
  loop.attr(QV_ID("close"))();
  cls.attr(QV_ID("_loop")) = py::none();
}

// A failed start counts no user. A loop left set by a stop whose join ran out, or that ran on the
// loop's own thread, is replaced: no coroutine would ever run on it. One whose thread has ended is
// closed here; one whose thread still runs closes itself when its run ends.
py::object registerLoop() {
  qv::withHeld(loopLock(), [] {
    py::object cls = baseDriver();
    py::object loop = cls.attr(QV_ID("_loop"));
    py::object thread = cls.attr(QV_ID("_thread"));
    if (!loop.is_none() && qv::contains(stoppingLoops(), loop)) {
      if (!thread.is_none() && !qv::truthy(thread.attr(QV_ID("is_alive"))()) &&
          !qv::truthy(loop.attr(QV_ID("is_running"))()))
        loop.attr(QV_ID("close"))();
      cls.attr(QV_ID("_loop")) = py::none();
    }
    if (cls.attr(QV_ID("_loop")).is_none()) startLoop(cls);
    cls.attr(QV_ID("_loop_uses")) = py::object(cls.attr(QV_ID("_loop_uses"))) + py::int_(1);
  });
  return py::none();
}

// A loop whose thread has reached run_forever is stopped; one not yet running stays. A loop whose
// thread has ended (a stop whose join ran out) is closed too, else it stayed in _loop and no later
// user's coroutine ever ran.
py::object unregisterLoop() {
  qv::withHeld(loopLock(), [] {
    py::object cls = baseDriver();
    py::object loop = cls.attr(QV_ID("_loop"));
    if (loop.is_none()) return;
    py::object uses = py::object(cls.attr(QV_ID("_loop_uses"))) - py::int_(1);
    cls.attr(QV_ID("_loop_uses")) = uses;
    if (!(uses <= py::int_(0))) return;
    if (qv::truthy(loop.attr(QV_ID("is_running"))()) ||
        !qv::truthy(cls.attr(QV_ID("_thread")).attr(QV_ID("is_alive"))()))
      stopLoop(cls, loop);
  });
  return py::none();
}

py::object _run_event_loop() {
  py::object cls = baseDriver();
  py::object loop = cls.attr(QV_ID("_loop"));
  qv::global("asyncio").attr(QV_ID("set_event_loop"))(loop);
  loop.attr(QV_ID("run_forever"))();
  // A later user replaced this stopping loop: nobody else closes it. (No lock: the stop that holds it
  // waits for this thread to end.)
  if (!py::object(cls.attr(QV_ID("_loop"))).is(loop)) loop.attr(QV_ID("close"))();
  return py::none();
}

}  // namespace fw::base_driver::shared_loop

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver_loop.py.
void bindIoddBaseDriverLoop(qv::ClassDef& c) {
  namespace op = shared_loop;
  c.def_static("registerLoop", op::registerLoop,
               "Counts one more user of the shared asyncio loop and starts it on "
               "its own thread when none runs.\n"
               "Returns None.")
      .def_static("unregisterLoop", op::unregisterLoop,
                  "Counts one user less of the shared asyncio loop; stops it, joins its "
                  "thread and closes it when no user\n"
                  "is left. Returns None.")
      .def_static("_run_event_loop", op::_run_event_loop);
}

}  // namespace fw::base_driver
