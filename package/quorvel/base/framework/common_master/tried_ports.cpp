// tried_ports.cpp — the ports that an activation run switched off again for want of a device.
#include "framework/common_master/tried_ports.hpp"

namespace fw::common_master {

py::set triedPorts(py::object self) {
  py::object owner = py::getattr(self, QV_ID("_portsTriedOf"), py::none());
  if (!owner.is(self.attr(QV_ID("_portsActivated")))) resetTriedPorts(self);
  return self.attr(QV_ID("_portsTried"));
}

void resetTriedPorts(py::object self) {
  self.attr(QV_ID("_portsTried")) = py::set();
  self.attr(QV_ID("_portsTriedOf")) = self.attr(QV_ID("_portsActivated"));
}

void cutTriedPorts(py::object self, py::set before, long long numPorts) {
  py::set kept;
  for (py::handle p : before) {
    if (qv::compare(p, py::int_(numPorts), Py_LT)) kept.add(p);
  }
  self.attr(QV_ID("_portsTried")) = kept;
  self.attr(QV_ID("_portsTriedOf")) = self.attr(QV_ID("_portsActivated"));
}

}  // namespace fw::common_master
