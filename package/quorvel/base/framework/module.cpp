// module.cpp — entry of quorvel.base._CorvaneBase, the driver framework; binds it in load order.
#include "framework/init.hpp"

QV_MODULE(_CorvaneBase, m) {
  qv::ModuleInit init(m);
  fw::initModuleGlobals(m);
  fw::initSharedTypes(m);
  fw::initDriverClasses(m);
  fw::initTransportClasses(m);
  fw::initEventTableMerge(m);
}
