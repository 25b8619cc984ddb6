// device.cpp — the simulated device's second half: the operations of SimCore and Sim in their class
// order, and the helpers the bodies share.
// Tests: tests/simulator/test_sim_device_*.py, tests/simulator/test_sim_driver*.py.
#include "simulator/device/device.hpp"

#include <vector>

namespace sim {

namespace dev {

py::object none() {
  return py::none();
}

py::object paramState(const char* name) {
  return qv::global("SimCore").attr(QV_ID("ParamState")).attr(name);
}

py::object masterEnum(const char* cls, const char* name) {
  return qv::global("IoddMasterDriver").attr(cls).attr(name);
}

py::object deviceEnum(const char* cls, const char* name) {
  return qv::global("Corvane").attr(cls).attr(name);
}

void refuseIsdu(py::handle self, py::object message) {
  qv::raiseT("IOLinkException", message, self.attr(QV_ID("iodd")));
}

std::pair<py::object, py::object> unpackPair(py::handle item) {
  std::vector<py::object> values;
  for (py::handle v : py::iter(item)) {
    values.push_back(py::reinterpret_borrow<py::object>(v));
    if (values.size() > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
  }
  if (values.size() < 2)
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected 2, got %d)", values.size()));
  return {values[0], values[1]};
}

namespace {

py::object checked(PyObject* result) {
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

}  // namespace

py::object add(py::handle a, py::handle b) {
  return checked(PyNumber_Add(a.ptr(), b.ptr()));
}

py::object multiply(py::handle a, py::handle b) {
  return checked(PyNumber_Multiply(a.ptr(), b.ptr()));
}

py::object trueDiv(py::handle a, py::handle b) {
  return checked(PyNumber_TrueDivide(a.ptr(), b.ptr()));
}

py::object floorDiv(py::handle a, py::handle b) {
  return checked(PyNumber_FloorDivide(a.ptr(), b.ptr()));
}

py::object shiftRight(py::handle a, py::handle b) {
  return checked(PyNumber_Rshift(a.ptr(), b.ptr()));
}

py::object bitAnd(py::handle a, py::handle b) {
  return checked(PyNumber_And(a.ptr(), b.ptr()));
}

}  // namespace dev

namespace {

// SimCore: reset (tests/simulator/test_sim_device_reset.py), inputs and summary
// (test_sim_device_inputs.py), system commands and guards (test_sim_device_commands.py), data
// storage (test_sim_device_ds.py).
void addCoreOperations() {
  namespace op = dev;
  py::object none = py::none();
  qv::ClassDef::of(qv::cls("SimCore"))
      .def("_reset", op::_reset)
      .def("_setPdLen", op::_setPdLen, py::arg("pdDef") = none)
      .def("_resetPdValues", op::_resetPdValues)
      .def("_setReadInput", op::_setReadInput, py::arg("value"), py::arg("conv"))
      .def("_readDigitalInput", op::_readDigitalInput, py::arg("stat"), py::arg("sio") = false)
      .def("_getInfo", op::_getInfo, py::arg("name"))
      .def("__repr__", op::coreRepr)
      .def("_execSysCmd", op::_execSysCmd, py::arg("cmd"))
      .def("_blockParamWriteCheckInactive", op::_blockParamWriteCheckInactive)
      .def("_blockParamWriteCheckData", op::_blockParamWriteCheckData)
      .def("_checkBlobStarted", op::_checkBlobStarted)
      .def("_checkActiveConnection", op::_checkActiveConnection, py::arg("force"))
      .def("_checkPluggedIn", op::_checkPluggedIn)
      .def("_execDsCmd", op::_execDsCmd, py::arg("cmd"))
      .def("_updateDSchecksum", op::_updateDSchecksum)
      .def("_uploadRequest", op::_uploadRequest);
}

}  // namespace

void initDevice(py::module_&) {
  addCoreOperations();
  dev::addSimOperations();
}

}  // namespace sim
