// options.cpp — IoddBaseDriver's option helpers: effective options of a family merged from option
// dictionaries ("general" and the family's sections), section updates, copies, and choosing a value
// from a set of named values by its text. Tests: tests/framework/test_base_driver_options.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::options {

// A list (or a subclass of list) stays as it is; anything else, a tuple included, is one element.
py::list asList(py::object obj) {
  if (qv::isPyList(obj)) return py::reinterpret_borrow<py::list>(obj);
  py::list one;
  one.append(obj);
  return one;
}

// A family name given as text, or any driver class or object that answers driverName().
py::object familyName(py::handle drv) {
  if (isText(drv)) return py::reinterpret_borrow<py::object>(drv);
  return drv.attr(QV_ID("driverName"))();
}

py::object section(py::handle options, py::handle name) {
  return qv::getOr(options, name, py::dict());
}

// Later sources win: per option dictionary and driver, "general", then the family's section under its
// exact name, then under its lower-case name; later drivers, then later dictionaries, after earlier ones.
py::object getDriverOptions(py::object optionslist, py::object drvs) {
  py::dict result;
  py::list drivers = asList(drvs);
  for (py::handle options : asList(optionslist)) {
    if (!qv::truthy(options)) continue;
    for (py::handle drv : drivers) {
      py::object name = familyName(drv);
      py::object lower = name.attr(QV_ID("lower"))();
      result.attr(QV_ID("update"))(section(options, py::str("general")));
      result.attr(QV_ID("update"))(section(options, name));
      result.attr(QV_ID("update"))(section(options, lower));
    }
  }
  return std::move(result);
}

// drvs is accepted for the families' signatures and not used.
py::object getOptions(py::object self, py::object optionslist, py::object) {
  py::list own;
  own.append(self.attr(QV_ID("driverName"))());
  return self.attr(QV_ID("getDriverOptions"))(optionslist, own);
}

// The section is changed in place; one is created under the exact name only when neither the exact
// nor the lower-case name has one.
py::object updateDriverOptions(py::object options, py::object drv, py::object newoptions) {
  py::object name = familyName(drv);
  py::object lower = name.attr(QV_ID("lower"))();
  py::object key = name;
  if (!options.contains(name)) {
    if (options.contains(lower)) {
      key = lower;
    } else {
      options[name] = py::dict();
    }
  }
  options[key].attr(QV_ID("update"))(newoptions);
  return py::none();
}

py::object optionsCopy(py::object options, py::kwargs kwargs) {
  if (options.is_none()) return kwargs.attr(QV_ID("copy"))();
  py::object copy = options.attr(QV_ID("copy"))();
  copy.attr(QV_ID("update"))(kwargs);
  return copy;
}

py::object listing(py::object values) {
  py::list lines;
  for (py::handle entry : values.attr(QV_ID("items"))()) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(entry);
    lines.append(qv::pformat("%s: %s", kv[0], kv[1]));
  }
  return py::str("\n").attr(QV_ID("join"))(lines);
}

// The key whose text equals the value without regard to case; else the one key whose text contains
// it. In iteration order: a second text that contains the value refuses it at once, also when an
// equal text would come later.
py::object matchText(py::object values, py::object value) {
  py::object wanted = value.attr(QV_ID("lower"))();
  py::object partial;
  for (py::handle entry : values.attr(QV_ID("items"))()) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(entry);
    py::object text = kv[1].attr(QV_ID("lower"))();
    if (wanted.equal(text)) return kv[0];
    if (!text.contains(wanted)) continue;
    if (partial) qv::raiseT("DriverException", qv::pformat("Value not unique: '%s'", value));
    partial = kv[0];
  }
  return partial;  // null when nothing matched
}

py::object _getSetValue(py::object values, py::object value, py::object getStr) {
  if (value.equal(py::str("?"))) {
    py::object text = listing(values);
    if (qv::truthy(getStr)) return text;
    qv::builtin("print")(text);
    return py::none();
  }
  if (isText(value)) {
    py::object key = matchText(values, value);
    if (key) return key;
  } else if (values.contains(value)) {
    return value;
  }
  qv::raiseBuiltin("ValueError", qv::pformat("Value not found: '%s'", value));
}

}  // namespace fw::base_driver::options

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver_options.py.
void bindIoddBaseDriverOptions(qv::ClassDef& c) {
  namespace op = options;
  using py::arg;
  c.def("getOptions", op::getOptions, arg("optionslist"), arg("drvs") = py::none(), "Get driver options")
      .def_static("optionsCopy", op::optionsCopy, arg("options"),
                  "Returns a new dict: a copy of options (None: empty) with the keyword arguments set.")
      .def_static("getDriverOptions", op::getDriverOptions, arg("optionslist"), arg("drvs"),
                  "Get driver options (from multiple options).")
      .def_static("updateDriverOptions", op::updateDriverOptions, arg("options"), arg("drv"),
                  arg("newoptions"), "Update driver options.")
      .def_static("_getSetValue", op::_getSetValue, arg("values"), arg("value") = "?", arg("getStr") = false,
                  "Get set value (case insensitive)");
}

}  // namespace fw::base_driver
