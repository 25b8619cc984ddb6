// stat.cpp — the moving statistics Stat, StatMs, StatSec, StatMerge and the group base BaseStatistics.
//
// A Stat keeps `count`, `_sum`, `min` and `max` as plain attributes worked with Python's own number
// rules, so any number the interpreter adds (big ints, Fraction, Decimal) is kept as given; its
// history `hist` is a deque of the values as added. `add` runs on every exchange, so it is a native
// method descriptor rather than a bound function; its docstring gives inspect its signature.
// Tests: tests/tessaly/test_statistics.py.
#include "utility/setup/pyutil.hpp"
#include "utility/statistics/statistics.hpp"

namespace tessaly {

namespace moving_stats {

// Start extremes: finite, so that the first value added replaces both.
constexpr double kMinStart = 1000000.0;
constexpr double kMaxStart = -1000000.0;

void setStart(py::handle self) {
  py::setattr(self, QV_ID("count"), py::int_(0));
  py::setattr(self, QV_ID("min"), py::float_(kMinStart));
  py::setattr(self, QV_ID("max"), py::float_(kMaxStart));
  py::setattr(self, QV_ID("_sum"), py::int_(0));
}

// format % (value * scale)
py::object show(py::handle format, py::handle scale, py::handle value) {
  return qv::remainder(format, py::make_tuple(qv::multiply(value, scale)));
}

// ---------------------------------------------------------------------------------------------
// Stat

void statInit(py::object self, py::object scale, py::object strformat, py::object histSize) {
  setStart(self);
  self.attr(QV_ID("scale")) = scale;
  self.attr(QV_ID("format")) = strformat;
  self.attr(QV_ID("hist")) =
      qv::truthy(histSize) ? qv::import("collections").attr(QV_ID("deque"))(py::arg("maxlen") = histSize)
                           : py::none();
}

// deque.append itself, so a history that is a deque (as always, unless replaced) skips the method look-up.
PyTypeObject* dequeType = nullptr;
PyObject* dequeAppend = nullptr;

void findDequeAppend() {
  py::object deque = qv::import("collections").attr(QV_ID("deque"));
  dequeType = reinterpret_cast<PyTypeObject*>(deque.inc_ref().ptr());
  dequeAppend = py::object(deque.attr(QV_ID("append"))).release().ptr();
}

void appendToHistory(py::handle self, py::handle value) {
  py::object hist = py::reinterpret_steal<py::object>(PyObject_GetAttr(self.ptr(), QV_ID("hist").ptr()));
  if (!hist) throw py::error_already_set();
  if (hist.is_none()) return;
  PyObject* args[] = {hist.ptr(), value.ptr()};
  py::object r = py::reinterpret_steal<py::object>(
      Py_IS_TYPE(hist.ptr(), dequeType)
          ? PyObject_Vectorcall(dequeAppend, args, 2, nullptr)
          : PyObject_CallMethodOneArg(hist.ptr(), QV_ID("append").ptr(), value.ptr()));
  if (!r) throw py::error_already_set();
}

// Count, sum and both comparisons are worked out before anything changes: a value that the sum or a
// comparison refuses (text, None) leaves the statistic as it was.
void addValue(py::handle self, py::handle value) {
  py::object count = qv::add(self.attr(QV_ID("count")), py::int_(1));
  py::object sum = qv::add(self.attr(QV_ID("_sum")), value);
  bool below = qv::compare(value, self.attr(QV_ID("min")), Py_LT);
  bool above = qv::compare(value, self.attr(QV_ID("max")), Py_GT);
  py::setattr(self, QV_ID("count"), count);
  py::setattr(self, QV_ID("_sum"), sum);
  if (below) py::setattr(self, QV_ID("min"), value);
  if (above) py::setattr(self, QV_ID("max"), value);
  appendToHistory(self, value);
}

// add(value), called as a method descriptor: self apart, then the value by position or by name.
PyObject* statAdd(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  bool byName =
      nargs == 0 && nkw == 1 && PyUnicode_Compare(PyTuple_GET_ITEM(kwnames, 0), QV_ID("value").ptr()) == 0;
  if (!(nargs == 1 && nkw == 0) && !byName) {
    PyErr_SetString(PyExc_TypeError, "add() takes exactly one argument (value)");
    return nullptr;
  }
  try {
    addValue(self, args[0]);
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const std::exception& e) {  // nothing C++ may leave a native call
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef statAddDef = {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(statAdd)),
                          METH_FASTCALL | METH_KEYWORDS,
                          "add($self, value)\n--\n\nAdd new value for statistics"};

py::object statMean(py::object self) {
  return qv::trueDiv(self.attr(QV_ID("_sum")), self.attr(QV_ID("count")));
}

py::object statGetStat(py::object self) {
  if (qv::compare(self.attr(QV_ID("count")), py::int_(0), Py_EQ)) return py::none();
  py::object format = self.attr(QV_ID("format"));
  py::object scale = self.attr(QV_ID("scale"));
  py::object mn = self.attr(QV_ID("min"));
  py::object mx = self.attr(QV_ID("max"));
  py::dict d;
  d["count"] = self.attr(QV_ID("count"));
  d["min"] = show(format, scale, mn);
  d["max"] = show(format, scale, mx);
  if (mn.not_equal(mx)) {
    d["mean"] = show(format, scale, self.attr(QV_ID("mean")));
    py::object hist = self.attr(QV_ID("hist"));
    if (qv::truthy(hist)) {
      py::list shown;
      for (py::handle v : hist) shown.append(show(format, scale, v));
      d["hist"] = shown;
    }
  }
  return d;
}

void statClear(py::object self) {
  setStart(self);
  py::object hist = self.attr(QV_ID("hist"));
  if (!hist.is_none()) hist.attr(QV_ID("clear"))();
}

// StatMs and StatSec: a Stat with a fixed scale and format.
void bindFlavour(qv::ClassDef& c, int scale, const char* format) {
  c.def(
      "__init__",
      [scale, format](py::object self, py::object histSize) {
        qv::global("Stat").attr(QV_ID("__init__"))(self, scale, format, histSize);
      },
      py::arg("histSize") = 10);
}

// ---------------------------------------------------------------------------------------------
// StatMerge

void mergeInit(py::object self, py::object stats) {
  qv::global("Stat").attr(QV_ID("__init__"))(self, 1, "", 0);
  self.attr(QV_ID("_inited")) = false;
  py::object addStat = self.attr(QV_ID("_addStat"));
  for (py::handle s : stats) {
    if (qv::isDict(s)) {
      for (py::handle v : s.attr(QV_ID("values"))()) addStat(v);
    } else {
      addStat(s);
    }
  }
}

void mergeAddStat(py::object self, py::object stat) {
  if (!qv::truthy(self.attr(QV_ID("_inited")))) {
    self.attr(QV_ID("scale")) = stat.attr(QV_ID("scale"));
    self.attr(QV_ID("format")) = stat.attr(QV_ID("format"));
    self.attr(QV_ID("_inited")) = true;
  }
  self.attr(QV_ID("count")) = qv::add(self.attr(QV_ID("count")), stat.attr(QV_ID("count")));
  self.attr(QV_ID("_sum")) = qv::add(self.attr(QV_ID("_sum")), stat.attr(QV_ID("_sum")));
  py::object mn = stat.attr(QV_ID("min"));
  if (qv::compare(mn, self.attr(QV_ID("min")), Py_LT)) self.attr(QV_ID("min")) = mn;
  py::object mx = stat.attr(QV_ID("max"));
  if (qv::compare(mx, self.attr(QV_ID("max")), Py_GT)) self.attr(QV_ID("max")) = mx;
}

// ---------------------------------------------------------------------------------------------
// BaseStatistics

// Lists the public attributes holding a statistic or a dictionary (of statistics), in dir() order.
void baseInit(py::object self) {
  py::list names;
  self.attr(QV_ID("_statNames")) = names;
  py::object statCls = qv::global("Stat");
  for (py::handle attrName : qv::builtin("dir")(self)) {
    if (qv::truthy(attrName.attr(QV_ID("startswith"))("_"))) continue;
    py::object value = self.attr(attrName);
    if (qv::isDict(value) || qv::isInstance(value, statCls)) names.append(attrName);
  }
}

py::object baseGetStatistic(py::object self, py::object attrName) {
  if (!py::hasattr(self, attrName))
    qv::raiseBuiltin("KeyError", qv::pformat("Statistic not found: %s", attrName));
  return self.attr(attrName);
}

}  // namespace moving_stats

// Exercised by tests/tessaly/test_statistics.py (moving statistics).
void bindStat(qv::ClassDef& c) {
  using namespace moving_stats;
  findDequeAppend();
  c.def("__init__", statInit, py::arg("scale") = 1, py::arg("strformat") = "%s", py::arg("histSize") = 10)
      // Holds add's place in the class body; bindStatAdd puts the native method there once the class exists.
      .attr("add", py::object(py::none()))
      .def("getStat", statGetStat, "Get statistics (dict)")
      .def("clear", statClear, "Clear")
      .def_property_readonly("mean", statMean, "Get mean value")
      .def(
          "__repr__", [](py::object self) { return qv::jsonDumps(self.attr(QV_ID("getStat"))()); },
          "Returns the object data in JSON format");
}

void bindStatAdd(qv::ClassDef& c) {
  using namespace moving_stats;
  py::object add = py::reinterpret_steal<py::object>(
      PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(c.cls().ptr()), &statAddDef));
  if (!add) throw py::error_already_set();
  py::setattr(c.cls(), QV_ID("add"), add);  // the place in the class body stays
}

// Exercised by tests/tessaly/test_statistics.py (milliseconds and seconds).
void bindStatMs(qv::ClassDef& c) {
  moving_stats::bindFlavour(c, 1000, "%.3f ms");
}

void bindStatSec(qv::ClassDef& c) {
  moving_stats::bindFlavour(c, 1, "%.3f s");
}

// Exercised by tests/tessaly/test_statistics.py (merged statistics).
void bindStatMerge(qv::ClassDef& c) {
  using namespace moving_stats;
  c.def("__init__", mergeInit, py::arg("stats"))
      .def("_addStat", mergeAddStat, py::arg("stat"), "Add statistics to merge");
}

// Exercised by tests/tessaly/test_statistics.py (statistic groups).
void bindBaseStatistics(qv::ClassDef& c) {
  using namespace moving_stats;
  c.def("__init__", baseInit).def("getStatistic", baseGetStatistic, py::arg("name"), "Get statistic by name");
}

}  // namespace tessaly
