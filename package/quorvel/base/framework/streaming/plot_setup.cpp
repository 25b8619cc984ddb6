// plot_setup.cpp — the live-plot set-up of a stream start: the plot configuration as a list of
// entries, the figures, axes and lines (pyplot windows or canvases in Tk or Qt frames), one queue per
// line, and the tick formats of time axes. Tests: tests/framework/test_streaming_plot_setup.py.
#include "framework/streaming/internal.hpp"
#include "framework/streaming/plot_title.hpp"

namespace fw::streaming {

namespace plot_setup {

py::object plt() {
  return qv::global("plt");
}

py::object entryOf(py::object handle, py::object xName, py::object yName) {
  return py::make_tuple(handle, xName, yName);
}

bool isSingleHandle(py::object plot) {
  py::object cls = baseDriver();
  return qv::truthy(cls.attr(QV_ID("isPlotFrame"))(plot)) || qv::truthy(cls.attr(QV_ID("isPlotCanvas"))(plot)) ||
         py::isinstance(plot, qv::global("Figure")) || py::isinstance<py::int_>(plot) ||
         py::isinstance<py::float_>(plot);
}

// The plot argument as a list of entries (handle, x name, y name[, window, ...]).
py::list normalisePlot(py::object plot) {
  if (plot.is(py::bool_(true))) plot = py::str("value");
  if (py::isinstance<py::str>(plot)) {
    plot = entryOf(py::none(), py::str("index"), plot);
  } else if (isSingleHandle(plot)) {
    plot = entryOf(plot, py::str("index"), py::str("value"));
  }
  if (!qv::isListLike(plot[py::int_(0)])) {
    py::list one;
    if (qv::truthy(qv::T("is_str_list")(plot))) {
      one.append(entryOf(py::none(), py::str("index"), plot));
    } else {
      one.append(plot);
    }
    return one;
  }
  return py::list(plot);
}

// An automatic back end becomes the toolkit of the first plot frame, else any usable one.
void choosePlotBackend(const py::list& entries) {
  py::object cls = baseDriver();
  if (!qv::truthy(cls.attr(QV_ID("_plotBackend")).attr(QV_ID("isAuto"))())) return;
  py::object backend = qv::global("PlotBackendEnum").attr(QV_ID("AUTO"));
  for (py::handle entry : entries) {
    py::object handle = entry[py::int_(0)];
    if (qv::truthy(cls.attr(QV_ID("isPlotFrame"))(handle))) {
      backend = handle;
      break;
    }
  }
  cls.attr(QV_ID("setPlotBackend"))(backend, "init"_a = true);
}

// A single entry that plots the whole value of a record device becomes one entry per record field,
// each in its own subplot of one figure (or all in one given axes).
bool expandsToFields(const py::list& entries, py::object iodd) {
  if (py::len(entries) != 1 || !qv::truthy(iodd)) return false;
  py::object yName = entries[0][py::int_(2)];
  if (!yName.equal(py::str("value")) && !qv::isListLike(yName)) return false;
  return py::str("RecordT").equal(iodd.attr(QV_ID("getProcessDataInfo"))(".in")["type"]);
}

py::list fieldEntries(py::object self, py::object entry, py::object iodd, py::object maxPlotRows,
                      py::dict figKwArgs) {
  py::object pl = self.attr(QV_ID("_plotConv"))(entry[py::int_(0)], figKwArgs);
  py::object yName = entry[py::int_(2)];
  py::list names;
  if (qv::isListLike(yName)) {
    for (py::handle name : yName) names.append(name);
  } else {
    for (py::handle field : iodd.attr(QV_ID("getProcessDataFields"))(py::none(), ".in").attr(QV_ID("values"))()) {
      names.append(field["name"]);
    }
  }
  py::int_ n(py::len(names));
  py::object ceil = qv::global("math").attr(QV_ID("ceil"));
  py::object nx = py::int_(1);
  py::object ny = n;
  if (qv::truthy(maxPlotRows)) {
    nx = ceil(n / maxPlotRows);
    ny = ceil(n / nx);
  }
  bool isAxes = py::isinstance(pl, plt().attr(QV_ID("Axes")));
  bool hadAxes = !isAxes && qv::truthy(py::getattr(pl, QV_ID("axes"), py::none()));
  py::object rest = entry[py::slice(py::int_(3), py::none(), py::none())];
  py::list expanded;
  for (size_t idx = 0; idx < py::len(names); ++idx) {
    py::object axes = isAxes    ? pl
                      : hadAxes ? py::object(pl.attr(QV_ID("axes"))[py::int_(idx)])
                                : pl.attr(QV_ID("add_subplot"))(ny, nx, py::int_(idx + 1));
    py::list fieldEntry;
    fieldEntry.append(axes);
    fieldEntry.append(entry[py::int_(1)]);
    fieldEntry.append(names[idx]);
    for (py::handle item : rest) fieldEntry.append(item);
    expanded.append(fieldEntry);
  }
  return expanded;
}

py::object titleOf(py::object name) {
  if (!py::isinstance<py::str>(name)) return name;
  return py::cast(pdstream::plotTitle(name.cast<std::u32string>()));
}

// The axes of a figure: its first, made when it has none.
py::object axesOfFigure(py::object fig, py::object entry) {
  if (!qv::truthy(fig.attr(QV_ID("axes")))) {
    // a subplot of this very figure: a frame's figure is not pyplot's current one
    fig.attr(QV_ID("add_subplot"))();
  }
  py::object axes = fig.attr(QV_ID("axes"))[py::int_(0)];
  if (entry[py::int_(1)].is_none() && py::len(entry) >= 4) axes.attr(QV_ID("set_xlim"))(1, entry[py::int_(3)]);
  return axes;
}

// The line of one entry on its axes, with title, x label and tick format.
void drawLine(py::object self, py::list entry, py::object axes) {
  py::object nan = plt().attr(QV_ID("np")).attr(QV_ID("nan"));
  py::object line = axes.attr(QV_ID("plot"))(nan, nan, ".-")[py::int_(0)];
  entry[0] = line;
  py::object yName = entry[2];
  if (py::str("").equal(axes.attr(QV_ID("get_title"))()) && !yName.equal(py::str("value"))) {
    axes.attr(QV_ID("set_title"))(titleOf(yName), "fontsize"_a = 10, "fontweight"_a = "bold");
  }
  py::object xName = entry[1];
  if (!py::isinstance<py::str>(xName)) return;
  if (py::str("").equal(axes.attr(QV_ID("get_xlabel"))())) axes.attr(QV_ID("set_xlabel"))(xName);
  const char* format = xName.equal(py::str("time"))      ? "_timeFormat"
                       : xName.equal(py::str("minutes")) ? "_minutesFormat"
                                                         : nullptr;
  if (format) {
    py::object formatter = qv::global("FuncFormatter")(self.attr(format));
    axes.attr(QV_ID("xaxis")).attr(QV_ID("set_major_formatter"))(formatter);
  }
}

void setUpEntry(py::object self, py::list& entries, size_t k, py::dict figKwArgs) {
  py::object entry = entries[k];
  if (py::isinstance<py::tuple>(entry)) {
    entry = py::list(entry);
    entries[k] = entry;
  }
  py::object pl = self.attr(QV_ID("_plotConv"))(entry[py::int_(0)], figKwArgs);
  py::object axes = py::isinstance(pl, qv::global("Figure")) ? axesOfFigure(pl, entry) : pl;
  if (py::isinstance(axes, plt().attr(QV_ID("Axes")))) drawLine(self, entry, axes);
  self.attr(QV_ID("_plotQueues"))[entry[py::int_(0)]] = qv::global("deque")();
}

[[noreturn]] void refuseFrame(const char* kind) {
  qv::raiseT("DriverException", qv::pformat("Cannot plot on %s frame. Backend is '%s'", kind,
                                            baseDriver().attr(QV_ID("_plotBackend"))));
}

// A new figure of the frame's toolkit, in a canvas that belongs to the frame.
py::object newFrameCanvas(py::dict figKwArgs, py::object master) {
  py::object fig = qv::global("Figure")("dpi"_a = 100, **figKwArgs);
  if (master) return baseDriver().attr(QV_ID("FigureCanvas"))(fig, "master"_a = master);
  return baseDriver().attr(QV_ID("FigureCanvas"))(fig);
}

py::object tkFrameCanvas(py::object self, py::object frame, py::dict figKwArgs) {
  if (!qv::truthy(baseDriver().attr(QV_ID("_plotBackend")).attr(QV_ID("isTk"))())) refuseFrame("Tk");
  py::object canvas = self.attr(QV_ID("_plotCanvas")).attr(QV_ID("get"))(frame);
  py::object children = frame.attr(QV_ID("winfo_children"))();
  if (canvas.is_none() && qv::truthy(children)) {
    for (py::handle child : children) child.attr(QV_ID("destroy"))();
  }
  return canvas.is_none() ? newFrameCanvas(figKwArgs, frame) : canvas;
}

py::object qtFrameCanvas(py::object frame, py::dict figKwArgs) {
  if (!qv::truthy(baseDriver().attr(QV_ID("_plotBackend")).attr(QV_ID("isQt"))())) refuseFrame("Qt");
  py::object children = frame.attr(QV_ID("children"))();
  if (qv::truthy(children)) return children[py::int_(0)];
  py::object canvas = newFrameCanvas(figKwArgs, py::object());
  canvas.attr(QV_ID("setParent"))(frame);
  return canvas;
}

py::object _plotConv(py::object self, py::object pl, py::object figKwArgs) {
  if (!figKwArgs.contains("layout")) figKwArgs["layout"] = "constrained";
  py::dict kwargs(figKwArgs);
  py::object cls = baseDriver();
  py::object frame;
  if (pl.is_none()) {
    pl = plt().attr(QV_ID("figure"))(**kwargs);
    pl.attr(QV_ID("show"))();
  } else if (py::isinstance<py::int_>(pl) || py::isinstance<py::float_>(pl)) {
    pl = plt().attr(QV_ID("figure"))(pl, **kwargs);
    pl.attr(QV_ID("show"))();
  } else if (qv::truthy(cls.attr(QV_ID("isPlotFrame"))(pl))) {
    frame = pl;
    py::str btype(py::type::of(pl));
    if (qv::truthy(cls.attr(QV_ID("_isTkType"))(btype))) {
      pl = tkFrameCanvas(self, frame, kwargs);
    } else if (qv::truthy(cls.attr(QV_ID("_isPySide6Type"))(btype)) || qv::truthy(cls.attr(QV_ID("_isQt6Type"))(btype))) {
      pl = qtFrameCanvas(frame, kwargs);
    }
  }
  if (qv::truthy(cls.attr(QV_ID("isPlotCanvas"))(pl))) {
    py::object canvas = pl;
    pl = canvas.attr(QV_ID("figure"));
    if (qv::truthy(cls.attr(QV_ID("_plotBackend")).attr(QV_ID("isTk"))())) {
      py::object widget = canvas.attr(QV_ID("get_tk_widget"))();
      frame = widget.attr(QV_ID("master"));
      self.attr(QV_ID("_plotCanvas")).attr(QV_ID("pop"))(frame, py::none());
      self.attr(QV_ID("_plotRoot")) = widget.attr(QV_ID("winfo_toplevel"))();
    }
    py::object registered = self.attr(QV_ID("_plotCanvas"));
    if (frame && qv::truthy(frame) && py::isinstance(canvas, cls.attr(QV_ID("FigureCanvas"))) &&
        !registered.contains(frame)) {
      registered[frame] = canvas;
    }
  }
  if (py::isinstance(pl, qv::global("Figure"))) pl.attr(QV_ID("clf"))();
  return pl;
}

py::object _timeFormat(py::object x, py::object) {
  return qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("fromtimestamp"))(x).attr(QV_ID("strftime"))("%H:%M:%S");
}

py::object _minutesFormat(py::object x, py::object) {
  PyObject* whole = PyNumber_FloorDivide(x.ptr(), py::int_(60).ptr());
  if (!whole) throw py::error_already_set();
  py::object minutes = py::int_(py::reinterpret_steal<py::object>(whole));
  py::object seconds = py::int_(x - minutes * py::int_(60));
  return qv::pformat("%02d:%02d", minutes, seconds);
}

}  // namespace plot_setup

py::object setUpPlots(py::object self, py::object plot, py::object iodd, py::object maxPlotRows,
                      py::dict figKwArgs, py::object matlabFieldNaming) {
  if (!qv::truthy(plot_setup::plt()))
    qv::raiseT("VarnixException", "Please install `matplotlib` library to use the plot functionality");
  py::list entries = plot_setup::normalisePlot(plot);
  plot_setup::choosePlotBackend(entries);
  if (plot_setup::expandsToFields(entries, iodd))
    entries = plot_setup::fieldEntries(self, entries[0], iodd, maxPlotRows, figKwArgs);
  for (size_t k = 0; k < py::len(entries); ++k) plot_setup::setUpEntry(self, entries, k, figKwArgs);
  if (qv::truthy(matlabFieldNaming)) {
    for (py::handle entry : entries)
      entry[py::int_(2)] = qv::T("_convertMatlabFieldName")(entry[py::int_(2)]);
  }
  return entries;
}

// Tests: tests/framework/test_streaming_plot_setup.py.
void bindIoddMasterDriverPlotSetup(qv::ClassDef& c) {
  namespace op = plot_setup;
  c.def("_plotConv", op::_plotConv, py::arg("pl"), py::arg("figKwArgs"))
      .def_static("_minutesFormat", op::_minutesFormat, py::arg("x"), py::arg("pos"))
      .def_static("_timeFormat", op::_timeFormat, py::arg("x"), py::arg("pos"));
}

}  // namespace fw::streaming
