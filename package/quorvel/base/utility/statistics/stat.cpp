// stat.cpp — the moving statistics Stat, StatMs, StatSec, StatMerge and the group base BaseStatistics.
//
// A Stat keeps count, sum and extremes in a C++ MovingStat (moving_stat.hpp), held by a small native
// object in its attribute `_core`, behind the attributes `count`, `_sum`, `min` and `max`; its
// history `hist` is a Python deque of the values as added. `add` runs on every exchange, so it is a
// native method descriptor rather than a bound function; its docstring gives inspect its signature.
// Tests: tests/tessaly/test_statistics.py.
#include <new>
#include <stdexcept>

#include "utility/setup/pyutil.hpp"
#include "utility/statistics/moving_stat.hpp"
#include "utility/statistics/statistics.hpp"

namespace tessaly {

namespace moving_stats {

// ---------------------------------------------------------------------------------------------
// The native holder of a MovingStat

struct CoreObject {
  PyObject_HEAD MovingStat stat;
};

PyTypeObject* coreType = nullptr;  // made at load, kept for the life of the process

PyObject* newCore(const MovingStat& from) {
  auto* o = reinterpret_cast<CoreObject*>(coreType->tp_alloc(coreType, 0));
  if (o) new (&o->stat) MovingStat(from);
  return reinterpret_cast<PyObject*>(o);
}

PyObject* coreNew(PyTypeObject*, PyObject*, PyObject*) {
  return newCore(MovingStat());
}

PyObject* coreCopy(PyObject* self, PyObject*) {
  return newCore(reinterpret_cast<CoreObject*>(self)->stat);
}

PyMethodDef coreMethods[] = {{"__copy__", coreCopy, METH_NOARGS, nullptr},
                             {"__deepcopy__", coreCopy, METH_O, nullptr},
                             {nullptr, nullptr, 0, nullptr}};

PyType_Slot coreSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(coreNew)}, {Py_tp_methods, coreMethods}, {0, nullptr}};

void makeCoreType() {
  static std::string typeName = qv::packageName() + ".Tessaly._MovingStat";
  static PyType_Spec spec = {typeName.c_str(), sizeof(CoreObject), 0, Py_TPFLAGS_DEFAULT, coreSlots};
  coreType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  if (!coreType) throw py::error_already_set();
}

// A statistic's C++ figures with a reference of their own: Python code run while they are in use (a
// value's conversion, an attribute look-up) may replace the instance's `_core` and so free them.
class CoreRef {
 public:
  explicit CoreRef(py::object c) : c_(std::move(c)) {}
  MovingStat* operator->() const { return &reinterpret_cast<CoreObject*>(c_.ptr())->stat; }
  MovingStat& operator*() const { return reinterpret_cast<CoreObject*>(c_.ptr())->stat; }

 private:
  py::object c_;
};

CoreRef core(py::handle self) {
  py::object c = py::reinterpret_steal<py::object>(PyObject_GetAttr(self.ptr(), QV_ID("_core").ptr()));
  if (!c) throw py::error_already_set();
  if (!Py_IS_TYPE(c.ptr(), coreType)) qv::raiseBuiltin("TypeError", "statistic without its figures (_core)");
  return CoreRef(std::move(c));
}

Number intNumber(py::handle v) {
  int overflow = 0;
  long long i = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
  if (overflow) qv::raiseBuiltin("OverflowError", qv::pformat("statistic value out of range: %r", v));
  if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
  return Number::ofInt(i);
}

// A value as the statistics take it: an int (or anything with __index__) stays an int, a float
// (or anything with __float__) is a float; text and other objects are refused.
Number toNumber(py::handle v) {
  PyObject* o = v.ptr();
  if (PyFloat_Check(o)) return Number::ofFloat(PyFloat_AS_DOUBLE(o));
  if (PyLong_Check(o)) return intNumber(v);
  if (PyIndex_Check(o)) {
    py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(o));
    if (!i) throw py::error_already_set();
    return intNumber(i);
  }
  PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
  if (nb && nb->nb_float) {
    double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return Number::ofFloat(d);
  }
  qv::raiseBuiltin("TypeError", qv::pformat("statistic value must be a number, not %s",
                                            py::type::of(v).attr(QV_ID("__name__"))));
}

int64_t toCount(py::handle v) {
  Number n = toNumber(v);
  if (!n.isInt) qv::raiseBuiltin("TypeError", qv::pformat("statistic count must be an int, not %r", v));
  return n.i;
}

py::object fromNumber(const Number& n) {
  return n.isInt ? py::object(py::int_(n.i)) : py::object(py::float_(n.d));
}

// format % (value * scale)
py::object show(py::handle format, py::handle scale, py::handle value) {
  py::object scaled = py::reinterpret_steal<py::object>(PyNumber_Multiply(value.ptr(), scale.ptr()));
  if (!scaled) throw py::error_already_set();
  py::object text =
      py::reinterpret_steal<py::object>(PyNumber_Remainder(format.ptr(), py::make_tuple(scaled).ptr()));
  if (!text) throw py::error_already_set();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Stat

void statInit(py::object self, py::object scale, py::object strformat, py::object histSize) {
  self.attr(QV_ID("_core")) = py::reinterpret_steal<py::object>(newCore(MovingStat()));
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
    Number value = toNumber(args[0]);  // converted first: the conversion may run Python code
    core(self)->add(value);
    appendToHistory(self, args[0]);
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const std::overflow_error& e) {
    PyErr_SetString(PyExc_OverflowError, e.what());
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
  CoreRef c = core(self);
  py::object q = py::reinterpret_steal<py::object>(
      PyNumber_TrueDivide(fromNumber(c->sum).ptr(), py::int_(c->count).ptr()));
  if (!q) throw py::error_already_set();
  return q;
}

py::object statGetStat(py::object self) {
  const MovingStat c = *core(self);  // a copy: the Python calls below may replace the figures
  if (c.count == 0) return py::none();
  py::object format = self.attr(QV_ID("format"));
  py::object scale = self.attr(QV_ID("scale"));
  py::object mn = fromNumber(c.min);
  py::object mx = fromNumber(c.max);
  py::dict d;
  d["count"] = py::int_(c.count);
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
  core(self)->clear();
  py::object hist = self.attr(QV_ID("hist"));
  if (!hist.is_none()) hist.attr(QV_ID("clear"))();
}

// count, _sum, min and max read and write the C++ figures.
template <Number MovingStat::* field>
py::object getNumber(py::object self) {
  return fromNumber((*core(self)).*field);
}

template <Number MovingStat::* field>
void setNumber(py::object self, py::object v) {
  Number n = toNumber(v);
  (*core(self)).*field = n;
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
  // Everything is read before anything changes: a non-statistic leaves the merge untouched.
  int64_t count = toCount(stat.attr(QV_ID("count")));
  Number sum = toNumber(stat.attr(QV_ID("_sum")));
  Number mn = toNumber(stat.attr(QV_ID("min")));
  Number mx = toNumber(stat.attr(QV_ID("max")));
  if (!qv::truthy(self.attr(QV_ID("_inited")))) {
    self.attr(QV_ID("scale")) = stat.attr(QV_ID("scale"));
    self.attr(QV_ID("format")) = stat.attr(QV_ID("format"));
    self.attr(QV_ID("_inited")) = true;
  }
  core(self)->merge(count, sum, mn, mx);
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
  makeCoreType();
  findDequeAppend();
  c.def("__init__", statInit, py::arg("scale") = 1, py::arg("strformat") = "%s", py::arg("histSize") = 10)
      .def_property(
          "count", [](py::object self) { return py::int_(core(self)->count); },
          [](py::object self, py::object v) {
            int64_t n = toCount(v);
            core(self)->count = n;
          },
          "Number of values added since creation or clear(); setting a non-int raises TypeError.")
      .def_property("min", getNumber<&MovingStat::min>, setNumber<&MovingStat::min>,
                    "Smallest value added, unscaled; starts at 1000000.0.")
      .def_property("max", getNumber<&MovingStat::max>, setNumber<&MovingStat::max>,
                    "Largest value added, unscaled; starts at -1000000.0.")
      .def_property("_sum", getNumber<&MovingStat::sum>, setNumber<&MovingStat::sum>)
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
  py::setattr(c.cls(), QV_ID("add"),
              add);  // the same QV_ID("_core").ptr(): the place in the class body stays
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
