// module.cpp — entry of quorvel.base._Mirelo, the master and device simulator.
#include "simulator/init.hpp"

QV_MODULE(_Mirelo, m) {
  qv::ModuleInit init(m);
  sim::initGlobals(m);
  sim::initClasses(m);
}
