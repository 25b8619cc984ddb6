// common_drv.cpp — CommonDrv: the IO-Link mode from the master's cached port mode, and process data
// checked before it goes to the master. Tests: tests/framework/test_device_common_drv.py.
#include "framework/device/binders.hpp"
#include "framework/device/on_master.hpp"

namespace fw::device::common_drv {

// The mode is asked first; the length only matters on a port in IO-Link mode.
void requireLengthInIolink(py::object self, const char* lengthAttr, const char* message) {
  if (qv::compare(self.attr(QV_ID("hasIolink"))(), py::int_(0), Py_GT) &&
      qv::compare(self.attr(qv::interned(lengthAttr)), py::int_(0), Py_LE))
    qv::raiseT("DriverException", message);
}

py::object hasIolink(py::object self, py::object) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) return py::int_(-1);
  py::object master = self.attr(QV_ID("master"));
  py::object port = self.attr(QV_ID("port"));
  py::object mode = master.attr(QV_ID("_portModes"))[port];
  if (mode.is_none()) mode = master.attr(QV_ID("getPortMode"))(port);
  return qv::global("IoddMasterDriver").attr(QV_ID("_hasIolink"))(mode);
}

py::object readProcessData(py::object self) {
  requireConnected(self);
  requireLengthInIolink(self, "pdInByteLength", "Process data in is not available.");
  return onMaster(self, "readProcessData")(self.attr(QV_ID("port")), self.attr(QV_ID("stat")));
}

py::object writeProcessData(py::object self, py::object pdOut) {
  requireConnected(self);
  requireLengthInIolink(self, "pdOutByteLength", "Process data out is not available.");
  return onMaster(self, "writeProcessData")(self.attr(QV_ID("port")), pdOut, self.attr(QV_ID("stat")));
}

py::object transferProcessData(py::object self, py::object pdOut) {
  requireConnected(self);
  if (qv::compare(self.attr(QV_ID("pdInByteLength")), py::int_(0), Py_LE) ||
      qv::compare(self.attr(QV_ID("pdOutByteLength")), py::int_(0), Py_LE))
    qv::raiseT("DriverException", "Process data in/out is not available.");
  return onMaster(self, "transferProcessData")(self.attr(QV_ID("port")), pdOut, self.attr(QV_ID("stat")));
}

py::object getWriteProcessData(py::object self) {
  requireConnected(self);
  requireLengthInIolink(self, "pdOutByteLength", "Process data out is not available.");
  return onMaster(self, "getWriteProcessData")(self.attr(QV_ID("port")), self.attr(QV_ID("stat")));
}

}  // namespace fw::device::common_drv

namespace fw::device {

// Tests: tests/framework/test_device_common_drv.py.
void bindCommonDrv(qv::ClassDef& c) {
  namespace op = common_drv;
  c.def("hasIolink", op::hasIolink, py::arg("diag") = false,
        "Returns the port's IO-Link state from the master's cached port mode "
        "(read when not cached): -1 not\n"
        "connected, 0 no IO-Link, 1 preoperate, 2 operate.")
      .def("readProcessData", op::readProcessData,
           "Reads the process data in through the master. Raises NotConnectedException "
           "when the device is not connected.\n"
           "Raises DriverException in IO-Link mode when the device has no process data in.")
      .def("writeProcessData", op::writeProcessData, py::arg("pdOut"),
           "Writes pdOut as process data out through the master. Raises NotConnectedException "
           "when the device is not connected.\n"
           "Raises DriverException in IO-Link mode when the device has no process data out.")
      .def("transferProcessData", op::transferProcessData, py::arg("pdOut"),
           "Writes pdOut and returns the process data in through the master. Raises "
           "NotConnectedException when the device is not connected.\n"
           "Raises DriverException when the device lacks process data in or out.")
      .def("getWriteProcessData", op::getWriteProcessData,
           "Returns the process data out last written, from the master. Raises NotConnectedException "
           "when the device is not connected.\n"
           "Raises DriverException in IO-Link mode when the device has no process data out.");
}

}  // namespace fw::device
