// repeat_timer.cpp — RepeatTimer, the periodic timer thread on an absolute schedule.
#include "utility/records/records.hpp"

namespace tessaly::records {

namespace repeat_timer {

// Pause after an overrunning call: the next call follows almost at once, lost periods are not caught up.
constexpr double kOverrunWait = 0.0001;

// Every timer made, weakly: the interpreter's exit stops those still running.
py::object liveTimers() {
  static PyObject* timers = qv::import("weakref").attr(QV_ID("WeakSet"))().release().ptr();
  return py::reinterpret_borrow<py::object>(timers);
}

// Time one exit waits for the timers' threads in all.
constexpr double kExitJoinSeconds = 2.0;

// At exit, before the interpreter finalises: a timer thread cut off inside a C++ body later would
// unwind through it without the GIL. Cancelled timers end at their next wait.
void stopTimersAtExit() {
  double deadline = qv::now() + kExitJoinSeconds;
  py::list timers = py::list(liveTimers());
  py::object current = qv::import("threading").attr(QV_ID("current_thread"))();
  for (py::handle t : timers) qv::callMethod(t, QV_ID("cancel"));
  for (py::handle t : timers) {
    if (t.is(current) || !qv::truthy(qv::callMethod(t, QV_ID("is_alive")))) continue;
    double left = deadline - qv::now();
    if (left <= 0) break;
    qv::callMethod(t, QV_ID("join"), left);
  }
}

void init(py::object self, py::object name, py::object interval, py::object function, py::object logger,
          py::args args, py::kwargs kwargs) {
  self.attr(QV_ID("_logger")) = logger;
  qv::super(qv::cls("RepeatTimer"), self).attr(QV_ID("__init__"))(interval, function, args, kwargs);
  if (qv::truthy(name)) self.attr(QV_ID("name")) = name;
  self.attr(QV_ID("cancelled")) = false;
  // A timer nobody cancelled must not keep the interpreter from exiting.
  self.attr(QV_ID("daemon")) = true;
  liveTimers().attr(QV_ID("add"))(self);
}

// Calls keep an absolute schedule: each deadline is the previous one plus the interval (read live after
// every call, so a change applies from the next period on), so neither the call's run time nor the
// thread's wake-up delay adds up over the periods.
// `_startOffset` (seconds, optional) delays only the first call, putting the schedule out of phase with
// another timer started at the same moment. `_wakeEarly` (seconds, optional) makes each long wait on a
// plain `finished` event end with a short one of that length, for timers whose calls are timed samples.
void run(py::object self) {
  py::object interval = self.attr(QV_ID("interval"));
  double first = qv::as<double>(interval, "interval") + py::getattr(self, QV_ID("_startOffset"), py::float_(0.0)).cast<double>();
  double deadline = qv::now() + first;
  py::object wait = py::float_(first);  // the first call comes one full interval (plus offset) after the start
  double early = py::getattr(self, QV_ID("_wakeEarly"), py::float_(0.0)).cast<double>();
  for (;;) {
    // The wait releases the GIL while it blocks; cancel() sets the event.
    if (qv::waitEvent(self.attr(QV_ID("finished")), wait, early)) return;
    if (qv::truthy(self.attr(QV_ID("cancelled")))) return;
    double t1 = qv::now();
    self.attr(QV_ID("function"))(*self.attr(QV_ID("args")), **self.attr(QV_ID("kwargs")));
    double t2 = qv::now();
    interval = self.attr(QV_ID("interval"));
    deadline += qv::as<double>(interval, "interval");
    if (deadline >= t2) {
      wait = py::float_(deadline - t2);
      continue;
    }
    // Overrun: lost periods are not caught up, the schedule starts again from now.
    deadline = t2 + kOverrunWait;
    wait = py::float_(kOverrunWait);
    py::object logger = self.attr(QV_ID("_logger"));
    if (qv::truthy(logger)) {
      logger.attr(QV_ID("debugPeriodic"))("WARNING: %s callback took longer than timer period: per %ss, dt %.4fs",
                                          self.attr(QV_ID("name")), interval, py::float_(t2 - t1));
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
