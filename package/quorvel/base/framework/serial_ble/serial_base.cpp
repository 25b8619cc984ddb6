// serial_base.cpp — SerialBaseDriver: USB serial masters found by vendor and product id. Its
// operations are not written yet; each raises NotImplementedYet naming itself.
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble {

// Tests: tests/framework/test_transport_classes.py.
void bindSerialBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("driverPaths") = py::none(), arg("options") = py::none(),
                arg("portNumbering") = 0)
      .def_pending("getMaster", arg("target"), arg("options") = py::none(), arg("connect") = false)
      .def_pending("getMasterInfo", arg("address"))
      .def_pending("_getMasterInfo", arg("address"), arg("options") = py::none(), arg("noLock") = false)
      .def_pending("_getSerialMasters", arg("usbvid"), arg("usbpid"), arg("address") = py::none(),
                   arg("options") = py::none(), arg("match") = py::none(), arg("info") = py::none(),
                   arg("noLock") = false);
  c.def_pending_static("exist", arg("searchPaths") = py::none());
  c.def_pending_static("_usbToNameCode", arg("vid"), arg("pid"));
}

}  // namespace fw::serial_ble
