// ifm_ip_device.cpp — IfmIp: the device on one port of an ifm IP master: connect by direct parameter
// page 1 with the port's pushed events, disconnect, ISDU read and write through the master, the HTTP
// time-out it needs, repr. Tests: tests/vendors/test_ifm_ip_device.py.
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::ipdevice {

using namespace pybind11::literals;

constexpr int kCallbackWaits = 7;
constexpr double kCallbackWaitSecs = 0.5;

py::object master(py::handle self) {
  return self.attr(QV_ID("master"));
}

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

void requireMaster(py::handle m) {
  if (!qv::truthy(qv::callMethod(m, QV_ID("connected")))) qv::raiseT("MasterNotConnectedException");
}

void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) qv::raiseT("NotConnectedException");
}

bool listening(py::handle self) {
  return qv::truthy(self.attr(QV_ID("baseDrv")).attr(QV_ID("_eventListenPort")));
}

py::object init(py::object self, py::object m, py::object port, py::object iodd) {
  requireMaster(m);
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
  py::object port = self.attr(QV_ID("port"));
  qv::callMethod(self, QV_ID("_connectReadPage1"));
  registry().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), port, self);
  self.attr(QV_ID("_connectediodd")) = iodd;
  if (listening(self) && qv::truthy(qv::callMethod(m, QV_ID("_isEventCollectionEnabled"))))
    qv::withThreadLock(m, [&] { qv::callMethod(m, QV_ID("_addEventListener"), port); });
  double dt = qv::now() - t0;
  qv::withThreadLock(m, [&] { self.attr(QV_ID("stat")).attr(QV_ID("drvConnectDuration")).attr(QV_ID("add"))(dt); });
  self.attr(QV_ID("_connected")) = true;
  return self.attr(QV_ID("_connected"));
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object m = master(self);
  py::object port = self.attr(QV_ID("port"));
  qv::callMethod(m, QV_ID("_disconnectDefault"), port, options, false, iodd);
  registry().attr(QV_ID("removePort"))(m.attr(QV_ID("address")), port, "force"_a = py::none());
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_connectediodd")) = py::none();
  if (listening(self) && qv::truthy(qv::callMethod(m, QV_ID("_hasEventListener"), port))) {
    qv::withThreadLock(m, [&] {
      // the event check may be filing this port's events: it gets a bounded time to finish
      for (int i = 0; i < kCallbackWaits && qv::truthy(m.attr(QV_ID("_eventTimerCbActive"))); ++i)
        qv::sleep(kCallbackWaitSecs);
      qv::callMethod(m, QV_ID("_removeEventListener"), port);
    });
  }
  return py::none();
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return qv::callMethod(master(self), QV_ID("read"), self.attr(QV_ID("port")), index, subIdx,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object, py::object) {
  requireConnected(self);
  return qv::callMethod(master(self), QV_ID("write"), self.attr(QV_ID("port")), index, subIdx, data,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object setWriteProcessDataValid(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

py::object _updateTimeout(py::object self, py::object minTimeout) {
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  if (!qv::compare(minTimeout, baseDrv.attr(QV_ID("_httpTimeout")), Py_GT)) return py::none();
  py::dict options;
  options["timeout"] = minTimeout;
  qv::callMethod(baseDrv, QV_ID("refreshOptions"), options);
  return py::none();
}

py::object repr(py::object self) {
  py::object m = master(self);
  bool locked = qv::truthy(m.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict out;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    out["IoddDriver"] = "invalid";
    return qv::jsonDumps(out);
  }
  py::object port = self.attr(QV_ID("port"));
  if (!locked) {
    if (!qv::truthy(m.attr(QV_ID("_masterInfo")))) qv::callMethod(m, QV_ID("getMasterInfo"));
    if (!qv::truthy(self.attr(QV_ID("_devIdent"))))
      self.attr(QV_ID("_devIdent")) = qv::callMethod(m, QV_ID("getDeviceInfo"), port);
  }
  py::object undef = qv::T("undefIfNone");
  py::object modes = m.attr(QV_ID("_portModes"));
  py::object mode = py::none();
  if (qv::compare(port, py::int_(py::len(modes)), Py_LT)) mode = modes[port];
  py::dict inner;
  inner["address"] = m.attr(QV_ID("address"));
  inner["port"] = port;
  inner["driverInfo"] = undef(m.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(m.attr(QV_ID("_masterInfo")));
  inner["mode"] = mode.is_none() ? py::object(py::str("undefined")) : py::object(py::str(mode));
  inner["connected"] = qv::callMethod(self, QV_ID("connected"));
  inner["deviceInfo"] = undef(self.attr(QV_ID("_devIdent")));
  out["IoddDriver"] = inner;
  return qv::jsonDumps(out);
}

}  // namespace vend::ifm::ipdevice

namespace vend::ifm {

void bindIfmIp(qv::ClassDef& c) {
  namespace op = ipdevice;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("master"), arg("port"), arg("iodd"))
      .def("connected", op::connected)
      .def("disconnect", op::disconnect, arg("options") = none, arg("iodd") = none)
      .def("connect", op::connect, arg("options") = none, arg("iodd") = none)
      .def("read", op::read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .def("write", op::write, arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
           arg("simWriteValueCheck") = true)
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, arg("pdValid"))
      .def("_updateTimeout", op::_updateTimeout, arg("minTimeout"))
      .def("__repr__", op::repr);
}

}  // namespace vend::ifm
