// module.cpp — entry of quorvel.base._Corvane, the vendor master drivers.
#include "bindkit/bindkit.hpp"

PYBIND11_MODULE(_Corvane, m) {
  qv::ModuleInit init(m);
  py::object base = qv::sibling("_CorvaneBase");
  m.attr("Tessaly") = base.attr("Tessaly");
  qv::sibling("_Mirelo");
}
