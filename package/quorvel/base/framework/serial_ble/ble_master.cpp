// ble_master.cpp — BleMasterDriver: a master reached over Bluetooth LE, and the connection hooks each
// vendor's master class supplies. Connecting is not written yet: those operations raise
// NotImplementedYet naming themselves.
#include "bindkit/coroutine.hpp"
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble::ble_master {

namespace {

// A coroutine hook raises only when awaited, as an `async def` that raises would.
py::object abstractCoroutine(const char* qualname) {
  return qv::makeCoroutine(qualname, []() -> qv::CoStep { qv::raiseT("NotImplementedAbstract"); });
}

}  // namespace

py::object _initAfterConnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._initAfterConnect");
}

py::object _cleanupBeforeDisonnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._cleanupBeforeDisonnect");
}

}  // namespace fw::serial_ble::ble_master

namespace fw::serial_ble {

// Tests: tests/framework/test_transport_classes.py.
void bindBleMasterDriver(qv::ClassDef& c) {
  namespace op = ble_master;
  using py::arg;
  c.def_pending("__init__", arg("baseDrv"), arg("address"), arg("options") = py::none(),
                arg("connect") = false)
      .def_pending("hasConnectionError");
  // The coroutine function itself is what hybrid_method wraps; retries and delay are keyword-only.
  py::object reconnect =
      qv::pendingFunction(c.qualname(), "reconnect", arg("self"), arg("options") = py::none(),
                            py::kw_only(), arg("retries") = 0, arg("delay") = 3.0,
                            py::doc("Reconnect master."));
  py::object wrapped = qv::global("hybrid_method")(reconnect);
  // The wrapper is not one of our functions, so the class leaves its name: give it a class body's.
  wrapped.attr(QV_ID("__qualname__")) = c.qualname() + ".reconnect";
  c.attr("reconnect", wrapped)
      .def_abstract("_devDisconnectedCb", arg("client"))
      .def("_initAfterConnect", op::_initAfterConnect, arg("client"))
      .def("_cleanupBeforeDisonnect", op::_cleanupBeforeDisonnect, arg("client"));
}

}  // namespace fw::serial_ble
