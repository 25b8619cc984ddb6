// module.cpp — entry of quorvel.base._CorvaneBase, the driver framework; binds it in load order.
#include "framework/init.hpp"

QV_MODULE(_CorvaneBase, m) {
  qv::ModuleInit init(m);
  m.doc() =
      "Driver framework of the IO-Link master library: the abstract base, master and device drivers "
      "(IoddBaseDriver, IoddMasterDriver, Corvane), the common master implementation, the shared enums, "
      "the communication layer and the IP, USB serial and Bluetooth LE transports; the master driver "
      "covers ports, ISDU, process data, events, data storage, multi-data and process-data streaming with"
      " recording and plots.";
  fw::initModuleGlobals(m);
  fw::initSharedTypes(m);
  fw::initDriverClasses(m);
  fw::initTransportClasses(m);
  fw::initEventTableMerge(m);
}
