// abstract.cpp — the operations of IoddBaseDriver that every driver family supplies itself.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::abstract {

// A static operation of the families: no instance to raise on, so no def_abstract.
py::object notImplemented() {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::base_driver::abstract

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver.py, tests/framework/test_class_tree.py.
void bindIoddBaseDriverAbstract(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def_abstract("getMaster", arg("target"), arg("options") = none, arg("connect") = false,
                 "Get master at the specified target.")
      .def_abstract("discover", arg("address") = none, arg("options") = none, arg("match") = none,
                    "Discover masters.")
      .def_abstract("discoveryBlink", arg("target"), "Activate discovery blinking for the specified master")
      .def_static("driverName", abstract::notImplemented, "Returns driver name")
      .def_static("getMasterDriverType", abstract::notImplemented, "Returns master driver type.")
      .def_static(
          "exist", [](py::object) { return abstract::notImplemented(); }, arg("searchPaths") = none,
          "Returns driver location path.");
}

}  // namespace fw::base_driver
