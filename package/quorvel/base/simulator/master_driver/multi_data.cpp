// multi_data.cpp — a simulated master's multi-data: every entry of a collection carried out on its
// own, through the master's single accesses or the caller's device object, results gathered.
// Tests: tests/simulator/test_sim_master_driver_multi.py.
#include "simulator/master_driver/driver.hpp"

namespace sim::driver::multi_data {

namespace {

py::object multiFlag(const char* name) {
  return qv::global("MultiDataFunc").attr(name);
}

py::object bitAnd(py::handle a, py::handle b) {
  PyObject* r = PyNumber_And(a.ptr(), b.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// One entry of a collection: function, prepared object (not used here), arguments.
struct Entry {
  py::object func;
  py::object kind;
  bool device;
  bool raw;
  py::tuple args;
};

Entry splitEntry(py::handle item) {
  py::tuple parts(py::reinterpret_borrow<py::object>(item));
  if (parts.size() < 2)
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected at least 2, got %d)", parts.size()));
  Entry e;
  e.func = parts[0];
  e.kind = bitAnd(e.func, multiFlag("RW_MASK"));
  e.device = qv::truthy(bitAnd(e.func, multiFlag("DEVICE")));
  e.raw = qv::truthy(bitAnd(e.func, multiFlag("RAW")));
  e.args = parts[py::slice(2, static_cast<ssize_t>(parts.size()), 1)];
  return e;
}

bool isKind(const Entry& e, const char* name) {
  return qv::compare(e.kind, multiFlag(name), Py_EQ);
}

// "device" for an entry of the caller's device object, else "port " (or `prefix`) and the port.
py::object portKeyOf(const Entry& e, const char* prefix = "port ") {
  if (e.device) return py::str("device");
  return py::str(prefix) + py::str(e.args[0]);
}

// The index alone for sub-index 0, else the pair (index, sub-index).
py::object variableKeyOf(const Entry& e) {
  if (qv::compare(e.args[2], py::int_(0), Py_EQ)) return e.args[1];
  return py::make_tuple(e.args[1], e.args[2]);
}

// The alternative key of a value: "index_16" or "index_16_2".
py::object alternativeKeyOf(py::handle key) {
  if (PyTuple_Check(key.ptr())) {
    py::tuple pair = py::reinterpret_borrow<py::tuple>(key);
    return py::str("index_") + py::str(pair[0]) + py::str("_") + py::str(pair[1]);
  }
  return py::str("index_") + py::str(key);
}

// A variable access; an IO-Link error is the entry's result, not the end of the batch.
template <typename F>
py::object ioLinkResult(F&& access) {
  try {
    return access();
  } catch (py::error_already_set& e) {
    if (!e.matches(qv::T("IOLinkException"))) throw;
    return e.value();
  }
}

// The dictionary under `key` of `dict`, made empty when missing.
py::object subDict(py::handle dict, py::handle key) {
  return dict.attr(QV_ID("setdefault"))(key, py::dict());
}

// Lists with one result become that result.
py::dict unwrapped(py::dict result) {
  for (auto item : py::dict(result)) {
    if (PyList_Check(item.second.ptr()) && PyList_GET_SIZE(item.second.ptr()) == 1)
      result[item.first] = item.second[py::int_(0)];
  }
  return result;
}

}  // namespace

py::object prepareMultiData(py::object, py::object, py::object globalColl, py::args) {
  return py::make_tuple(py::list(), globalColl);
}

py::object readMultiData(py::object self, py::object coll, py::object) {
  py::object stat = self.attr(QV_ID("_getStat"))(-1);
  bool multiPort = qv::truthy(masterAttr("_isMultiPortVar")(coll));
  py::dict result;
  for (py::handle item : coll) {
    Entry e = splitEntry(item);
    const char* key = nullptr;
    py::object value;
    if (isKind(e, "READ_PROCESS_DATA")) {
      key = "processData";
      value = e.device ? e.args[0].attr(e.raw ? "readProcessDataRaw" : "readProcessData")()
                       : self.attr(QV_ID("readProcessData"))(e.args[0], stat);
    } else if (isKind(e, "READ_DIGITAL_INPUT")) {
      key = "digitalInput";
      value =
          e.device ? e.args[0].attr(QV_ID("readDigitalInput"))() : self.attr(QV_ID("readDigitalInput"))(e.args[0], stat);
    } else if (isKind(e, "READ")) {
      py::object varKey = variableKeyOf(e);
      py::object target = subDict(result, py::str("variable"));
      value = ioLinkResult([&] {
        return e.device ? e.args[0].attr(QV_ID("read"))(e.args[1], e.args[2])
                        : self.attr(QV_ID("read"))(e.args[0], e.args[1], e.args[2], "stat"_a = stat);
      });
      if (multiPort) target = subDict(target, portKeyOf(e));
      target[varKey] = value;
      continue;
    } else {
      qv::raiseBuiltin("NotImplementedError");
    }
    result.attr(QV_ID("setdefault"))(key, py::list()).attr(QV_ID("append"))(value);
  }
  return unwrapped(result);
}

namespace {

// The value of a process-data or digital-output entry: one value for every entry, or a list-like
// with one element per entry in collection order.
py::object sharedValue(py::handle values, const char* key, size_t& position) {
  py::object given = values.attr(QV_ID("get"))(key);
  if (!qv::isListLike(given)) return given;
  return given[py::int_(position++)];
}

// The value of a variable entry and the key it stands under ("index_..." when only that key has it).
std::pair<py::object, py::object> variableValue(const Entry& e, py::handle values, bool multiPort) {
  py::object byKey = values.attr(QV_ID("get"))("variable");
  if (multiPort) {
    py::object portKey = portKeyOf(e);
    bool useSecond = !e.device && !qv::truthy(byKey.attr(QV_ID("__contains__"))(portKey));
    byKey = byKey[useSecond ? portKeyOf(e, "port_") : portKey];
  }
  py::object varKey = variableKeyOf(e);
  py::object value = byKey.attr(QV_ID("get"))(varKey);
  if (value.is_none()) {
    varKey = alternativeKeyOf(varKey);
    value = byKey[varKey];
  }
  return {value, varKey};
}

}  // namespace

py::object writeMultiData(py::object self, py::object coll, py::object, py::object values, py::object mode) {
  py::object stat = self.attr(QV_ID("_getStat"))(-1);
  bool multiPort = qv::truthy(masterAttr("_isMultiPortVar")(coll));
  bool failOnError = qv::compare(mode, masterAttr("MultiDataWriteMode").attr(QV_ID("MDW_ERR_FAIL")), Py_EQ);
  size_t pdPosition = 0, doPosition = 0;
  py::dict result;
  for (py::handle item : coll) {
    Entry e = splitEntry(item);
    py::object portKey = portKeyOf(e);
    py::object varKey = py::str("");
    const char* key = nullptr;
    py::object value, written;
    if (isKind(e, "WRITE_PROCESS_DATA")) {
      key = "processData";
      value = sharedValue(values, key, pdPosition);
      written = e.device ? e.args[0].attr(e.raw ? "writeProcessDataRaw" : "writeProcessData")(value)
                         : self.attr(QV_ID("writeProcessData"))(e.args[0], value, stat);
    } else if (isKind(e, "WRITE_DIGITAL_OUTPUT")) {
      key = "digitalOutput";
      value = sharedValue(values, key, doPosition);
      written = e.device ? e.args[0].attr(QV_ID("writeDigitalOutput"))(value)
                         : self.attr(QV_ID("writeDigitalOutput"))(e.args[0], value, stat);
    } else if (isKind(e, "WRITE")) {
      key = "variable";
      std::tie(value, varKey) = variableValue(e, values, multiPort);
      py::object target = subDict(result, py::str(key));
      written = ioLinkResult([&] {
        return e.device ? e.args[0].attr(QV_ID("write"))(e.args[1], e.args[2], value)
                        : self.attr(QV_ID("write"))(e.args[0], e.args[1], e.args[2], value, "stat"_a = stat);
      });
      if (multiPort) target = subDict(target, portKey);
      target[varKey] = written;
    } else {
      qv::raiseBuiltin("NotImplementedError");
    }
    if (!isKind(e, "WRITE")) result.attr(QV_ID("setdefault"))(key, py::list()).attr(QV_ID("append"))(written);
    if (failOnError && !qv::compare(written, py::int_(0), Py_EQ)) {
      qv::raiseT("DriverException",
                 qv::pformat("Failed writing %s at %s %s: %s", key, portKey, varKey, value));
    }
  }
  return unwrapped(result);
}

}  // namespace sim::driver::multi_data

namespace sim::driver {

// SimMasterDriver's multi-data.
// Tests: tests/simulator/test_sim_master_driver_multi.py.
void bindSimMasterDriverMultiData(qv::ClassDef& c) {
  namespace op = multi_data;
  c
      .def("prepareMultiData", op::prepareMultiData, py::arg("func"), py::arg("globalColl"),
           "Returns ([], globalColl): the simulated master needs no preparation of a multi-data\n"
           "collection.")
      .def("readMultiData", op::readMultiData, py::arg("coll"), py::arg("globalColl"),
           "Carries out each read entry of the collection coll on its own (process data, digital input,\n"
           "variable) through the master or the entry's device object; returns the dict of the results\n"
           "by kind, an IOLinkException standing as the result of a variable it could not read. Raises\n"
           "NotImplementedError for an entry that is no read.")
      .def("writeMultiData", op::writeMultiData, py::arg("coll"), py::arg("globalColl"), py::arg("values"),
           py::arg("mode"),
           "Carries out each write entry of the collection coll on its own with its value from values\n"
           "(process data, digital output, variable); returns the dict of the results by kind. Raises\n"
           "DriverException at the first failed entry when mode is MDW_ERR_FAIL, NotImplementedError\n"
           "for an entry that is no write.");
}

}  // namespace sim::driver
