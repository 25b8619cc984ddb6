// module.cpp — entry of quorvel.base._Mirelo, the master and device simulator.
#include "bindkit/bindkit.hpp"

PYBIND11_MODULE(_Mirelo, m) {
  qv::ModuleInit init(m);
  m.attr("Tessaly") = qv::sibling("_CorvaneBase").attr("Tessaly");
}
