// keep_alive.cpp — the connection refresh timer of the masters that need one (see keep_alive.hpp).
#include "vendors/common/keep_alive.hpp"

namespace vend::keep_alive {

namespace {

// The timer thread outlives the caller object at the application's end: its log lines are dropped then.
py::object stop(py::object self) {
  py::object timer = self.attr(QV_ID("_refreshConnTimer"));
  if (timer.is_none()) return py::none();
  qv::logIfCaller("debug", "Stop connection refresh timer: %s", qv::address(self));
  timer.attr(QV_ID("cancel"))();
  self.attr(QV_ID("_refreshConnTimer")) = py::none();
  return py::none();
}

py::object start(py::object self, double periodSecs) {
  qv::logIfCaller("debug", "Start connection refresh timer: %s", qv::address(self));
  py::object timer =
      qv::T("RepeatTimer")("connection timer", periodSecs, self.attr(QV_ID("_checkRefreshConnection")));
  timer.attr(QV_ID("daemon")) = true;  // a master left connected must not keep the interpreter alive
  self.attr(QV_ID("_refreshConnTimer")) = timer;
  timer.attr(QV_ID("start"))();
  return py::none();
}

}  // namespace

qv::ClassDef& bind(qv::ClassDef& c, double periodSecs) {
  return c.def("_startConnRefresh", [periodSecs](py::object self) { return start(self, periodSecs); })
      .def("_stopConnRefresh", stop);
}

}  // namespace vend::keep_alive
