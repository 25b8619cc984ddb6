// plot_refresh.cpp — redrawing the live plots every 200 ms on the user-interface thread: the Tk
// `after` call, the Qt timer or the matplotlib animation that runs the refresh, one refresh, and
// stopping it. Tests: tests/framework/test_streaming_plot_refresh.py.
#include "framework/streaming/internal.hpp"

namespace fw::streaming {

namespace {

constexpr int kRefreshMs = 200;

// The newest queued data of every line with new data, drawn once.
void drawQueued(py::object self) {
  py::object categories = self.attr("_plotCategories");
  py::object queues = self.attr("_plotQueues");
  // a snapshot: drawing may let other threads run, and stream start and stop clear the dict
  for (py::handle item : py::list(queues.attr("items")())) {
    py::object line = item[py::int_(0)];
    py::object queue = item[py::int_(1)];
    if (py::len(queue) == 0) continue;
    py::object newest = queue.attr("pop")();
    line.attr("set_data")(newest[py::int_(0)], newest[py::int_(1)]);
    py::object axes = line.attr("axes");
    py::object labels = categories.attr("get")(line);
    if (qv::truthy(labels)) {
      axes.attr("set_yticks")(qv::builtin("range")(py::len(labels)));
      axes.attr("set_yticklabels")(labels);
    }
    axes.attr("relim")();
    axes.attr("autoscale_view")();
  }
  if (py::len(queues) == 0) return;
  try {
    py::object last = py::list(queues)[py::len(queues) - 1];
    py::object canvas = last.attr("figure").attr("canvas");
    canvas.attr("draw_idle")();
    if (!qv::truthy(qv::global("IS_DARWIN"))) canvas.attr("flush_events")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::log("warning", "Failed to update plot drawing: %s", e.value());
  }
}

// After a refresh: the Tk timer fires once per arming, so it is armed again while the stream runs.
void rearmOrStop(py::object self) {
  if (!qv::truthy(self.attr("_pdTimer"))) {
    self.attr("_stopPlotUpdateTimer")();
    return;
  }
  py::object timer = self.attr("_plotUpdateTimer");
  if (py::isinstance<py::list>(timer))
    timer[py::int_(1)] = timer[py::int_(0)].attr("after")(kRefreshMs, self.attr("_updatePlots"));
}

// The figure the animation runs on: that of the first line that is still in one. A line of a figure
// that a later entry cleared, or a caller's line object, has none.
py::object firstFigure(py::object plot) {
  for (py::handle entry : plot) {
    py::object fig = py::getattr(entry[py::int_(0)], "figure", py::none());
    if (qv::truthy(fig)) return fig;
  }
  return py::object();
}

}  // namespace

void startPlotRefresh(py::object self) {
  self.attr("_plotCbAct") = false;
  py::object cls = baseDriver();
  if (qv::truthy(self.attr("_plotCanvas"))) {
    py::object backend = cls.attr("_plotBackend");
    if (qv::truthy(backend.attr("isTk")())) {
      self.attr("_stopPlotUpdateTimer")();
      py::object root = self.attr("_plotRoot");
      py::object id = root.attr("after")(kRefreshMs, self.attr("_updatePlots"));
      py::list timer;
      timer.append(root);
      timer.append(id);
      self.attr("_plotUpdateTimer") = timer;
      addToCounter("_numPlotApps", 1);
    } else if (qv::truthy(backend.attr("isQt")())) {
      py::object timer = cls.attr("QtCore").attr("QTimer")();
      timer.attr("setInterval")(kRefreshMs);
      timer.attr("timeout").attr("connect")(self.attr("_updatePlots"));
      timer.attr("start")();
      self.attr("_plotUpdateTimer") = timer;
      addToCounter("_numPlotApps", 1);
    }
    return;
  }
  py::object fig = firstFigure(self.attr("_pdPlot"));
  if (!fig) return;
  self.attr("_plotUpdateTimer") = qv::global("FuncAnimation")(
      fig, self.attr("_updatePlots"), "interval"_a = kRefreshMs, "cache_frame_data"_a = false);
}

py::object _updatePlots(py::object self, py::args) {
  if (qv::truthy(self.attr("_plotCbAct"))) return py::none();
  self.attr("_plotCbAct") = true;
  try {
    std::exception_ptr drawError;
    try {
      qv::With mutex(self.attr("_plotMutex"));
      if (qv::truthy(self.attr("_plotDataAvail"))) drawQueued(self);
    } catch (...) {
      drawError = std::current_exception();
    }
    rearmOrStop(self);
    if (drawError) std::rethrow_exception(drawError);
  } catch (...) {
    self.attr("_plotCbAct") = false;
    throw;
  }
  self.attr("_plotCbAct") = false;
  return py::none();
}

py::object _stopPlotUpdateTimer(py::object self) {
  py::object timer = self.attr("_plotUpdateTimer");
  if (!qv::truthy(timer)) return py::none();
  py::object qtCore = baseDriver().attr("QtCore");
  if (py::isinstance(timer, qv::global("FuncAnimation"))) {
    timer.attr("pause")();
  } else if (qv::truthy(qtCore) && py::isinstance(timer, qtCore.attr("QTimer"))) {
    timer.attr("stop")();
  } else if (py::isinstance<py::list>(timer)) {
    timer[py::int_(0)].attr("after_cancel")(timer[py::int_(1)]);
  }
  self.attr("_plotUpdateTimer") = py::none();
  return py::none();
}

}  // namespace fw::streaming
