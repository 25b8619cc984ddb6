// abstract.cpp — the abstract operations of Corvane: every concrete class supplies them.
#include "framework/device/binders.hpp"

namespace fw::device {

// Tests: tests/framework/test_device_driver.py, tests/framework/test_class_tree.py.
void bindCorvaneAbstract(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def_abstract("connected")
      .def_abstract("hasIolink", arg("diag") = false)
      .def_abstract("disconnect", arg("options") = none, arg("iodd") = none)
      .def_abstract("connect", arg("options") = none, arg("iodd") = none)
      .def_abstract("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
                    arg("data") = none)
      .def_abstract("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
                    arg("simWriteValueCheck") = true)
      .def_abstract("readProcessData")
      .def_abstract("writeProcessData", arg("pdOut"))
      .def_abstract("transferProcessData", arg("pdOut"))
      .def_abstract("getWriteProcessData")
      .def_abstract("setWriteProcessDataValid", arg("pdValid"))
      .def_abstract("_updateTimeout", arg("minTimeout"))
      .def_abstract_static("getBaseDriverType")
      .def_abstract_static("getMasterDriverType");
}

}  // namespace fw::device
