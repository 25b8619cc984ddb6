// repeat_timer.cpp — RepeatTimer, the periodic timer thread that subtracts each call's run time
// from the wait before the next one.
#include "utility/records/records.hpp"

namespace tessaly::records {

namespace repeat_timer {

// Pause after an overrunning call: the next call follows almost at once, lost periods are not caught up.
constexpr double kOverrunWait = 0.0001;

// Every timer made, weakly: the interpreter's exit stops those still running.
py::object liveTimers() {
  PYBIND11_CONSTINIT static qv::Once<py::object> timers;
  return qv::once(timers, [] { return qv::import("weakref").attr(QV_ID("WeakSet"))(); });
}

// At exit, before the interpreter finalises. The library's own timers, and any a caller marks so, are
// daemon threads, so a script that ends with a connected master still exits; but a thread cut off
// inside a call (a C++ body among its frames) would unwind through it without the GIL. Cancelled, a
// waiting timer ends at once and a calling one after its call, which the call's own deadline bounds:
// each is joined until it has ended. A call that ends there may start another timer, so the rounds go
// on until one finds no timer to wait for.
void stopTimersAtExit() {
  py::object current = qv::import("threading").attr(QV_ID("current_thread"))();
  for (bool waited = true; waited;) {
    waited = false;
    py::list timers = py::list(liveTimers());
    for (py::handle t : timers) qv::callMethod(t, QV_ID("cancel"));
    for (py::handle t : timers) {
      if (t.is(current) || !qv::truthy(qv::callMethod(t, QV_ID("is_alive")))) continue;
      qv::callMethod(t, QV_ID("join"));
      waited = true;
    }
  }
}

void init(py::object self, py::object name, py::object interval, py::object function, py::object logger,
          py::args args, py::kwargs kwargs) {
  self.attr(QV_ID("_logger")) = logger;
  qv::super(qv::cls("RepeatTimer"), self).attr(QV_ID("__init__"))(interval, function, args, kwargs);
  if (qv::truthy(name)) self.attr(QV_ID("name")) = name;
  self.attr(QV_ID("cancelled")) = false;
  liveTimers().attr(QV_ID("add"))(self);
}

// A wait on the `finished` event as threading.Event.wait takes it: an int as a float (so that the
// wait can block in C++), any other value as it is. None waits until cancelled; a value the event
// cannot wait raises there.
py::object eventTimeout(py::object wait) {
  if (PyLong_CheckExact(wait.ptr())) return py::float_(qv::as<double>(wait, "interval"));
  return wait;
}

// Waits one interval, then calls and waits the interval less the call's run time (both on
// time.time()), until cancelled. An overrunning call is followed after a short pause and reported.
void run(py::object self) {
  py::object wait = self.attr(QV_ID("interval"));
  for (;;) {
    // The wait releases the GIL while it blocks; cancel() sets the event.
    if (qv::waitEvent(self.attr(QV_ID("finished")), eventTimeout(wait))) return;
    if (qv::truthy(self.attr(QV_ID("cancelled")))) return;
    double t1 = qv::now();
    self.attr(QV_ID("function"))(*self.attr(QV_ID("args")), **self.attr(QV_ID("kwargs")));
    py::float_ dt(qv::now() - t1);
    py::object interval = self.attr(QV_ID("interval"));
    wait = interval - dt;
    if (!qv::compare(wait, py::int_(0), Py_LT)) continue;
    wait = py::float_(kOverrunWait);
    py::object logger = self.attr(QV_ID("_logger"));
    if (qv::truthy(logger)) {
      logger.attr(QV_ID("debugPeriodic"))("WARNING: %s callback took longer than timer period: per %ss, dt %.4fs",
                                          self.attr(QV_ID("name")), interval, dt);
    }
  }
}

void cancel(py::object self) {
  // cancelled first: a wait that ran out just now must still see it and make no further call.
  self.attr(QV_ID("cancelled")) = true;
  qv::super(qv::cls("RepeatTimer"), self).attr(QV_ID("cancel"))();
}

}  // namespace repeat_timer

// Exercised by tests/tessaly/test_repeat_timer.py.
void bindRepeatTimer(qv::ClassDef& c) {
  qv::import("atexit").attr(QV_ID("register"))(qv::function("stopTimersAtExit", repeat_timer::stopTimersAtExit));
  using namespace repeat_timer;
  c.def("__init__", init, py::arg("name"), py::arg("interval"), py::arg("function"),
        py::arg("logger") = py::none())
      .def("run", run, "Run method calling callback repeatedly")
      .def("cancel", cancel,
           "Stops the timer: marks it cancelled and wakes its wait; a running call completes, no further\n"
           "call follows. Returns None.");
}

}  // namespace tessaly::records
