// module.cpp — entry of quorvel.base._Corvane, the vendor master drivers; binds it in load order.
#include "vendors/init.hpp"

PYBIND11_MODULE(_Corvane, m) {
  qv::ModuleInit init(m);
  vend::initImports(m);
  // The vendor families' class bodies are created here, in the module's class order.
  vend::initDriverList(m);
}
