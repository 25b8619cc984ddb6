// turck_device.cpp — TurckIp: one IO-Link device on one port of a Turck master; every exchange goes to
// the master driver.
// Tests: tests/vendors/test_turck_device.py.
#include "vendors/turck/turck.hpp"

namespace vend::turck::device {

using namespace pybind11::literals;

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

py::object master(py::handle self) {
  return self.attr(QV_ID("master"));
}

void requireMaster(py::handle m) {
  if (!qv::truthy(m.attr(QV_ID("connected"))())) qv::raiseT("MasterNotConnectedException");
}

py::object init(py::object self, py::object m, py::object port, py::object iodd) {
  requireMaster(m);
  self.attr(QV_ID("_devIdent")) = py::none();
  qv::global("Corvane").attr(QV_ID("__init__"))(self, m, port, iodd);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object connect(py::object self, py::object, py::object iodd) {
  py::object m = master(self);
  requireMaster(m);
  double t0 = qv::now();
  self.attr(QV_ID("_connectReadPage1"))();
  registry().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  self.attr(QV_ID("_connectediodd")) = iodd;
  double dt = qv::now() - t0;
  qv::withHeld(m.attr(QV_ID("_threadLock")),
               [&] { self.attr(QV_ID("stat")).attr(QV_ID("drvConnectDuration")).attr(QV_ID("add"))(dt); });
  self.attr(QV_ID("_connected")) = true;
  return py::bool_(true);
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object m = master(self);
  m.attr(QV_ID("_disconnectDefault"))(self.attr(QV_ID("port")), options, false, iodd);
  registry().attr(QV_ID("removePort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")), "force"_a = py::none());
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_connectediodd")) = py::none();
  return py::none();
}

void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) qv::raiseT("NotConnectedException");
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return master(self).attr(QV_ID("read"))(self.attr(QV_ID("port")), index, subIdx, self.attr(QV_ID("stat")),
                                          self.attr(QV_ID("iodd")));
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object, py::object) {
  requireConnected(self);
  return master(self).attr(QV_ID("write"))(self.attr(QV_ID("port")), index, subIdx, data, self.attr(QV_ID("stat")),
                                           self.attr(QV_ID("iodd")));
}

py::object setWriteProcessDataValid(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

py::object hasIolink(py::object self, py::object diag) {
  py::object inherited = qv::global("CommonDrv").attr(QV_ID("hasIolink"))(self, diag);
  if (qv::truthy(diag) && qv::truthy(master(self).attr(QV_ID("_readStatisticsStatusPreop"))(self.attr(QV_ID("port")))))
    return py::int_(1);
  return inherited;
}

py::object _updateTimeout(py::object self, py::object minTimeout) {
  py::object base = self.attr(QV_ID("baseDrv"));
  if (qv::compare(minTimeout, base.attr(QV_ID("_httpTimeout")), Py_GT)) {
    py::dict options;
    options["timeout"] = minTimeout;
    base.attr(QV_ID("refreshOptions"))(options);
  }
  return py::none();
}

py::object repr(py::object self) {
  py::object m = master(self);
  bool locked = qv::truthy(m.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict outer;
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    outer["IoddDriver"] = "invalid";
    return qv::global("json").attr(QV_ID("dumps"))(outer, "indent"_a = 4, "ensure_ascii"_a = false);
  }
  py::object port = self.attr(QV_ID("port"));
  if (!locked) {
    if (!qv::truthy(m.attr(QV_ID("_masterInfo")))) m.attr(QV_ID("getMasterInfo"))();
    if (!qv::truthy(self.attr(QV_ID("_devIdent")))) self.attr(QV_ID("_devIdent")) = m.attr(QV_ID("getDeviceInfo"))(port);
  }
  py::object undef = qv::global("Tessaly").attr(QV_ID("undefIfNone"));
  py::object modes = m.attr(QV_ID("_portModes"));
  long long p = qv::index(port);
  py::object mode = (p >= 0 && p < static_cast<long long>(py::len(modes))) ? py::object(modes[port]) : py::object(py::none());
  py::dict inner;
  inner["address"] = m.attr(QV_ID("address"));
  inner["port"] = port;
  inner["driverInfo"] = undef(self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(m.attr(QV_ID("_masterInfo")));
  inner["mode"] = mode.is_none() ? py::str("None") : py::str(mode.attr(QV_ID("name")));
  inner["connected"] = self.attr(QV_ID("connected"))();
  inner["deviceInfo"] = undef(self.attr(QV_ID("_devIdent")));
  outer["IoddDriver"] = inner;
  return qv::global("json").attr(QV_ID("dumps"))(outer, "indent"_a = 4, "ensure_ascii"_a = false);
}

}  // namespace vend::turck::device

namespace vend::turck {

void bindTurckIp(qv::ClassDef& c) {
  namespace d = device;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", d::init, arg("master"), arg("port"), arg("iodd"))
      .def("connected", d::connected)
      .def("disconnect", d::disconnect, arg("options") = none, arg("iodd") = none)
      .def("connect", d::connect, arg("options") = none, arg("iodd") = none)
      .def("read", d::read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .def("write", d::write, arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
           arg("simWriteValueCheck") = true)
      .def("setWriteProcessDataValid", d::setWriteProcessDataValid, arg("pdValid"))
      .def("hasIolink", d::hasIolink, arg("diag") = false)
      .def("_updateTimeout", d::_updateTimeout, arg("minTimeout"))
      .def("__repr__", d::repr);
}

}  // namespace vend::turck
