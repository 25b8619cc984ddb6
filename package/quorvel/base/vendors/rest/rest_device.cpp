// rest_device.cpp — RestIp: the device driver of one port of a REST IP master: connect by page 1,
// parameter access through the master, the process-data validity and the printable form.
// Tests: tests/vendors/test_rest_device.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest::device {

using namespace pybind11::literals;

namespace {

py::object registry() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

void requireMaster(py::handle master) {
  if (!qv::truthy(master.attr(QV_ID("connected"))())) qv::raiseT("MasterNotConnectedException");
}

void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) qv::raiseT("NotConnectedException");
}

}  // namespace

py::object init(py::object self, py::object master, py::object port, py::object iodd) {
  requireMaster(master);
  self.attr(QV_ID("_devIdent")) = py::none();
  qv::global("Corvane").attr(QV_ID("__init__"))(self, master, port, iodd);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object connect(py::object self, py::object, py::object iodd) {
  py::object master = self.attr(QV_ID("master"));
  requireMaster(master);
  double t0 = qv::now();
  self.attr(QV_ID("_connectReadPage1"))();
  registry().attr(QV_ID("addPort"))(master.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  self.attr(QV_ID("_connectediodd")) = iodd;
  qv::withThreadLock(master, [&] {
    return qv::callMethod(self.attr(QV_ID("stat")).attr(QV_ID("drvConnectDuration")), QV_ID("add"), qv::now() - t0);
  });
  self.attr(QV_ID("_connected")) = true;
  return py::bool_(true);
}

py::object disconnect(py::object self, py::object options, py::object iodd) {
  py::object master = self.attr(QV_ID("master"));
  py::object port = self.attr(QV_ID("port"));
  master.attr(QV_ID("_disconnectDefault"))(port, options, false, iodd);
  registry().attr(QV_ID("removePort"))(master.attr(QV_ID("address")), port, "force"_a = py::none());
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_connectediodd")) = py::none();
  return py::none();
}

py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return self.attr(QV_ID("master")).attr(QV_ID("read"))(self.attr(QV_ID("port")), index, subIdx,
                                                         self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object, py::object) {
  requireConnected(self);
  return self.attr(QV_ID("master")).attr(QV_ID("write"))(self.attr(QV_ID("port")), index, subIdx, data,
                                                          self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object setWriteProcessDataValid(py::object self, py::object pdValid) {
  // Each port keeps its own validity: one device's setting does not reach the other ports.
  self.attr(QV_ID("master")).attr(QV_ID("_pdOutValidPorts"))[self.attr(QV_ID("port"))] = py::bool_(qv::truthy(pdValid));
  return py::int_(0);
}

py::object updateTimeout(py::object self, py::object minTimeout) {
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  if (qv::compare(minTimeout, baseDrv.attr(QV_ID("_httpTimeout")), Py_GT)) {
    py::dict options;
    options["timeout"] = minTimeout;
    baseDrv.attr(QV_ID("refreshOptions"))(options);
  }
  return py::none();
}

py::object repr(py::object self) {
  py::dict content;
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    content["IoddDriver"] = "invalid";
    return qv::jsonDumps(content);
  }
  py::object master = self.attr(QV_ID("master"));
  py::object port = self.attr(QV_ID("port"));
  if (!qv::truthy(master.attr(QV_ID("_masterInfo")))) master.attr(QV_ID("getMasterInfo"))();
  if (!qv::truthy(self.attr(QV_ID("_devIdent")))) self.attr(QV_ID("_devIdent")) = master.attr(QV_ID("getDeviceInfo"))(port);
  py::object undef = qv::T("undefIfNone");
  py::object modes = master.attr(QV_ID("_portModes"));
  py::dict inner;
  inner["address"] = master.attr(QV_ID("address"));
  inner["port"] = port;
  inner["driverInfo"] = undef(master.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(master.attr(QV_ID("_masterInfo")));
  inner["mode"] = qv::compare(port, py::int_(py::len(modes)), Py_LT) ? py::object(py::str(modes[port])) : py::object(undef(py::none()));
  inner["connected"] = self.attr(QV_ID("connected"))();
  inner["deviceInfo"] = undef(self.attr(QV_ID("_devIdent")));
  content["IoddDriver"] = inner;
  return qv::jsonDumps(content);
}

}  // namespace vend::rest::device

namespace vend::rest {

void bindRestIp(qv::ClassDef& c) {
  namespace op = device;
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
      .def("_updateTimeout", op::updateTimeout, arg("minTimeout"))
      .def("__repr__", op::repr);
}

}  // namespace vend::rest
