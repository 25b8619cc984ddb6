// usb_serial_master.cpp — UsbSerialMasterDriver: a master on a USB serial line. Its operations are
// not written yet; each raises NotImplementedYet naming itself.
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble {

// Tests: tests/framework/test_transport_classes.py.
void bindUsbSerialMasterDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("baseDrv"), arg("address"), arg("options") = py::none(),
                arg("connect") = false, arg("defTimeout") = 2.3, arg("defRecvRetries") = 3)
      .def_pending("connect", arg("options") = py::none(), arg("check") = false, arg("activatePorts") = true)
      .def_pending("connected")
      .def_pending("disconnect", arg("options") = py::none(), arg("force") = false,
                   arg("removeDriverOrigin") = false, arg("check") = false)
      .def_pending("reconnect", arg("options") = py::none())
      .def_pending("refreshOptions", arg("options"))
      .def_pending("getUsbMasterInfo", arg("options") = py::none(), arg("noLock") = false,
                   py::doc("Retrieve USB master information."))
      .def_pending("clearStatus", arg("port"))
      .def_pending("disableEventChecking")
      .def_pending("enableEventChecking")
      .def_pending("hasConnectionError")
      .def_pending("_reconfigurePorts", arg("modes"), arg("dioModes"))
      .def_pending("_getWrongDeviceInfo", arg("port"))
      .def_pending("_readEventBuffer", arg("port") = py::none(), py::doc("Read event from buffer."));
}

}  // namespace fw::serial_ble
