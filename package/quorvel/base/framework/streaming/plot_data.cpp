// plot_data.cpp — handing the samples of one reader call to the live plots: one queue entry per line
// with everything the line is to show, windows of the newest samples, text values as categories and
// time axes. Tests: tests/framework/test_streaming_plot_data.py.
#include "framework/streaming/internal.hpp"

namespace fw::streaming {

namespace plot_data {

// How long the reader waits for the plot lock before it keeps the batch for the next call (s).
constexpr double kPlotLockWait = 0.5;

// The batch of a call whose hand-off did not get the plot lock: (cdata, table length, count).
constexpr const char* kPending = "_plotPendingData";

// A batch not handed off yet, put in front of this call's samples as if one call had taken both.
void mergePending(py::object self, py::dict& cdata, py::int_& tableLen, py::int_& count) {
  py::object pending = py::getattr(self, kPending, py::none());
  if (pending.is_none()) return;
  py::dict earlier = pending[py::int_(0)];
  py::dict merged;
  for (auto item : cdata)
    merged[item.first] = py::object(earlier[item.first]) + py::reinterpret_borrow<py::object>(item.second);
  cdata = merged;
  tableLen = pending[py::int_(1)];
  count = py::int_(py::object(pending[py::int_(2)]) + count);
}

py::object numpy() {
  return qv::global("plt").attr(QV_ID("np"));
}

// min(window, total) for a window, else total.
py::object shownCount(py::object window, py::int_ total) {
  if (!qv::truthy(window)) return total;
  return qv::builtin("min")(window, total);
}

// The new values of one side of a line, by the name of the data it shows.
py::object newValues(py::object self, py::object name, py::dict cdata) {
  // POSIX time stamps; seconds since the stream start for "seconds" and "minutes" (the minutes axis
  // only formats its ticks differently)
  bool isTime = name.equal(py::str("time"));
  if (isTime || name.equal(py::str("seconds")) || name.equal(py::str("minutes"))) {
    py::object origin = isTime ? py::object() : self.attr(QV_ID("_pdInitialTime")).attr(QV_ID("timestamp"))();
    py::list values;
    for (py::handle t : cdata["time"]) {
      py::object stamp = t.attr(QV_ID("timestamp"))();
      values.append(origin ? stamp - origin : stamp);
    }
    return py::tuple(values);
  }
  return cdata[name];
}

// Text values are drawn as their position in the line's category list, which grows over the stream.
py::object asCategories(py::object self, py::object line, py::object values) {
  py::object categories = self.attr(QV_ID("_plotCategories")).attr(QV_ID("get"))(line);
  bool text = py::len(values) > 0 && py::isinstance<py::str>(values[py::int_(0)]);
  if (!text && !qv::truthy(categories)) return values;
  if (!qv::truthy(categories)) {
    categories = py::list();
    self.attr(QV_ID("_plotCategories"))[line] = categories;
  }
  for (py::handle v : values) {
    if (!categories.contains(v)) categories.attr(QV_ID("append"))(v);
  }
  py::list positions;
  for (py::handle v : values) positions.append(categories.attr(QV_ID("index"))(v));
  return positions;
}

// One side's data after this call: the newest `window` samples, or everything so far.
py::object accumulated(py::object base, py::object values, py::object window, py::int_ tableLen,
                       py::int_ count, py::int_ total) {
  py::object np = numpy();
  if (qv::truthy(window) && total > window) {
    py::none all;
    if (count >= window) return values[py::slice(-window, all, all)];
    py::object keep = window - count;
    return np.attr(QV_ID("append"))(base[py::slice(-keep, all, all)], values);
  }
  // The first samples of a stream replace the line's placeholder point.
  if (tableLen.equal(py::int_(0))) return np.attr(QV_ID("array"))(values);
  return np.attr(QV_ID("append"))(base, values);
}

struct Batch {
  py::dict cdata;
  py::int_ tableLen;
  py::int_ count;
  py::int_ total;
  bool drawnBefore;  // _plotDataAvail when the hand-off began
};

// The queue entry of one plot entry: [x data, y data] with everything the line is to show.
void handOffEntry(py::object self, py::object entry, const Batch& b) {
  py::object xList = entry[py::int_(1)];
  bool xIsList = qv::isListLike(xList);
  py::object line = entry[py::int_(0)];
  py::object window = py::len(entry) > 3 ? py::object(entry[py::int_(3)]) : py::object(py::int_(0));
  py::object queue = self.attr(QV_ID("_plotQueues"))[line];
  py::list base;
  if (b.drawnBefore && py::len(queue) > 0) {
    // an entry not drawn yet is replaced, not added to
    py::object waiting = queue[py::int_(0)];
    queue.attr(QV_ID("clear"))();
    base.append(waiting[py::int_(0)]);
    base.append(waiting[py::int_(1)]);
  } else if (!qv::truthy(window) || b.tableLen > py::int_(0)) {
    base.append(line.attr(QV_ID("get_xdata"))());
    base.append(line.attr(QV_ID("get_ydata"))());
  } else {
    base.append(py::list());
    base.append(py::list());
  }
  for (int side = 0; side < 2; ++side) {
    if (side == 0 && xIsList) {
      base[0] = xList[py::slice(py::none(), shownCount(window, b.total), py::none())];
      continue;
    }
    py::object name = entry[py::int_(1 + side)];
    if (name.is_none()) {
      base[side] = numpy().attr(QV_ID("arange"))(1, shownCount(window, b.total) + py::int_(1));
      continue;
    }
    py::object values = newValues(self, name, b.cdata);
    if (side == 1) values = asCategories(self, line, values);
    base[side] = accumulated(base[side], values, window, b.tableLen, b.count, b.total);
  }
  queue.attr(QV_ID("append"))(base);
}

}  // namespace plot_data

void handOffPlotData(py::object self, py::dict cdata, py::int_ tableLen, py::int_ count) {
  plot_data::mergePending(self, cdata, tableLen, count);
  py::object mutex = self.attr(QV_ID("_plotMutex"));
  if (!qv::truthy(mutex.attr(QV_ID("acquire"))(true, plot_data::kPlotLockWait))) {
    qv::log("debugSendRecv", "Stream plot failed to get lock: %s", self.attr(QV_ID("address")));
    // Kept for the next hand-off, so that every line still gets every sample.
    self.attr(plot_data::kPending) = py::make_tuple(cdata, tableLen, count);
    return;
  }
  self.attr(plot_data::kPending) = py::none();
  qv::ReleaseOnExit release(mutex, "releasing the plot lock");
  plot_data::Batch b{cdata, tableLen, count, py::int_(tableLen + count),
                     qv::truthy(self.attr(QV_ID("_plotDataAvail")))};
  for (py::handle entry : self.attr(QV_ID("_pdPlot")))
    plot_data::handOffEntry(self, py::reinterpret_borrow<py::object>(entry), b);
  self.attr(QV_ID("_plotDataAvail")) = true;
}

void dropPendingPlotData(py::object self) {
  self.attr(plot_data::kPending) = py::none();
}

}  // namespace fw::streaming
