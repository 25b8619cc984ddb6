// ip_master.cpp — IpMasterDriver: an IP master's view of its base driver's per-address state, reached
// with the master's own address, and the family-wide communication lock.
#include "framework/comm/binders.hpp"
#include "framework/comm/stream_queue.hpp"

namespace fw::comm::ip_master_driver {

namespace {

py::object baseDrv(py::handle self) {
  return self.attr(QV_ID("baseDrv"));
}

}  // namespace

py::object init(py::object self, py::object baseDrv, py::object, py::object, py::object) {
  // One lock for every master of the family and the base driver's event readers.
  self.attr(QV_ID("_commThreadLock")) = baseDrv.attr(QV_ID("_threadLock"));
  return py::none();
}

py::object clearStreamBuffer(py::object self) {
  py::object queues = baseDrv(self).attr(QV_ID("_pdStreamBuffer"));
  py::object queue = qv::getOr(queues, qv::address(self), py::none());
  if (queue.is_none())
    queues[qv::address(self)] = newStreamQueue();
  else
    clearStreamQueue(queue);
  return py::none();
}

py::object getStreamBuffer(py::object self) {
  return baseDrv(self).attr(QV_ID("_pdStreamBuffer"))[qv::address(self)];
}

py::object hasConnectionError(py::object self) {
  return baseDrv(self).attr(QV_ID("hasConnectionError"))(qv::address(self));
}

py::object getLostDeviceInfo(py::object self, py::object port) {
  return baseDrv(self).attr(QV_ID("getLostDeviceInfo"))(qv::address(self), port);
}

py::object clearStatus(py::object self, py::object port) {
  baseDrv(self).attr(QV_ID("clearStatus"))(qv::address(self), port);
  return py::none();
}

py::object _getWrongDeviceInfo(py::object self, py::object port) {
  return baseDrv(self).attr(QV_ID("_getWrongDeviceInfo"))(qv::address(self), port);
}

}  // namespace fw::comm::ip_master_driver

namespace fw::comm {

// Tests: tests/framework/test_comm_ip_master.py.
void bindIpMasterDriver(qv::ClassDef& c) {
  namespace op = ip_master_driver;
  using py::arg;
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = py::none(),
        arg("connect") = false)
      .def("clearStreamBuffer", op::clearStreamBuffer,
           "Empties this master's stream queue in the base driver, "
           "creating it when absent. Returns None.")
      .def("getStreamBuffer", op::getStreamBuffer,
           "Returns this master's stream queue from the base driver. Raises "
           "KeyError when there is none yet.")
      .def("hasConnectionError", op::hasConnectionError,
           "Returns the base driver's connection error flag of this master's address.")
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("port"),
           "Returns True when a lost-device event of port was received for this master, else False.")
      .def("clearStatus", op::clearStatus, arg("port"),
           "Clears the lost-device and wrong-device flags of port of this master. Returns None.")
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("port"));
}

}  // namespace fw::comm
