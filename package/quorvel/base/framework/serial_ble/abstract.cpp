// abstract.cpp — the Bluetooth LE master hooks that each vendor's master class supplies.
#include "framework/serial_ble/ops.hpp"

namespace fw::serial_ble::ble_master_driver {

py::object _devDisconnectedCb(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::serial_ble::ble_master_driver
