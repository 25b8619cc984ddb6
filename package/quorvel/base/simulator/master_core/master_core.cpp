// master_core.cpp — the helpers the bodies of SimMasterCommon and SimMasterCore share: port checks,
// the caller's logger, the master's enums.
// Tests: tests/simulator/test_sim_master_core*.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim {

namespace core {

py::object mode(const char* name) {
  return masterAttr("Mode").attr(name);
}

py::int_ intOf(py::handle value) {
  PyObject* converted = PyNumber_Long(value.ptr());
  if (!converted) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(converted);
}

py::int_ portNumber(py::handle value) {
  PyObject* converted = PyNumber_Long(value.ptr());
  if (!converted) {
    py::error_already_set e;
    for (PyObject* cls : {PyExc_TypeError, PyExc_ValueError, PyExc_OverflowError})
      if (e.matches(cls)) refuseAs(cls, qv::pformat("Invalid port: %r", value));
    throw e;
  }
  return py::reinterpret_steal<py::int_>(converted);
}

py::int_ port(py::handle self, py::handle value) {
  py::int_ p = portNumber(value);
  py::object n = self.attr(QV_ID("numPorts"));
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(p.ptr(), &overflow);
  if (overflow != 0 || !portOnMaster(number, n.cast<long long>()))
    refuseAs(PyExc_IndexError, qv::pformat("Invalid port: %r (the master has %s ports)", value, n));
  return p;
}

void forEachPort(py::handle self, py::handle sel, py::handle data, const std::function<void(size_t, py::int_)>& f) {
  size_t i = 0;
  for (py::handle p : self.attr(QV_ID("_parsePorts"))(sel, data)) f(i++, port(self, p));
}

std::vector<long long> takenPorts(py::handle self) {
  std::vector<long long> taken;
  for (py::handle p : self.attr(QV_ID("getSimDevicePorts"))()) taken.push_back(p.cast<long long>());
  py::object open = commonDrivers().attr(QV_ID("getPorts"))(self.attr(QV_ID("address")));
  for (py::handle p : open) taken.push_back(p.cast<long long>());
  return taken;
}

py::object shaped(py::list ret, py::handle sel) {
  if (qv::truthy(masterAttr("isSinglePortRet")(ret, sel))) return ret[0];
  return std::move(ret);
}

}  // namespace core

}  // namespace sim
