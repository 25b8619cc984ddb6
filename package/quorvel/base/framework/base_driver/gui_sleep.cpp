// gui_sleep.cpp — IoddBaseDriver.sleep, which keeps plot windows alive by spending the wait inside
// the GUI toolkit's event loop while plots are open, and getGui. Tests:
// tests/framework/test_base_driver_gui.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::gui_sleep {

bool plotsActive(py::handle cls) {
  py::int_ zero(0);
  return py::object(cls.attr(QV_ID("_numPlotApps"))) > zero ||
         py::object(cls.attr(QV_ID("_numStreamPlottingActive"))) > zero;
}

// secs * 1000, truncated toward zero as int() does.
py::object milliseconds(py::handle secs) {
  return py::int_(py::reinterpret_borrow<py::object>(secs) * py::int_(1000));
}

void plainSleep(py::handle secs) {
  qv::global("time").attr(QV_ID("sleep"))(secs);
}

// A fresh Qt event loop that a single-shot timer quits.
void qtWait(py::handle cls, py::handle secs) {
  py::object qtCore = cls.attr(QV_ID("QtCore"));
  py::object loop = qtCore.attr(QV_ID("QEventLoop"))();
  qtCore.attr(QV_ID("QTimer")).attr(QV_ID("singleShot"))(milliseconds(secs), loop.attr(QV_ID("quit")));
  loop.attr(QV_ID("exec"))();
}

// Tk's event loop runs until an `after` callback sets the variable; without a root window pyplot's
// pause runs the figure's loop instead.
void tkWait(py::handle cls, py::handle secs) {
  py::object tk = cls.attr(QV_ID("tk"));
  py::object root = tk.attr(QV_ID("_default_root"));
  if (!qv::truthy(root)) {
    qv::global("plt").attr(QV_ID("pause"))(secs);
    return;
  }
  py::object done = tk.attr(QV_ID("IntVar"))(py::arg("value") = 0);
  py::cpp_function setDone([done]() { done.attr(QV_ID("set"))(1); });
  root.attr(QV_ID("after"))(milliseconds(secs), setDone);
  root.attr(QV_ID("wait_variable"))(done);
}

// Without a toolkit chosen there is no event loop to run, so the wait is a plain one as well.
py::object sleep(py::object secs) {
  py::object cls = baseDriver();
  if (!plotsActive(cls)) {
    plainSleep(secs);
    return py::none();
  }
  py::object backend = cls.attr(QV_ID("_plotBackend"));
  if (qv::truthy(backend.attr(QV_ID("isQt"))())) {
    qtWait(cls, secs);
  } else if (qv::truthy(backend.attr(QV_ID("isTk"))())) {
    tkWait(cls, secs);
  } else {
    plainSleep(secs);
  }
  return py::none();
}

// Only toolkits something has imported already count; nothing is imported here.
py::object getGui() {
  py::object modules = qv::global("sys").attr(QV_ID("modules"));
  for (const char* name : {"PyQt5", "PyQt6", "PySide2", "PySide6", "tkinter", "wx"})
    if (modules.contains(name)) return py::str(name);
  return py::none();
}

}  // namespace fw::base_driver::gui_sleep

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver_gui.py.
void bindIoddBaseDriverGuiSleep(qv::ClassDef& c) {
  namespace op = gui_sleep;
  c.def_static("getGui", op::getGui, "Get active GUI")
      .def_static("sleep", op::sleep, py::arg("secs"),
                  "Waits secs seconds; while plot windows exist, runs the plot "
                  "toolkit's event loop meanwhile so plots\n"
                  "keep refreshing. Returns None.");
}

}  // namespace fw::base_driver
