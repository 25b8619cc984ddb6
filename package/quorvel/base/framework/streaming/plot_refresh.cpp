// plot_refresh.cpp — redrawing the live plots every 200 ms on the user-interface thread: the Tk
// `after` call, the Qt timer or the matplotlib animation that runs the refresh, one refresh, and
// stopping it. Tests: tests/framework/test_streaming_plot_refresh.py.
#include "framework/streaming/internal.hpp"

namespace fw::streaming {

namespace plot_refresh {

constexpr int kRefreshMs = 200;

// The newest queued entry of every line with new data, taken and set on its line under the plot lock;
// the lines' category labels with them. Only that holds the lock: the reader's hand-off never waits for
// a drawing, and never reads a line's data while they change (x already new, y still old).
struct Taken {
  py::list entries;  // [line, newest entry, category labels or None] per line with new data
  py::object lastLine;  // the last line of the queues (its figure is the one redrawn), null for none
};

Taken takeQueued(py::object self) {
  Taken t;
  py::object categories = self.attr(QV_ID("_plotCategories"));
  py::object queues = self.attr(QV_ID("_plotQueues"));
  for (auto item : py::dict(queues)) {
    py::object queue = py::reinterpret_borrow<py::object>(item.second);
    t.lastLine = py::reinterpret_borrow<py::object>(item.first);
    if (py::len(queue) == 0) continue;
    py::object labels = categories.attr(QV_ID("get"))(item.first);
    // a copy: the reader goes on adding categories while the refresh draws
    if (qv::truthy(labels)) labels = py::list(labels);
    py::object newest = queue.attr(QV_ID("pop"))();
    item.first.attr(QV_ID("set_data"))(newest[py::int_(0)], newest[py::int_(1)]);
    t.entries.append(py::make_tuple(item.first, newest, labels));
  }
  return t;
}

void drawTaken(const Taken& t) {
  for (py::handle taken : t.entries) {
    py::object line = taken[py::int_(0)];
    py::object labels = taken[py::int_(2)];
    py::object axes = line.attr(QV_ID("axes"));
    if (qv::truthy(labels)) {
      axes.attr(QV_ID("set_yticks"))(qv::builtin("range")(py::len(labels)));
      axes.attr(QV_ID("set_yticklabels"))(labels);
    }
    axes.attr(QV_ID("relim"))();
    axes.attr(QV_ID("autoscale_view"))();
  }
  if (!t.lastLine) return;
  try {
    py::object canvas = t.lastLine.attr(QV_ID("figure")).attr(QV_ID("canvas"));
    canvas.attr(QV_ID("draw_idle"))();
    if (!qv::truthy(qv::global("IS_DARWIN"))) canvas.attr(QV_ID("flush_events"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::log("warning", "Failed to update plot drawing: %s", e.value());
  }
}

// After a refresh: the Tk timer fires once per arming, so it is armed again while the stream runs.
void rearmOrStop(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_pdTimer")))) {
    self.attr(QV_ID("_stopPlotUpdateTimer"))();
    return;
  }
  py::object timer = self.attr(QV_ID("_plotUpdateTimer"));
  if (py::isinstance<py::list>(timer))
    timer[py::int_(1)] = timer[py::int_(0)].attr(QV_ID("after"))(kRefreshMs, self.attr(QV_ID("_updatePlots")));
}

// The figure the animation runs on: that of the first line that is still in one. A line of a figure
// that a later entry cleared, or a caller's line object, has none.
py::object firstFigure(py::object plot) {
  for (py::handle entry : plot) {
    py::object fig = py::getattr(entry[py::int_(0)], QV_ID("figure"), py::none());
    if (qv::truthy(fig)) return fig;
  }
  return py::object();
}

py::object _updatePlots(py::object self, py::args) {
  if (qv::truthy(self.attr(QV_ID("_plotCbAct")))) return py::none();
  self.attr(QV_ID("_plotCbAct")) = true;
  try {
    std::exception_ptr drawError;
    try {
      Taken taken;
      bool avail;
      {
        qv::With mutex(self.attr(QV_ID("_plotMutex")));
        avail = qv::truthy(self.attr(QV_ID("_plotDataAvail")));
        if (avail) taken = takeQueued(self);
      }
      if (avail) drawTaken(taken);
    } catch (...) {
      drawError = std::current_exception();
    }
    rearmOrStop(self);
    if (drawError) std::rethrow_exception(drawError);
  } catch (...) {
    self.attr(QV_ID("_plotCbAct")) = false;
    throw;
  }
  self.attr(QV_ID("_plotCbAct")) = false;
  return py::none();
}

py::object _stopPlotUpdateTimer(py::object self) {
  py::object timer = self.attr(QV_ID("_plotUpdateTimer"));
  if (!qv::truthy(timer)) return py::none();
  py::object qtCore = baseDriver().attr(QV_ID("QtCore"));
  if (py::isinstance(timer, qv::global("FuncAnimation"))) {
    timer.attr(QV_ID("pause"))();
  } else if (qv::truthy(qtCore) && py::isinstance(timer, qtCore.attr(QV_ID("QTimer")))) {
    timer.attr(QV_ID("stop"))();
  } else if (py::isinstance<py::list>(timer)) {
    timer[py::int_(0)].attr(QV_ID("after_cancel"))(timer[py::int_(1)]);
  }
  self.attr(QV_ID("_plotUpdateTimer")) = py::none();
  return py::none();
}

}  // namespace plot_refresh

void startPlotRefresh(py::object self) {
  self.attr(QV_ID("_plotCbAct")) = false;
  py::object cls = baseDriver();
  if (qv::truthy(self.attr(QV_ID("_plotCanvas")))) {
    py::object backend = cls.attr(QV_ID("_plotBackend"));
    if (qv::truthy(backend.attr(QV_ID("isTk"))())) {
      self.attr(QV_ID("_stopPlotUpdateTimer"))();
      py::object root = self.attr(QV_ID("_plotRoot"));
      py::object id = root.attr(QV_ID("after"))(plot_refresh::kRefreshMs, self.attr(QV_ID("_updatePlots")));
      py::list timer;
      timer.append(root);
      timer.append(id);
      self.attr(QV_ID("_plotUpdateTimer")) = timer;
      addToCounter("_numPlotApps", 1);
    } else if (qv::truthy(backend.attr(QV_ID("isQt"))())) {
      py::object timer = cls.attr(QV_ID("QtCore")).attr(QV_ID("QTimer"))();
      timer.attr(QV_ID("setInterval"))(plot_refresh::kRefreshMs);
      timer.attr(QV_ID("timeout")).attr(QV_ID("connect"))(self.attr(QV_ID("_updatePlots")));
      timer.attr(QV_ID("start"))();
      self.attr(QV_ID("_plotUpdateTimer")) = timer;
      addToCounter("_numPlotApps", 1);
    }
    return;
  }
  py::object fig = plot_refresh::firstFigure(self.attr(QV_ID("_pdPlot")));
  if (!fig) return;
  self.attr(QV_ID("_plotUpdateTimer")) =
      qv::global("FuncAnimation")(fig, self.attr(QV_ID("_updatePlots")),
                                  "interval"_a = plot_refresh::kRefreshMs, "cache_frame_data"_a = false);
}

// Tests: tests/framework/test_streaming_plot_refresh.py.
void bindIoddMasterDriverPlotRefresh(qv::ClassDef& c) {
  namespace op = plot_refresh;
  c.def("_updatePlots", op::_updatePlots).def("_stopPlotUpdateTimer", op::_stopPlotUpdateTimer);
}

}  // namespace fw::streaming
