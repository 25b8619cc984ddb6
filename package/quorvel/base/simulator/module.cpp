// module.cpp — entry of quorvel.base._Mirelo, the master and device simulator.
#include "simulator/init.hpp"

QV_MODULE(_Mirelo, m) {
  qv::ModuleInit init(m);
  m.doc() =
      "In-memory simulator of IO-Link masters and devices: the simulation base driver, simulated masters "
      "and simulated devices built from device descriptions (IODD), usable like real masters without "
      "hardware.";
  sim::initGlobals(m);
  sim::initClasses(m);
}
