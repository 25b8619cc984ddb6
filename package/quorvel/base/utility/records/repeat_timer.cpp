// repeat_timer.cpp — RepeatTimer, the drift-compensated periodic timer thread.
#include "utility/records/records.hpp"

namespace tessaly::records {

namespace repeat_timer {

// Pause after an overrunning call: the next call follows almost at once, lost periods are not caught up.
constexpr double kOverrunWait = 0.0001;

void init(py::object self, py::object name, py::object interval, py::object function, py::object logger,
          py::args args, py::kwargs kwargs) {
  self.attr(QV_ID("_logger")) = logger;
  qv::super(qv::cls("RepeatTimer"), self).attr(QV_ID("__init__"))(interval, function, args, kwargs);
  if (qv::truthy(name)) self.attr(QV_ID("name")) = name;
  self.attr(QV_ID("cancelled")) = false;
}

void run(py::object self) {
  py::object wait = self.attr(QV_ID("interval"));
  for (;;) {
    // Event.wait releases the GIL while it blocks; cancel() sets the event.
    if (qv::truthy(self.attr(QV_ID("finished")).attr(QV_ID("wait"))(wait))) return;
    if (qv::truthy(self.attr(QV_ID("cancelled")))) return;
    double t1 = qv::now();
    self.attr(QV_ID("function"))(*self.attr(QV_ID("args")), **self.attr(QV_ID("kwargs")));
    py::float_ dt(qv::now() - t1);
    // Only the call's own run time is subtracted; interval is read live so changes apply next period.
    py::object interval = self.attr(QV_ID("interval"));
    wait = interval - dt;
    if (wait < py::int_(0)) {
      wait = py::float_(kOverrunWait);
      py::object logger = self.attr(QV_ID("_logger"));
      if (qv::truthy(logger)) {
        logger.attr(QV_ID("debugPeriodic"))(
            "WARNING: %s callback took longer than timer period: per %ss, dt %.4fs", self.attr(QV_ID("name")),
            interval, dt);
      }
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
  using namespace repeat_timer;
  c.def("__init__", init, py::arg("name"), py::arg("interval"), py::arg("function"),
        py::arg("logger") = py::none())
      .def("run", run, "Run method calling callback repeatedly")
      .def("cancel", cancel);
}

}  // namespace tessaly::records
