// abstract.cpp — the operations of IoddBaseDriver that every driver family supplies itself.
#include "framework/base_driver/base_driver.hpp"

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
      .def_abstract_static("driverName", "Returns driver name")
      .def_abstract_static("getMasterDriverType", "Returns master driver type.")
      .def_abstract_static("exist", arg("searchPaths") = none, "Returns driver location path.");
}

}  // namespace fw::base_driver
