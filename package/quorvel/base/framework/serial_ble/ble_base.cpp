// ble_base.cpp — BleBaseDriver: the Bluetooth LE adapter and the discovery of masters on it. Its
// operations are not written yet; each raises NotImplementedYet naming itself, the coroutine ones
// (_bleDiscover, checkBluetooth) as soon as they are called.
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble {

// Tests: tests/framework/test_transport_classes.py.
void bindBleBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("driverPaths") = py::none(), arg("options") = py::none(),
                arg("portNumbering") = 0)
      .def_pending("close")
      .def_pending("refreshOptions", arg("options"))
      .def_pending("_bleDiscover", arg("address") = py::none(), arg("options") = py::none(),
                   arg("match") = py::none());
  c.def_pending_static("exist", arg("searchPaths") = py::none());
  c.def_pending_static("checkBluetooth");
}

}  // namespace fw::serial_ble
