// abstract.cpp — the abstract operations of Corvane: every concrete class supplies them.
#include "framework/device/binders.hpp"

namespace fw::device {

// Tests: tests/framework/test_device_driver.py, tests/framework/test_class_tree.py.
void bindCorvaneAbstract(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def_abstract("connected",
                 "Returns True while the device is connected, else False.\n"
                 "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("hasIolink", arg("diag") = false,
                    "Returns the port's IO-Link state: -1 not connected, 0 no "
                    "IO-Link, 1 preoperate, 2 operate.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("disconnect", arg("options") = none, arg("iodd") = none,
                    "Disconnects the device and unregisters its port. Raises "
                    "DriverException when disconnecting fails.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("connect", arg("options") = none, arg("iodd") = none,
                    "Connects the device: reads direct parameter page 1 and "
                    "registers the port; returns True when\n"
                    "connected, else False.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
                    arg("data") = none,
                    "Reads ISDU index/subIdx of the device; returns the data as bytes, None on error.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
                    arg("simWriteValueCheck") = true,
                    "Writes data (bytes) to ISDU index/subIdx of the device; returns 0 "
                    "on success, else an error code.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("readProcessData",
                    "Reads the device's process data in; returns bytes.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("writeProcessData", arg("pdOut"),
                    "Writes pdOut (bytes) as the device's process data out.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("transferProcessData", arg("pdOut"),
                    "Writes pdOut as process data out and returns the process data in then read (bytes).\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("getWriteProcessData",
                    "Returns the process data out last written (bytes).\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("setWriteProcessDataValid", arg("pdValid"),
                    "Sets the valid flag of the process data out to pdValid.\n"
                    "Corvane itself raises NotImplementedAbstract; each device class implements it.")
      .def_abstract("_updateTimeout", arg("minTimeout"))
      .def_abstract_static("getBaseDriverType",
                           "Returns the base driver class of the device class's family.\n"
                           "Corvane itself raises NotImplementedAbstract; "
                           "each device class implements it.")
      .def_abstract_static("getMasterDriverType",
                           "Returns the master driver class of the device class's family.\n"
                           "Corvane itself raises NotImplementedAbstract; "
                           "each device class implements it.");
}

}  // namespace fw::device
