// plot_backend.cpp — the process-wide choice of the live-plot toolkit (Tk, PySide6 or PyQt6), its
// matplotlib back end and canvas class, and the tests for plot frames and canvases. Tests:
// tests/framework/test_base_driver_gui.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::plot_backend {

py::object member(const char* name) {
  return qv::global("PlotBackendEnum").attr(qv::interned(name));
}

bool typeTextHas(py::handle btype, const char* text) {
  return py::reinterpret_borrow<py::object>(btype).contains(py::str(text));
}

py::str typeText(py::handle obj) {
  return py::str(py::type::of(obj));
}

[[noreturn]] void refuse(py::object message) {
  qv::raiseT("VarnixException", message);
}

// A back-end name, compared without regard to case with the member names in definition order.
py::object memberByName(py::object backend) {
  py::object wanted = backend.attr(QV_ID("lower"))();
  for (py::handle m : qv::global("PlotBackendEnum"))
    if (wanted.equal(m.attr(QV_ID("name")).attr(QV_ID("lower"))()))
      return py::reinterpret_borrow<py::object>(m);
  refuse(qv::pformat("Invalid plot backend: %s", backend));
}

// A member as it is, or the toolkit of a plot frame object.
py::object memberByFrame(py::object backend) {
  if (py::isinstance(backend, qv::global("PlotBackendEnum"))) return backend;
  py::object cls = baseDriver();
  py::str btype = typeText(backend);
  if (qv::truthy(cls.attr(QV_ID("_isTkType"))(btype))) return member("TK");
  if (qv::truthy(cls.attr(QV_ID("_isPySide6Type"))(btype))) return member("PySide6");
  if (qv::truthy(cls.attr(QV_ID("_isQt6Type"))(btype))) return member("QT6");
  refuse(qv::pformat("Invalid plot frame: %s", btype));
}

// What one attempt loads, and how its failure reads.
struct Toolkit {
  const char* predicate;  // the PlotBackendEnum test of an explicit request
  const char* member;
  const char* toolkitModule;  // imported whole (Tk) ...
  const char* qtBinding;      // ... or its QtCore (Qt)
  const char* canvasModule;
  const char* canvasName;
  const char* mplBackend;
  const char* library;  // the name in the failure text
  const char* hint;     // appended to the failure text, or null
};

constexpr Toolkit kToolkits[] = {
    {"isTk", "TK", "tkinter", nullptr, "matplotlib.backends.backend_tkagg", "FigureCanvasTkAgg", "TkAgg",
     "Tk", " For Linux install python3-tk package or similar."},
    {"isPySide6", "PySide6", nullptr, "PySide6", "matplotlib.backends.backend_qtagg", "FigureCanvasQTAgg",
     "QtAgg", "PySide6", nullptr},
    {"isQt6", "QT6", nullptr, "PyQt6", "matplotlib.backends.backend_qtagg", "FigureCanvasQTAgg", "QtAgg",
     "Qt6", nullptr},
};

// The selection under way. Nothing reaches the class before it is complete.
struct Selection {
  py::object bend;
  bool isAuto;
  py::object canvas = py::none();
  py::object tk = py::none();
  py::object qtCore = py::none();
  py::object lastError = py::none();
};

// Loads one toolkit; an import error stops it where it happens and leaves what was loaded so far.
// Only an explicit request whose canvas class could not be loaded fails.
void attempt(Selection& s, const Toolkit& t) {
  try {
    if (t.toolkitModule) s.tk = qv::import(t.toolkitModule);
    if (t.qtBinding) s.qtCore = qv::importFrom(t.qtBinding, "QtCore");
    s.canvas = qv::importFrom(t.canvasModule, t.canvasName);
    qv::global("matplotlib").attr(QV_ID("use"))(t.mplBackend, py::arg("force") = true);
    s.bend = member(t.member);
    s.isAuto = false;
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_ImportError)) throw;
    s.lastError = e.value();
  }
  if (s.canvas.is_none() && !s.isAuto) {
    py::object text = qv::pformat("Please install `%s` library to use the plot backend %s:\n%s", t.library,
                                  s.bend, s.lastError);
    if (t.hint) text = text + py::str("\n") + py::str(t.hint);
    refuse(text);
  }
}

py::object _isTkType(py::object btype) {
  return py::bool_(typeTextHas(btype, "'tkinter.Frame'"));
}

py::object _isPySide6Type(py::object btype) {
  return py::bool_(typeTextHas(btype, "'PySide6.QtWidgets.QFrame'"));
}

py::object _isQt6Type(py::object btype) {
  return py::bool_(typeTextHas(btype, "'PyQt6.QtWidgets.QFrame'"));
}

py::object _isQtType(py::object btype) {
  py::object cls = baseDriver();
  py::object pyside = cls.attr(QV_ID("_isPySide6Type"))(btype);
  return qv::truthy(pyside) ? pyside : cls.attr(QV_ID("_isQt6Type"))(btype);
}

py::object isPlotFrame(py::object obj) {
  py::object cls = baseDriver();
  py::str btype = typeText(obj);
  py::object tk = cls.attr(QV_ID("_isTkType"))(btype);
  return qv::truthy(tk) ? tk : cls.attr(QV_ID("_isQtType"))(btype);
}

py::object isPlotCanvas(py::object obj) {
  py::object canvas = baseDriver().attr(QV_ID("FigureCanvas"));
  if (canvas.is_none()) return canvas;
  return py::bool_(py::isinstance(obj, canvas));
}

// A name chooses (AUTO only records itself); with init, AUTO, a member or a plot frame loads the
// toolkit: Tk, then PySide6, then PyQt6 for AUTO. A failure changes none of the class attributes.
py::object setPlotBackend(py::object backend, py::object init) {
  py::object cls = baseDriver();
  bool initNow = qv::truthy(init);
  py::object bend = (isText(backend) || !initNow) ? memberByName(backend) : memberByFrame(backend);
  if (bend.not_equal(py::object(cls.attr(QV_ID("_plotBackend")))) &&
      cls.attr(QV_ID("numStreamPlottingActive"))() > py::int_(0))
    refuse(py::str("Cannot change plot backend while plots are active"));
  Selection s{bend, qv::truthy(bend.attr(QV_ID("isAuto"))())};
  if (!initNow && s.isAuto) {
    cls.attr(QV_ID("_plotBackend")) = bend;
    return py::none();
  }
  for (const Toolkit& t : kToolkits)
    if (s.isAuto || qv::truthy(s.bend.attr(qv::interned(t.predicate))())) attempt(s, t);
  if (qv::truthy(s.bend.attr(QV_ID("isAuto"))())) refuse(py::str("No plot backend found: install tkinter, PySide6 or Qt6"));
  cls.attr(QV_ID("_plotBackend")) = s.bend;
  cls.attr(QV_ID("FigureCanvas")) = s.canvas;
  cls.attr(QV_ID("tk")) = s.tk;
  cls.attr(QV_ID("QtCore")) = s.qtCore;
  return py::none();
}

py::object getPlotBackend() {
  return baseDriver().attr(QV_ID("_plotBackend"));
}

}  // namespace fw::base_driver::plot_backend

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver_gui.py.
void bindIoddBaseDriverPlotBackend(qv::ClassDef& c) {
  namespace op = plot_backend;
  using py::arg;
  c.def_static("_isTkType", op::_isTkType, arg("btype"))
      .def_static("_isPySide6Type", op::_isPySide6Type, arg("btype"))
      .def_static("_isQt6Type", op::_isQt6Type, arg("btype"))
      .def_static("_isQtType", op::_isQtType, arg("btype"))
      .def_static("isPlotFrame", op::isPlotFrame, arg("obj"),
                  "Returns a true value when obj is a frame of a supported plot toolkit "
                  "(Tk or Qt), else a false value.")
      .def_static("isPlotCanvas", op::isPlotCanvas, arg("obj"),
                  "Returns whether obj is a figure canvas of the chosen backend; "
                  "None before a backend is loaded.")
      .def_static("setPlotBackend", op::setPlotBackend, arg("backend"), arg("init") = false,
                  "Chooses and loads the plot backend: a name (AUTO, TK, PySide6, "
                  "QT6, any case), or with init a\n"
                  "PlotBackendEnum member or a GUI frame. Returns None. Raises VarnixException "
                  "for an unknown or unloadable one.")
      .def_static("getPlotBackend", op::getPlotBackend,
                  "Returns the chosen plot backend, a PlotBackendEnum member (AUTO until resolved).");
}

}  // namespace fw::base_driver
