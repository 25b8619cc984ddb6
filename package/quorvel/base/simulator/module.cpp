// module.cpp — entry of quorvel.base._Mirelo, the master and device simulator.
#include "simulator/init.hpp"

QV_MODULE(_Mirelo, m) {
  qv::ModuleInit init(m);
  m.doc() =
      "In-memory simulator of IO-Link masters and devices: the base driver SimBaseDriver, simulated\n"
      "masters (SimMasterDriver with its SimMasterCore) and simulated devices (Sim with its SimCore)\n"
      "that answer ISDU, process data, events, data storage and BLOB access without hardware.";
  sim::initGlobals(m);
  // The classes, each after the ones it derives from.
  sim::makeSimBaseDriver();
  sim::makeSimMasterCommon();
  sim::makeSimMasterCore();
  sim::makeSimMasterDriver();
  sim::makeSimData();
  sim::makeSimCommon();
  sim::makeSimCore();
  sim::makeSim();
}
