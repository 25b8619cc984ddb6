// module.cpp — entry of quorvel.base._CorvaneBase, the driver framework; binds it in load order.
#include "bindkit/bindkit.hpp"

PYBIND11_MODULE(_CorvaneBase, m) {
  qv::ModuleInit init(m);
  m.attr("Tessaly") = qv::sibling("Tessaly");
}
