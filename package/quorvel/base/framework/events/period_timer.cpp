// period_timer.cpp — the event check period with its limits, the lock test and the event check timer.
#include "framework/events/internal.hpp"

namespace fw::events {

namespace detail {

py::tuple unpack(py::handle obj, size_t n) {
  PyObject* t = PySequence_Tuple(obj.ptr());
  if (!t) throw py::error_already_set();
  auto items = py::reinterpret_steal<py::tuple>(t);
  if (items.size() < n) {
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected %d, got %d)", n, items.size()));
  }
  if (items.size() > n)
    qv::raiseBuiltin("ValueError", qv::pformat("too many values to unpack (expected %d)", n));
  return items;
}

void checkPortIndex(py::handle port, py::handle length) {
  if (qv::compare(port, py::int_(0), Py_LT) || !qv::compare(port, length, Py_LT)) {
    qv::raiseBuiltin("IndexError", qv::pformat("port %s out of range", port));
  }
}

py::object traceText(py::handle logger, const py::error_already_set& e) {
  if (qv::compare(logger.attr(QV_ID("_logLevel")), py::int_(9), Py_LT)) return py::str("");
  return qv::formatException(e);
}

py::object makeEventTimer(py::handle self, py::handle logger) {
  py::object name = qv::pformat("EventTimer (%s: %s)", self.attr(QV_ID("driverName"))(), self.attr(QV_ID("address")));
  py::object timer = qv::T("RepeatTimer")(name, self.attr(QV_ID("_eventCheckPeriod")),
                                          self.attr(QV_ID("_eventTimerCallback")), logger);
  // A master left connected must not keep the interpreter from exiting.
  timer.attr(QV_ID("daemon")) = true;
  return timer;
}

}  // namespace detail

namespace period_timer {

const char* const kAppError = "Application error. Please send report to support team.";

bool anyTrue(py::handle items) {
  for (py::handle item : items) {
    if (qv::truthy(item)) return true;
  }
  return false;
}

py::object getDefaultEventCheckPeriod() {
  return py::float_(0.5);
}

py::object getMinEventCheckPeriod() {
  return py::float_(0.1);
}

py::object isSpeedSlow() {
  return py::bool_(false);
}

py::object get_eventCheckPeriod(py::object self) {
  return self.attr(QV_ID("_eventCheckPeriod"));
}

void set_eventCheckPeriod(py::object self, py::object value) {
  qv::withThreadLock(self, [&] {
    py::object period = self.attr(QV_ID("_setEventCheckPeriod"))(value);
    self.attr(QV_ID("_stopEventTimer"))();
    self.attr(QV_ID("_eventCheckPeriod")) = period;
    self.attr(QV_ID("_setupEventTimer"))();
    return py::none();
  });
}

py::object _setEventCheckPeriod(py::object self, py::object value) {
  py::object minimum = self.attr(QV_ID("getMinEventCheckPeriod"))();
  if (!qv::compare(value, py::int_(0), Py_GT)) return value;
  if (qv::compare(minimum, py::int_(0), Py_EQ))
    qv::raiseT("NotSupportedError", "Events not supported by this master");
  if (qv::compare(value, minimum, Py_LT)) {
    qv::log("warning", "Increasing event check period %s to %ss.", value, minimum);
    return minimum;
  }
  return value;
}

py::object _checkLock(py::object self) {
  if (!qv::truthy(qv::callMethod(self.attr(QV_ID("_threadLock")), QV_ID("locked")))) qv::raiseT("DriverException", kAppError);
  return py::none();
}

py::object _isEventCollectionEnabled(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return py::bool_(false);
  if (!qv::compare(self.attr(QV_ID("_eventCheckPeriod")), py::int_(0), Py_GT)) return py::bool_(false);
  py::object sizes = self.attr(QV_ID("_eventCollectionSizes"));
  if (qv::isPyList(sizes) ? anyTrue(sizes) : qv::truthy(sizes)) return py::bool_(true);
  // The callback for all ports does not count: it is served only while something else needs the timer.
  py::object callbacks = self.attr(QV_ID("_eventCallbacks"));
  return py::bool_(qv::isPyList(callbacks) && anyTrue(callbacks));
}

py::object _setupEventTimer(py::object self) {
  self.attr(QV_ID("_checkLock"))();
  bool enabled = qv::truthy(self.attr(QV_ID("_isEventCollectionEnabled"))());
  py::object timer = self.attr(QV_ID("_eventTimer"));
  if (enabled && timer.is_none()) {
    py::object logger = qv::logger();
    logger.attr(QV_ID("info"))("Starting event checking timer: %s", self.attr(QV_ID("address")));
    timer = detail::makeEventTimer(self, logger);
    self.attr(QV_ID("_eventTimer")) = timer;
    if (!qv::truthy(self.attr(QV_ID("baseDrv")).attr(QV_ID("debugEventTimer")))) timer.attr(QV_ID("start"))();
    self.attr(QV_ID("_startEventCallback"))();
  } else if (!enabled && !timer.is_none()) {
    self.attr(QV_ID("_stopEventTimer"))();
  }
  return py::none();
}

py::object _stopEventTimer(py::object self, py::object disconnect) {
  self.attr(QV_ID("_checkLock"))();
  py::object timer = self.attr(QV_ID("_eventTimer"));
  if (timer.is_none()) return py::none();
  try {
    timer.attr(QV_ID("cancel"))();
  } catch (...) {
    self.attr(QV_ID("_eventTimer")) = py::none();
    throw;
  }
  self.attr(QV_ID("_eventTimer")) = py::none();
  qv::log("info", "Stopped event checking timer: %s", self.attr(QV_ID("address")));
  self.attr(QV_ID("_stopEventCallback"))(disconnect);
  return py::none();
}

py::object _startEventCallback(py::object) {
  return py::none();
}

py::object _stopEventCallback(py::object, py::object) {
  return py::none();
}

}  // namespace period_timer

// Tests: tests/framework/test_events_period_timer.py.
void bindIoddMasterDriverPeriodTimer(qv::ClassDef& c) {
  namespace op = period_timer;
  c.def_property("eventCheckPeriod", op::get_eventCheckPeriod, op::set_eventCheckPeriod,
                 "Period of the event-check timer in seconds (0: off). Setting it "
                 "applies the master's minimum and\n"
                 "restarts the timer; raises NotSupportedError for a period "
                 "above 0 on a master without events.")
      .def("_setEventCheckPeriod", op::_setEventCheckPeriod, py::arg("value"))
      .def("_checkLock", op::_checkLock)
      .def("_stopEventTimer", op::_stopEventTimer, py::arg("disconnect") = false)
      .def("_isEventCollectionEnabled", op::_isEventCollectionEnabled)
      .def("_setupEventTimer", op::_setupEventTimer)
      .def("_startEventCallback", op::_startEventCallback)
      .def("_stopEventCallback", op::_stopEventCallback, py::arg("disconnect") = false)
      .def_static("getDefaultEventCheckPeriod", op::getDefaultEventCheckPeriod,
                  "Returns the event check period used without the option \"eventCheckPeriod\": 0.5 s.")
      .def_static("getMinEventCheckPeriod", op::getMinEventCheckPeriod,
                  "Returns the smallest event check period the master supports: 0.1 s "
                  "(0: the master has no events).")
      .def_static("isSpeedSlow", op::isSpeedSlow,
                  "Returns True for a master with slow communication (one "
                  "event per timer tick); False here.");
}

}  // namespace fw::events
