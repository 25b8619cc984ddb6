// tried_ports.cpp — the ports that the "once" activation has tried and switched off again.
#include "framework/common_master/tried_ports.hpp"

namespace fw::common_master {

py::set triedPorts(py::object self) {
  py::object owner = py::getattr(self, "_portsTriedOf", py::none());
  if (!owner.is(self.attr("_portsActivated"))) resetTriedPorts(self);
  return self.attr("_portsTried");
}

void resetTriedPorts(py::object self) {
  self.attr("_portsTried") = py::set();
  self.attr("_portsTriedOf") = self.attr("_portsActivated");
}

void cutTriedPorts(py::object self, py::set before, long long numPorts) {
  py::set kept;
  for (py::handle p : before) {
    if (p.cast<long long>() < numPorts) kept.add(p);
  }
  self.attr("_portsTried") = kept;
  self.attr("_portsTriedOf") = self.attr("_portsActivated");
}

}  // namespace fw::common_master
