// module.cpp — entry of quorvel.base.Tessaly, the utility module; binds its contents in load order.
#include "utility/init.hpp"

QV_MODULE(Tessaly, m) {
  qv::ModuleInit init(m);
  tessaly::initSetup(m);
  tessaly::initRecords(m);
  tessaly::initStatistics(m);
  tessaly::initRegistry(m);
  tessaly::initLogging(m);
  tessaly::initExceptions(m);
}
