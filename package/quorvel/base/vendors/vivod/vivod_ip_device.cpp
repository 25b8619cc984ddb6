// vivod_ip_device.cpp — ViVodIp, the device on the one port of an vi-Vod IP master: connect by page 1,
// forwarding of parameter access and output validity, the shared reply time-out, printable form.
// Tests: tests/vendors/test_vivod_ip_device.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ip_device {

using namespace pybind11::literals;

py::object master(py::handle self) {
  return self.attr(QV_ID("master"));
}

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

void requireMaster(py::handle self) {
  if (!qv::truthy(qv::callMethod(master(self), QV_ID("connected"))))
    qv::raiseT("MasterNotConnectedException");
}

void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) qv::raiseT("NotConnectedException");
}

py::object init(py::object self, py::object m, py::object port, py::object iodd) {
  if (!qv::truthy(qv::callMethod(m, QV_ID("connected")))) qv::raiseT("MasterNotConnectedException");
  self.attr(QV_ID("_devIdent")) = py::none();
  qv::global("Corvane").attr(QV_ID("__init__"))(self, m, port, iodd);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object connect(py::object self, py::object, py::object iodd) {
  requireMaster(self);
  double t0 = qv::now();
  qv::callMethod(self, QV_ID("_connectReadPage1"));
  py::object m = master(self);
  registry().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  self.attr(QV_ID("_connectediodd")) = iodd;
  double dt = qv::now() - t0;
  qv::withThreadLock(
      m, [&] { self.attr(QV_ID("stat")).attr(QV_ID("drvConnectDuration")).attr(QV_ID("add"))(dt); });
  self.attr(QV_ID("_connected")) = true;
  return self.attr(QV_ID("_connected"));
}

// The master has this one port only, so the device's disconnect is the master's too. While a forced
// master disconnect runs, the master is no longer connected and is not asked again.
py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object m = master(self);
  py::object port = self.attr(QV_ID("port"));
  qv::callMethod(m, QV_ID("_disconnectDefault"), port, options, false, iodd);
  registry().attr(QV_ID("removePort"))(m.attr(QV_ID("address")), port, "force"_a = py::none());
  if (qv::truthy(qv::callMethod(m, QV_ID("connected")))) qv::callMethod(m, QV_ID("disconnect"));
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_connectediodd")) = py::none();
  return py::none();
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return qv::callMethod(master(self), QV_ID("read"), self.attr(QV_ID("port")), index, subIdx,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object,
                 py::object) {
  requireConnected(self);
  return qv::callMethod(master(self), QV_ID("write"), self.attr(QV_ID("port")), index, subIdx, data,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  requireConnected(self);
  return qv::callMethod(master(self), QV_ID("setWriteProcessDataValid"), self.attr(QV_ID("port")), pdValid);
}

// Only the shared reply time-out changes: the base driver's other options stay as they are.
py::object _updateTimeout(py::object self, py::object minTimeout) {
  py::object drv = self.attr(QV_ID("baseDrv"));
  if (!qv::compare(minTimeout, drv.attr(QV_ID("_udpTimeout")), Py_GT)) return py::none();
  qv::withThreadLock(drv, [&] {
    drv.attr(QV_ID("_udpTimeout")) = minTimeout;
    if (!drv.attr(QV_ID("_udp")).is_none()) drv.attr(QV_ID("setUdpTimeout"))();
  });
  return py::none();
}

py::object __repr__(py::object self) {
  py::object m = master(self);
  bool locked = qv::truthy(m.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict out;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    out["IoddDriver"] = "invalid";
    return qv::jsonDumps(out);
  }
  if (!locked) {
    if (!qv::truthy(m.attr(QV_ID("_masterInfo")))) qv::callMethod(m, QV_ID("getMasterInfo"));
    if (!qv::truthy(self.attr(QV_ID("_devIdent"))))
      self.attr(QV_ID("_devIdent")) = qv::callMethod(m, QV_ID("getDeviceInfo"), self.attr(QV_ID("port")));
  }
  py::object undef = qv::T("undefIfNone");
  py::object port = self.attr(QV_ID("port"));
  py::dict inner;
  inner["address"] = m.attr(QV_ID("address"));
  inner["port"] = port;
  inner["driverInfo"] = undef(m.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(m.attr(QV_ID("_masterInfo")));
  inner["mode"] = py::str(m.attr(QV_ID("_portModes"))[port]);
  inner["connected"] = qv::callMethod(self, QV_ID("connected"));
  inner["deviceInfo"] = undef(self.attr(QV_ID("_devIdent")));
  out["IoddDriver"] = inner;
  return qv::jsonDumps(out);
}

}  // namespace vend::vivod::ip_device

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ip_device.py.
void bindViVodIpBodies(qv::ClassDef& c) {
  namespace op = ip_device;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("master"), arg("port"), arg("iodd"))
      .def("connected", op::connected)
      .def("disconnect", op::disconnect, arg("options") = none, arg("iodd") = none)
      .def("connect", op::connect, arg("options") = none, arg("iodd") = none)
      .def("read", op::read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
           arg("data") = none)
      .def("write", op::write, arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
           arg("simWriteValueCheck") = true)
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, arg("pdValid"))
      .def("_updateTimeout", op::_updateTimeout, arg("minTimeout"))
      .def("__repr__", op::__repr__);
}

}  // namespace vend::vivod
