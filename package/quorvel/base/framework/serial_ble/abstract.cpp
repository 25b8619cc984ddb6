// abstract.cpp — the Bluetooth LE master hooks that each vendor's master class supplies. The two
// coroutine hooks raise only when awaited, as an `async def` that raises would.
#include "bindkit/coroutine.hpp"
#include "framework/serial_ble/ops.hpp"

namespace fw::serial_ble::ble_master_driver {

namespace {
py::object abstractCoroutine(const char* qualname) {
  return qv::makeCoroutine(qualname, []() -> qv::CoStep { qv::raiseT("NotImplementedAbstract"); });
}
}  // namespace

py::object _devDisconnectedCb(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object _initAfterConnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._initAfterConnect");
}

py::object _cleanupBeforeDisonnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._cleanupBeforeDisonnect");
}

}  // namespace fw::serial_ble::ble_master_driver
