// module.cpp — entry of quorvel.base.Tessaly, the utility module; binds its contents in load order.
#include "bindkit/bindkit.hpp"

PYBIND11_MODULE(Tessaly, m) {
  qv::ModuleInit init(m);
}
