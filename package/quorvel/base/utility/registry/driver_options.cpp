// driver_options.cpp — DriverOptions: one option section per driver family plus "general", found by
// name without regard to case and with "_" standing for "-". Tests: tests/tessaly/test_driver_options.py.
#include "utility/registry/registry.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace driver_options {

// dict's own item operations, past the overrides of this class.
py::object storedSection(py::handle self, py::handle key) {
  PyObject* v = PyDict_GetItemWithError(self.ptr(), key.ptr());
  if (!v && PyErr_Occurred()) throw py::error_already_set();
  return v ? py::reinterpret_borrow<py::object>(v) : py::object();
}

void storeSection(py::handle self, py::handle key, py::handle value) {
  if (PyDict_SetItem(self.ptr(), key.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

void checkOptions(py::object options) {
  if (!qv::isDict(options)) qv::raiseBuiltin("TypeError", "Invalid type. Driver options have to be dictionaries");
}

py::object getName(py::object self, py::object name) {
  py::object lowerNames = self.attr(QV_ID("_lowerNames"));
  py::object lname = name.attr(QV_ID("lower"))();
  if (!qv::contains(lowerNames, lname)) {
    lname = lname.attr(QV_ID("replace"))("_", "-");
    if (!qv::contains(lowerNames, lname))
      qv::raiseBuiltin("ValueError", qv::pformat("Invalid driver options name: '%s'. Valid names are: %s",
                                                 name, self.attr(QV_ID("_driverNames"))));
  }
  return self.attr(QV_ID("_driverNames"))[lowerNames.attr(QV_ID("index"))(lname)];
}

// A key spelled exactly as registered is taken as it is; any other is resolved.
py::object registeredName(py::object self, py::object key) {
  return qv::contains(self.attr(QV_ID("_driverNames")), key) ? key : self.attr(QV_ID("_getName"))(key);
}

void setItem(py::object self, py::object key, py::object value) {
  py::object name = registeredName(self, key);
  self.attr(QV_ID("_checkOptions"))(value);
  storeSection(self, name, value);
}

py::object getItem(py::object self, py::object key) {
  py::object name = registeredName(self, key);
  if (!storedSection(self, name)) self[name] = py::dict();  // through __setitem__
  return storedSection(self, name);
}

// All names and sections are checked before the stored sections are replaced.
void setOptions(py::object self, py::object value) {
  self.attr(QV_ID("_checkOptions"))(value);
  py::list items = qv::copyList(value.attr(QV_ID("items"))());
  py::list names;
  for (py::handle kv : items) names.append(self.attr(QV_ID("_getName"))(kv[py::int_(0)]));
  for (py::handle kv : items) self.attr(QV_ID("_checkOptions"))(kv[py::int_(1)]);
  PyDict_Clear(self.ptr());
  for (size_t i = 0; i < items.size(); ++i) self[names[i]] = items[i][py::int_(1)];
}

void initOptions(py::object self, py::object driverList, py::args args) {
  py::list names;
  names.append("general");
  for (py::handle drv : driverList) names.append(drv.attr(QV_ID("driverName"))());
  py::tuple driverNames(names);
  py::list lower;
  for (py::handle n : driverNames) lower.append(n.attr(QV_ID("lower"))());
  self.attr(QV_ID("_driverNames")) = driverNames;
  self.attr(QV_ID("_lowerNames")) = py::tuple(lower);
  if (!args.empty()) self.attr(QV_ID("_setOptions"))(*args);
  self.attr(QV_ID("_default")) = self.attr(QV_ID("copy"))();
}

py::object copyOptions(py::object self) {
  // The deep copy restores attributes and sections without running the constructor again.
  return qv::import("copy").attr(QV_ID("deepcopy"))(self);
}

void reset(py::object self) {
  self.attr(QV_ID("_setOptions"))(qv::import("copy").attr(QV_ID("deepcopy"))(self.attr(QV_ID("_default"))));
}

}  // namespace driver_options

// Exercised by tests/tessaly/test_driver_options.py.
void bindDriverOptions(qv::ClassDef& c) {
  using namespace driver_options;
  c.def("__init__", initOptions, py::arg("driverList"))
      .def("copy", copyOptions, "Copy driver options (deep copy)")
      .def("reset", reset, "Reset driver options to the options given at creation")
      .def(
          "getValidNames", [](py::object self) { return self.attr(QV_ID("_driverNames")); },
          "Get valid names for driver options")
      .def_static("_checkOptions", checkOptions, py::arg("options"))
      .def("_setOptions", setOptions, py::arg("value"))
      .def("_getName", getName, py::arg("name"))
      .def("__getitem__", getItem, py::arg("key"))
      .def("__setitem__", setItem, py::arg("key"), py::arg("value"));
}

}  // namespace tessaly
