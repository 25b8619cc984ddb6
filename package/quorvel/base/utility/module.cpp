// module.cpp — entry of quorvel.base.Tessaly, the utility module; binds its contents in load order.
#include "utility/init.hpp"

QV_MODULE(Tessaly, m) {
  qv::ModuleInit init(m);
  m.doc() =
      "Utilities of the IO-Link master library: module-level helpers (hex texts, list tests, dictionary "
      "key renaming, MATLAB-safe names, URL requests, module versions), the result records and access "
      "helpers, the exception classes, Logger and ErrorHandler, moving and driver statistics, driver "
      "options and the process-wide driver registry CommonDriverManager.";
  tessaly::initSetup(m);
  tessaly::initRecords(m);
  tessaly::initStatistics(m);
  tessaly::initRegistry(m);
  tessaly::initLogging(m);
  tessaly::initExceptions(m);
}
