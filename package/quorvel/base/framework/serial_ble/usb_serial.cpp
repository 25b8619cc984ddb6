// usb_serial.cpp — UsbSerial: the driver of one IO-Link device on a port of a USB serial master. Its
// operations are not written yet; each raises NotImplementedYet naming itself.
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble {

// Tests: tests/framework/test_transport_classes.py.
void bindUsbSerial(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("master"), arg("port"), arg("iodd"))
      .def_pending("connected")
      .def_pending("disconnect", arg("options") = py::none(), arg("iodd") = py::none())
      .def_pending("connect", arg("options") = py::none(), arg("iodd") = py::none())
      .def_pending("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
                   arg("data") = py::none())
      .def_pending("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
                   arg("simWriteValueCheck") = true)
      .def_pending("_updateTimeout", arg("minTimeout"))
      .def_pending("__repr__", py::doc("Returns the object data in JSON format"));
}

}  // namespace fw::serial_ble
